#ifndef WENDMARK_CFGSYNC_CFGSYNC_H_
#define WENDMARK_CFGSYNC_CFGSYNC_H_

#include <ostream>
#include <string>
#include <vector>

namespace wm::cfgsync {

// Not built yet.
int run(const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err);

}  // namespace wm::cfgsync

#endif  // WENDMARK_CFGSYNC_CFGSYNC_H_
