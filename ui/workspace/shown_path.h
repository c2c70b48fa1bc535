#pragma once
// Paths as a person reads them: in the platform's own form. Qt and the core hand paths on with
// "/" on every platform, which on Windows reads as a path of some other system beside the ones
// Explorer shows.

#include <string>

#include <QString>

#include "core/project/folder_opener.h"

namespace sorvia::ui {

// The path as text to show; on Windows with "\" throughout. A "\" elsewhere is part of a name
// and stays.
QString shownPath(const QString& path, PathStyle style = kNativePathStyle);
QString shownPath(const std::string& utf8, PathStyle style = kNativePathStyle);

}  // namespace sorvia::ui
