#pragma once
// Every name an arrangement creates: the run folder, the sheet folders and the photo files.
// All of them are valid Windows names; lengths are measured in UTF-16 code units as Windows
// counts them. Pure functions: nothing here touches the disk.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/util/time.h"
#include "core/util/working_file.h"

namespace sorvia {

// Longest full path (in UTF-16 code units) an arranged file may have.
inline constexpr std::size_t kArrangedPathLimit = 240;

// Longest name of one folder entry, in bytes of its UTF-8 form; Linux file systems refuse
// longer names, Windows counts its own limit in UTF-16 units, which the path limit covers.
// A working file of a name near the limit is named apart (workingFilePath), so every name up
// to the limit can be written.
#ifdef _WIN32
inline constexpr std::size_t kNameByteLimit = static_cast<std::size_t>(-1);
#else
inline constexpr std::size_t kNameByteLimit = kMaxEntryNameUnits;
#endif

// One safe path component: reserved characters and controls become "_", trailing dots and
// blanks go, leading white space goes, "" becomes "file", device names get a "_" in front.
std::string sanitizeComponent(std::string_view text);

// The position padded to the width of the largest count (at least 3 digits), "_" and the
// sanitized original name: 007_IMG_4711.JPG.
std::string arrangedFileName(std::int64_t position, std::int64_t largestCount,
                             std::string_view originalFilename);

// The file name, shortened in its stem when the full path would be too long; nothing when
// even the shortest allowed form does not fit. The position prefix and the extension are
// never cut and the stem keeps at least 8 code points.
std::optional<std::string> fitFileName(std::string_view sheetFolderPath, std::string_view fileName);

// "<project part>_Arranged_<yyyy-mm-dd_hhmm in local time>_<submission part>".
std::string arrangeRunFolderName(Timestamp time, std::string_view projectName,
                                 std::string_view submissionId);

// "Sheet_" and the number padded to the width of the largest sheet number (at least 2).
std::string sheetFolderName(std::int64_t sheetNumber, std::int64_t largestSheetNumber);

}  // namespace sorvia
