/*
 * Asks whether a project is finished and words the message that follows. The question is a
 * coroutine that suspends until the dialog is answered, so its caller has to await it. The message
 * passes the project's erase moment through completionDate.
 */
#include "ui/workspace/completion.h"

#include <array>
#include <chrono>

#include <QDateTime>

#include "core/project/retention.h"
#include "ui/workspace/workspace_dialogs.h"

namespace sorvia::ui {

QCoro::Task<bool> askProjectFinished(QWidget* context) {
  Question question{
      QStringLiteral("project-finished-dialog"),
      QStringLiteral("Is this project finished?"),
      QStringLiteral("If you mark it complete, Sorvia keeps the project for 30 days and then erases its information. "
                     "You will be reminded before that, and you can reopen the project until then."),
      QStringLiteral("Not yet"),
      QStringLiteral("Mark complete"),
      QStringLiteral("project-not-yet"),
      QStringLiteral("project-mark-complete"),
  };
  // The local keeps the dialog's task alive in the coroutine's frame while it is awaited.
  auto asking = ask(context, std::move(question));
  const bool finished = co_await asking;
  co_return finished;
}

QString completedMessage(const Project& project) {
  return QStringLiteral("Project complete. Its information is kept until %1 and then erased.")
      .arg(completionDate(eraseMoment(project)));
}

QString completionDate(Timestamp time) {
  static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  // Qt counts in milliseconds; floor rounds towards the past, before 1970 too.
  const auto millis = std::chrono::floor<std::chrono::milliseconds>(time).time_since_epoch().count();
  const QDate date = QDateTime::fromMSecsSinceEpoch(millis, Qt::LocalTime).date();
  // Written out by hand so that the names stay English whatever the locale.
  return QStringLiteral("%1 %2 %3").arg(date.day()).arg(QLatin1String(kMonths[date.month() - 1])).arg(date.year());
}

}  // namespace sorvia::ui
