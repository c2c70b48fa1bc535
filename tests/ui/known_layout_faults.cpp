#include "tests/ui/layout_check.h"

namespace sorvia::test {

// A fault the check finds and a mend has not reached yet; each entry goes when its screen is mended.
const std::vector<KnownLayoutFault>& knownLayoutFaults() {
  static const std::vector<KnownLayoutFault> known = {};
  return known;
}

}  // namespace sorvia::test
