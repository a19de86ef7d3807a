#include "common/program.h"
#include "tools/samplebbs.h"

int main(int argc, char** argv) {
  return wm::run_tool(argc, argv, {.name = "samplebbs", .run = wm::sample::run});
}
