#pragma once
// The readable type name of a caught error, for the technical details of import results.

#include <exception>
#include <string>

namespace sorvia {

// "std::filesystem::__cxx11::filesystem_error", "std::invalid_argument", ...
std::string errorTypeName(const std::exception& error);

}  // namespace sorvia
