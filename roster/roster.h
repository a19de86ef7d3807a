#ifndef WENDMARK_ROSTER_ROSTER_H_
#define WENDMARK_ROSTER_ROSTER_H_

#include <ostream>
#include <string>
#include <vector>

namespace wm::roster {

// Not built yet.
int run(const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err);

}  // namespace wm::roster

#endif  // WENDMARK_ROSTER_ROSTER_H_
