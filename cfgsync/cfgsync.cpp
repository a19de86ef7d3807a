#include "cfgsync/cfgsync.h"

namespace wm::cfgsync {

int run(const std::vector<std::string>& /*args*/, std::ostream& /*out*/,
        std::ostream& /*err*/) {
  return 0;
}

}  // namespace wm::cfgsync
