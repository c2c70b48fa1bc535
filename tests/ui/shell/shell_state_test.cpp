// The shell's pure decisions: when two locations draw the same sidebar, what the sidebar shows
// for a width, a location and an open account section, and the breadcrumb trail.

#include <QtTest>

#include "ui/shell/breadcrumbs_state.h"
#include "ui/shell/sidebar_state.h"

using namespace sorvia;
using namespace sorvia::ui;

// Feeds tables of plain values to sameAs, sidebarWidthFor, sidebarState and the breadcrumb helpers
// and compares what comes back, with no widget built. The small builders make a workspace location
// with its project, and the rows then change one thing about it or add actions. From a width, a
// location and an optional account section, sidebarState yields the entries, the tile and the
// bottom item, which the tests read by key. The declarations here let Qt Test carry these types in
// its table columns, so a further column type that Qt does not know needs its own.
Q_DECLARE_METATYPE(sorvia::ui::ShellLocation)
Q_DECLARE_METATYPE(std::optional<sorvia::ui::AccountSection>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Event and customer are filled in by default, so a row that wants them missing has to pass empty
// strings.
Project project(const std::string& id, const std::string& name, const std::string& event = "Wedding",
                const std::string& customer = "Ada") {
  Project value;
  value.projectId = id;
  value.projectName = name;
  value.eventName = event;
  value.customerName = customer;
  return value;
}

const std::string kIdA = "prj_" + std::string(32, 'a');
const std::string kIdB = "prj_" + std::string(32, 'b');

// The project, photo count and thumbnail are set but both actions are left empty, so a row without
// withActions shows what the sidebar does when nothing can be run.
ShellLocation workspace(ShellSection section = ShellSection::overview) {
  ShellLocation location;
  location.section = section;
  location.project = project(kIdA, "Summer");
  location.photoCount = 120;
  location.thumbPath = QStringLiteral("/thumbs/a.jpg");
  return location;
}

// A false flag leaves the action as it was and does not clear it. The location comes in by value,
// so the caller's copy stays untouched, and the empty lambdas matter just for being present.
ShellLocation withActions(ShellLocation location, bool arrange, bool bin) {
  if (arrange) location.onArrange = [] {};
  if (bin) location.onBin = [] {};
  return location;
}

QStringList keysOf(const std::vector<NavItemState>& items) {
  QStringList keys;
  for (const NavItemState& item : items) keys << item.key;
  return keys;
}

QStringList selectedKeysOf(const SidebarState& state) {
  QStringList keys;
  for (const NavItemState& item : state.items) {
    if (item.selected) keys << item.key;
  }
  // The bottom item is kept apart from the list, so it is looked at separately and its key would
  // come last. Comparing the whole result also catches two entries selected at once.
  if (state.bottomItem.selected) keys << state.bottomItem.key;
  return keys;
}

}  // namespace

// Apart from accountSections, the tests are table driven: Qt Test calls the slot with the _data
// suffix first, then runs the test once for each of its rows.
class ShellStateTest : public QObject {
  Q_OBJECT

 private slots:
  void sameAs_data();
  void sameAs();
  void sidebarWidth_data();
  void sidebarWidth();
  void sidebarItems_data();
  void sidebarItems();
  void binLabels_data();
  void binLabels();
  void projectTile_data();
  void projectTile();
  void accountSections();
  void breadcrumbs_data();
  void breadcrumbs();
};

void ShellStateTest::sameAs_data() {
  QTest::addColumn<ShellLocation>("first");
  QTest::addColumn<ShellLocation>("second");
  QTest::addColumn<bool>("same");

  // The optional parts are all present here, so that a row can take one away and be compared with
  // the full location.
  const ShellLocation base = withActions(workspace(), true, true);
  // Works on a copy of base, so a change made for one row cannot leak into the next.
  auto changed = [&base](auto change) {
    ShellLocation other = base;
    change(other);
    return other;
  };
  QTest::newRow("defaults") << ShellLocation{} << ShellLocation{} << true;
  QTest::newRow("new actions of the same presence") << base << withActions(workspace(), true, true) << true;
  // The project has an event name, and the tile falls back to the customer just when there is
  // none, so this change alters nothing drawn.
  QTest::newRow("other customer name only")
      << base << changed([](ShellLocation& l) { l.project->customerName = "Grace"; }) << true;
  QTest::newRow("section") << base << changed([](ShellLocation& l) { l.section = ShellSection::arrange; }) << false;
  QTest::newRow("project id") << base << changed([](ShellLocation& l) { l.project->projectId = kIdB; }) << false;
  QTest::newRow("project name")
      << base << changed([](ShellLocation& l) { l.project->projectName = "Winter"; }) << false;
  QTest::newRow("project gone") << base << changed([](ShellLocation& l) { l.project.reset(); }) << false;
  QTest::newRow("photo count") << base << changed([](ShellLocation& l) { l.photoCount = 121; }) << false;
  // A missing count is not the count 0: the tile has no photo line for the first and reads "0
  // photos" for the second.
  QTest::newRow("photo count gone") << base << changed([](ShellLocation& l) { l.photoCount.reset(); }) << false;
  QTest::newRow("thumbnail") << base << changed([](ShellLocation& l) { l.thumbPath = QStringLiteral("/b.jpg"); })
                             << false;
  QTest::newRow("arrange action gone") << base << changed([](ShellLocation& l) { l.onArrange = nullptr; }) << false;
  QTest::newRow("bin action gone") << base << changed([](ShellLocation& l) { l.onBin = nullptr; }) << false;
  QTest::newRow("bin count") << base << changed([](ShellLocation& l) { l.binCount = 3; }) << false;
  QTest::newRow("bin showing") << base << changed([](ShellLocation& l) { l.binActive = true; }) << false;
}

void ShellStateTest::sameAs() {
  QFETCH(ShellLocation, first);
  QFETCH(ShellLocation, second);
  QFETCH(bool, same);
  QCOMPARE(first.sameAs(second), same);
  // Compared both ways round, so a check that looks at one side's optional or action alone would
  // be caught.
  QCOMPARE(second.sameAs(first), same);
}

void ShellStateTest::sidebarWidth_data() {
  QTest::addColumn<int>("windowWidth");
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("compact");
  QTest::addColumn<int>("sidePadding");

  // The rows sit on both sides of the two breakpoints: 1500 gives 272 and 1499 gives 232, 900
  // gives 232 and 899 gives 76.
  QTest::newRow("1920") << 1920 << 272 << false << 16;
  QTest::newRow("1500") << 1500 << 272 << false << 16;
  QTest::newRow("1499") << 1499 << 232 << false << 16;
  QTest::newRow("900") << 900 << 232 << false << 16;
  QTest::newRow("899") << 899 << 76 << true << 8;
  QTest::newRow("0") << 0 << 76 << true << 8;
}

void ShellStateTest::sidebarWidth() {
  QFETCH(int, windowWidth);
  QFETCH(int, width);
  QFETCH(bool, compact);
  QFETCH(int, sidePadding);
  QCOMPARE(sidebarWidthFor(windowWidth), width);
  // The state takes the sidebar's own width, not the window's. A window of 899 gives 76, and 76 is
  // what makes the state compact.
  const SidebarState state = sidebarState(width, ShellLocation{}, std::nullopt);
  QCOMPARE(state.compact, compact);
  // QMargins goes left, top, right, bottom: the sides shrink from 16 to 8 when compact, while 24
  // above and 16 below stay.
  QCOMPARE(state.padding, QMargins(sidePadding, 24, sidePadding, 16));
}

void ShellStateTest::sidebarItems_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<ShellLocation>("location");
  QTest::addColumn<std::optional<AccountSection>>("section");
  QTest::addColumn<QStringList>("items");
  QTest::addColumn<QStringList>("selected");
  QTest::addColumn<QString>("bottom");
  QTest::addColumn<bool>("tile");
  QTest::addColumn<bool>("accountTitle");

  // Qt Test checks a value's type against its column, so the empty section must be a typed
  // optional; a bare std::nullopt would not match.
  const std::optional<AccountSection> none;
  const QString accounts = QStringLiteral("nav-accounts");
  const QString logout = QStringLiteral("nav-account-logout");
  const QStringList projects{"nav-projects"};
  const QStringList arrange{"nav-projects", "nav-arrange"};
  const QStringList bin{"nav-projects", "nav-arrange", "nav-bin"};
  const QStringList accountItems{"nav-account-back", "nav-account-settings", "nav-account-profile",
                                 "nav-account-updates"};

  QTest::newRow("no reporter") << 232 << ShellLocation{} << none << projects << projects << accounts << false
                               << false;
  QTest::newRow("workspace without arrange") << 232 << workspace() << none << projects << projects << accounts
                                             << true << false;
  QTest::newRow("workspace with arrange") << 232 << withActions(workspace(), true, false) << none << arrange
                                          << projects << accounts << true << false;
  // The bin entry hangs on the arrange entry. In the overview section arrange needs its action, so
  // a bin action alone shows neither.
  QTest::newRow("bin needs arrange shown") << 232 << withActions(workspace(), false, true) << none << projects
                                           << projects << accounts << true << false;
  // Both actions are set, but without a project the list stays at projects.
  QTest::newRow("actions need a project") << 232 << withActions(ShellLocation{}, true, true) << none << projects
                                          << projects << accounts << false << false;
  // Being in the arrange section is enough to show and select the entry, with no action to run.
  // The next row builds on this: the bin then appears without an arrange action.
  QTest::newRow("editor without arrange action")
      << 232 << workspace(ShellSection::arrange) << none << arrange << QStringList{"nav-arrange"} << accounts
      << true << false;
  QTest::newRow("editor with bin") << 232 << withActions(workspace(ShellSection::arrange), false, true) << none
                                   << bin << QStringList{"nav-arrange"} << accounts << true << false;
  ShellLocation binShowing = withActions(workspace(ShellSection::arrange), true, true);
  // The section is still arrange, but the selection moves to the bin, so one entry stays selected
  // and not two.
  binShowing.binActive = true;
  QTest::newRow("bin showing") << 232 << binShowing << none << bin << QStringList{"nav-bin"} << accounts << true
                               << false;
  // The workspace has a project, yet an open account section replaces the whole list, drops the
  // tile and turns the bottom item into log out.
  QTest::newRow("account settings") << 232 << workspace() << std::optional(AccountSection::settings)
                                    << accountItems << QStringList{"nav-account-settings"} << logout << false
                                    << true;
  // The same mode at the compact width of 76: the entries stay, the title goes.
  QTest::newRow("account updates compact") << 76 << ShellLocation{} << std::optional(AccountSection::updates)
                                           << accountItems << QStringList{"nav-account-updates"} << logout
                                           << false << false;
}

void ShellStateTest::sidebarItems() {
  QFETCH(int, width);
  QFETCH(ShellLocation, location);
  QFETCH(std::optional<AccountSection>, section);
  QFETCH(QStringList, items);
  QFETCH(QStringList, selected);
  QFETCH(QString, bottom);
  QFETCH(bool, tile);
  QFETCH(bool, accountTitle);

  const SidebarState state = sidebarState(width, location, section);
  QCOMPARE(keysOf(state.items), items);
  QCOMPARE(selectedKeysOf(state), selected);
  QCOMPARE(state.bottomItem.key, bottom);
  QCOMPARE(state.tile.has_value(), tile);
  QCOMPARE(state.accountMode, section.has_value());
  QCOMPARE(state.showsAccountTitle, accountTitle);
  QCOMPARE(state.bottomItem.danger, bottom == QStringLiteral("nav-account-logout"));
}

void ShellStateTest::binLabels_data() {
  QTest::addColumn<qint64>("count");
  QTest::addColumn<QString>("label");
  // The cast is needed because a plain 0 is an int and would not match the qint64 column. A count
  // of zero is left out of the label.
  QTest::newRow("none") << qint64(0) << QStringLiteral("Rejected");
  QTest::newRow("three") << qint64(3) << QStringLiteral("Rejected (3)");
}

void ShellStateTest::binLabels() {
  QFETCH(qint64, count);
  QFETCH(QString, label);
  ShellLocation location = withActions(workspace(ShellSection::arrange), true, true);
  location.binCount = count;
  const SidebarState state = sidebarState(kSidebarWidth, location, std::nullopt);
  // The bin is the last entry when both actions are set. Checking its key first makes sure that
  // the label read next belongs to it.
  QCOMPARE(state.items.back().key, QStringLiteral("nav-bin"));
  QCOMPARE(state.items.back().label, label);
}

void ShellStateTest::projectTile_data() {
  QTest::addColumn<QString>("event");
  QTest::addColumn<QString>("customer");
  QTest::addColumn<std::optional<qint64>>("photoCount");
  QTest::addColumn<std::optional<QString>>("secondLine");
  QTest::addColumn<std::optional<QString>>("photosLine");

  const std::optional<QString> none;
  // The bare literals fit the QString columns because Qt Test turns a const char pointer into a
  // QString; the optional columns have to be spelled out.
  QTest::newRow("event name") << "Wedding" << "Ada" << std::optional<qint64>(120) << std::optional<QString>("Wedding")
                              << std::optional<QString>("120 photos");
  // An empty event name counts as missing, so the customer takes the second line. With neither
  // name, as in the next row, there is no second line at all.
  QTest::newRow("customer when no event") << "" << "Ada" << std::optional<qint64>(0) << std::optional<QString>("Ada")
                                          << std::optional<QString>("0 photos");
  QTest::newRow("neither name") << "" << "" << std::optional<qint64>(7) << none
                                << std::optional<QString>("7 photos");
  QTest::newRow("no photo count") << "Wedding" << "" << std::optional<qint64>() << std::optional<QString>("Wedding")
                                  << none;
}

void ShellStateTest::projectTile() {
  QFETCH(QString, event);
  QFETCH(QString, customer);
  QFETCH(std::optional<qint64>, photoCount);
  QFETCH(std::optional<QString>, secondLine);
  QFETCH(std::optional<QString>, photosLine);

  ShellLocation location = workspace();
  location.project = project(kIdA, "Summer", event.toStdString(), customer.toStdString());
  location.photoCount = photoCount;
  const SidebarState state = sidebarState(kSidebarWideWidth, location, std::nullopt);
  // A failed QVERIFY leaves the test here, before the empty optional would be read below.
  QVERIFY(state.tile);
  QCOMPARE(state.tile->name, QStringLiteral("Summer"));
  QCOMPARE(state.tile->secondLine, secondLine);
  QCOMPARE(state.tile->photosLine, photosLine);
  QCOMPARE(state.tile->thumbPath, location.thumbPath);
}

void ShellStateTest::accountSections() {
  QStringList names;
  QStringList labels;
  // Walks the sections in their declared order, which the expected lists fix along with the texts.
  // A new section has to be added to both lists and to the sidebar labels below.
  for (AccountSection section : kAccountSections) {
    names << accountSectionName(section);
    labels << accountSectionLabel(section);
    QCOMPARE(accountSectionTitle(section), accountSectionLabel(section));
  }
  // The extra parentheses keep the macro from taking the commas inside the braces as separators
  // between its own arguments.
  QCOMPARE(names, (QStringList{"settings", "profile", "updates"}));
  QCOMPARE(labels, (QStringList{"Settings", "Profile", "Updates"}));

  const SidebarState state = sidebarState(kSidebarWidth, ShellLocation{}, AccountSection::profile);
  QStringList sidebarLabels;
  for (const NavItemState& item : state.items) sidebarLabels << item.label;
  QCOMPARE(sidebarLabels, (QStringList{"Back", "Settings", "Profile", "Updates"}));
  QCOMPARE(state.bottomItem.label, QStringLiteral("Log out"));
}

void ShellStateTest::breadcrumbs_data() {
  QTest::addColumn<QStringList>("labels");
  QTest::addColumn<QString>("announced");
  QTest::newRow("link and project") << QStringList{"Projects", "Summer"} << QStringLiteral("Projects, Summer");
  QTest::newRow("one crumb") << QStringList{"Projects"} << QStringLiteral("Projects");
  QTest::newRow("no crumbs") << QStringList{} << QString();
  // Labels are joined as they are, so the comma inside one is not marked and three crumbs read
  // like four.
  QTest::newRow("comma in a label") << QStringList{"Projects", "Ada, Bob", "New"}
                                    << QStringLiteral("Projects, Ada, Bob, New");
}

void ShellStateTest::breadcrumbs() {
  QFETCH(QStringList, labels);
  QFETCH(QString, announced);
  std::vector<Crumb> crumbs;
  // The actions are empty because the announced name and the keys depend on the labels alone.
  for (const QString& label : labels) crumbs.push_back({label, [] {}});
  QCOMPARE(breadcrumbsAccessibleName(crumbs), announced);
  for (const Crumb& crumb : crumbs) QCOMPARE(crumbKey(crumb), QStringLiteral("crumb-") + crumb.label);
}

// Runs with a QCoreApplication, so a test added here must not create widgets; those belong with a
// GUI main.
QTEST_GUILESS_MAIN(ShellStateTest)
#include "shell_state_test.moc"
