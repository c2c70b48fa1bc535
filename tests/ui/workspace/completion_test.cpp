// Project completion: the erase date as people read it, in the local time of the machine, and
// the question's answers however the dialog is closed.

#include <QPushButton>
#include <QtTest>

#include "assets/assets.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/testing.h"
#include "ui/workspace/completion.h"

using namespace sorvia;
using namespace sorvia::ui;

namespace {

Timestamp utc(int y, unsigned m, unsigned d, int hour, int minute) {
  using namespace std::chrono;
  return Timestamp(sys_days(year(y) / month(m) / day(d)) + hours(hour) + minutes(minute));
}

// Sets TZ for one test and puts the old value back.
struct Zone {
  QByteArray before = qgetenv("TZ");
  explicit Zone(const QByteArray& zone) { qputenv("TZ", zone); }
  ~Zone() { qputenv("TZ", before); }
};

QCoro::Task<> answerInto(QWidget* context, std::optional<bool>& answer) {
  auto asking = askProjectFinished(context);
  answer = co_await asking;
}

}  // namespace

class CompletionTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void initTestCase() {
    kit::setAnimationScale(0);
    assets::initAssets();
  }
  void completionDate_data();
  void completionDate();
  void completedMessageNamesTheEraseDate();
  void answers_data();
  void answers();
};

void CompletionTest::completionDate_data() {
  QTest::addColumn<QByteArray>("zone");
  QTest::addColumn<qint64>("utcMinutes");  // minutes since the epoch
  QTest::addColumn<QString>("expected");
  auto minutes = [](Timestamp t) {
    return qint64(std::chrono::duration_cast<std::chrono::minutes>(t.time_since_epoch()).count());
  };
  QTest::newRow("no leading zero") << QByteArray("UTC") << minutes(utc(2026, 1, 5, 9, 0)) << "5 Jan 2026";
  QTest::newRow("two-digit day") << QByteArray("UTC") << minutes(utc(2026, 12, 31, 23, 59)) << "31 Dec 2026";
  // 23:30 UTC is already the next day in Berlin.
  QTest::newRow("local day, not UTC") << QByteArray("Europe/Berlin") << minutes(utc(2026, 6, 30, 23, 30))
                                      << "1 Jul 2026";
}

void CompletionTest::completionDate() {
  QFETCH(QByteArray, zone);
  QFETCH(qint64, utcMinutes);
  QFETCH(QString, expected);
  Zone local(zone);
  QCOMPARE(ui::completionDate(Timestamp(std::chrono::minutes(utcMinutes))), expected);
}

void CompletionTest::completedMessageNamesTheEraseDate() {
  Zone berlin("Europe/Berlin");
  struct Case {
    Timestamp completed;
    const char* date;
  };
  // Noon on 3 March (CET) is 2 April 30 days later; 23:30 on 3 March lands after midnight
  // once summer time has begun, so the date is a day later than 30 calendar days on.
  const Case cases[] = {{utc(2026, 3, 3, 11, 0), "2 Apr 2026"}, {utc(2026, 3, 3, 22, 30), "3 Apr 2026"}};
  for (const Case& c : cases) {
    Project project;
    project.completedAt = c.completed;
    QCOMPARE(completedMessage(project),
             QStringLiteral("Project complete. Its information is kept until %1 and then erased.").arg(c.date));
  }
}

void CompletionTest::answers_data() {
  QTest::addColumn<QString>("how");
  QTest::addColumn<bool>("expected");
  QTest::newRow("mark complete") << "project-mark-complete" << true;
  QTest::newRow("not yet") << "project-not-yet" << false;
  QTest::newRow("click outside") << "outside" << false;
  QTest::newRow("escape") << "escape" << false;
}

void CompletionTest::answers() {
  QFETCH(QString, how);
  QFETCH(bool, expected);
  QWidget window;
  window.resize(800, 600);
  window.show();
  QApplication::setActiveWindow(&window);
  std::optional<bool> answer;
  answerInto(&window, answer);
  kit::settleEvents();
  auto* dialog = window.findChild<kit::BlurredDialog*>();
  QVERIFY(dialog);
  QWidget* content = window.findChild<QWidget*>("project-finished-dialog");
  QVERIFY(content && content->isVisibleTo(&window));
  QCOMPARE(window.findChild<QPushButton*>("project-not-yet")->text(), QString("Not yet"));
  QCOMPARE(window.findChild<QPushButton*>("project-mark-complete")->text(), QString("Mark complete"));
  if (how == "outside") {
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
  } else if (how == "escape") {
    QTest::keyClick(dialog, Qt::Key_Escape);
  } else {
    QTest::mouseClick(window.findChild<QPushButton*>(how), Qt::LeftButton);
  }
  kit::settleEvents();
  QCOMPARE(answer, std::optional<bool>(expected));
}

QTEST_MAIN(CompletionTest)
#include "completion_test.moc"
