#ifndef WENDMARK_MENUCONV_MENUCONV_H_
#define WENDMARK_MENUCONV_MENUCONV_H_

#include <ostream>
#include <string>
#include <vector>

namespace wm::menuconv {

// Not built yet.
int run(const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err);

}  // namespace wm::menuconv

#endif  // WENDMARK_MENUCONV_MENUCONV_H_
