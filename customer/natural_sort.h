#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorvia {

// Orders file names as people read them: case is ignored and runs of digits compare by value,
// so IMG_2.jpg comes before img_10.JPG. Different names can compare equal (photo007 and
// photo7); callers add their own tie-break.
int naturalCompare(std::string_view a, std::string_view b);

// A name taken apart once for naturalCompare, for sorting many names: each comparison then
// only compares the parts.
class NaturalKey {
 public:
  explicit NaturalKey(std::string_view name);
  // As naturalCompare of the two names.
  int compare(const NaturalKey& other) const;

 private:
  struct Run {
    std::size_t start = 0;
    std::size_t size = 0;
    std::optional<std::int64_t> value;  // a run of digits that fits
  };
  std::string lower_;
  std::vector<Run> runs_;
};

}  // namespace sorvia
