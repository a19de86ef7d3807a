/*
 * Hands main's arguments to wm::run_tool with this tool's name, entry point, help text and
 * no-arguments flag.
 */
#include "cfgsync/cfgsync.h"
#include "core/program.h"

int main(int argc, char** argv) {
  return wm::run_tool(argc, argv,
                      {.name = wm::cfgsync::kProgram,
                       .run = wm::cfgsync::run,
                       .help = wm::cfgsync::kHelp,
                       .takes_no_arguments = true});
}
