#include "postscan/postscan.h"

namespace wm::postscan {

int run(const std::vector<std::string>& /*args*/, std::ostream& /*out*/,
        std::ostream& /*err*/) {
  return 0;
}

}  // namespace wm::postscan
