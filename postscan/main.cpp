#include "postscan/postscan.h"
#include "common/program.h"

int main(int argc, char** argv) {
  return wm::run_tool(argc, argv, {wm::postscan::kProgram, wm::postscan::run, wm::postscan::kExitNoScan});
}
