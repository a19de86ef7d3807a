/*
 * Hands the arguments after the program's name to wm::sample::run and returns its status.
 */
#include <iostream>
#include <string>
#include <vector>

#include "tools/samplebbs.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return wm::sample::run(args, std::cout, std::cerr);
}
