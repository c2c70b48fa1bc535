#include "ui/theme/timestamp.h"

#include <QDateTime>
#include <chrono>

namespace sorvia::ui {

QString formatTimestamp(Timestamp time) {
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
  const QDateTime local = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime);
  const QDate date = local.date();
  const QTime clock = local.time();
  // Written out by hand: QDateTime's "yyyy" pads and cuts years outside 1000 to 9999.
  return QStringLiteral("%1-%2-%3 %4:%5")
      .arg(date.year())
      .arg(date.month(), 2, 10, QLatin1Char('0'))
      .arg(date.day(), 2, 10, QLatin1Char('0'))
      .arg(clock.hour(), 2, 10, QLatin1Char('0'))
      .arg(clock.minute(), 2, 10, QLatin1Char('0'));
}

}  // namespace sorvia::ui
