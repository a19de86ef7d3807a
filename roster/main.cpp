#include "core/program.h"
#include "roster/roster.h"

int main(int argc, char** argv) {
  return wm::run_tool(argc, argv,
                      {.name = wm::roster::kProgram,
                       .run = wm::roster::run,
                       .help = wm::roster::kHelp,
                       .output_lost_status = wm::roster::kExitFailed,
                       .arguments_are_text = true});
}
