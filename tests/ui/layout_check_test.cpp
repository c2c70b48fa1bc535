// The layout check of the screenshots: each kind of break in a small window of its own is found,
// under the rule and on the widget a person would point at, and a sound window has none.

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

#include "tests/ui/layout_check.h"

using namespace sorvia;

namespace {

using Build = std::function<void(QWidget& window)>;

void soundForm(QWidget& window) {
  auto* column = new QVBoxLayout(&window);
  auto* label = new QLabel("Give this access code to your customer.", &window);
  label->setWordWrap(true);
  column->addWidget(label);
  column->addWidget(new QPushButton("Send to customer", &window));
  // The stretch takes the spare height, so the label and button keep their natural sizes.
  column->addStretch(1);
}

void wideContent(QWidget& window) {
  auto* column = new QVBoxLayout(&window);
  auto* area = new QScrollArea(&window);
  area->setObjectName("page-scroll");
  auto* content = new QWidget;
  // The area resizes its content to the view but not below its minimum, so 900 px in a 400 px
  // window forces the bar to show.
  content->setMinimumWidth(900);
  area->setWidget(content);
  area->setWidgetResizable(true);
  column->addWidget(area);
}

void squeezedButton(QWidget& window) {
  auto* button = new QPushButton("Arrange Photos", &window);
  button->setObjectName("arrange-photos");
  // The window has no layout, so nothing corrects this width, which is below what the text needs.
  button->setGeometry(10, 10, 40, 30);
}

// An error text laid into its field's cell, over the field's border.
void coveringSiblings(QWidget& window) {
  auto* grid = new QGridLayout(&window);
  auto* field = new QPushButton("Maximum", &window);
  field->setObjectName("field");
  field->setFixedHeight(40);
  grid->addWidget(field, 0, 0);
  auto* error = new QLabel("Too many", &window);
  error->setObjectName("field-error");
  // Both widgets share cell 0,0. The stretch on row 1 keeps row 0 close to the field's fixed 40
  // px, so the label at its bottom lands on the field instead of below it.
  grid->addWidget(error, 0, 0, Qt::AlignBottom);
  grid->setRowStretch(1, 1);
}

void labelOutOfItsCard(QWidget& window) {
  auto* card = new QWidget(&window);
  card->setObjectName("card");
  card->setGeometry(10, 10, 200, 60);
  auto* label = new QLabel("A line", card);
  label->setObjectName("card-text");
  // The extra 100 px make the label wider than its text, so it is not cut by its own size.
  // Starting at 150 in a card of 200, it reaches more than 50 px past the card's edge.
  label->setGeometry(150, 10, label->sizeHint().width() + 100, label->sizeHint().height());
}

// Asked for 400 x 300, the window stays at 500 x 300: only the width is held up.
void tooLargeMinimum(QWidget& window) { window.setMinimumSize(500, 200); }

}  // namespace

class LayoutCheckTest : public QObject {
  Q_OBJECT

 private Q_SLOTS:
  void findsWhatIsBroken_data() {
    QTest::addColumn<Build>("build");
    QTest::addColumn<QString>("rule");  // empty: nothing is broken
    QTest::addColumn<QString>("widget");
    QTest::newRow("sound") << Build(soundForm) << QString() << QString();
    QTest::newRow("content wider than its page") << Build(wideContent) << "horizontal scroll bar" << "page-scroll";
    QTest::newRow("a button narrower than its text") << Build(squeezedButton) << "text cut" << "arrange-photos";
    QTest::newRow("two widgets of one layout on each other") << Build(coveringSiblings) << "overlap" << "field";
    QTest::newRow("a text past its card's edge") << Build(labelOutOfItsCard) << "outside its box" << "card-text";
    QTest::newRow("a minimum above the window's size") << Build(tooLargeMinimum) << "window too small" << QString();
  }
  void findsWhatIsBroken() {
    QFETCH(Build, build);
    QFETCH(QString, rule);
    QFETCH(QString, widget);
    const QSize asked(400, 300);
    QWidget window;
    build(window);
    // The resize follows the build, so a minimum size set there already limits it. Showing the
    // window and handling its events then lets the layouts place the widgets before they are
    // measured.
    window.resize(asked);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QApplication::processEvents();
    const std::vector<test::LayoutFault> faults = test::checkLayout(window, asked);
    QStringList seen;
    // Every fault goes into the failure text, so a failing row shows what was found instead.
    for (const test::LayoutFault& fault : faults) seen << fault.rule + ": " + fault.widget + ": " + fault.detail;
    if (rule.isEmpty()) {
      QVERIFY2(faults.empty(), qPrintable(seen.join("\n")));
      return;
    }
    // Other faults may stand beside the expected one; only the sound row demands an empty list.
    const bool found = std::any_of(faults.begin(), faults.end(), [&](const test::LayoutFault& fault) {
      return fault.rule == rule && fault.widget.contains(widget);
    });
    QVERIFY2(found, qPrintable("found: " + seen.join("\n")));
  }
};

QTEST_MAIN(LayoutCheckTest)
#include "layout_check_test.moc"
