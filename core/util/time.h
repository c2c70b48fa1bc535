#pragma once
// Instants with microsecond resolution and their ISO 8601 forms.

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace sorvia {

using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;
using Clock = std::function<Timestamp()>;

Timestamp systemNow();

// "2024-05-01T10:20:30.123Z", or "...30.123456Z" when the microseconds are not zero.
std::string formatIsoMillis(Timestamp t);

// "2024-05-01T10:20:30Z" (the fraction is dropped).
std::string formatIsoSeconds(Timestamp t);

// Strict UTC form: YYYY-MM-DDTHH:MM:SS, an optional fraction of 1 to 6 digits, then "Z".
std::optional<Timestamp> parseIsoStrict(std::string_view text);

// The lenient reader the records need: a date alone, "T" or a blank before the time,
// optional minutes, seconds and fraction (extra digits beyond microseconds are dropped),
// optional "Z" or a numeric offset (+hh, +hhmm, +hh:mm). Without a zone designator the time
// is local time.
std::optional<Timestamp> parseIsoLenient(std::string_view text);

}  // namespace sorvia
