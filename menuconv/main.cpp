#include "menuconv/menuconv.h"
#include "common/program.h"

int main(int argc, char** argv) {
  return wm::run_tool(argc, argv, {wm::menuconv::kProgram, wm::menuconv::run, std::nullopt});
}
