// The account area's widgets: keys as object names, the devices card's loading, removal and
// retry, the theme choice, the about links, the profile's name form and dialogs, the updates
// page's check and download, the narrow forms, pages gone while their request is pending, and
// the shell showing the area through the factory.

#include <QtTest>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <memory>
#include <string>
#include <vector>

#include "assets/assets.h"
#include "core/project/preferences.h"
#include "tests/ui/account/scripted_api.h"
#include "ui/account/account_pages.h"
#include "ui/account/busy_button.h"
#include "ui/kit/animation.h"
#include "ui/kit/blurred_dialog.h"
#include "ui/kit/clock.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/testing.h"
#include "tests/ui/account/recording_browser.h"
#include "ui/shell/app_shell.h"
#include "ui/shell/shell_controller.h"
#include "ui/theme/style_sheet.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace std::chrono_literals;

namespace {

// Drives the real account pages over a scripted account. A Fixture holds the window, a fixed
// clock, preferences in a temporary folder and a browser that records addresses; tests find
// widgets by object name, act on them, then compare the widgets with the calls the scripted api
// saw. Normally events are settled until the answer has arrived. To look at a pending request, a
// test calls holdNext before the request starts, waits with waitUntilHeld, uses deliverPosted
// instead of settling, and then calls release. timestampOf puts device times on the fake clock.
Timestamp timestampOf(const QDateTime& time) {
  return Timestamp(std::chrono::duration_cast<Timestamp::duration>(std::chrono::milliseconds(time.toMSecsSinceEpoch())));
}

// A window holding one page over a signed-in scripted account.
struct Fixture {
  // The account is signed in before any page exists, so pages find a user when they are built. The
  // width matters to the tests of narrow layouts.
  explicit Fixture(int width = 1000) : account(folder.path().toStdString()) {
    window.resize(width, 800);
    // The layout and the message bar are children of the window, which deletes them; the two
    // pointers do not own anything.
    column = new QVBoxLayout(&window);
    bar = new kit::MessageBar(&window, clock);
    account.signIn();
    preferences = std::make_shared<AppPreferences>(folder.path().toStdString());
  }
  // Dialogs still open are dismissed and their events handled while the window, the clock and the
  // account are alive, since the members are destroyed only after this body.
  ~Fixture() {
    for (auto* open : window.findChildren<kit::BlurredDialog*>()) open->dismiss();
    kit::settleEvents();
  }
  // Adding the page to the layout makes the window its owner, so callers pass a bare new. On
  // return the page's first request has been answered, which is why a held request must not go
  // through here.
  template <typename T>
  T* show(T* page) {
    column->addWidget(page);
    window.show();
    QApplication::setActiveWindow(&window);
    kit::settleEvents();
    return page;
  }
  // Returns null if there is no such widget; tests rely on that to check that something is absent.
  template <typename T = QWidget>
  T* find(const QString& key) const {
    return window.findChild<T*>(key);
  }
  // A disabled button would ignore click() silently, so its state is verified first. QVERIFY2
  // returns from this helper only: the failure is recorded and the calling test continues.
  void click(const QString& key) {
    auto* button = find<QAbstractButton>(key);
    QVERIFY2(button, qPrintable(key));
    QVERIFY2(button->isEnabled(), qPrintable(key));
    button->click();
    kit::settleEvents();
  }
  // Null once a dismissed dialog has really been deleted, which takes settled events.
  kit::BlurredDialog* dialog() const { return window.findChild<kit::BlurredDialog*>(); }

  // The order of these members matters. The folder must exist before the account takes its path,
  // and the window, with the pages in it, is destroyed before the clock, preferences and account
  // declared above it.
  QTemporaryDir folder;
  test::ScriptedAccount account;
  std::shared_ptr<AppPreferences> preferences;
  // A fixed moment, so texts made from the time are predictable, such as "10 Mar 2026" on the
  // updates page.
  kit::FakeClock clock{QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC)};
  QWidget window;
  QVBoxLayout* column;
  kit::MessageBar* bar;
  test::RecordingBrowser browser;
};

// Delivers what is posted without waiting for the pool, which may be held by the test.
void deliverPosted() {
  // Handling one event may post another, hence several rounds. Deferred deletions are asked for by
  // type because a plain sendPostedEvents call does not deliver them outside an event loop.
  for (int round = 0; round < 4; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// Device 11 is the current one and active at this very moment of the clock; device 12 was last
// seen three days earlier and is the one that can be removed.
std::vector<SorviaDevice> twoDevices(const kit::FakeClock& clock) {
  const Timestamp now = timestampOf(clock.now());
  return {SorviaDevice{11, "Studio PC", "windows", true, now}, SorviaDevice{12, "Ana's phone", "ios", false, now - 72h}};
}

}  // namespace

class AccountPagesTest : public QObject {
  Q_OBJECT

 private slots:
  // QTest calls this once before the other tests. With the animation scale at 0, dialogs and
  // notices need not be waited for.
  void initTestCase() {
    kit::setAnimationScale(0);
    assets::initAssets();
  }

  void settingsShowsItsCardsAndTheDevices() {
    Fixture fixture;
    // Set before the page is shown, because the page asks for its devices by itself and show waits
    // for the answer.
    fixture.account.api->setDevices(twoDevices(fixture.clock));
    fixture.show(new SettingsPage(fixture.account.service, fixture.preferences, fixture.clock, fixture.browser.opener()));
    for (const char* key : {"settings-theme", "settings-devices", "device-11", "device-12", "device-remove-12",
                            "about-terms", "about-privacy", "about-contact"}) {
      QVERIFY2(fixture.find(key), key);
    }
    QVERIFY(!fixture.find("device-remove-11"));  // the current device
    const QList<QLabel*> labels = fixture.find("device-11")->findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(),
                        [](QLabel* label) { return label->text() == "Studio PC (this computer)"; }));
    // The device's time equals the fake clock's, so the label does not depend on when the test
    // runs.
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* label) { return label->text() == "Active now"; }));
  }

  // A null service or null preferences means the card is left out, not shown empty. The about
  // links need neither.
  void settingsOmitsCardsWithoutTheirServices() {
    Fixture fixture;
    fixture.show(new SettingsPage(nullptr, nullptr, fixture.clock, fixture.browser.opener()));
    QVERIFY(!fixture.find("settings-theme"));
    QVERIFY(!fixture.find("settings-devices"));
    QVERIFY(fixture.find("about-terms"));
  }

  void removingADevice_data() {
    QTest::addColumn<QString>("answer");  // how the question is answered
    QTest::addColumn<bool>("removed");
    QTest::newRow("confirmed") << "device-remove-confirm" << true;
    QTest::newRow("cancelled") << "device-remove-cancel" << false;
    // Not an object name: the test turns this answer into a mouse click outside the dialog's
    // buttons.
    QTest::newRow("clicked beside") << "backdrop" << false;
  }
  void removingADevice() {
    QFETCH(QString, answer);
    QFETCH(bool, removed);
    Fixture fixture;
    fixture.account.api->setDevices(twoDevices(fixture.clock));
    fixture.show(new SettingsPage(fixture.account.service, fixture.preferences, fixture.clock, fixture.browser.opener()));
    fixture.click("device-remove-12");
    QVERIFY(fixture.dialog());
    if (answer == "backdrop") {
      // The dialog widget receives the click near its own corner, away from the question, which
      // must count as a cancel.
      QTest::mouseClick(fixture.dialog(), Qt::LeftButton, {}, QPoint(3, 3));
      kit::settleEvents();
    } else {
      fixture.click(answer);
    }
    QVERIFY(!fixture.dialog());
    // Only the confirmed answer may reach the server, and only with the id of the row that was
    // clicked.
    QCOMPARE(fixture.account.api->removedDevices(), removed ? std::vector<std::int64_t>{12} : std::vector<std::int64_t>{});
    QCOMPARE(fixture.find("device-12") == nullptr, removed);
    // Showing the page loads the list once. A confirmed removal loads it again, making 2; the
    // other answers leave it at 1.
    QCOMPARE(fixture.account.api->calls("devices"), removed ? 2 : 1);
  }

  void whileARemovalRunsEveryRemoveIsDisabled() {
    Fixture fixture;
    std::vector<SorviaDevice> devices = twoDevices(fixture.clock);
    // A third device gives a second remove button to watch. It also has no last active time, which
    // the list must accept.
    devices.push_back(SorviaDevice{13, "Laptop", "windows", false, std::nullopt});
    fixture.account.api->setDevices(devices);
    fixture.show(new SettingsPage(fixture.account.service, fixture.preferences, fixture.clock, fixture.browser.opener()));
    fixture.click("device-remove-12");
    // Placed after the question is open and before it is confirmed, so the removal is the call
    // that gets held.
    fixture.account.api->holdNext("removeDevice");
    // Clicked directly, since fixture.click would settle events and so wait for a request that
    // this test is holding.
    fixture.find<QPushButton>("device-remove-confirm")->click();
    deliverPosted();
    fixture.account.api->waitUntilHeld();
    // The request is now under way, and this brings the widgets up to date with it without waiting
    // for its end.
    deliverPosted();
    // Looked up only now rather than before the click. The row being removed shows the progress;
    // the other rows are merely disabled.
    auto* busy = fixture.find<BusyButton>("device-remove-12");
    QVERIFY(busy && busy->busy() && !busy->isEnabled());
    QVERIFY(!fixture.find<QPushButton>("device-remove-13")->isEnabled());
    fixture.account.api->release();
    kit::settleEvents();
    // Looked up afresh as well, because the list is loaded again after a removal and its rows may
    // be new widgets.
    QVERIFY(fixture.find<QPushButton>("device-remove-13")->isEnabled());
  }

  void failedLoadOffersTryAgain() {
    Fixture fixture;
    // The exception has no message of its own; the card shows the general text for notFound.
    fixture.account.api->failWith("devices", SorviaException(SorviaFailureKind::notFound));
    fixture.show(new SettingsPage(fixture.account.service, fixture.preferences, fixture.clock, fixture.browser.opener()));
    QVERIFY(fixture.find("devices-retry"));
    const QList<QLabel*> labels = fixture.find("settings-devices")->findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
      return label->text() == "This isn't available yet. Please try again a little later.";
    }));
    // The failure is lifted and the devices are put in place before the click, so the retry has
    // something to succeed with.
    fixture.account.api->clearFailure("devices");
    fixture.account.api->setDevices(twoDevices(fixture.clock));
    fixture.click("devices-retry");
    QVERIFY(fixture.find("device-12"));
    QVERIFY(!fixture.find("devices-retry"));
  }

  void choosingATheme_data() {
    QTest::addColumn<QString>("segment");
    QTest::addColumn<ThemeMode>("mode");
    QTest::newRow("dark") << "settings-theme-dark" << ThemeMode::dark;
    QTest::newRow("light") << "settings-theme-light" << ThemeMode::light;
    QTest::newRow("same as computer") << "settings-theme-system" << ThemeMode::system;
  }
  void choosingATheme() {
    QFETCH(QString, segment);
    QFETCH(ThemeMode, mode);
    Fixture fixture;
    // Starts from another mode than the one to be chosen, so that the click is a real change: the
    // system row starts from dark, the other two from system.
    fixture.preferences->setThemeMode(mode == ThemeMode::system ? ThemeMode::dark : ThemeMode::system);
    fixture.show(new SettingsPage(nullptr, fixture.preferences, fixture.clock, fixture.browser.opener()));
    fixture.click(segment);
    QCOMPARE(fixture.preferences->themeMode(), mode);
    // Counting the checked segments proves that the earlier choice was released and not only that
    // the new one was set.
    int checked = 0;
    for (const char* key : {"settings-theme-system", "settings-theme-light", "settings-theme-dark"}) {
      checked += fixture.find<QPushButton>(key)->isChecked() ? 1 : 0;
    }
    QCOMPARE(checked, 1);
    QVERIFY(fixture.find<QPushButton>(segment)->isChecked());
    // Remembered at the next start.
    AppPreferences again(fixture.folder.path().toStdString());
    // A second object over the same folder can know the mode only from what the first one stored
    // there.
    again.load();
    QCOMPARE(again.themeMode(), mode);
  }

  void aboutLinksOpenTheSitesPages_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("path");
    QTest::newRow("terms") << "about-terms" << "/terms";
    QTest::newRow("privacy") << "about-privacy" << "/privacy";
    QTest::newRow("contact") << "about-contact" << "/contact-us";
  }
  void aboutLinksOpenTheSitesPages() {
    QFETCH(QString, key);
    QFETCH(QString, path);
    Fixture fixture;
    *fixture.browser.fails = true;
    // The browser has been told to fail, which is the case where the page must help the user in
    // another way.
    fixture.show(new SettingsPage(nullptr, nullptr, fixture.clock, fixture.browser.opener()));
    fixture.click(key);
    // Exactly one attempt, with the full address of the site's page.
    QCOMPARE(*fixture.browser.asked, std::vector<std::string>{sorviaPageAddress(path).toStdString()});
    // After a failed opening the message bar names the address, so the user can still go there by
    // hand.
    QCOMPARE(fixture.bar->text(), "Open " + sorviaPageAddress(path) + " in your browser.");
  }

  // Follows the name form through a whole save: unchanged, changed only by blanks, really changed,
  // pending, saved and edited again.
  void profileKeysAndTheSaveButton() {
    Fixture fixture;
    fixture.show(new ProfilePage(fixture.account.service));
    for (const char* key : {"profile-page", "profile-name", "profile-save-name", "profile-change-password",
                            "profile-delete-account"}) {
      QVERIFY2(fixture.find(key), key);
    }
    auto* name = fixture.find<QLineEdit>("profile-name");
    auto* save = fixture.find<QPushButton>("profile-save-name");
    QCOMPARE(name->text(), QStringLiteral("Ana Lima"));
    QVERIFY(!save->isEnabled());
    name->selectAll();
    // Trimmed, this is the stored name again, so there is nothing to save.
    QTest::keyClicks(name, "  Ana Lima ");
    QVERIFY(!save->isEnabled());
    name->selectAll();
    QTest::keyClicks(name, "Ana Souza");
    QVERIFY(save->isEnabled());
    // Has to come before the first Return, which sends the request.
    fixture.account.api->holdNext("updateName");
    QTest::keyClick(name, Qt::Key_Return);
    // The second Return arrives while the first save is pending and must not send another; the
    // count of 1 below shows that it did not.
    QTest::keyClick(name, Qt::Key_Return);
    fixture.account.api->waitUntilHeld();
    QVERIFY(!name->isEnabled());
    QVERIFY(!save->isEnabled());
    // The cast relies on the save button being created as a BusyButton, whose circle shows while
    // the request runs.
    QVERIFY(static_cast<BusyButton*>(save)->circle()->isVisible());
    fixture.account.api->release();
    kit::settleEvents();
    QCOMPARE(fixture.account.api->calls("updateName"), 1);
    QVERIFY(fixture.find("profile-name-saved"));
    // The typed name is now the stored one, so saving is pointless again although the text differs
    // from the one at the start.
    QVERIFY(!save->isEnabled());
    QCOMPARE(fixture.account.service->user()->name, std::string("Ana Souza"));
    // Editing to another name hides the notice.
    QTest::keyClicks(name, "x");
    kit::settleEvents();
    // The notice is gone from the window altogether, as find would still return a hidden widget.
    QVERIFY(!fixture.find("profile-name-saved"));
  }

  void failedSaveShowsUnderTheName() {
    Fixture fixture;
    fixture.show(new ProfilePage(fixture.account.service));
    // The two texts differ on purpose of the comparison below: the label shows the exception's
    // message, not the field's "Too long."
    fixture.account.api->failWith("updateName", SorviaException(SorviaFailureKind::invalid, "Name too long.",
                                                                {{"name", "Too long."}}));
    auto* name = fixture.find<QLineEdit>("profile-name");
    name->selectAll();
    QTest::keyClicks(name, "Ana Souza");
    fixture.click("profile-save-name");
    QCOMPARE(fixture.find<QLabel>("profile-name-error")->text(), QStringLiteral("Name too long."));
    // The typed name survives the failure and the button is enabled again, so the user can correct
    // it or retry.
    QCOMPARE(name->text(), QStringLiteral("Ana Souza"));
    QVERIFY(fixture.find<QPushButton>("profile-save-name")->isEnabled());
  }

  void forgotOpensTheResetDialogWithTheAccountsAddress_data() {
    QTest::addColumn<std::string>("email");
    QTest::addColumn<bool>("opens");
    QTest::newRow("with an e-mail") << std::string("ana@example.com") << true;
    QTest::newRow("without") << std::string() << false;
  }
  void forgotOpensTheResetDialogWithTheAccountsAddress() {
    QFETCH(std::string, email);
    QFETCH(bool, opens);
    Fixture fixture;
    fixture.account.api->setUser(SorviaUser{7, "ana", "Ana Lima", email});
    // The fixture already signed in with the scripted default user; signing in again makes the
    // service hold the one set above.
    fixture.account.signIn();
    fixture.show(new ProfilePage(fixture.account.service));
    fixture.click("profile-change-password");
    fixture.click("password-forgot");
    auto* field = fixture.find<QLineEdit>("reset-email");
    // Without an address in the account there is nowhere to send a code, so the dialog's email
    // field does not appear.
    QCOMPARE(field != nullptr, opens);
    if (opens) {
      QCOMPARE(field->text(), QString::fromStdString(email));
      // The address comes from the account and is fixed, unlike the suggestion offered at sign-in.
      QVERIFY(!field->isEnabled());
    }
  }

  void passwordChangedShowsItsNotice() {
    Fixture fixture;
    fixture.show(new ProfilePage(fixture.account.service));
    fixture.click("profile-change-password");
    // These texts pass the form's own check: the new password has 12 characters, differs from the
    // current one and equals its repeat. Otherwise the save would stop before the request.
    for (const auto& [key, text] : {std::pair{"password-current", "old password"}, std::pair{"password-new", "new password"},
                                    std::pair{"password-again", "new password"}}) {
      QTest::keyClicks(fixture.find<QLineEdit>(key), text);
    }
    fixture.click("password-save");
    // On success the dialog closes by itself and the notice appears on the page behind it.
    QVERIFY(!fixture.dialog());
    QVERIFY(fixture.find("profile-password-changed"));
  }

  // The two widths lie on either side of the switch: at 600 the form is already in one row.
  void narrowWindowsStackTheNameForm_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("stacked");
    QTest::newRow("599") << 599 << true;
    QTest::newRow("600") << 600 << false;
  }
  void narrowWindowsStackTheNameForm() {
    QFETCH(int, width);
    QFETCH(bool, stacked);
    Fixture fixture(width);
    fixture.show(new ProfilePage(fixture.account.service));
    auto* name = fixture.find<QLineEdit>("profile-name");
    auto* save = fixture.find<QPushButton>("profile-save-name");
    // Both positions are mapped to the window, since each widget's own coordinates are relative to
    // its parent.
    const QPoint nameAt = name->mapTo(&fixture.window, QPoint(0, 0));
    const QPoint saveAt = save->mapTo(&fixture.window, QPoint(0, 0));
    // The button counts as stacked only if it starts below the middle of the name field, so a
    // small offset within one row does not matter.
    QCOMPARE(saveAt.y() > nameAt.y() + name->height() / 2, stacked);
    QCOMPARE(saveAt.x() > nameAt.x(), !stacked);
  }

  void updatesPageChecksAndDownloads_data() {
    QTest::addColumn<SorviaAppVersion>("answer");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("download");
    QTest::addColumn<QString>("opened");
    const QString root = sorviaPageAddress("/");
    // No download button is expected here, so the empty address in the last column is never
    // compared.
    QTest::newRow("up to date") << SorviaAppVersion{"1.0.8", std::nullopt, std::nullopt, std::nullopt}
                                << "You're up to date" << false << "";
    QTest::newRow("available, https download")
        << SorviaAppVersion{"1.0.9", std::nullopt, "https://downloads.example/sorvia.exe", "Faster."}
        << "Version 1.0.9 is available" << true << "https://downloads.example/sorvia.exe";
    // The second value alone makes the update a required one. With no download address the button
    // opens the site's root page.
    QTest::newRow("required, no download address")
        << SorviaAppVersion{std::nullopt, "2.0.0", std::nullopt, std::nullopt} << "Please update Sorvia" << true << root;
    // The version is offered as usual, but an address that is not https is not opened; the button
    // goes to the root page instead.
    QTest::newRow("available, plain http download")
        << SorviaAppVersion{"1.0.9", std::nullopt, "http://downloads.example/sorvia.exe", std::nullopt}
        << "Version 1.0.9 is available" << true << root;
    // The same rule for another scheme: what the server sends must not make the app open a local
    // file.
    QTest::newRow("available, a file address")
        << SorviaAppVersion{"1.0.9", std::nullopt, "file:///C:/evil.exe", std::nullopt} << "Version 1.0.9 is available"
        << true << root;
  }
  void updatesPageChecksAndDownloads() {
    QFETCH(SorviaAppVersion, answer);
    QFETCH(QString, status);
    QFETCH(bool, download);
    QFETCH(QString, opened);
    Fixture fixture;
    fixture.account.api->setVersion(answer);
    // The page checks for updates by itself, so the answer is set beforehand and nothing has to be
    // clicked.
    fixture.show(new UpdatesPage(fixture.account.service, fixture.clock, fixture.browser.opener()));
    QCOMPARE(fixture.find<QLabel>("updates-status")->text(), status);
    QVERIFY(fixture.find<QPushButton>("updates-check")->isEnabled());
    QCOMPARE(fixture.find("updates-download") != nullptr, download);
    if (download) {
      fixture.click("updates-download");
      // A single address may be opened, so the rejected one is not tried first.
      QCOMPARE(*fixture.browser.asked, std::vector<std::string>{opened.toStdString()});
    }
    const QList<QLabel*> labels = fixture.find("updates-page")->findChildren<QLabel*>();
    // The time of the check is shown as a date and comes from the fake clock.
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* label) { return label->text() == "10 Mar 2026"; }));
  }

  void updatesCheckAgainIsDisabledWhileChecking() {
    Fixture fixture;
    // Held before the page is created, because the page starts its check without being asked.
    fixture.account.api->holdNext("appVersion");
    auto* page = new UpdatesPage(fixture.account.service, fixture.clock, fixture.browser.opener());
    // Added by hand instead of through show, which would settle events and wait for the held
    // request.
    fixture.column->addWidget(page);
    fixture.window.show();
    fixture.account.api->waitUntilHeld();
    deliverPosted();
    QCOMPARE(fixture.find<QLabel>("updates-status")->text(), QStringLiteral("Checking for updates…"));
    QVERIFY(!fixture.find<QPushButton>("updates-check")->isEnabled());
    fixture.account.api->release();
    kit::settleEvents();
    // Finding the button enabled after the release shows that the answer ended the checking state.
    QVERIFY(fixture.find<QPushButton>("updates-check")->isEnabled());
  }

  void updatesNotFound() {
    Fixture fixture;
    fixture.account.api->failWith("appVersion", SorviaException(SorviaFailureKind::notFound));
    fixture.show(new UpdatesPage(fixture.account.service, fixture.clock, fixture.browser.opener()));
    // The status line only says that the check failed; the reason is in a separate label below.
    QCOMPARE(fixture.find<QLabel>("updates-status")->text(), QStringLiteral("Couldn't check for updates"));
    const QList<QLabel*> labels = fixture.find("updates-page")->findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(), [](QLabel* label) {
      return label->text() == "This isn't available yet. Please try again a little later.";
    }));
  }

  // One row for each page that talks to the server, with the operation that is held when the page
  // is deleted.
  void pageGoneWhileItsRequestIsPending_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<std::string>("operation");
    QTest::newRow("settings, loading the devices") << "settings" << std::string("devices");
    QTest::newRow("profile, saving the name") << "profile" << std::string("updateName");
    QTest::newRow("updates, checking") << "updates" << std::string("appVersion");
  }
  void pageGoneWhileItsRequestIsPending() {
    QFETCH(QString, page);
    QFETCH(std::string, operation);
    Fixture fixture;
    // The settings and updates pages send their request on their own, so the hold must be in place
    // before they are built.
    fixture.account.api->holdNext(operation);
    QWidget* shown = nullptr;
    if (page == "settings") shown = new SettingsPage(fixture.account.service, fixture.preferences, fixture.clock);
    if (page == "profile") shown = new ProfilePage(fixture.account.service);
    if (page == "updates") shown = new UpdatesPage(fixture.account.service, fixture.clock);
    fixture.column->addWidget(shown);
    fixture.window.show();
    deliverPosted();
    // The profile page sends nothing until a changed name is submitted.
    if (page == "profile") {
      auto* name = fixture.find<QLineEdit>("profile-name");
      name->selectAll();
      QTest::keyClicks(name, "Ana Souza");
      QTest::keyClick(name, Qt::Key_Return);
    }
    fixture.account.api->waitUntilHeld();
    // The answer is released only after the page is deleted, so whatever handles it must cope with
    // the page being gone. The wait above ensures the request had really started.
    delete shown;
    fixture.account.api->release();
    kit::settleEvents();
    // An answer for a page that no longer exists must not leave a message in the window either.
    QCOMPARE(fixture.bar->text(), QString());
  }

  void shellShowsTheAccountArea_data() {
    QTest::addColumn<AccountSection>("section");
    QTest::addColumn<bool>("withAccount");
    QTest::addColumn<QString>("pageKey");
    QTest::newRow("settings") << AccountSection::settings << true << "settings-page";
    QTest::newRow("profile") << AccountSection::profile << true << "profile-page";
    QTest::newRow("updates") << AccountSection::updates << true << "updates-page";
    // An empty page key means that no account page is expected, only the request to sign in.
    QTest::newRow("profile, no account") << AccountSection::profile << false << "";
  }
  void shellShowsTheAccountArea() {
    QFETCH(AccountSection, section);
    QFETCH(bool, withAccount);
    QFETCH(QString, pageKey);
    QTemporaryDir folder;
    test::ScriptedAccount account(folder.path().toStdString());
    account.signIn();
    kit::FakeClock clock;
    ShellController controller;
    // The shell is declared last, so it is destroyed before the controller and the clock it was
    // given. The factory captures the clock by reference and depends on that order.
    AppShell shell(&controller, withAccount ? account.service : nullptr, std::make_shared<AppPreferences>(folder.path().toStdString()),
                   [] { return new QWidget; }, clock, [&clock](AccountSection shown) { return makeAccountPage(shown, clock); });
    shell.resize(1280, 720);
    shell.show();
    kit::settleEvents();
    // The section is chosen after the shell is visible, so the account area has to appear in a
    // running window.
    controller.setAccountSection(section);
    kit::settleEvents();
    // The object names of the navigation entry and of the surface are both built from the
    // section's name.
    const QString name = accountSectionName(section);
    QVERIFY(shell.findChild<QWidget*>("account-nav-" + name));
    auto* surface = shell.findChild<QWidget*>("account-page-" + name);
    QVERIFY(surface);
    QVERIFY(surface->isVisible());
    const QList<QLabel*> labels = surface->findChildren<QLabel*>();
    QVERIFY(std::any_of(labels.begin(), labels.end(),
                        [&](QLabel* label) { return label->text() == accountSectionTitle(section); }));
    // The surface and its title are there in either case; only the content depends on the account.
    if (!pageKey.isEmpty()) {
      QVERIFY(surface->findChild<QWidget*>(pageKey));
    } else {
      QVERIFY(std::any_of(labels.begin(), labels.end(),
                          [](QLabel* label) { return label->text() == "Sign in to Sorvia to see this page."; }));
    }
    // The area's buttons are the account controls' height.
    for (QPushButton* button : surface->findChildren<QPushButton*>()) {
      // Hidden buttons are skipped, as a layout gives them no size to rely on.
      if (button->isVisible()) QVERIFY2(button->height() >= 48, qPrintable(button->objectName()));
    }
    // A theme switch repaints the surface, which no rebuild would.
    const QPalette before = QApplication::palette();
    // The palette belongs to the whole application, so this is how the running shell learns of the
    // switch.
    QApplication::setPalette(themePalette(buildTheme(Brightness::dark)));
    kit::settleEvents();
    const QString dark = QColor(buildTheme(Brightness::dark).surfaces.windowBackground).name();
    // Looks at the surface found before the switch, whose style sheet must now contain the dark
    // window background.
    QVERIFY2(surface->styleSheet().contains(dark), qPrintable(surface->styleSheet()));
    // Restored because the later rows and tests share the same application object.
    QApplication::setPalette(before);
    kit::settleEvents();
  }
};

QTEST_MAIN(AccountPagesTest)
#include "account_pages_test.moc"
