// The account views' building blocks and the web-page opener: the date format, the narrow
// breakpoint, the account controls, which addresses are opened, and the wiring of the blocks.

#include <QtTest>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "core/util/time.h"
#include "ui/account/account_blocks.h"
#include "ui/account/web_pages.h"
#include "ui/kit/animation.h"
#include "ui/kit/clock.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/testing.h"
#include "tests/ui/account/recording_browser.h"
#include "ui/theme/app_font.h"
#include "ui/theme/style_sheet.h"

using namespace sorvia;
using namespace sorvia::ui;

namespace {

// Dereferences the parse result unchecked, so each time in the rows must be valid ISO text.
Timestamp utc(const char* text) { return *parseIsoStrict(text); }

// A window of the given width holding content, with a message bar when asked.
struct Window {
  explicit Window(int width, bool withBar = true) {
    window.resize(width, 700);
    column = new QVBoxLayout(&window);
    // Without a bar the pointer stays null, so a test that turns the bar off must check it before
    // use.
    if (withBar) bar = new kit::MessageBar(&window, clock);
  }
  // Positions and sizes are settled only once the window is shown and its events have run, so
  // tests measure after this call.
  void show() {
    window.show();
    kit::settleEvents();
  }

  // Members are destroyed in reverse order, so declaring clock before window keeps it alive until
  // the window and its contents are gone.
  kit::FakeClock clock;
  QWidget window;
  QVBoxLayout* column = nullptr;
  kit::MessageBar* bar = nullptr;
};

}  // namespace

class AccountBlocksTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this once before the other slots, so the animation scale and the assets are set
  // before the first widget is made.
  void initTestCase() {
    kit::setAnimationScale(0);
    assets::initAssets();
  }

  void formatAccountDate_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("utcTime");
    QTest::addColumn<QString>("shown");
    QTest::newRow("first of March") << QByteArray("UTC") << "2026-03-01T10:00:00Z" << "1 Mar 2026";
    QTest::newRow("two-digit day") << QByteArray("UTC") << "2025-12-31T08:00:00Z" << "31 Dec 2025";
    QTest::newRow("January") << QByteArray("UTC") << "2027-01-09T00:00:00Z" << "9 Jan 2027";
    // In a POSIX TZ value the number is what must be added to local time to get UTC, so "<+02>-2"
    // is two hours ahead: 23:30 on 30 June becomes 01:30 on 1 July.
    QTest::newRow("before midnight UTC, a day ahead locally")
        << QByteArray("<+02>-2") << "2026-06-30T23:30:00Z" << "1 Jul 2026";
    // Here 5 means five hours behind UTC: 02:00 on 1 November becomes 21:00 on 31 October.
    QTest::newRow("after midnight UTC, a day behind locally")
        << QByteArray("<-05>5") << "2026-11-01T02:00:00Z" << "31 Oct 2026";
  }
  void formatAccountDate() {
    QFETCH(QByteArray, zone);
    QFETCH(QString, utcTime);
    QFETCH(QString, shown);
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", zone);
    const QString text = ui::formatAccountDate(utc(utcTime.toUtf8().constData()));
    // Put back before the comparison, because a failing QCOMPARE returns from the function and
    // would leave the row's zone to later tests.
    qputenv("TZ", before);
    QCOMPARE(text, shown);
  }

  // The limit itself is wide: 599 is narrow and 600 is not.
  void narrowBelow600_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("narrow");
    QTest::newRow("599") << 599 << true;
    QTest::newRow("600") << 600 << false;
    QTest::newRow("tiny") << 200 << true;
    QTest::newRow("wide") << 1280 << false;
  }
  void narrowBelow600() {
    QFETCH(int, width);
    QFETCH(bool, narrow);
    QCOMPARE(isNarrowWidth(width), narrow);
    QWidget window;
    window.resize(width, 400);
    // The child is never resized and keeps its small default width, so the 600 and 1280 rows pass
    // only if the width is taken from its window.
    auto* inner = new QWidget(&window);
    QCOMPARE(isNarrowScreen(inner), narrow);
  }

  // The account theme must be a changed copy: its button height differs, while the radii, the
  // primary colour and the text size sampled here still equal those of the theme it came from.
  void accountControlsChangeOnlyTheButtonHeight() {
    for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
      const Theme& theme = buildTheme(brightness);
      const Theme account = withAccountControls(theme);
      QCOMPARE(account.metrics.buttonMinHeight, kAccountButtonMinHeight);
      QCOMPARE(account.metrics.buttonRadius, theme.metrics.buttonRadius);
      QCOMPARE(account.metrics.cardRadius, theme.metrics.cardRadius);
      QCOMPARE(account.scheme.primary, theme.scheme.primary);
      QCOMPARE(account.text.bodyMedium.size, theme.text.bodyMedium.size);
    }
  }

  // An address is opened as given only if it is https, names a host and has no blank or quote in
  // it. In the other rows the site's own root page is opened instead.
  void serverAddresses_data() {
    QTest::addColumn<std::optional<std::string>>("address");
    QTest::addColumn<QString>("opened");
    // Taken from the code and not written out, so the rows hold if the site's address changes.
    const QString root = sorviaPageAddress(QStringLiteral("/"));
    QTest::newRow("https with a host") << std::optional<std::string>("https://downloads.example/sorvia-2.1.exe")
                                       << "https://downloads.example/sorvia-2.1.exe";
    QTest::newRow("none") << std::optional<std::string>() << root;
    QTest::newRow("empty") << std::optional<std::string>("") << root;
    QTest::newRow("plain http") << std::optional<std::string>("http://downloads.example/x.exe") << root;
    QTest::newRow("file") << std::optional<std::string>("file:///C:/Windows/System32/calc.exe") << root;
    // The scheme is right but the host between the second and third slash is empty, so the scheme
    // alone does not decide.
    QTest::newRow("no host") << std::optional<std::string>("https:///x.exe") << root;
    QTest::newRow("relative") << std::optional<std::string>("/download") << root;
    QTest::newRow("blank inside") << std::optional<std::string>("https://a.example/x y") << root;
    QTest::newRow("quote inside") << std::optional<std::string>("https://a.example/\"x") << root;
    QTest::newRow("another scheme") << std::optional<std::string>("javascript:alert(1)") << root;
  }
  void serverAddresses() {
    QFETCH(std::optional<std::string>, address);
    QFETCH(QString, opened);
    QCOMPARE(serverAddressOrSite(address), opened);
  }

  // The bare address must not end in a slash, because page paths begin with one and are simply
  // appended.
  void siteIsHttps() {
    QVERIFY(sorviaPageAddress(QString()).startsWith(QStringLiteral("https://")));
    QVERIFY(!sorviaPageAddress(QString()).endsWith(QLatin1Char('/')));
    QCOMPARE(sorviaPageAddress(QStringLiteral("/terms")), sorviaPageAddress(QString()) + "/terms");
  }

  // The message names the full address, so the user can still reach the page by hand when no
  // browser opens.
  void openerTellsTheAddressOnlyOnFailure_data() {
    QTest::addColumn<bool>("fails");
    QTest::addColumn<bool>("withBar");
    QTest::addColumn<QString>("message");
    const QString tell = "Open " + sorviaPageAddress(QStringLiteral("/terms")) + " in your browser.";
    QTest::newRow("opened") << false << true << QString();
    QTest::newRow("failed") << true << true << tell;
    QTest::newRow("failed, no message bar") << true << false << QString();
  }
  void openerTellsTheAddressOnlyOnFailure() {
    QFETCH(bool, fails);
    QFETCH(bool, withBar);
    QFETCH(QString, message);
    Window window(800, withBar);
    auto* page = new QWidget;
    window.column->addWidget(page);
    window.show();
    test::RecordingBrowser browser;
    *browser.fails = fails;
    openSorviaPage(page, QStringLiteral("/terms"), browser.opener());
    kit::settleEvents();
    // The browser must be asked exactly once with the complete address, whether or not it then
    // fails.
    QCOMPARE(*browser.asked, std::vector<std::string>{sorviaPageAddress(QStringLiteral("/terms")).toStdString()});
    // In the row without a bar the message has nowhere to go, so what counts there is that the
    // request is made and the failure does no harm.
    if (window.bar) QCOMPARE(window.bar->text(), message);
  }

  // The page is deleted after the request but before the events are run, so a result that arrives
  // through the event loop finds it gone. The bar belongs to the window and must still show the
  // address.
  void openerOutlivesItsPage() {
    Window window(800);
    auto* page = new QWidget;
    window.column->addWidget(page);
    window.show();
    test::RecordingBrowser browser;
    *browser.fails = true;
    openOrTell(page, QStringLiteral("https://a.example/"), browser.opener());
    delete page;
    kit::settleEvents();
    QCOMPARE(window.bar->text(), QStringLiteral("Open https://a.example/ in your browser."));
  }

  // One width on each side of the breakpoint. Each row later resizes to the other one, so the
  // change is tried in both directions.
  void rowsAndActionsFollowTheWindowWidth_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("narrow");
    QTest::newRow("599 is narrow") << 599 << true;
    QTest::newRow("600 is wide") << 600 << false;
  }
  void rowsAndActionsFollowTheWindowWidth() {
    QFETCH(int, width);
    QFETCH(bool, narrow);
    Window window(width);
    auto* row = new AccountRow(QStringLiteral("Email"), QStringLiteral("ana@example.com"));
    auto* first = new QPushButton(QStringLiteral("One"));
    auto* second = new QPushButton(QStringLiteral("Two"));
    auto* actions = new AccountActions({first, second});
    auto* card = new AccountCard(QStringLiteral("Card"), QStringLiteral("About it"), {row, actions});
    // Adding the grid to the window's layout makes it a child of the window, so the blocks measure
    // the window's width and the grid is deleted with it.
    window.column->addWidget(new AccountGrid({card}));
    window.show();
    QCOMPARE(row->narrow(), narrow);
    QCOMPARE(actions->narrow(), narrow);
    QCOMPARE(card->narrow(), narrow);
    // Narrow: the value under the label and the buttons stacked; wide: side by side.
    QLabel* value = row->valueLabel();
    // y is relative to the row, so a value placed beside its label stays near the top, and one
    // placed under it must start lower than 12.
    QCOMPARE(value->y() > 8 + 4, narrow);
    QCOMPARE(second->y() > first->y(), narrow);
    // Stacked buttons take the full width of the actions block; side by side they share it, so the
    // check is for narrow only.
    if (narrow) QCOMPARE(first->width(), actions->width());

    // Crossing the breakpoint lays them out again.
    window.window.resize(narrow ? 600 : 599, 700);
    // The new size reaches the blocks through events, so they must run before the layout is read
    // again.
    kit::settleEvents();
    QCOMPARE(row->narrow(), !narrow);
    QCOMPARE(actions->narrow(), !narrow);
    QCOMPARE(second->y() > first->y(), !narrow);
  }

  // A QLabel guesses the format by default and would show this name in bold. Plain text keeps the
  // tags visible as typed.
  void rowValueIsSelectablePlainText() {
    AccountRow row(QStringLiteral("Name"), QStringLiteral("<b>Ana</b>"));
    QCOMPARE(row.valueLabel()->textFormat(), Qt::PlainText);
    QVERIFY(row.valueLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
  }

  void noticeCarriesItsKeyAndColour_data() {
    QTest::addColumn<bool>("error");
    QTest::newRow("success") << false;
    QTest::newRow("error") << true;
  }
  void noticeCarriesItsKeyAndColour() {
    QFETCH(bool, error);
    Window window(800);
    auto* notice = new AccountNotice(QStringLiteral("Your name was saved."), error, QStringLiteral("profile-name-saved"));
    window.column->addWidget(notice);
    window.show();
    // The key given to the notice becomes the object name of its label, which is how tests find
    // it.
    auto* message = window.window.findChild<QLabel*>(QStringLiteral("profile-name-saved"));
    QVERIFY(message);
    QCOMPARE(message->text(), QStringLiteral("Your name was saved."));
    QCOMPARE(message->textFormat(), Qt::PlainText);
    const StatusColors& status = StatusColors::of(Brightness::light);
    // QColor::name gives lower-case "#rrggbb", so the style sheet must spell the colour in that
    // form. The colours compared are those of the light theme.
    QVERIFY(message->styleSheet().contains(QColor(error ? status.danger : status.success).name()));
  }

  void fieldCarriesItsKeysAndKeepsSecretsFromInputMethods_data() {
    QTest::addColumn<bool>("secret");
    QTest::newRow("text") << false;
    QTest::newRow("secret") << true;
  }
  void fieldCarriesItsKeysAndKeepsSecretsFromInputMethods() {
    QFETCH(bool, secret);
    Window window(800);
    const AccountFieldView field =
        accountField(QStringLiteral("delete-password"), QStringLiteral("Password"), secret, 44, &window.window);
    window.column->addWidget(field.box);
    window.show();
    // The key must lead to the very edit that the returned view points to, not to another one in
    // the window.
    QCOMPARE(window.window.findChild<QLineEdit*>(QStringLiteral("delete-password")), field.edit.data());
    QCOMPARE(field.edit->echoMode(), secret ? QLineEdit::Password : QLineEdit::Normal);
    // These hints ask an input method neither to remember nor to predict what is typed. The cast
    // turns the flag test into a bool that can be compared with secret.
    QCOMPARE(bool(field.edit->inputMethodHints() & Qt::ImhSensitiveData), secret);
    QCOMPARE(bool(field.edit->inputMethodHints() & Qt::ImhNoPredictiveText), secret);
    QCOMPARE(window.window.findChild<QLabel*>(QStringLiteral("delete-password-error")), field.message.data());
    QCOMPARE(field.message->textFormat(), Qt::PlainText);
    // The window is shown by now, so this proves that the message itself is hidden until there is
    // an error to tell.
    QVERIFY(!field.message->isVisible());
    QCOMPARE(field.message->property(kVariantProperty).toString(), QStringLiteral("danger"));
  }

  void accountControlsMakeButtonsTaller() {
    Window window(800);
    auto* area = new QWidget;
    auto* column = new QVBoxLayout(area);
    auto* button = new QPushButton(QStringLiteral("Save"));
    column->addWidget(button);
    window.column->addWidget(area);
    // Called when the button is already inside the area, so it must reach existing children. The
    // height is read after showing, when the layout has applied it.
    useAccountControls(area);
    window.show();
    QVERIFY(button->height() >= kAccountButtonMinHeight);
  }
};

// The widgets need an application object, which QTEST_MAIN creates before any slot runs.
QTEST_MAIN(AccountBlocksTest)
#include "account_blocks_test.moc"
