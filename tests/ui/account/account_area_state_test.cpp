// The account area's state: the devices' "seen" lines, names and icons, what the devices card
// shows, the profile's name field, and the update classification with its texts.

#include <QtTest>

#include <chrono>
#include <optional>

#include "ui/account/account_area_state.h"

using namespace sorvia;
using namespace sorvia::ui;
using namespace std::chrono_literals;

namespace {

// The parse result is dereferenced unchecked, so the text must be a valid ISO time.
Timestamp utc(const char* text) { return *parseIsoStrict(text); }
// The fixed present of these tests. Noon UTC keeps the local date at 10 March for zones up to
// twelve hours behind and nearly twelve ahead.
const Timestamp kNow = *parseIsoStrict("2026-03-10T12:00:00Z");

// Each device has the same name and was last seen at kNow; a test that needs another time sets
// lastSeen afterwards.
SorviaDevice device(std::int64_t id, std::string platform = "windows", bool current = false) {
  return SorviaDevice{id, "Studio PC", std::move(platform), current, kNow};
}

// Always holds a user, so the rows without one build an empty optional themselves.
std::optional<SorviaUser> userNamed(const char* name) { return SorviaUser{7, "ana", name, "ana@example.com"}; }

// The third member stays empty in every row, so the rows that expect a download show that it does
// not depend on that member.
SorviaAppVersion versionOf(std::optional<std::string> latest, std::optional<std::string> minimum,
                           std::optional<std::string> notes = std::nullopt) {
  return SorviaAppVersion{std::move(latest), std::move(minimum), std::nullopt, std::move(notes)};
}

}  // namespace

// Test columns hold their values through Qt's meta-type system. The macro specialises a Qt
// template, so it stands outside the anonymous namespace and before the first use of the types.
Q_DECLARE_METATYPE(std::optional<Timestamp>)
Q_DECLARE_METATYPE(std::optional<SorviaUser>)
Q_DECLARE_METATYPE(SorviaAppVersion)
Q_DECLARE_METATYPE(UpdateCheck)
Q_DECLARE_METATYPE(DevicesCardState::Shows)

class AccountAreaStateTest : public QObject {
  Q_OBJECT

 private slots:
  // The rows pin the limit at five minutes: an age of 4:59 is still "Active now", while exactly
  // 5:00 already gives a date, even though that date is today's.
  void deviceSeen_data() {
    QTest::addColumn<std::optional<Timestamp>>("lastSeen");
    QTest::addColumn<QString>("seen");
    QTest::newRow("never") << std::optional<Timestamp>() << "";
    QTest::newRow("just now") << std::optional<Timestamp>(kNow) << "Active now";
    QTest::newRow("4 minutes 59 seconds ago") << std::optional<Timestamp>(kNow - 4min - 59s) << "Active now";
    QTest::newRow("5 minutes ago") << std::optional<Timestamp>(kNow - 5min) << "Last used 10 Mar 2026";
    // A time ahead of now, as from clocks that disagree, counts as active and never shows a future
    // date.
    QTest::newRow("in the future") << std::optional<Timestamp>(kNow + 2h) << "Active now";
    QTest::newRow("weeks ago") << std::optional<Timestamp>(utc("2026-02-01T09:30:00Z")) << "Last used 1 Feb 2026";
  }
  void deviceSeen() {
    QFETCH(std::optional<Timestamp>, lastSeen);
    QFETCH(QString, seen);
    SorviaDevice seenDevice = device(1);
    seenDevice.lastSeen = lastSeen;
    QCOMPARE(ui::deviceSeen(seenDevice, kNow), seen);
  }

  // Title and icon vary independently: the platform picks the icon, and being the current device
  // adds the suffix to the title.
  void deviceNamesAndIcons_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<bool>("current");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("icon");
    QTest::newRow("windows") << "windows" << false << "Studio PC" << "computer";
    QTest::newRow("no platform") << "" << false << "Studio PC" << "computer";
    QTest::newRow("ios") << "ios" << false << "Studio PC" << "smartphone";
    QTest::newRow("android") << "android" << false << "Studio PC" << "smartphone";
    // The platform is matched with its case, so "iOS" falls back to the computer icon just as an
    // empty platform does.
    QTest::newRow("another case") << "iOS" << false << "Studio PC" << "computer";
    QTest::newRow("this computer") << "windows" << true << "Studio PC (this computer)" << "computer";
  }
  void deviceNamesAndIcons() {
    QFETCH(QString, platform);
    QFETCH(bool, current);
    QFETCH(QString, title);
    QFETCH(QString, icon);
    const SorviaDevice shown = device(1, platform.toStdString(), current);
    QCOMPARE(deviceTitle(shown), title);
    QCOMPARE(deviceIcon(shown), icon);
    // No removal is running in a fresh state, so the answer rests on the device alone: the one in
    // use cannot be removed.
    DevicesCardState state;
    QCOMPARE(state.canRemove(shown), !current);
  }

  // The rows fix which condition wins. A list with devices stays in view through a reload and
  // through a failed reload, whose error then goes under it; without a list, an error takes the
  // whole card and offers a retry.
  void devicesCardShows_data() {
    QTest::addColumn<bool>("loading");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("error");
    QTest::addColumn<DevicesCardState::Shows>("shows");
    QTest::addColumn<bool>("errorUnderList");
    using S = DevicesCardState::Shows;
    QTest::newRow("first load") << true << false << 0 << false << S::loading << false;
    QTest::newRow("first load failed") << false << false << 0 << true << S::retry << false;
    QTest::newRow("nothing") << false << true << 0 << false << S::empty << false;
    QTest::newRow("two devices") << false << true << 2 << false << S::list << false;
    QTest::newRow("reloading keeps the list") << true << true << 2 << false << S::list << false;
    QTest::newRow("a reload failed") << false << true << 2 << true << S::list << true;
  }
  void devicesCardShows() {
    QFETCH(bool, loading);
    QFETCH(bool, loaded);
    QFETCH(int, count);
    QFETCH(bool, error);
    QFETCH(DevicesCardState::Shows, shows);
    QFETCH(bool, errorUnderList);
    DevicesCardState state;
    state.loading = loading;
    // An engaged but empty list means that loading finished and found nothing. Leaving the
    // optional unset means that no load has succeeded yet, so count is ignored then.
    if (loaded) {
      state.devices.emplace();
      for (int i = 0; i < count; ++i) state.devices->push_back(device(i + 1));
    }
    if (error) state.error = "Offline.";
    QCOMPARE(state.shows(), shows);
    QCOMPARE(state.errorUnderList(), errorUnderList);
  }

  // removing holds the id of the device being removed. With 2 in it, Remove is disabled for the
  // whole card, but only device 2 shows as busy.
  void removingDisablesEveryRemove() {
    DevicesCardState state;
    QVERIFY(state.removeEnabled());
    state.removing = 2;
    QVERIFY(!state.removeEnabled());
    QVERIFY(state.removeBusy(device(2)));
    QVERIFY(!state.removeBusy(device(3)));
  }

  // The field is compared with its outer blanks trimmed. An empty or blank field is no change to
  // save, although it differs from "Ana Lima".
  void profileNameChanged_data() {
    QTest::addColumn<std::optional<SorviaUser>>("user");
    QTest::addColumn<QString>("field");
    QTest::addColumn<bool>("changed");
    QTest::newRow("the same name") << userNamed("Ana Lima") << "Ana Lima" << false;
    QTest::newRow("the same with blanks") << userNamed("Ana Lima") << "  Ana Lima " << false;
    QTest::newRow("empty") << userNamed("Ana Lima") << "" << false;
    QTest::newRow("blanks only") << userNamed("Ana Lima") << "   " << false;
    QTest::newRow("another name") << userNamed("Ana Lima") << "Ana Souza" << true;
    // Without a user there is no name to compare with, so any text that is not blank counts as a
    // change.
    QTest::newRow("no user, a name") << std::optional<SorviaUser>() << "Ana" << true;
    QTest::newRow("no user, nothing") << std::optional<SorviaUser>() << "" << false;
  }
  void profileNameChanged() {
    QFETCH(std::optional<SorviaUser>, user);
    QFETCH(QString, field);
    QFETCH(bool, changed);
    ProfilePageState state;
    state.name = field;
    QCOMPARE(state.changed(user), changed);
    // While nothing is being saved, the button follows the change exactly. Setting saving below
    // must then disable it even in the rows where the name differs.
    QCOMPARE(state.saveEnabled(user), changed);
    state.saving = true;
    QVERIFY(!state.saveEnabled(user));
  }

  // edit can clear the saved notice but never sets it. The trailing blank in "Ana Souza " is
  // trimmed and keeps the notice, "Ana S" drops it, and typing the saved name again does not bring
  // it back.
  void savedNoticeGoesOnceTheNameDiffers() {
    const auto saved = userNamed("Ana Souza");
    ProfilePageState state;
    state.name = "Ana Souza";
    state.nameSaved = true;
    state.edit("Ana Souza ", saved);
    QVERIFY(state.nameSaved);
    state.edit("Ana S", saved);
    QVERIFY(!state.nameSaved);
    state.edit("Ana Souza", saved);
    QVERIFY(!state.nameSaved);
  }

  // A refresh writes the server's name only into a field that is empty or already equals that name
  // once trimmed. Anything else is kept as typed text.
  void refreshFillsOnlyAnUntouchedField_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<std::optional<SorviaUser>>("fresh");
    QTest::addColumn<QString>("after");
    // The stored name was "Ana Lima"; the server now says "Ana Souza".
    QTest::newRow("typed another name") << "Ana Typed" << userNamed("Ana Souza") << "Ana Typed";
    // The state is given no earlier name to compare with, so "Ana Lima" cannot be told from
    // something the user typed and stays.
    QTest::newRow("field still the old name") << "Ana Lima" << userNamed("Ana Souza") << "Ana Lima";
    // Writing the server's name here only drops the trailing blank.
    QTest::newRow("field equals the server's name") << "Ana Souza " << userNamed("Ana Souza") << "Ana Souza";
    QTest::newRow("field emptied") << "" << userNamed("Ana Souza") << "Ana Souza";
    QTest::newRow("no user") << "Ana Lima" << std::optional<SorviaUser>() << "Ana Lima";
  }
  void refreshFillsOnlyAnUntouchedField() {
    QFETCH(QString, field);
    QFETCH(std::optional<SorviaUser>, fresh);
    QFETCH(QString, after);
    ProfilePageState state;
    state.name = field;
    state.refreshed(fresh);
    QCOMPARE(state.name, after);
  }

  // The running version is not passed in. The rows agree only while it is at least 1.0.8 and below
  // 1.0.9, so a change of the app's version beyond that needs new rows here.
  void updateClassification_data() {
    QTest::addColumn<SorviaAppVersion>("answer");
    QTest::addColumn<UpdateCheck>("check");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("download");
    QTest::addColumn<bool>("notes");
    const QString upToDateBody = "You are using the newest version of Sorvia.";
    const QString availableBody = "A newer version of Sorvia is ready. Your projects are not changed by an update.";
    QTest::newRow("nothing known") << versionOf(std::nullopt, std::nullopt) << UpdateCheck::upToDate
                                   << "You're up to date" << upToDateBody << false << false;
    // The answer carries notes, but they are not shown when there is nothing to update to.
    QTest::newRow("latest is installed") << versionOf("1.0.8", std::nullopt, "Fixes.") << UpdateCheck::upToDate
                                         << "You're up to date" << upToDateBody << false << false;
    QTest::newRow("latest 1.0.9") << versionOf("1.0.9", std::nullopt, "Faster previews.") << UpdateCheck::available
                                  << "Version 1.0.9 is available" << availableBody << true << true;
    // A minimum above the running version is enough to require the update and offer the download.
    // With no latest version known, the body leaves out the sentence that names it.
    QTest::newRow("minimum 2.0.0, no latest")
        << versionOf(std::nullopt, "2.0.0") << UpdateCheck::required << "Please update Sorvia"
        << "This version is too old to keep working. Your projects and files are safe." << true << false;
    // Both versions are newer than the running one, and the minimum wins: the update is required,
    // not just available, and the body names 2.1.0, the latest, not the minimum.
    QTest::newRow("minimum and latest")
        << versionOf("2.1.0", "2.0.0", "New look.") << UpdateCheck::required << "Please update Sorvia"
        << "This version is too old to keep working. Version 2.1.0 is ready. Your projects and files are safe." << true
        << true;
    QTest::newRow("minimum met, latest newer") << versionOf("1.1.0", "1.0.8") << UpdateCheck::available
                                               << "Version 1.1.0 is available" << availableBody << true << false;
    // A version that cannot be parsed counts as unknown, so a malformed answer never blocks the
    // user or offers a download.
    QTest::newRow("versions that do not parse") << versionOf("soon", "later") << UpdateCheck::upToDate
                                                << "You're up to date" << upToDateBody << false << false;
  }
  void updateClassification() {
    QFETCH(SorviaAppVersion, answer);
    QFETCH(UpdateCheck, check);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(bool, download);
    QFETCH(bool, notes);
    UpdatesPageState state;
    // One call classifies the answer and records the time of the check. It also ends the checking
    // state that a new object starts in, which is why checkEnabled holds at the end.
    state.answered(answer, kNow);
    QCOMPARE(state.check, check);
    QCOMPARE(state.title(), title);
    QCOMPARE(state.body(), body);
    QCOMPARE(state.showsDownload(), download);
    QCOMPARE(state.showsNotes(), notes);
    QCOMPARE(state.checkedAt, std::optional<Timestamp>(kNow));
    QVERIFY(state.checkEnabled());
  }

  // The server's message, when there is one, replaces the default body. The title and icon stay
  // the same either way.
  void updateCheckingAndFailures_data() {
    QTest::addColumn<std::optional<QString>>("error");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("icon");
    QTest::newRow("not found") << std::optional<QString>("This isn't available yet. Please try again a little later.")
                               << "Couldn't check for updates"
                               << "This isn't available yet. Please try again a little later." << "cloud_off_outlined";
    QTest::newRow("without a message") << std::optional<QString>() << "Couldn't check for updates"
                                       << "Please check your internet connection and try again." << "cloud_off_outlined";
  }
  void updateCheckingAndFailures() {
    QFETCH(std::optional<QString>, error);
    QFETCH(QString, title);
    QFETCH(QString, body);
    QFETCH(QString, icon);
    // A new state already counts as checking, so the page has its texts and a disabled button
    // before any request has been answered.
    UpdatesPageState state;
    QCOMPARE(state.title(), QStringLiteral("Checking for updates…"));
    QCOMPARE(state.body(), QStringLiteral("Asking Sorvia for the newest version."));
    QVERIFY(!state.checkEnabled());
    // The failure is set field by field, so this covers how a failed check is shown and not how a
    // failure is recorded.
    state.check = UpdateCheck::failed;
    state.error = error;
    QCOMPARE(state.title(), title);
    QCOMPARE(state.body(), body);
    QCOMPARE(state.icon(), icon);
    QCOMPARE(state.tone(), UpdatesPageState::Tone::warning);
    QVERIFY(!state.showsDownload());
  }
};

// QTEST_MAIN supplies main and the application object. The .moc include after it is needed because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(AccountAreaStateTest)
#include "account_area_state_test.moc"
