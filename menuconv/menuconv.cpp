#include "menuconv/menuconv.h"

namespace wm::menuconv {

int run(const std::vector<std::string>& /*args*/, std::ostream& /*out*/,
        std::ostream& /*err*/) {
  return 0;
}

}  // namespace wm::menuconv
