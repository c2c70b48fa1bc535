#include "tests/ui/layout_check.h"

namespace sorvia::test {

// A fault the check finds and a mend has not reached yet; each entry goes when its screen is mended.
const std::vector<KnownLayoutFault>& knownLayoutFaults() {
  static const std::vector<KnownLayoutFault> known = {
      // The pages panel's cards after a theme switch there and back: a few pixels along the
      // photo strips and the folder pictures differ from a fresh panel (the panel's painting,
      // whose pictures are kept per theme).
      {"editor-page-below-minimum-*", "theme switch", "", "pages panel strips after a theme switch"},
      {"editor-ready-with-notices-*", "theme switch", "", "pages panel strips after a theme switch"},
      {"pages-panel-few-pages-*", "theme switch", "", "pages panel strips after a theme switch"},
  };
  return known;
}

}  // namespace sorvia::test
