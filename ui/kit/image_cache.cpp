/*
 * Serves decoded pictures from a least-recently-used cache and shares one decode among callers
 * that want the same path and width. A request is answered from entries_, or joins the waiters in
 * pending_, where the first one starts the pool work; the result is stored before the waiters hear
 * of it. entries_ and uses_ hold the same keys and used_ is the sum of their image bytes, so the
 * three must change together.
 */
#include "ui/kit/image_cache.h"

#include <QImageReader>

#include "ui/kit/pool.h"

namespace sorvia::kit {

QImage decodeAtWidth(const QString& path, int width) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QSize size = reader.size();
  if (!size.isValid()) return {};
  // The stored size is before the EXIF turn; a quarter turn swaps which side is the width.
  const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
  if (turned) size.transpose();
  if (width > 0 && width < size.width()) {
    // The product is taken in 64 bits so that it cannot overflow. 4000x3000 at width 400 gives
    // height 300; 10000x10 would give 0 and is raised to 1.
    QSize scaled(width, std::max(1, static_cast<int>(static_cast<std::int64_t>(size.height()) * width / size.width())));
    // The reader scales before it turns, so it needs the size in stored orientation: an upright
    // 300x400 is asked for as 400x300.
    if (turned) scaled.transpose();
    reader.setScaledSize(scaled);
  }
  QImage image = reader.read();
  return image;
}

ImageCache::ImageCache(std::int64_t budgetBytes, Decoder decoder, QObject* parent)
    : QObject(parent), budget_(budgetBytes), decoder_(std::move(decoder)) {}

ImageCache::~ImageCache() = default;

QImage ImageCache::cached(const QString& path, int width) {
  auto it = entries_.find(Key{path, width});
  if (it == entries_.end()) return {};
  // splice moves the node without invalidating the iterator that the entry holds.
  uses_.splice(uses_.begin(), uses_, it->second.use);
  return it->second.image;
}

bool ImageCache::contains(const QString& path, int width) const { return entries_.count(Key{path, width}) > 0; }

void ImageCache::request(const QString& path, int width, QObject* receiver, std::function<void(const QImage&)> onReady) {
  const Key key{path, width};
  if (contains(path, width)) {
    const QImage image = cached(path, width);
    if (onReady) onReady(image);
    return;
  }
  // The key's presence marks a decode as under way, even with no waiters, as after a prefetch.
  auto [waiting, first] = pending_.try_emplace(key);
  if (onReady) waiting->second.push_back(Waiter{receiver, std::move(onReady)});
  if (!first) return;
  runOnPool(
      this, [decoder = decoder_, key] { return decoder(key.path, key.width); },
      [this, key](QImage image) {
        store(key, image);
        // Moved out and erased before the calls, so a callback may request the same key again
        // without disturbing this loop.
        auto waiters = std::move(pending_[key]);
        pending_.erase(key);
        for (auto& waiter : waiters) {
          if (waiter.receiver) waiter.onReady(image);
        }
      },
      [this, key](std::exception_ptr) {
        // A decoder that throws reads as an unreadable file.
        auto waiters = std::move(pending_[key]);
        pending_.erase(key);
        for (auto& waiter : waiters) {
          if (waiter.receiver) waiter.onReady(QImage());
        }
      });
}

void ImageCache::prefetch(const QString& path, int width) { request(path, width, this, nullptr); }

void ImageCache::store(const Key& key, const QImage& image) {
  // Unreadable files are not kept: the file may be there on the next look.
  const std::int64_t bytes = image.sizeInBytes();
  // An image larger than the whole budget would push out everything else, so it goes to its
  // waiters but is not kept.
  if (image.isNull() || bytes > budget_) return;
  if (auto old = entries_.find(key); old != entries_.end()) {
    used_ -= old->second.image.sizeInBytes();
    uses_.erase(old->second.use);
    entries_.erase(old);
  }
  uses_.push_front(key);
  entries_[key] = Entry{image, uses_.begin()};
  used_ += bytes;
  // Drops from the least recently used end. With a budget of 100 and 90 in use, adding 30 makes
  // 120, and entries go until at most 100 is left; the new one, at the front, fits by itself and
  // stays.
  while (used_ > budget_ && !uses_.empty()) {
    auto victim = entries_.find(uses_.back());
    used_ -= victim->second.image.sizeInBytes();
    entries_.erase(victim);
    uses_.pop_back();
  }
}

CachedImage::CachedImage(ImageCache& cache, QObject* parent) : QObject(parent), cache_(cache) {}

// Each load takes a new number. If a second load starts before the first is answered, the first
// answer carries 1 while generation_ is 2, and it is dropped. For a cached picture changed() is
// emitted before load returns.
void CachedImage::load(const QString& path, int width) {
  const std::uint64_t generation = ++generation_;
  cache_.request(path, width, this, [this, generation](const QImage& image) {
    if (generation != generation_) return;
    current_ = image;
    unreadable_ = image.isNull();
    emit changed();
  });
}

}  // namespace sorvia::kit
