#pragma once
// One part of a long sweep (crash points, kills), so that several processes share the sweep and
// together try every point of it once. The part comes from SORVIA_TEST_SHARD, "index/count"
// (the windows build registers each part as a test of its own); without it, the whole sweep.

#include <cstdint>
#include <string>

namespace sorvia::test {

struct TestShard {
  int index = 0;
  int count = 1;

  // Whether this part tries the point of that zero-based number.
  bool takes(std::uint64_t point) const {
    return point % static_cast<std::uint64_t>(count) == static_cast<std::uint64_t>(index);
  }
  bool whole() const { return count == 1; }
  // "part 2 of 4", for the figures a sweep prints.
  std::string describe() const;

  // Throws std::invalid_argument for a value that names no part, so that a wrong set-up never
  // quietly sweeps less.
  static TestShard parse(const std::string& value);
  static TestShard fromEnvironment();
};

}  // namespace sorvia::test
