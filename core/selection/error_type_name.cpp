/*
 * Turns the dynamic type of a caught exception into text, demangled where the GNU C++ ABI is
 * available and otherwise exactly as typeid spells it.
 */
#include "core/selection/error_type_name.h"

#include <cstdlib>
#include <memory>
#include <typeinfo>

#if defined(__GNUG__)
#include <cxxabi.h>
#endif

namespace sorvia {

std::string errorTypeName(const std::exception& error) {
  const char* raw = typeid(error).name();
#if defined(__GNUG__)
  int status = 0;
  // The demangler allocates its result with malloc, so the owner releases it with free rather than
  // delete.
  std::unique_ptr<char, void (*)(void*)> readable(abi::__cxa_demangle(raw, nullptr, nullptr, &status), std::free);
  if (status == 0 && readable) return readable.get();
#endif
  return raw;
}

}  // namespace sorvia
