#pragma once
// What an arrangement asks of the world besides the files it plans: the clock and the free
// space of the output drive. The preflight and the executor take it as an interface so that
// tests can fix the time and the free space.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "core/util/time.h"

namespace sorvia {

class ArrangeEnvironment {
 public:
  virtual ~ArrangeEnvironment() = default;
  // The current time; names that show it (the run folder) convert it to local time.
  virtual Timestamp now() const = 0;
  // Bytes free on the path's drive for this user; nothing when unknown. Never throws.
  virtual std::optional<std::uint64_t> freeBytes(const std::filesystem::path& path) const = 0;
};

// The system clock and the platform's free-space query. Stateless; safe from any thread.
class SystemArrangeEnvironment final : public ArrangeEnvironment {
 public:
  Timestamp now() const override;
  std::optional<std::uint64_t> freeBytes(const std::filesystem::path& path) const override;
};

}  // namespace sorvia
