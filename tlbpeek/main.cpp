#include <iostream>
#include <string>
#include <vector>

#include "tlbpeek/probe.h"

int main(int argc, char** argv) {
  // Arguments pass through as the bytes the shell gave, which are UTF-8 here.
  std::vector<std::string> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  tlbpeek::ProbeMain(arguments, std::cout);
  return 0;
}
