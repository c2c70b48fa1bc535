#pragma once
// A variable of this process's environment set, or with nullptr removed, for the life of the
// object; its old value comes back afterwards. The time functions read a changed TZ again.
// Windows' C runtime keeps no empty value: there "" removes the variable.

#include <optional>
#include <string>

namespace sorvia::test {

class ScopedEnvironmentVariable {
 public:
  ScopedEnvironmentVariable(std::string name, const char* value);
  ~ScopedEnvironmentVariable();
  ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
  ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace sorvia::test
