#include "core/program.h"
#include "postscan/postscan.h"

int main(int argc, char** argv) {
  return wm::run_tool(argc, argv,
                      {.name = wm::postscan::kProgram,
                       .run = wm::postscan::run,
                       .help = wm::postscan::kHelp,
                       .output_lost_status = wm::postscan::kExitNoScan,
                       .arguments_are_text = true});
}
