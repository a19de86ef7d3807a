#include "cfgsync/cfgsync.h"
#include "common/program.h"

int main(int argc, char** argv) {
  return wm::run_tool(argc, argv, {wm::cfgsync::kProgram, wm::cfgsync::run, std::nullopt});
}
