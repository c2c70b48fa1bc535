// Renders the "All customer selections" dialog over the workspace page in the program's window,
// with one and two selections and after each kind of import outcome, at both window sizes, light
// and dark (scripts/screenshots.sh).

#include "tests/ui/workspace/workspace_stages.h"

int main(int argc, char** argv) {
  using namespace sorvia::ui::workspace_stages;
  return renderStages(argc, argv,
                      {{"selections-one", true, false, true, false, 1, false, Import::none, true},
                       {"selections-two-tampered", true, false, true, false, 2, false, Import::none, true},
                       {"selections-received", true, false, true, false, 1, false, Import::received, true},
                       {"selections-already", true, false, true, false, 1, false, Import::already, true},
                       {"selections-problem", true, false, true, false, 0, false, Import::problem, true},
                       {"selections-importing", true, false, true, false, 1, false, Import::picking, true}});
}
