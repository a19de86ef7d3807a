#include "roster/roster.h"
#include "common/program.h"

int main(int argc, char** argv) {
  return wm::run_tool(argc, argv, {wm::roster::kProgram, wm::roster::run, wm::roster::kExitFailed});
}
