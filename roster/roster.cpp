#include "roster/roster.h"

namespace wm::roster {

int run(const std::vector<std::string>& /*args*/, std::ostream& /*out*/,
        std::ostream& /*err*/) {
  return 0;
}

}  // namespace wm::roster
