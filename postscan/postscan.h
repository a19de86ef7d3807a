#ifndef WENDMARK_POSTSCAN_POSTSCAN_H_
#define WENDMARK_POSTSCAN_POSTSCAN_H_

#include <ostream>
#include <string>
#include <vector>

namespace wm::postscan {

// Not built yet.
int run(const std::vector<std::string>& args, std::ostream& out,
        std::ostream& err);

}  // namespace wm::postscan

#endif  // WENDMARK_POSTSCAN_POSTSCAN_H_
