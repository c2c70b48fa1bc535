#pragma once
// Arrays nested to any depth, as text and as a value, for the tests of the readers' and
// writers' depth limit.

#include <cstddef>
#include <string>

#include "core/util/json.h"

namespace sorvia::test {

// "[[...]]" with `depth` levels.
inline std::string nestedArraysText(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// The same value, built without copies (which would recurse).
inline Json nestedArrays(std::size_t depth) {
  Json value = Json::array();
  for (std::size_t i = 1; i < depth; ++i) {
    Json outer = Json::array();
    outer.push_back(std::move(value));
    value = std::move(outer);
  }
  return value;
}

}  // namespace sorvia::test
