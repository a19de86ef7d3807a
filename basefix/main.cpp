/*
 * Hands run and the help text to run_tool, whose result becomes the process's exit status.
 */
#include "basefix/basefix.h"
#include "core/program.h"

int main(int argc, char** argv) {
  return wm::run_tool(argc, argv,
                      {.name = wm::basefix::kProgram,
                       .run = wm::basefix::run,
                       .help = wm::basefix::kHelp,
                       .takes_no_arguments = true});
}
