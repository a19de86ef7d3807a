#include "common/program.h"

#include <iostream>

namespace wm {

int run_tool(int argc, char** argv, Tool tool) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const int status = tool(args, std::cout, std::cerr);
  std::cout.flush();
  std::cerr.flush();
  return status;
}

}  // namespace wm
