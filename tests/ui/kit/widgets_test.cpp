// The kit's small widgets: flow layout, responsive box, elided label, message bar, icons.

#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QTemporaryDir>
#include <QTest>

#include "ui/kit/animation.h"
#include "ui/kit/clock.h"
#include "ui/kit/elided_label.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/icons.h"
#include "ui/kit/message_bar.h"
#include "ui/kit/overlay_host.h"
#include "ui/kit/responsive_box.h"
#include "ui/kit/steady_scroll_area.h"
#include "ui/kit/testing.h"

using namespace sorvia::kit;
using namespace std::chrono_literals;

namespace {
// The size is fixed so that a layout can place the box but not stretch it. It has no parent until
// a layout's host takes it.
QWidget* box(QSize size) {
  auto* widget = new QWidget;
  widget->setFixedSize(size);
  return widget;
}
// Delivers posted events, such as layout requests, without running an event loop. The repeated
// rounds let a resize that asks for another layout work its way through.
void settle() {
  for (int round = 0; round < 16; ++round) QCoreApplication::sendPostedEvents();
}

// "square.svg" in folder: a black square in the middle of a 24 x 24 picture.
bool writeSquareIcon(const QTemporaryDir& folder) {
  QFile file(folder.filePath("square.svg"));
  if (!file.open(QIODevice::WriteOnly)) return false;
  // The square covers 6 to 18 both ways, so the tests take pixel (12, 12) as inside it and (2, 2)
  // as outside.
  file.write("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24'><rect x='6' y='6' width='12' height='12' fill='black'/></svg>");
  return true;
}

// Taller once it is at least breakpoint wide, as a card that goes side by side; it learns its
// width only when it is resized, as such cards do.
class TallerWhenWide : public QWidget {
 public:
  explicit TallerWhenWide(int breakpoint) : breakpoint_(breakpoint) {}
  // The hint depends on the last resize and not on a width asked about, so a layout learns of the
  // new height only after it has set the width.
  QSize sizeHint() const override { return {100, wide_ ? 900 : 300}; }
  // As tall as the hint, so the layout cannot squeeze the widget to avoid scrolling.
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Only crossing the breakpoint changes the hint; other resizes must not ask for a new layout.
    if ((width() >= breakpoint_) == wide_) return;
    wide_ = !wide_;
    // Tells the parent layout that the hint has changed; without it the old height would stay in
    // use.
    updateGeometry();
  }

 private:
  int breakpoint_;
  bool wide_ = false;
};
}  // namespace

class WidgetsTest : public QObject {
  Q_OBJECT
 private slots:
  void initTestCase() { setAnimationScale(0); }

  void flowPlaces_data() {
    QTest::addColumn<QList<QSize>>("sizes");
    QTest::addColumn<int>("width");
    QTest::addColumn<QList<QRect>>("expected");
    // The gap is 10 across and 6 down, as passed in flowPlaces() below, so the second box starts
    // at 40 + 10 = 50.
    QTest::newRow("one row") << QList<QSize>{{40, 20}, {40, 30}} << 100 << QList<QRect>{{0, 0, 40, 20}, {50, 0, 40, 30}};
    // 45 + 10 + 45 = 100: a row that fits to the last pixel does not wrap.
    QTest::newRow("exactly full") << QList<QSize>{{45, 20}, {45, 20}} << 100 << QList<QRect>{{0, 0, 45, 20}, {55, 0, 45, 20}};
    // The third box would end at 50 + 40 + 10 + 40 = 140, so it wraps. Its row starts under the
    // taller box, at 30 + 6 = 36.
    QTest::newRow("wraps under the tallest") << QList<QSize>{{40, 20}, {40, 30}, {40, 10}} << 100
                                             << QList<QRect>{{0, 0, 40, 20}, {50, 0, 40, 30}, {0, 36, 40, 10}};
    // The wide box gets a row to itself and is cut from 150 to 100. The rows start at 0, 10 + 6 =
    // 16 and 16 + 10 + 6 = 32.
    QTest::newRow("wider than the row") << QList<QSize>{{30, 10}, {150, 10}, {30, 10}} << 100
                                        << QList<QRect>{{0, 0, 30, 10}, {0, 16, 100, 10}, {0, 32, 30, 10}};
    QTest::newRow("nothing") << QList<QSize>{} << 100 << QList<QRect>{};
  }
  void flowPlaces() {
    QFETCH(QList<QSize>, sizes);
    QFETCH(int, width);
    QFETCH(QList<QRect>, expected);
    // Written with its namespace because this slot has the same name and would hide the free
    // function.
    const auto places = sorvia::kit::flowPlaces(std::vector<QSize>(sizes.begin(), sizes.end()), width, 10, 6);
    QCOMPARE(QList<QRect>(places.begin(), places.end()), expected);
  }

  void flowLayoutHeightFollowsWidth() {
    QWidget host;
    auto* layout = new FlowLayout(&host, 10, 6);
    layout->setContentsMargins(4, 4, 4, 4);
    for (int i = 0; i < 5; ++i) layout->addWidget(box(QSize(50, 20)));
    // Taller than the others, so the heights below would come out wrong if it were counted.
    auto* hidden = box(QSize(50, 80));
    layout->addWidget(hidden);
    hidden->hide();  // hidden items take no place
    QVERIFY(layout->hasHeightForWidth());
    // 292 inside: four per row (50*4 + 30 = 230, a fifth needs 290 ... fits at 292).
    QCOMPARE(layout->heightForWidth(300), 4 + 20 + 4);
    // 192 inside: three boxes take 3 * 50 + 2 * 10 = 170, a fourth would need 230.
    QCOMPARE(layout->heightForWidth(200), 4 + 20 + 6 + 20 + 4);  // three, then two
    // 50 inside, just one box wide: five rows with four gaps, 132 in all.
    QCOMPARE(layout->heightForWidth(58), 4 + 5 * 20 + 4 * 6 + 4);
    host.resize(200, layout->heightForWidth(200));
    host.show();
    layout->activate();
    // The fourth box is the first of the second row: x is the margin 4, y is 4 + 20 + 6 = 30.
    QCOMPARE(layout->itemAt(3)->geometry(), QRect(4, 30, 50, 20));
  }

  void responsiveBoxSwitchesAtItsBreakpoint_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("wide");
    QTest::newRow("below") << 899 << false;
    QTest::newRow("at") << 900 << true;
    QTest::newRow("above") << 1400 << true;
  }
  void responsiveBoxSwitchesAtItsBreakpoint() {
    QFETCH(int, width);
    QFETCH(bool, wide);
    ResponsiveBox responsive(900);
    auto* left = new QLabel("left");
    auto* right = new QLabel("right");
    responsive.addWidget(left);
    responsive.addWidget(right);
    // The box starts out narrow, so a wide width is reported once and a narrow one not at all.
    int switches = 0;
    connect(&responsive, &ResponsiveBox::wideChanged, this, [&] { ++switches; });
    responsive.resize(width, 400);
    responsive.show();
    QCOMPARE(responsive.isWide(), wide);
    QCOMPARE(responsive.box()->direction(), wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    QCOMPARE(switches, wide ? 1 : 0);
    // Lays the labels out now, so that their positions can be compared without waiting for events.
    responsive.box()->activate();
    QCOMPARE(right->x() > left->x(), wide);
  }

  // The content needs the bar at 600 wide, and not at the width the bar leaves it.
  void steadyScrollAreaSettles_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("held");
    QTest::addColumn<bool>("bar");
    QTest::newRow("flips at the bar's width") << 600 << true << true;
    QTest::newRow("narrow: short, no bar") << 400 << false << false;
    QTest::newRow("wide: tall with the bar too") << 800 << false << true;
  }
  void steadyScrollAreaSettles() {
    QFETCH(int, width);
    QFETCH(bool, held);
    QFETCH(bool, bar);
    SteadyScrollArea area;
    area.setFrameShape(QFrame::NoFrame);
    area.setWidgetResizable(true);
    // The bar's width depends on the style, so the breakpoint and the expected widths are worked
    // out from it.
    const int barWidth = area.verticalScrollBar()->sizeHint().width();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // Puts the breakpoint between the widths with and without the bar. With a 16 wide bar it is
    // 592: at 600 the content is 900 tall and needs the bar, at the remaining 584 it is 300 and
    // does not. Unless the bar is held, that would go round for ever.
    column->addWidget(new TallerWhenWide(600 - barWidth / 2));
    area.setContent(content);
    area.resize(width, 600);
    area.show();
    settle();
    QCOMPARE(area.barHeld(), held);
    QCOMPARE(area.verticalScrollBar()->isVisible(), bar);
    // A held bar takes its width from the content like any other.
    QCOMPARE(content->width(), width - (bar ? barWidth : 0));

    // A new size starts again with the bar as needed.
    area.resize(400, 600);
    settle();
    QVERIFY(!area.barHeld());
    QVERIFY(!area.verticalScrollBar()->isVisible());
  }

  void elidedLabelCutsToItsWidth() {
    ElidedLabel label("A rather long project name that will not fit");
    label.resize(label.sizeHint());
    QVERIFY(!label.isElided());
    QCOMPARE(label.shownText(), label.text());
    // Half of the width the full text asks for, so it has to be cut.
    label.resize(label.sizeHint().width() / 2, label.height());
    QVERIFY(label.isElided());
    QVERIFY(label.shownText().endsWith(QStringLiteral("…")));
    QVERIFY(label.fontMetrics().horizontalAdvance(label.shownText()) <= label.width());
    label.setText("Line one\nline two");  // one line, never a break
    label.resize(1000, label.height());
    QCOMPARE(label.shownText(), QString("Line one line two"));
  }

  void messageBarShowsOneMessageAtATime() {
    FakeClock clock;
    QWidget window;
    window.resize(800, 600);
    QCOMPARE(MessageBar::of(&window), nullptr);  // a window may have none
    auto* bar = new MessageBar(&window, clock);
    auto* inner = new QWidget(&window);
    // Asked from a sibling of the bar, the lookup still finds the bar of the window they share.
    QCOMPARE(MessageBar::of(inner), bar);
    window.show();
    bar->showMessage("Saved");
    QCOMPARE(bar->text(), QString("Saved"));
    QVERIFY(window.rect().contains(bar->geometry()));
    // QRect::bottom() is the last row inside the rectangle, so a gap of 16 in a window 600 high
    // gives 600 - 1 - 16 = 583.
    QCOMPARE(bar->geometry().bottom(), window.height() - 1 - 16);
    clock.advance(3s);
    bar->showMessage("Deleted");  // replaces, and runs its own four seconds
    QCOMPARE(bar->text(), QString("Deleted"));
    // Six seconds after the first message and three after the second: had the first one's time
    // gone on running, the bar would be empty by now.
    clock.advance(3s);
    QCOMPARE(bar->text(), QString("Deleted"));
    // The second message's fourth second, which ends it.
    clock.advance(1s);
    QCOMPARE(bar->text(), QString());
    QVERIFY(bar->isHidden());
  }

  void messageBarSitsOverThePageAndUnderTheOverlay() {
    FakeClock clock;
    QWidget window;
    window.resize(800, 600);
    auto* bar = new MessageBar(&window, clock);
    const auto page = [&window] {
      auto* made = new QWidget(&window);
      made->setGeometry(window.rect());
      made->show();
      return made;
    };
    page();  // made after the bar, as the shell's screens are
    window.show();
    bar->showMessage("Saved");
    const QPoint middle = bar->geometry().center();
    // childAt() gives the innermost widget at the point, which may be a child of the bar, so that
    // counts as the bar too.
    const auto onTop = [&] { return window.childAt(middle) == bar || bar->isAncestorOf(window.childAt(middle)); };
    QVERIFY(onTop());
    page();  // a page made while the message shows
    // The page is made and shown after the bar's message, which would normally put it on top, so
    // the bar has to come up again.
    QVERIFY(onTop());

    auto* dialog = new QWidget;
    OverlayHost::of(&window)->insert(dialog);
    QCOMPARE(window.childAt(middle), dialog);
    // A message shown under an open dialog must not raise the bar above it.
    bar->showMessage("Deleted");  // a modal dialog covers the whole window, bar included
    QCOMPARE(window.childAt(middle), dialog);
    OverlayHost::of(&window)->remove(dialog);
    QVERIFY(onTop());
    // Lets the deletion of the removed dialog happen before the window goes.
    settleEvents();
  }

  void messageBarShowsTextAsItIs() {
    FakeClock clock;
    QWidget window;
    auto* bar = new MessageBar(&window, clock);
    bar->showMessage("<b>not bold</b>");
    // The label is found by its object name, so that name must stay as it is. Plain text shows the
    // tags as characters.
    QCOMPARE(window.findChild<QLabel*>("message-bar-text")->textFormat(), Qt::PlainText);
  }

  void iconsAreTintedFromTheFolderGiven() {
    QTemporaryDir folder;
    QVERIFY(writeSquareIcon(folder));
    const QImage image = renderIcon(folder.path(), "square", QSize(24, 24), QColor(200, 30, 60)).toImage();
    QCOMPARE(image.size(), QSize(24, 24));
    // The file's black is replaced by the colour asked for, while the area outside the square
    // stays transparent.
    QCOMPARE(QColor::fromRgba(image.pixel(12, 12)), QColor(200, 30, 60));
    QCOMPARE(qAlpha(image.pixel(2, 2)), 0);
    // The last argument scales the pixels and not the size asked for: 24 * 2.0 gives 48 each way.
    const QImage sharp = renderIcon(folder.path(), "square", QSize(24, 24), Qt::black, 2.0).toImage();
    QCOMPARE(sharp.size(), QSize(48, 48));
    QVERIFY(renderIcon(folder.path(), "missing", QSize(24, 24), Qt::black).isNull());
    QVERIFY(tintedIcon(folder.path(), "missing", Qt::black).isNull());
    const QIcon icon = tintedIcon(folder.path(), "square", QColor(0, 120, 0));
    QCOMPARE(QColor::fromRgba(icon.pixmap(QSize(24, 24)).toImage().pixel(12, 12)), QColor(0, 120, 0));
  }

  // What a theme change does to an icon made before it: the colour is asked again at each draw.
  void iconsFollowTheirColourSource() {
    QTemporaryDir folder;
    QVERIFY(writeSquareIcon(folder));
    // The source reads this variable by reference, so it must outlive the icon and the view.
    QColor now(200, 30, 60);
    const ColourSource source = [&now] { return now; };
    const QIcon icon = tintedIcon(folder.path(), "square", source);
    QWidget window;
    auto* view = new IconView(folder.path(), "square", QSize(24, 24), source, &window);
    window.show();
    // The first colour is the one both were made with. The second is set after both have been
    // drawn, so a picture kept from the first round would fail here.
    for (const QColor colour : {QColor(200, 30, 60), QColor(20, 40, 220)}) {
      now = colour;
      QCOMPARE(QColor::fromRgba(icon.pixmap(QSize(24, 24)).toImage().pixel(12, 12)), colour);
      QCOMPARE(QColor::fromRgba(view->grab().toImage().pixel(12, 12)), colour);
    }
    QCOMPARE(view->size(), QSize(24, 24));
  }
};

QTEST_MAIN(WidgetsTest)
#include "widgets_test.moc"
