#pragma once
// Subcommands of sorvia-customer. Each lives in a file of its own and registers itself at
// static-initialisation time; main() only dispatches on the first argument.

#include <functional>
#include <string>
#include <vector>

namespace customer {

// Arguments after the subcommand's name; returns the process exit code. Throwing a
// std::exception prints its text and exits with 1.
using CommandMain = std::function<int(const std::vector<std::string>& args)>;

struct Command {
  std::string name;
  std::string usage;  // argument synopsis for the help text
  CommandMain run;
};

std::vector<Command>& commands();

struct CommandRegistrar {
  CommandRegistrar(std::string name, std::string usage, CommandMain run) {
    commands().push_back({std::move(name), std::move(usage), std::move(run)});
  }
};

}  // namespace customer

#define CUSTOMER_COMMAND(id, usage, fn) \
  static ::customer::CommandRegistrar customer_command_##id(#id, usage, fn)
