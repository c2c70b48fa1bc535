// fuzz_make_seeds <folder>: the seeds of every fuzz target (fuzz_seeds.h), for scripts/fuzz.sh.

#include <exception>
#include <iostream>

#include "fuzz/fuzz_seeds.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fuzz_make_seeds <folder>\n";
    return 2;
  }
  try {
    sorvia::fuzz::makeFuzzSeeds(argv[1]);
  } catch (const std::exception& e) {
    std::cerr << "fuzz_make_seeds: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
