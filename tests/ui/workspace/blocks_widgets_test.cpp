// Wiring of the workspace's blocks and panels: their keys, which controls exist, the actions
// they call, and the layouts that switch at their breakpoints.

#include <QtTest>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "assets/assets.h"
#include "ui/kit/animation.h"
#include "ui/kit/testing.h"
#include "ui/projects/status_pill.h"
#include "ui/theme/app_font.h"
#include "ui/theme/style_sheet.h"
#include "ui/workspace/blocks.h"
#include "ui/workspace/panels.h"

using namespace sorvia;
using namespace sorvia::ui;

namespace {

// The widget laid out at a width, shown offscreen.
template <class W>
void layOut(W& widget, int width) {
  // A widget without height-for-width answers -1 here, so it gets a fixed height of 400. The event
  // pass lets the show and its layout happen before a test reads geometry or visibility.
  widget.resize(width, widget.heightForWidth(width) > 0 ? widget.heightForWidth(width) : 400);
  widget.show();
  QCoreApplication::processEvents();
}

// The text doubles as the object name, so a test can find the button by what it says. The parent
// owns it until a card takes it over.
QPushButton* button(QWidget& parent, const QString& text) {
  auto* b = new QPushButton(text, &parent);
  b->setObjectName(text);
  return b;
}

}  // namespace

// Each slot builds its own widgets, mostly on the stack, and finds the parts inside by object
// name. Those names are the contract under test: renaming one in a block breaks the lookup here. A
// slot ending in _data supplies the rows for the slot of the same name.
class BlocksWidgetsTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this once before the other slots, so assets, font and an animation scale of 0 are
  // in place before the first widget is built.
  void initTestCase() {
    assets::initAssets();
    installApplicationFont();
    kit::setAnimationScale(0);
  }

  void noticeAndError() {
    NoticeBlock notice("Stopped at 4 / 10. Nothing was lost.", "pause_circle_outline", false);
    notice.setObjectName("arrange-success");
    auto* child = new QPushButton("Reopen project");
    // The button is made without a parent and never deleted here, because addChild makes the
    // notice its parent and so its owner. The parentWidget check below holds that rule.
    notice.addChild(child);
    QCOMPARE(notice.message(), "Stopped at 4 / 10. Nothing was lost.");
    QVERIFY(!notice.isWarning());
    QCOMPARE(child->parentWidget(), &notice);
    // Plain text keeps a message that happens to contain angle brackets, such as a folder name,
    // from being read as markup.
    QCOMPARE(notice.findChild<QLabel*>("block-message")->textFormat(), Qt::PlainText);

    ErrorBlock quiet("We can't open this folder.");
    QCOMPARE(quiet.focusPolicy(), Qt::NoFocus);
    ErrorBlock focusable("We can't open this folder.", true);
    // Focus policies are bit flags and the strong policy contains the Tab bit, so the test asks
    // for that bit instead of one exact policy.
    QVERIFY(focusable.focusPolicy() & Qt::TabFocus);
    focusable.show();
    focusable.setFocus();
    // Focus reaches a widget only once its window is shown and active, so the pending events have
    // to run before hasFocus is asked.
    QCoreApplication::processEvents();
    QVERIFY(focusable.hasFocus());
  }

  void progressCancelFollowsItsAction() {
    int cancels = 0;
    // The fields are the label, the accessible name, the fraction done, the cancel action and the
    // footnote. No fraction means the amount of work is unknown.
    ProgressBlock block({"Looking for photos\u2026", "Looking for photos", std::nullopt, [&] { ++cancels; },
                         "12 files checked"});
    layOut(block, 600);
    auto* cancel = block.findChild<QPushButton*>("progress-cancel");
    QVERIFY(cancel && cancel->isVisible());
    QVERIFY(block.indeterminate());
    // A QProgressBar whose minimum and maximum are both 0 shows a busy indicator instead of a
    // share.
    QCOMPARE(block.findChild<QProgressBar*>("progress-bar")->maximum(), 0);
    QCOMPARE(block.findChild<QProgressBar*>("progress-bar")->accessibleName(), "Looking for photos");
    cancel->click();
    QCOMPARE(cancels, 1);

    // An empty action takes the cancel button off the screen. The check goes through the pointer
    // found earlier, so setContent must hide that button and not delete it.
    block.setContent({"Preparing previews", "Preparing previews, 20 percent", 0.25, {}, "Photos already done are kept."});
    QVERIFY(!cancel->isVisible());
    QVERIFY(!block.indeterminate());
    auto* bar = block.findChild<QProgressBar*>("progress-bar");
    // Comparing the ratio leaves the block free to choose the bar's scale: with a maximum of 1000
    // the value would be 250. The cast matters, as integer division would give 0.
    QCOMPARE(double(bar->value()) / bar->maximum(), 0.25);
    QCOMPARE(bar->accessibleName(), "Preparing previews, 20 percent");
    QCOMPARE(block.findChild<QLabel*>("progress-footnote")->text(), "Photos already done are kept.");
  }

  // A page rebuilds on every change, so an action may delete the block that called it.
  void actionsMayDeleteTheirBlock() {
    auto* progress = new ProgressBlock({"Looking for photos\u2026", "Looking for photos", std::nullopt, {}, ""});
    // A QPointer turns null when its object is destroyed, so the check after the click never
    // touches freed memory.
    QPointer<ProgressBlock> progressAlive(progress);
    // The action comes in through setContent, which also covers a block that starts without a
    // cancel action and gains one later.
    progress->setContent({"Looking for photos\u2026", "Looking for photos", std::nullopt, [&] { delete progress; }, ""});
    progress->findChild<QPushButton*>("progress-cancel")->click();
    QVERIFY(!progressAlive);

    AttentionBanner* banner = nullptr;
    // The lambda captures the variable by reference, which is why it is declared first: at the
    // click it holds the finished banner's address, not the null it started with.
    banner = new AttentionBanner({{"Title", "detail"}}, [&] { delete banner; });
    QPointer<AttentionBanner> bannerAlive(banner);
    banner->findChild<QPushButton*>("attention-details")->click();
    QVERIFY(!bannerAlive);

    OtherActionsCard* card = nullptr;
    // An entry is its key, icon, title, detail and action. The key becomes the tile's object name,
    // by which it is found below.
    card = new OtherActionsCard({{"project-details", "info_outline", "Project details", "View project information",
                                  [&] { delete card; }}});
    QPointer<OtherActionsCard> cardAlive(card);
    card->findChild<QAbstractButton*>("project-details")->click();
    QVERIFY(!cardAlive);
  }

  void stageCardActionRow() {
    QWidget host;
    // With no pill and no buttons the card builds no action row at all, and without a subtitle
    // there is no label for one, so no empty space is kept for either.
    auto* bare = new StageCard({"Create previews", std::nullopt, "image_outlined", {}, nullptr, nullptr}, &host);
    QVERIFY(!bare->actionRow());
    QVERIFY(!bare->findChild<QLabel*>("stage-subtitle"));

    auto* withPill = new StageCard({"Create previews", QString("A small preview"), "image_outlined", {}, nullptr,
                                    nullptr},
                                   &host);
    // A pill alone is enough to bring the action row into being. The carrier is declared after the
    // host, so it is destroyed while the card it refers to still exists.
    StageCardPill carrier(new StatusPill(DashboardStatus::noPackage), withPill);
    QVERIFY(withPill->actionRow());
    // Only direct children count, since the pill may have widgets of its own inside.
    QCOMPARE(withPill->actionRow()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly).size(), 1);
    QVERIFY(withPill->findChild<QLabel*>("stage-subtitle"));

    // Both buttons start as children of the host. The card moves them into its action row, and
    // from then on they are destroyed with the card.
    auto* primary = button(host, "card-primary");
    auto* secondary = button(host, "stage-change-folder");
    StageCard full({"Find your photos", std::nullopt, "search", {new QLabel("body")}, primary, secondary});
    QVERIFY(full.actionRow());
    QVERIFY(full.actionRow()->isAncestorOf(primary));
    QVERIFY(full.actionRow()->isAncestorOf(secondary));

    // The carrier hands a different pill down: the row holds the new one, the old is gone.
    QPointer<QWidget> first = carrier.pill();
    auto* second = new StatusPill(DashboardStatus::previewsReady);
    second->setObjectName("workspace-status");
    // No events run between this call and the check on the first pill, so the old pill has to be
    // destroyed within setPill, not by a deferred delete.
    carrier.setPill(second);
    QVERIFY(!first);
    QCOMPARE(withPill->pill(), second);
    QVERIFY(withPill->actionRow()->isAncestorOf(second));
    // Handing over the current pill must be harmless: dropping the old one first would destroy the
    // very widget being passed in.
    carrier.setPill(second);  // the same pill: nothing rebuilt
    QCOMPARE(withPill->pill(), second);
  }

  // The two rows sit on either side of the breakpoint: 559 is still narrow and 560 is the first
  // wide width.
  void stageCardBreakpoint_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("iconBeside");
    QTest::newRow("559") << 559 << false;
    QTest::newRow("560") << 560 << true;
  }

  void stageCardBreakpoint() {
    QFETCH(int, width);
    QFETCH(bool, iconBeside);
    StageCard card({"Choose your photo folder", QString("The folder with your customer's original photos."),
                    "folder_open", {}, new QPushButton("Choose photo folder"), nullptr});
    card.resize(width, 300);
    card.show();
    QCoreApplication::processEvents();
    QCOMPARE(card.isWide(), iconBeside);
    auto* title = card.findChild<QLabel*>("stage-title");
    QVERIFY(title);
    // isWide tells only what the card decided, so the title's real place is checked as well.
    // Starting to the right of the padding plus the circle means the title stands beside the icon;
    // in the stacked layout it starts further left.
    const bool beside = title->geometry().left() > StageCard::kPadding + StageCard::kCircle;
    QCOMPARE(beside, iconBeside);
  }

  // Keys count from 0 and the spoken steps from 1, so findPhotos is rail-1 and is read out as
  // "Step 2 of 4". The stage's own dot is 14 wide, while a later one is 10.
  void setupRailKeys() {
    SetupRail rail(WorkspaceStage::findPhotos);
    rail.resize(rail.sizeHint());
    QCOMPARE(rail.accessibleName(), "Step 2 of 4");
    for (int i = 0; i < 4; ++i) {
      const QString key = QString("rail-%1").arg(i);
      const QRect place = rail.rectForKey(key);
      QVERIFY2(!place.isEmpty(), qPrintable(key));
      // rectForKey and keyAt must agree: the centre of a key's rectangle leads back to that key.
      QCOMPARE(rail.keyAt(place.center()), key);
    }
    QCOMPARE(rail.rectForKey("rail-1").width(), 14);
    QCOMPARE(rail.rectForKey("rail-2").width(), 10);
    // QRect::right() is the last pixel inside, hence the extra 1. If the first dot began at 0 with
    // width 10, its right would be 9 and the next dot would begin at 10 plus the connector width.
    QCOMPARE(rail.rectForKey("rail-1").left() - rail.rectForKey("rail-0").right() - 1, SetupRail::kConnectorWidth);
    // A point between two dots belongs to no step, so it gives an empty key.
    QVERIFY(rail.keyAt(QPoint(rail.rectForKey("rail-0").right() + 5, rail.height() / 2)).isEmpty());
  }

  void attentionBanner() {
    AttentionBanner empty({}, [] {});
    QVERIFY(empty.isEmpty());
    // An empty banner is capped at 0 by 0, so it takes no room in the page.
    QCOMPARE(empty.sizeHint().isValid() ? empty.maximumSize() : QSize(0, 0), QSize(0, 0));
    QVERIFY(!empty.findChild<QPushButton*>("attention-details"));

    int opened = 0;
    std::vector<AttentionItem> items;
    for (int i = 0; i < 5; ++i) items.push_back({"Title " + std::to_string(i), "detail"});
    AttentionBanner banner(items, [&] { ++opened; });
    QCOMPARE(banner.objectName(), "attention-banner");
    // Three of the five items are counted as more, which leaves two listed.
    QCOMPARE(banner.findChild<QLabel*>("attention-more")->text(), "\u2026and 3 more");
    banner.findChild<QPushButton*>("attention-details")->click();
    QCOMPARE(opened, 1);

    // Two items are exactly what the banner lists, so nothing is left to count and the label is
    // not created.
    AttentionBanner two({items[0], items[1]}, [] {});
    QVERIFY(!two.findChild<QLabel*>("attention-more"));
  }

  // The panel is first given few facts and then many, to show that a row exists only while there
  // is a fact for it. The subtitle differs: its widget is there from the start and is merely
  // hidden while empty.
  void sidePanelKeys() {
    ProjectFacts facts;
    facts.name = "Vineyard wedding";
    facts.sheetMin = 3;
    facts.sheetMax = 15;
    ProjectSidePanel panel(facts);
    layOut(panel, 380);
    QCOMPARE(panel.objectName(), "side-panel");
    QVERIFY(panel.findChild<SideCover*>("side-cover"));
    QVERIFY(!panel.findChild<SideCover*>("side-cover")->showsImage());
    QVERIFY(!panel.findChild<QWidget*>("side-subtitle")->isVisible());
    QVERIFY(panel.findChild<QWidget*>("fact-sheet"));
    QVERIFY(!panel.findChild<QWidget*>("fact-photos"));

    facts.subtitle = "Lena Vogel";
    facts.photos = 10;
    facts.previews = 9;
    facts.notIncluded = 1;
    facts.selections = 1;
    facts.selected = 4;
    facts.rejected = 6;
    facts.packageText = "1.5 KB";
    SideCover* cover = panel.findChild<SideCover*>("side-cover");
    panel.setFacts(facts);
    // Replaced rows may still wait for their deletion, so the events are settled before anything
    // is looked up again.
    kit::settleEvents();
    QCOMPARE(panel.findChild<SideCover*>("side-cover"), cover);  // rebuilt rows, the same cover
    QVERIFY(panel.findChild<QWidget*>("side-subtitle")->isVisible());
    for (const char* key : {"fact-photos", "fact-previews", "fact-previews-warning", "fact-not-included", "fact-sheet",
                            "fact-package", "fact-selections", "fact-selections-detail"}) {
      QVERIFY2(panel.findChild<QWidget*>(key), key);
    }
    // A row left over from before setFacts would make this 2.
    QCOMPARE(panel.findChildren<QWidget*>("fact-sheet").size(), 1);
  }

  void summaryStripKeys() {
    ProjectFacts facts;
    facts.sheetMin = 3;
    facts.sheetMax = 15;
    ProjectSummaryStrip strip(facts);
    QCOMPARE(strip.objectName(), "summary-strip");
    QVERIFY(!strip.findChild<QWidget*>("strip-photos"));
    facts.photos = 12;
    // The photo entry appears on an existing strip, so setFacts has to build new entries and not
    // only update the texts of old ones.
    strip.setFacts(facts);
    kit::settleEvents();
    QVERIFY(strip.findChild<QWidget*>("strip-photos"));
  }

  // A theme change rebuilds no widget: the blocks recolour what they hold.
  // As the theme controller switches: palette and sheet. Light, dark and light again: the
  // sheet's repolish must not bring back the colour a text had in the theme before.
  void themeChangeRecolours() {
    // Palette and style sheet belong to the whole application, so both are kept here and put back
    // at the end for the tests that follow.
    const QPalette before = QApplication::palette();
    const QString beforeSheet = qApp->styleSheet();
    const auto apply = [](Brightness brightness) {
      const Theme& theme = buildTheme(brightness);
      QApplication::setPalette(themePalette(theme));
      qApp->setStyleSheet(themeStyleSheet(theme));
      QCoreApplication::processEvents();
    };
    apply(Brightness::light);
    StageCard card({"Create previews", QString("A small preview of every photo."), "image_outlined", {}, nullptr, nullptr});
    ProjectFacts facts;
    facts.subtitle = "Lena Vogel";
    ProjectSidePanel panel(facts);
    // Qt polishes a widget when it is first shown, and these are never shown. Without this call
    // the style sheet would not have been applied to them yet.
    card.ensurePolished();
    panel.ensurePolished();
    const auto muted = [](Brightness b) { return QColor(buildTheme(b).scheme.onSurfaceVariant); };
    // Both pointers are taken once and read after each switch, so the labels must stay the same
    // objects and change only their colour.
    auto* subtitle = card.findChild<QLabel*>("stage-subtitle");
    auto* panelSubtitle = panel.findChild<QWidget*>("side-subtitle");
    QCOMPARE(subtitle->palette().color(QPalette::WindowText), muted(Brightness::light));
    for (const Brightness brightness : {Brightness::dark, Brightness::light, Brightness::dark}) {
      apply(brightness);
      QCOMPARE(subtitle->palette().color(QPalette::WindowText), muted(brightness));
      QCOMPARE(panelSubtitle->palette().color(QPalette::WindowText), muted(brightness));
    }
    qApp->setStyleSheet(beforeSheet);
    QApplication::setPalette(before);
  }

  // The width here is the room inside the card's padding. Two tiles share a row from 620 on, each
  // (620 - 16) / 2 = 302 wide with a gap of 16; at 619 one tile takes the full 619.
  void otherActions_data() {
    QTest::addColumn<int>("inner");
    QTest::addColumn<bool>("sharedRow");
    QTest::newRow("619 inside: a tile per row") << 619 << false;
    QTest::newRow("620 inside: two tiles share a row") << 620 << true;
  }

  void otherActions() {
    QFETCH(int, inner);
    QFETCH(bool, sharedRow);
    int imports = 0;
    OtherActionsCard card({{"import-selection", "file_open_outlined", "Import customer selection",
                            "Load a selection from your customer", [&] { ++imports; }},
                           {"project-details", "info_outline", "Project details", "View project information", {}}});
    // The padding lies on both sides, so it is added twice to get the card's outer width.
    const int width = inner + 2 * OtherActionsCard::kPadding;
    card.resize(width, 400);
    card.show();
    QCoreApplication::processEvents();
    // The height for this width is asked only after the first layout pass, and the second resize
    // changes the height alone.
    card.resize(width, card.heightForWidth(width) > 0 ? card.heightForWidth(width) : 400);
    QCoreApplication::processEvents();
    QCOMPARE(card.objectName(), "other-actions");
    auto* import = card.findChild<QAbstractButton*>("import-selection");
    auto* details = card.findChild<QAbstractButton*>("project-details");
    QVERIFY(import && details);
    QCOMPARE(import->y() == details->y(), sharedRow);
    QCOMPARE(import->width(), sharedRow ? (inner - 16) / 2 : inner);
    QVERIFY(!details->isEnabled());  // no action: not a tap target
    QTest::mouseClick(import, Qt::LeftButton);
    QCOMPARE(imports, 1);

    OtherActionsCard empty({});
    QVERIFY(empty.isEmpty());
    // An empty card carries no name, so a search for "other-actions" finds only a card that has
    // something to offer.
    QVERIFY(empty.objectName().isEmpty());
  }
};

// The macro supplies main with the QApplication the widgets need. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(BlocksWidgetsTest)
#include "blocks_widgets_test.moc"
