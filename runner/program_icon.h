#pragma once
// The program's icon for its windows: the same images that the desktop shows for the program
// file (on Windows its icon group 101).

#include <QIcon>

namespace sorvia::runner {

QIcon programIcon();

}  // namespace sorvia::runner
