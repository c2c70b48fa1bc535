// The ready-to-send card: its two forms by width, which package counts as encrypted, the code
// band read from the project folder, and what each button reaches.

#include <fstream>

#include <QClipboard>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include "assets/assets.h"
#include "tests/ui/accessibility_walk.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/clock.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/testing.h"
#include "ui/workspace/ready_card.h"
#include "ui/workspace/workspace_dialogs.h"

using namespace sorvia;
using namespace sorvia::ui;

// Lets the geometry travel through a QVariant, which is how QTest stores the cells of a data table
// between addColumn and QFETCH.
Q_DECLARE_METATYPE(sorvia::ui::ReadyCardGeometry)

namespace {

// The stream is a temporary, so it is flushed and closed at the end of the statement and a card
// built on the next line finds the whole file. The code is written as it stands, without JSON
// escaping, so it must hold no quotes or backslashes.
void writeCode(const QTemporaryDir& dir, const std::string& code) {
  std::ofstream(dir.filePath("access_code.json").toStdString()) << "{\"code\":\"" << code << "\"}";
}

// The host for one card or dialog. Members are built in order, so the window and the clock exist
// before the bar that is given both, and the bar is destroyed before either of them.
struct Window {
  QWidget window;
  kit::FakeClock clock;
  kit::MessageBar bar{&window, clock};
  Window() {
    window.resize(1000, 700);
    window.show();
    QApplication::setActiveWindow(&window);
  }
  // The card gets the window as its parent and is deleted with it, so the returned pointer is good
  // only while this Window lives. Events are settled before returning, so callers can check the
  // card at once.
  ReadyToSendCard* card(ReadyToSendCardProps props, int width = 900) {
    auto* card = new ReadyToSendCard(std::move(props), &window);
    card->setGeometry(0, 0, width, 420);
    card->show();
    kit::settleEvents();
    return card;
  }
};

}  // namespace

class ReadyCardTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  // Runs once before the first test. With the animation scale at 0 the tests need not wait for
  // transitions when dialogs open and close.
  void initTestCase() {
    kit::setAnimationScale(0);
    assets::initAssets();
  }
  void geometry_data();
  void geometry();
  void encryptedByName_data();
  void encryptedByName();
  void codeBand_data();
  void codeBand();
  void codeReadAgainOnlyForAnotherFolderOrKind();
  void copyPutsTheFormattedCodeOnTheClipboard();
  void buttons_data();
  void buttons();
  void sendDialogStaysOpenAfterPackageFolder();
  void detailsDialogListsRowsInOrder();
};

// 639 and 640 sit on either side of the switch between the two forms. In the wide rows 285 of 1000
// is 28.5 percent; that share would give about 182 at 640 and 399 at 1400, so 220 and 340 are the
// lower and upper limits. The heights follow at seven tenths of the width: 154, 200 and 238.
void ReadyCardTest::geometry_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<ReadyCardGeometry>("expected");
  QTest::newRow("639 is narrow") << 639 << ReadyCardGeometry{true, QSize(591, 190)};
  QTest::newRow("640 is wide, clamped up") << 640 << ReadyCardGeometry{false, QSize(220, 154)};
  QTest::newRow("between the clamps") << 1000 << ReadyCardGeometry{false, QSize(285, 200)};
  QTest::newRow("1400 is clamped down") << 1400 << ReadyCardGeometry{false, QSize(340, 238)};
}

void ReadyCardTest::geometry() {
  QFETCH(int, width);
  QFETCH(ReadyCardGeometry, expected);
  QCOMPARE(readyCardGeometry(width), expected);
}

// Only the last extension decides, whatever its case: prj.qvet.zip ends in .zip and counts as
// plain.
void ReadyCardTest::encryptedByName_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<bool>("encrypted");
  QTest::newRow("qvet") << "/p/prj_1_r2.qvet" << true;
  QTest::newRow("upper case") << "/p/prj_1_r2.QVET" << true;
  QTest::newRow("plain zip") << "/p/prj_1_r1.zip" << false;
  QTest::newRow("qvet inside the name only") << "/p/prj.qvet.zip" << false;
}

void ReadyCardTest::encryptedByName() {
  QFETCH(QString, path);
  QFETCH(bool, encrypted);
  QCOMPARE(isEncryptedPackage(path), encrypted);
}

// Blanks, hyphens and letter case in the stored code do not matter: "abcd efgh-jkmn" comes out in
// the same three groups of four as the clean code. A plain package hides even a valid code, and a
// code that is too short is treated like a missing file.
void ReadyCardTest::codeBand_data() {
  QTest::addColumn<QString>("stored");  // empty: no file
  QTest::addColumn<bool>("encrypted");
  QTest::addColumn<QString>("shown");  // empty: no band
  QTest::newRow("normal code") << "ABCDEFGHJKMN" << true << "ABCD-EFGH-JKMN";
  QTest::newRow("blanks and small letters") << "abcd efgh-jkmn" << true << "ABCD-EFGH-JKMN";
  QTest::newRow("plain package shows none") << "ABCDEFGHJKMN" << false << "";
  QTest::newRow("missing file") << "" << true << "";
  QTest::newRow("invalid code") << "SHORT" << true << "";
}

void ReadyCardTest::codeBand() {
  QFETCH(QString, stored);
  QFETCH(bool, encrypted);
  QFETCH(QString, shown);
  QTemporaryDir dir;
  if (!stored.isEmpty()) writeCode(dir, stored.toStdString());
  Window w;
  // Only the folder and the encrypted flag matter for the band; the empty callbacks just fill the
  // fields before them.
  ReadyToSendCard* card = w.card({std::nullopt, [] {}, [](ShareChannel) {}, false, {}, dir.path(), encrypted});
  auto* band = w.window.findChild<QWidget*>("access-code-band");
  // The band is looked up in every row, so it must exist even without a code and merely be hidden.
  // isVisibleTo asks about its visibility relative to the card, whatever the state of the window
  // around it.
  QCOMPARE(band->isVisibleTo(card), !shown.isEmpty());
  if (!shown.isEmpty()) {
    QCOMPARE(card->shownCode(), std::optional<QString>(shown));
    QCOMPARE(w.window.findChild<QLabel*>("access-code-value")->text(), shown);
    QVERIFY(w.window.findChild<QWidget*>("access-code-notice"));
  } else {
    QCOMPARE(card->shownCode(), std::nullopt);
  }
}

void ReadyCardTest::codeReadAgainOnlyForAnotherFolderOrKind() {
  QTemporaryDir dir;
  Window w;
  ReadyToSendCardProps props{std::nullopt, [] {}, [](ShareChannel) {}, false, {}, dir.path(), false};
  ReadyToSendCard* card = w.card(props);
  QCOMPARE(card->shownCode(), std::nullopt);
  // The file appears only after the card was built, so the code shown at the end can come only
  // from a read made by a later setProps.
  writeCode(dir, "ABCDEFGHJKMN");
  // A rebuild with the same folder and kind keeps what was read.
  card->setProps(props);
  kit::settleEvents();
  QCOMPARE(card->shownCode(), std::nullopt);
  // A new encrypted package replaced the plain one: read again.
  props.encryptedPackage = true;
  card->setProps(props);
  kit::settleEvents();
  QCOMPARE(card->shownCode(), std::optional<QString>("ABCD-EFGH-JKMN"));
}

void ReadyCardTest::copyPutsTheFormattedCodeOnTheClipboard() {
  QTemporaryDir dir;
  // Stored in small letters without hyphens, so the clipboard check tells the formatted code from
  // the raw file text.
  writeCode(dir, "abcdefghjkmn");
  Window w;
  w.card({std::nullopt, [] {}, [](ShareChannel) {}, false, {}, dir.path(), true});
  // Puts another text in the bar first, so the check below shows that copying replaces a message
  // already there.
  w.bar.showMessage("earlier");
  QTest::mouseClick(w.window.findChild<QPushButton*>("access-code-copy"), Qt::LeftButton);
  QCOMPARE(QGuiApplication::clipboard()->text(), QString("ABCD-EFGH-JKMN"));
  QCOMPARE(w.bar.text(), QString("Access code copied."));
}

void ReadyCardTest::buttons_data() {
  QTest::addColumn<bool>("withSend");
  QTest::addColumn<bool>("relay");
  QTest::addColumn<bool>("withCheck");
  QTest::newRow("everything") << true << true << true;
  QTest::newRow("send absent: round buttons still share") << false << true << true;
  QTest::newRow("no relay: no check button") << true << false << true;
  // The relay decides whether the check button is shown, the callback whether it can be pressed;
  // this row has the first without the second.
  QTest::newRow("relay without check action: disabled") << true << true << false;
}

void ReadyCardTest::buttons() {
  QFETCH(bool, withSend);
  QFETCH(bool, relay);
  QFETCH(bool, withCheck);
  QTemporaryDir dir;
  Window w;
  int sends = 0, checks = 0;
  std::vector<ShareChannel> shares;
  ReadyToSendCardProps props;
  // Without the flag the callback stays empty, and the card is expected to disable its button for
  // it.
  if (withSend) props.onSend = [&sends] { ++sends; };
  props.onShare = [&shares](ShareChannel channel) { shares.push_back(channel); };
  props.relayAvailable = relay;
  if (withCheck) props.onCheck = [&checks] { ++checks; };
  props.projectFolder = dir.path();
  ReadyToSendCard* card = w.card(props);

  auto* send = w.window.findChild<QPushButton*>("send-to-customer");
  QCOMPARE(send->isEnabled(), withSend);
  // Clicked in the disabled case too: a disabled button emits nothing, so the count must stay 0.
  QTest::mouseClick(send, Qt::LeftButton);
  QCOMPARE(sends, withSend ? 1 : 0);
  for (const char* key : {"share-link", "share-telegram", "share-whatsapp"}) {
    QTest::mouseClick(w.window.findChild<QToolButton*>(key), Qt::LeftButton);
  }
  // The order matches the clicks above, so each button is tied to its own channel. It holds in the
  // row without a send action too, as sharing does not depend on it.
  QCOMPARE(shares, (std::vector<ShareChannel>{ShareChannel::link, ShareChannel::telegram, ShareChannel::whatsapp}));
  QCOMPARE(w.window.findChild<QToolButton*>("share-link")->toolTip(), QString("Copy link"));

  auto* check = w.window.findChild<QPushButton*>("check-selection-stage");
  QCOMPARE(check->isVisibleTo(card), relay);
  if (relay) {
    QCOMPARE(check->isEnabled(), withCheck);
    QTest::mouseClick(check, Qt::LeftButton);
    QCOMPARE(checks, withCheck ? 1 : 0);
  }
}

void ReadyCardTest::sendDialogStaysOpenAfterPackageFolder() {
  Window w;
  int opened = 0;
  showSendToCustomerDialog(&w.window, [&opened] { ++opened; });
  kit::settleEvents();
  auto* dialog = w.window.findChild<QWidget*>("send-dialog");
  QVERIFY(dialog && dialog->isVisibleTo(&w.window));
  QCOMPARE(dialog->width(), 440);
  VERIFY_EVERY_CONTROL_NAMED(dialog);
  QVERIFY(w.window.findChild<QLabel*>("send-by-hand-note")->text().startsWith("Send the project package file"));
  // The second round finds the button only if the first press left the dialog open, so a count of
  // 2 shows both that the callback ran and that the dialog stayed.
  for (int press = 0; press < 2; ++press) {
    QTest::mouseClick(w.window.findChild<QPushButton*>("send-show-folder"), Qt::LeftButton);
    kit::settleEvents();
  }
  QCOMPARE(opened, 2);
  QVERIFY(w.window.findChild<QWidget*>("send-dialog"));
  // A point 3 pixels from the top left corner of the surrounding overlay, away from the 440 pixel
  // wide panel. A click there closes the dialog.
  QTest::mouseClick(w.window.findChild<kit::BlurredDialog*>(), Qt::LeftButton, {}, QPoint(3, 3));
  kit::settleEvents();
  QVERIFY(!w.window.findChild<QWidget*>("send-dialog"));
}

void ReadyCardTest::detailsDialogListsRowsInOrder() {
  Window w;
  const std::vector<DetailRow> rows{{"Project ID", "prj_1"}, {"Photo folder", "Not chosen yet"}};
  showDetailsDialog(&w.window, rows);
  kit::settleEvents();
  QVERIFY(w.window.findChild<QWidget*>("details-dialog"));
  VERIFY_EVERY_CONTROL_NAMED(w.window.findChild<QWidget*>("details-dialog"));
  // Labels and values carry their row index in the object name, so looking them up by i checks the
  // order as well as the texts.
  for (int i = 0; i < int(rows.size()); ++i) {
    QCOMPARE(w.window.findChild<QLabel*>(QString("detail-label-%1").arg(i))->text(), rows[i].label);
    auto* value = w.window.findChild<QLabel*>(QString("detail-value-%1").arg(i));
    QCOMPARE(value->text(), rows[i].value);
    // QLabel guesses the format by default and would render a value that looks like markup as rich
    // text. Plain text shows project data exactly as stored.
    QCOMPARE(value->textFormat(), Qt::PlainText);
  }
  QTest::mouseClick(w.window.findChild<QPushButton*>("details-close"), Qt::LeftButton);
  kit::settleEvents();
  QVERIFY(!w.window.findChild<QWidget*>("details-dialog"));
}

QTEST_MAIN(ReadyCardTest)
#include "ready_card_test.moc"
