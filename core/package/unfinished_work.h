#pragma once
// What work cut short by a kill or a power loss leaves in the projects root, removed when the
// program starts, before any step can run.

#include <filesystem>

namespace sorvia {

// For every project folder: the half-written previews and manifest, the working files and the
// unplaced record of a package creation; and a project folder that holds nothing but the
// temporary file of a record never written (a creation that failed). Returns how many files
// and folders went; whatever cannot be removed stays, and the next start tries again.
int removeUnfinishedWork(const std::filesystem::path& projectsRoot);

}  // namespace sorvia
