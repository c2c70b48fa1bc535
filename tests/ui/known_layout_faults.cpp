#include "tests/ui/layout_check.h"

namespace sorvia::test {

// Each entry goes when its screen is mended; the pictures then show whether the mend holds.
const std::vector<KnownLayoutFault>& knownLayoutFaults() {
  static const std::vector<KnownLayoutFault> known = {
      {"workspace-*", "horizontal scroll bar", "workspace-page/workspace-scroll",
       "the workspace's columns are wider than the content beside the sidebar"},
      {"workspace-*", "text cut", "ready-card/access-code-band/access-code-notice",
       "the access-code hint is squeezed into a 63 px column"},
      {"*-900x700-*", "text cut", "editor-card/send-correction",
       "the action bar gives \"Send for correction\" less than its text at this width"},
      {"*-900x700-*", "text cut", "editor-card/arrange-photos",
       "the action bar gives \"Arrange Photos\" less than its text at this width"},
      {"create-errors-*", "text cut", "create-card/create-sheet-max-error",
       "a field's error text is squeezed under its field"},
      {"create-errors-*", "text cut", "create-card/create-highlight-max-error",
       "a field's error text is squeezed under its field"},
      {"create-errors-*", "overlap", "create-card/create-sheet-max",
       "the error text covers its field's border"},
      {"create-errors-*", "overlap", "create-card/create-highlight-max",
       "the error text covers its field's border"},
  };
  return known;
}

}  // namespace sorvia::test
