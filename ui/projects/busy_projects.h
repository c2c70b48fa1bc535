#pragma once
// Projects that some screen is checking or working on. The list refuses to delete them, so a
// running step never finds its project folder gone.

#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace sorvia::ui {

class BusyProjects {
 public:
  // Marks a project busy for as long as it lives; holds of one project add up.
  class Hold {
   public:
    Hold() = default;
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold();

   private:
    friend class BusyProjects;
    Hold(BusyProjects* owner, std::string projectId);
    void release();

    BusyProjects* owner_ = nullptr;
    std::string projectId_;
  };

  BusyProjects() = default;
  BusyProjects(const BusyProjects&) = delete;
  BusyProjects& operator=(const BusyProjects&) = delete;

  // The one set of the process.
  static BusyProjects& instance();

  [[nodiscard]] Hold hold(std::string projectId);
  bool isBusy(std::string_view projectId) const;

 private:
  void release(const std::string& projectId);

  mutable std::mutex mutex_;
  std::map<std::string, int, std::less<>> holds_;
};

}  // namespace sorvia::ui
