// sorvia-customer: the customer's side of a package, from the contract alone. It opens a
// .qvet with the access code, checks the manifest signature against the trusted key and
// works with the photos.
//
//   sorvia-customer <command> <arguments...>     (sorvia-customer help lists the commands)

#include <exception>
#include <iostream>

#include "tools/customer/command.h"

namespace customer {

std::vector<Command>& commands() {
  static std::vector<Command> all;
  return all;
}

}  // namespace customer

namespace {

int help(std::ostream& out) {
  out << "usage: sorvia-customer <command> <arguments...>\n";
  for (const auto& c : customer::commands()) out << "  " << c.name << " " << c.usage << "\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return help(std::cerr);
  const std::string name = argv[1];
  if (name == "help" || name == "--help") {
    help(std::cout);
    return 0;
  }
  for (const auto& c : customer::commands()) {
    if (c.name != name) continue;
    try {
      return c.run(std::vector<std::string>(argv + 2, argv + argc));
    } catch (const std::exception& e) {
      std::cerr << "sorvia-customer " << name << ": " << e.what() << "\n";
      return 1;
    }
  }
  std::cerr << "sorvia-customer: unknown command " << name << "\n";
  return help(std::cerr);
}
