#pragma once
// How lists and details show a moment.

#include <QString>

#include "core/util/time.h"

namespace sorvia::ui {

// "YYYY-MM-DD HH:MM" in local time, the hour from 0 to 23; no seconds, no zone.
QString formatTimestamp(Timestamp time);

}  // namespace sorvia::ui
