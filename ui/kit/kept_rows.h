#pragma once
// Rows of a column that outlive a rebuild: a row whose value did not change keeps its widget,
// so focus, hover and a button in the middle of its click stay where they were; a changed row
// is built anew in its place, and a row no longer listed goes.

#include <QBoxLayout>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <utility>
#include <vector>

namespace sorvia::kit {

// A widget a column no longer shows; it may be inside a click of one of its buttons, so it is
// taken out now and freed later.
inline void discardLater(QWidget* widget) {
  if (!widget) return;
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

template <typename Value, typename Key>
class KeptRows {
 public:
  using KeyOf = std::function<Key(const Value&)>;
  using Build = std::function<QWidget*(const Value&)>;

  // The rows stand in layout from index first on, in the order they are given.
  KeptRows(QBoxLayout* layout, int first, KeyOf keyOf, Build build)
      : layout_(layout), first_(first), keyOf_(std::move(keyOf)), build_(std::move(build)) {}
  ~KeptRows() = default;
  KeptRows(const KeptRows&) = delete;
  KeptRows& operator=(const KeptRows&) = delete;

  void set(const std::vector<Value>& values) {
    std::map<Key, Row> kept;
    for (std::size_t i = 0; i < values.size(); ++i) {
      const Value& value = values[i];
      Key key = keyOf_(value);
      Row row;
      if (auto it = rows_.find(key); it != rows_.end() && it->second.widget && it->second.value == value) {
        row = std::move(it->second);
        rows_.erase(it);
      } else {
        row = Row{build_(value), value};
      }
      const int index = first_ + static_cast<int>(i);
      // Moved only when out of place: inserting a row again lays out every row.
      QLayoutItem* item = layout_->itemAt(index);
      if (!item || item->widget() != row.widget) {
        layout_->removeWidget(row.widget);
        layout_->insertWidget(index, row.widget);
      }
      kept.emplace(std::move(key), std::move(row));
    }
    for (auto& [key, row] : rows_) discardLater(row.widget);
    rows_ = std::move(kept);
  }

  QWidget* widget(const Key& key) const {
    const auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : it->second.widget.data();
  }

 private:
  struct Row {
    QPointer<QWidget> widget;
    Value value;
  };

  QBoxLayout* layout_;
  int first_;
  KeyOf keyOf_;
  Build build_;
  std::map<Key, Row> rows_;
};

}  // namespace sorvia::kit
