#pragma once

#include <string_view>

namespace sorvia {

// Orders file names as people read them: case is ignored and runs of digits compare by value,
// so IMG_2.jpg comes before img_10.JPG. Different names can compare equal (photo007 and
// photo7); callers add their own tie-break.
int naturalCompare(std::string_view a, std::string_view b);

}  // namespace sorvia
