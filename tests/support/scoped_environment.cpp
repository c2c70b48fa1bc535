/*
 * Reads the variable's present value before overwriting it and writes it back on destruction, so
 * two objects for one name must end in reverse order of creation.
 */
#include "tests/support/scoped_environment.h"

#include <cstdlib>
#include <ctime>

namespace sorvia::test {
namespace {

void put(const std::string& name, const char* value) {
#ifdef _WIN32
  _putenv_s(name.c_str(), value ? value : "");
  _tzset();
#else
  if (value) {
    ::setenv(name.c_str(), value, 1);
  } else {
    ::unsetenv(name.c_str());
  }
  ::tzset();
#endif
}

}  // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const char* value) : name_(std::move(name)) {
  // Copied at once, because the change on the next line may invalidate the pointer that getenv
  // returned.
  if (const char* old = std::getenv(name_.c_str())) old_ = old;
  put(name_, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() { put(name_, old_ ? old_->c_str() : nullptr); }

}  // namespace sorvia::test
