#pragma once
// Pictures decoded on the pool at the width they are shown at, kept most-recently-used first
// within a memory budget. A picture that cannot be read comes back as a null image, which the
// caller shows as its placeholder.

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

namespace sorvia::kit {

// The picture of the file at width (never wider than the file itself), upright as its EXIF
// orientation says; null when unreadable.
QImage decodeAtWidth(const QString& path, int width);

class ImageCache : public QObject {
  Q_OBJECT
 public:
  using Decoder = std::function<QImage(const QString& path, int width)>;

  // The decoder runs on the pool; tests hand their own.
  explicit ImageCache(std::int64_t budgetBytes, Decoder decoder = decodeAtWidth, QObject* parent = nullptr);
  ~ImageCache() override;

  // The cached picture (marked as just used), or a null image.
  QImage cached(const QString& path, int width);
  bool contains(const QString& path, int width) const;
  // Decodes unless cached or already on its way; onReady runs on the UI thread while receiver
  // lives (at once when cached). Requests for the same picture share one decode.
  void request(const QString& path, int width, QObject* receiver, std::function<void(const QImage&)> onReady);
  // Loads ahead of use.
  void prefetch(const QString& path, int width);

  std::int64_t usedBytes() const { return used_; }
  std::int64_t budgetBytes() const { return budget_; }

 private:
  struct Key {
    QString path;
    int width;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    size_t operator()(const Key& key) const { return qHash(key.path) ^ (static_cast<size_t>(key.width) * 0x9E3779B97F4A7C15ull); }
  };
  struct Entry {
    QImage image;
    std::list<Key>::iterator use;
  };
  struct Waiter {
    QPointer<QObject> receiver;
    std::function<void(const QImage&)> onReady;
  };

  void store(const Key& key, const QImage& image);

  std::int64_t budget_;
  std::int64_t used_ = 0;
  Decoder decoder_;
  std::list<Key> uses_;  // most recent first
  std::unordered_map<Key, Entry, KeyHash> entries_;
  std::unordered_map<Key, std::vector<Waiter>, KeyHash> pending_;
};

// The picture of one item (a tile, a thumbnail): it keeps showing its old picture until the
// new one has been decoded, and drops answers to requests it has since replaced.
class CachedImage : public QObject {
  Q_OBJECT
 public:
  CachedImage(ImageCache& cache, QObject* parent = nullptr);

  void load(const QString& path, int width);
  const QImage& current() const { return current_; }
  // The last answer was an unreadable file: show the placeholder.
  bool unreadable() const { return unreadable_; }

 signals:
  void changed();

 private:
  ImageCache& cache_;
  QImage current_;
  bool unreadable_ = false;
  std::uint64_t generation_ = 0;
};

}  // namespace sorvia::kit
