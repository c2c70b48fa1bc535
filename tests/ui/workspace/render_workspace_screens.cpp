// Renders the workspace page in the program's window at its stages, before and after selections
// arrive, at both window sizes, light and dark (scripts/screenshots.sh); the "All customer
// selections" dialog over it has a renderer of its own, run beside this one.

#include "tests/ui/workspace/workspace_stages.h"

int main(int argc, char** argv) {
  using namespace sorvia::ui::workspace_stages;
  return renderStages(argc, argv,
                      {{"empty"},
                       {"previews-running", true, true},
                       {"package-ready", true, false, true},
                       {"completed", true, false, true, true},
                       {"received-one", true, false, true, false, 1, false, Import::received},
                       {"arranged", true, false, true, false, 1, true},
                       {"arranged-completed", true, false, true, true, 1, true},
                       {"arranged-history", true, false, true, false, 1, true, Import::none, false, true}});
}
