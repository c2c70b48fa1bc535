// POSIX implementation of the platform seam (Linux).

#include "platform/platform.h"
#include "platform/posix/mount_table.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <sched.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <thread>

extern char** environ;

namespace sorvia::platform {
namespace {

[[noreturn]] void fail(const char* what, const fs::path& p, int err = errno) {
  throw fs::filesystem_error(what, p, std::error_code(err, std::generic_category()));
}

// The first executable of that name on a fixed list of system folders, so that a PATH set by
// someone else cannot choose the program.
std::optional<fs::path> systemProgram(const char* name) {
  for (const char* dir : {"/usr/bin", "/bin", "/usr/local/bin"}) {
    fs::path candidate = fs::path(dir) / name;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return std::nullopt;
}

// The program's path followed by the arguments, as the argv of a new process.
class ArgumentVector {
 public:
  ArgumentVector(const fs::path& program, const std::vector<std::string>& arguments) : texts_{program.string()} {
    texts_.insert(texts_.end(), arguments.begin(), arguments.end());
    for (auto& text : texts_) pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
  }
  char* const* get() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

class FlockInstanceLock : public InstanceLock {
 public:
  explicit FlockInstanceLock(int fd) : fd_(fd) {}
  ~FlockInstanceLock() override { ::close(fd_); }

 private:
  int fd_;
};

}  // namespace

std::optional<std::string> environmentVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

fs::path temporaryDirectory() {
  std::error_code ec;
  fs::path p = fs::temp_directory_path(ec);
  return ec ? fs::path("/tmp") : p;
}

namespace {

// The mount table writes space, tab, line feed and backslash in a mount point as \ooo.
std::string unescapeMountField(std::string_view field) {
  std::string out;
  for (std::size_t i = 0; i < field.size(); ++i) {
    if (field[i] == '\\' && i + 3 < field.size()) {
      const std::string_view digits = field.substr(i + 1, 3);
      if (digits.find_first_not_of("01234567") == std::string_view::npos) {
        out += static_cast<char>((digits[0] - '0') * 64 + (digits[1] - '0') * 8 + (digits[2] - '0'));
        i += 3;
        continue;
      }
    }
    out += field[i];
  }
  return out;
}

bool isNetworkFileSystem(std::string_view type) {
  static constexpr std::array<std::string_view, 18> kTypes{
      "nfs",   "nfs4", "cifs",      "smb3",           "smbfs",       "ncpfs",       "afs",        "ceph",  "9p",
      "coda",  "lustre", "glusterfs", "fuse.glusterfs", "fuse.sshfs", "fuse.rclone", "fuse.s3fs", "davfs", "fuse.davfs2"};
  for (std::string_view known : kTypes) {
    if (type == known) return true;
  }
  return false;
}

// Whether the folder is the path or one of the folders holding it, component by component.
bool holds(const fs::path& folder, const fs::path& path) {
  auto f = folder.begin();
  auto p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // the trailing separator of "/mnt/"
    if (p == path.end() || *f != *p) return false;
  }
  return true;
}

}  // namespace

bool onNetworkMount(std::string_view mountTable, const fs::path& path) {
  const fs::path target = path.lexically_normal();
  std::istringstream lines{std::string(mountTable)};
  std::string line;
  std::size_t deepest = 0;
  bool network = false;
  while (std::getline(lines, line)) {
    // id parent major:minor root mount-point options [optional fields] - type source options
    std::istringstream fields(line);
    std::string id, parent, device, root, mountPoint;
    if (!(fields >> id >> parent >> device >> root >> mountPoint)) continue;
    const std::size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    std::istringstream tail(line.substr(dash + 3));
    std::string type;
    if (!(tail >> type)) continue;
    const fs::path point(unescapeMountField(mountPoint));
    const auto depth = static_cast<std::size_t>(std::distance(point.begin(), point.end()));
    if (holds(point, target) && depth >= deepest) {
      deepest = depth;
      network = isNetworkFileSystem(type);
    }
  }
  return network;
}

bool isOnNetworkVolume(const fs::path& path) {
  std::ifstream file("/proc/self/mountinfo");
  std::ostringstream table;
  table << file.rdbuf();
  return onNetworkMount(table.str(), path);
}

unsigned logicalProcessorCount() {
  // The processors this process may run on: under an affinity mask or a container's CPU set
  // the machine's count would start more workers than can run, and starve the window.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int n = CPU_COUNT(&allowed);
    if (n > 0) return static_cast<unsigned>(n);
  }
  unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

void retainFreedMemory() {
  // Fixed thresholds also end glibc's own raising of them, which starts from 128 KiB.
  ::mallopt(M_MMAP_THRESHOLD, 32 << 20);
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
}

std::string hostName() {
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return "";
  return buf;
}

std::tm localTime(std::time_t moment) {
  std::tm local{};
  ::localtime_r(&moment, &local);
  return local;
}

void startDetached(const fs::path& program, const std::vector<std::string>& arguments) {
  if (!program.is_absolute()) throw std::runtime_error("program path must be absolute: " + program.string());
  ArgumentVector argv(program, arguments);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  int err = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.get(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) throw std::runtime_error(std::strerror(err));
  // Nobody waits for the program; a detached reaper only keeps it from lingering as a zombie.
  std::thread([pid] {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

int runAndWait(const fs::path& program, const std::vector<std::string>& arguments) {
  if (!program.is_absolute()) {
    throw std::system_error(std::make_error_code(std::errc::invalid_argument),
                            "program path must be absolute: " + program.string());
  }
  ArgumentVector argv(program, arguments);
  pid_t pid = 0;
  const int started = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.get(), environ);
  if (started != 0) throw std::system_error(started, std::generic_category(), "cannot start " + program.string());
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::system_error(errno, std::generic_category(), "cannot wait for " + program.string());
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void showFolder(const std::string& folder) {
  const auto opener = systemProgram("xdg-open");
  if (!opener) throw std::runtime_error("xdg-open was not found");
  startDetached(*opener, {folder});
}

bool openInBrowser(const std::string& url) {
  const auto opener = systemProgram("xdg-open");
  if (!opener) throw std::system_error(std::make_error_code(std::errc::no_such_file_or_directory), "cannot start xdg-open");
  return runAndWait(*opener, {url}) == 0;
}

std::unique_ptr<InstanceLock> InstanceLock::tryAcquire(const fs::path& dataFolder) {
  std::error_code ec;
  fs::create_directories(dataFolder, ec);
  if (ec) throw fs::filesystem_error("cannot create data folder", dataFolder, ec);
  fs::path lockFile = dataFolder / ".instance.lock";
  int fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) fail("cannot open lock file", lockFile);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return nullptr;
    fail("cannot lock data folder", lockFile, err);
  }
  return std::make_unique<FlockInstanceLock>(fd);
}

}  // namespace sorvia::platform
