#pragma once
// The frame the full-window pages before the shell share (the sign-in page and the
// update-required page): a centred, scrolling column under the product's logo and name, and
// the card that holds the page's content.

#include <QPixmap>
#include <QVBoxLayout>
#include <QWidget>

class QLabel;

namespace sorvia::ui {

// Fills page with a scroll area whose content is centred, at most maxWidth wide and 24 pixels
// from the edges; the logo (as logo) and the product name come first. Returns the column under
// them.
QVBoxLayout* productPageColumn(QWidget* page, int maxWidth, QLabel*& logo);

// The product logo at 76 x 76 for widget's screen; the photo-library icon at fallbackSize in
// the primary colour when the picture cannot be read.
QPixmap productLogo(const QWidget* widget, int fallbackSize);

// A card with the card colour, a line-coloured edge, corner radius 16 and padding 32; its column
// is the card's layout.
QWidget* productCard(const QString& name, QWidget* parent, int spacing);

}  // namespace sorvia::ui
