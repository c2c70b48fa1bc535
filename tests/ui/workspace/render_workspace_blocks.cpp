// Renders the workspace's blocks and panels in their states, light and dark, each in a window of
// its own width as tall as its content (scripts/screenshots.sh). Everything shown is fixture data.

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

#include "tests/ui/render_harness.h"
#include "ui/kit/testing.h"
#include "ui/projects/status_pill.h"
#include "ui/theme/style_sheet.h"
#include "ui/workspace/blocks.h"
#include "ui/workspace/panels.h"

namespace {

using namespace sorvia;
using namespace sorvia::ui;

// A window of the given width in the theme's background, holding what fill puts into its column.
void render(test::RenderHarness& harness, const QString& name, int width, const std::function<void(QVBoxLayout*)>& fill) {
  // The window owns what fill adds: widgets made without a parent get this one when the column
  // takes them, and go with it when the function returns.
  QWidget window;
  window.setAutoFillBackground(true);
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  fill(column);
  column->addStretch(1);
  // The height is provisional. The window is shown and settled first so that styles and fonts are
  // in place before the content is measured.
  window.resize(width, 200);
  window.show();
  kit::settleEvents();
  // Wrapped text needs a height that depends on the width, which the first value gives. It is of
  // no use when nothing in the column wraps, so the plain size hint serves as the lower bound.
  window.resize(width, std::max(column->totalHeightForWidth(width), column->totalSizeHint().height()));
  kit::settleEvents();
  // The look is put together from the measured size and the harness's current mode, because the
  // size is known only now and differs from picture to picture.
  harness.shoot(window, test::Look{window.size(), harness.look().mode}.name(name), window.size());
}

// The button has no parent yet; the card or layout it is handed to takes it over.
QPushButton* filled(const QString& text, const QString& key) {
  auto* button = new QPushButton(text);
  button->setObjectName(key);
  // Set before the button is first shown. Qt matches style sheet properties when it polishes a
  // widget, so a later change would need a new polish to show.
  button->setProperty(kVariantProperty, QStringLiteral("filled"));
  button->setMinimumSize(200, 48);
  return button;
}

QPushButton* outlined(const QString& text, const QString& key) {
  auto* button = new QPushButton(text);
  button->setObjectName(key);
  button->setMinimumHeight(48);
  return button;
}

// Callers must add the returned widget, not the card: the card and its pill sit together inside
// it.
QWidget* carried(StageCard* card, DashboardStatus status) {
  auto* pill = new StatusPill(status);
  pill->setObjectName("workspace-status");
  return new StageCardPill(pill, card);
}

// The figures add up: 1,246 previews and 2 photos not included make 1,248, and 96 selected with
// 1,150 rejected make the 1,246 previews. Keep the sums right when changing one. The long name and
// subtitle put the wrapping to use.
ProjectFacts richFacts(const std::string& cover) {
  ProjectFacts f;
  f.name = "Vineyard wedding of Lena and Jonas at the old mill by the river";
  f.subtitle = "Lena Vogel \u00B7 Summer wedding in the Rheingau hills";
  f.coverPath = cover;
  f.photos = 1248;
  f.previews = 1246;
  f.notIncluded = 2;
  f.sheetMin = 3;
  f.sheetMax = 15;
  f.packageText = "182 MB";
  f.selections = 2;
  f.selected = 96;
  f.rejected = 1150;
  return f;
}

// Everything but the name and the sheet range stays at its default, which shows how the panels
// deal with a project that has no cover, counts or package.
ProjectFacts bareFacts() {
  ProjectFacts f;
  f.name = "Studio portraits";
  f.sheetMin = 2;
  f.sheetMax = 10;
  return f;
}

// The first three actions carry a callback that does nothing, the last an empty one. An empty
// std::function tests as false, so the card can tell the two apart.
std::vector<OtherAction> otherActions() {
  return {{"import-selection", "file_open_outlined", "Import customer selection", "Load a selection from your customer",
           [] {}},
          {"show-photo-folder", "folder_open", "Show photo folder", "Open the original photo folder", [] {}},
          {"all-selections", "list_alt", "All customer selections", "View imported selections and their status", [] {}},
          {"project-details", "info_outline", "Project details", "View project information", {}}};
}

}  // namespace

int main(int argc, char** argv) {
  test::RenderHarness harness(argc, argv);
  if (!harness.started()) return harness.exitCode();

  // A cover picture and a file that is no picture.
  const QString pictures = QDir::tempPath() + QString("/sorvia-blocks-%1").arg(QCoreApplication::applicationPid());
  QDir().mkpath(pictures);
  // A new QImage has undefined pixels; the gradient below fills the whole rectangle, so none of
  // them remain.
  QImage cover(640, 400, QImage::Format_RGB32);
  {
    // The painter lives in its own block because it has to finish before the image is saved.
    QPainter painter(&cover);
    QLinearGradient sky(0, 0, 640, 400);
    sky.setColorAt(0, QColor(0x2f6f9f));
    sky.setColorAt(1, QColor(0xe8b86d));
    painter.fillRect(cover.rect(), sky);
    painter.setBrush(QColor(0x3e5a2a));
    painter.setPen(Qt::NoPen);
    // The centre lies below the picture's lower edge at 400. With a vertical radius of 260 the top
    // reaches y = 260, and at the left and right edges the curve is at about 352, so it appears as
    // a hill across the whole width.
    painter.drawEllipse(QPoint(320, 520), 420, 260);
  }
  const std::string coverPath = (pictures + "/cover.jpg").toStdString();
  cover.save(QString::fromStdString(coverPath));
  const std::string brokenPath = (pictures + "/broken.jpg").toStdString();
  {
    QFile broken(QString::fromStdString(brokenPath));
    // The name ends in .jpg but the content can't be decoded, so the file exists and loading it
    // fails. The end of the block closes it, which puts the text on disk before a panel reads it.
    if (broken.open(QIODevice::WriteOnly)) broken.write("not a picture");
  }

  // Each picture's size is its own: its width, and the height its content takes.
  harness.everyTheme({}, [&](const test::Look&) {
    render(harness, "blocks-messages", 760, [](QVBoxLayout* column) {
      column->addWidget(new NoticeBlock("You changed the photo folder. Your earlier previews and project package were "
                                        "made from the old folder.",
                                        "warning_amber_rounded", true));
      auto* completed = new NoticeBlock("Project marked complete on 2026-03-14. It will be erased on 2026-04-13.",
                                        "event_available_outlined", false);
      completed->setObjectName("project-completed");
      auto* reopen = new QPushButton("Reopen project");
      reopen->setProperty(kVariantProperty, QStringLiteral("text"));
      completed->addChild(reopen);
      column->addWidget(completed);
      column->addWidget(new ErrorBlock(
          "We can't open this folder. It may have been moved, renamed or the drive is disconnected.", true));
      // No fraction is given, since the total isn't known while the folder is still being
      // searched.
      column->addWidget(new ProgressBlock({"Looking for photos\u2026", "Looking for photos", std::nullopt, [] {},
                                           "12,345 files checked"}));
      // 412.0 makes this a floating-point division, about 0.33 as in the text; with two integers
      // the result would be 0.
      column->addWidget(new ProgressBlock({"Preparing previews \u2014 412 / 1,248 \u00B7 33%",
                                           "Preparing previews, 30 percent", 412.0 / 1248, [] {},
                                           "You can leave this running. Photos already done are kept if you cancel."}));
      // The callback is empty here, unlike in the two blocks above, in keeping with a step that
      // can't be cancelled.
      column->addWidget(new ProgressBlock({"Creating and checking the project package\u2026",
                                           "Creating and checking the project package", std::nullopt, {},
                                           "This can't be cancelled; it only takes a moment."}));
    });

    render(harness, "blocks-rail-attention", 760, [](QVBoxLayout* column) {
      for (const WorkspaceStage stage : {WorkspaceStage::chooseFolder, WorkspaceStage::findPhotos,
                                         WorkspaceStage::createPreviews, WorkspaceStage::createPackage,
                                         WorkspaceStage::packageReady}) {
        auto* row = new QHBoxLayout;
        // One rail for each of the five stages, beside the label setupRailLabel gives for the same
        // stage, so the two can be compared.
        row->addWidget(new SetupRail(stage));
        auto* label = new QLabel(QString::fromStdString(setupRailLabel(stage)));
        row->addSpacing(16);
        row->addWidget(label);
        row->addStretch(1);
        column->addLayout(row);
      }
      const std::vector<AttentionItem> two = {
          {"An arrangement could not be settled automatically. Nothing was deleted: your original photos and any "
           "arranged folder are exactly as they were.",
           "arr_1: interrupted"},
          {"A received selection file was changed after it was imported, so it can't be used.", "sub_1"}};
      column->addWidget(new AttentionBanner(two, [] {}));
      // The two items above and three equal ones, to show the banner with a longer list and with
      // repeated texts.
      std::vector<AttentionItem> five = two;
      for (int i = 0; i < 3; ++i) five.push_back({"A saved page arrangement can't be read, so it is not used.", "sub"});
      column->addWidget(new AttentionBanner(five, [] {}));
      // With no items the banner should leave no gap, which the label under it makes visible.
      column->addWidget(new AttentionBanner({}, [] {}));
      column->addWidget(new QLabel("(an empty banner above takes no space)"));
    });

    render(harness, "blocks-stage-cards", 900, [](QVBoxLayout* column) {
      column->addWidget(carried(new StageCard({"Find your photos", QString("We'll look through the folder and its subfolders."),
                                               "search", {}, filled("Scan photos", "card-primary"),
                                               outlined("Change photo folder", "stage-change-folder")}),
                                DashboardStatus::noPackage));
      // Made ahead of the card because it goes into the card's list of body widgets; the card
      // below has no buttons.
      const auto progress = new ProgressBlock({"Looking for photos\u2026", "Looking for photos", std::nullopt, [] {},
                                               "1,024 files checked"});
      column->addWidget(carried(new StageCard({"Finding your photos", std::nullopt, "search", {progress}, nullptr,
                                               nullptr}),
                                DashboardStatus::noPackage));
      // Added without carried, so this one shows the card with no status pill, text or buttons.
      column->addWidget(new StageCard({"Arranging photos\u2026", std::nullopt, "hourglass_empty", {}, nullptr, nullptr}));
    });

    // The column's margins take 24 on each side, which leaves 559 for the cards.
    render(harness, "blocks-stage-cards-narrow", 24 + 559 + 24, [](QVBoxLayout* column) {
      auto* notice = new NoticeBlock("The arranged folder can't be found where it was made.", "warning_amber_rounded", true);
      column->addWidget(carried(new StageCard({"Photos arranged", QString("Arranged 2026-03-14."), "check_circle_outline",
                                               {notice}, filled("Open arranged folder", "stage-open-arranged"),
                                               outlined("Undo", "stage-undo"),
                                               Tone::success}),
                                DashboardStatus::arrangementCompleted));
      column->addWidget(carried(new StageCard({"Create the package", QString("Bundle the previews into one file to send."),
                                               "inventory_2_outlined", {}, nullptr, nullptr}),
                                DashboardStatus::previewsReady));
    });

    // Two panels of 380, the gap of 24 between them and a margin of 24 on both sides: 832 in all.
    render(harness, "panels-side", 3 * 24 + 2 * 380, [&](QVBoxLayout* column) {
      auto* row = new QHBoxLayout;
      row->setSpacing(24);
      for (ProjectFacts facts : {richFacts(coverPath), bareFacts()}) {
        auto* panel = new ProjectSidePanel(facts);
        panel->setFixedWidth(380);
        // Aligned to the top so that each panel keeps its own height instead of being stretched to
        // the taller one.
        row->addWidget(panel, 0, Qt::AlignTop);
      }
      column->addLayout(row);
      ProjectFacts unreadable = bareFacts();
      unreadable.subtitle = "Mila Hart";
      // A path that leads to a real file which is no picture, as opposed to bareFacts, where no
      // cover is set.
      unreadable.coverPath = brokenPath;
      unreadable.photos = 3;
      unreadable.previews = 3;
      unreadable.packageText = "Out of date";
      auto* third = new ProjectSidePanel(unreadable);
      third->setFixedWidth(380);
      auto* below = new QHBoxLayout;
      below->addWidget(third, 0, Qt::AlignTop);
      below->addStretch(1);
      column->addLayout(below);
    });

    render(harness, "panels-strip-actions", 900, [&](QVBoxLayout* column) {
      column->addWidget(new ProjectSummaryStrip(richFacts(coverPath)));
      column->addWidget(new ProjectSummaryStrip(bareFacts()));
      column->addWidget(new OtherActionsCard(otherActions()));
      auto* narrow = new OtherActionsCard(otherActions());
      // Works back from the room inside the card: with the padding and the card's edge added on
      // both sides, 619 is left for the actions. The edge comes from the theme, so it is read for
      // the brightness in use.
      narrow->setFixedWidth(619 + 2 * OtherActionsCard::kPadding + 2 * buildTheme(brightnessOf(narrow->palette())).metrics.cardEdge);
      column->addWidget(narrow, 0, Qt::AlignLeft);
    });
  });
  // Only after the last theme, because the panels are built anew for each one and read the
  // pictures again.
  QDir(pictures).removeRecursively();
  return harness.exitCode();
}
