#pragma once
// How a check names an error that a reader let escape.

#include <exception>
#include <string>

#include "core/selection/error_type_name.h"

namespace sorvia::fuzz {

inline std::string escaped(const char* reader, const std::exception& e) {
  return std::string(reader) + " let an error escape: " + errorTypeName(e) + ": " + e.what();
}

}  // namespace sorvia::fuzz
