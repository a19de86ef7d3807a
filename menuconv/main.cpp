#include "core/program.h"
#include "menuconv/menuconv.h"

int main(int argc, char** argv) {
  return wm::run_tool(
      argc, argv,
      {.name = wm::menuconv::kProgram, .run = wm::menuconv::run, .help = wm::menuconv::kHelp});
}
