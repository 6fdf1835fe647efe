#include "platform/win32/events.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/last_error.h"
#include "platform/win32/wtext.h"

namespace {

// The names this process holds, with the lock file descriptor and the number of open handles.
struct HeldName {
  int fd;
  int handles;
};
std::mutex g_mutex;
std::map<std::string, HeldName>& HeldNames() {  // guarded by g_mutex
  static auto* names = new std::map<std::string, HeldName>;
  return *names;
}

class Event final : public vxplat::KernelObject {
 public:
  // `heldName`: the name whose lock this handle shares, empty when it keeps no name alive.
  explicit Event(std::string heldName) : m_heldName(std::move(heldName)) {}
  ~Event() override {
    if (m_heldName.empty()) return;
    std::lock_guard lock(g_mutex);
    auto it = HeldNames().find(m_heldName);
    if (it != HeldNames().end() && --it->second.handles == 0) {
      close(it->second.fd);  // releases the lock: the name is gone
      HeldNames().erase(it);
    }
  }

 private:
  std::string m_heldName;
};

class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() {
    if (m_fd >= 0) close(m_fd);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  int release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }

 private:
  int m_fd;
};

bool IsOwnedBy(int fd, mode_t type) {
  struct stat st {};
  return fstat(fd, &st) == 0 && (st.st_mode & S_IFMT) == type && st.st_uid == geteuid();
}

// A directory of the user's own that nobody else may enter: it cannot hold a planted file.
bool IsPrivateDirectory(int fd) {
  struct stat st {};
  return IsOwnedBy(fd, S_IFDIR) && fstat(fd, &st) == 0 && (st.st_mode & 077) == 0;
}

int OpenDirectoryNoFollow(int at, const char* path) {
  return openat(at, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// $XDG_RUNTIME_DIR when it is private, else "$TMPDIR/vexor-<uid>" (made when missing). -1 when
// neither can be had; a symbolic link in place of either is never followed.
int OpenNameDirectory() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    Fd dir(OpenDirectoryNoFollow(AT_FDCWD, runtime));
    if (dir.get() >= 0 && IsPrivateDirectory(dir.get())) return dir.release();
  }
  const char* tmp = std::getenv("TMPDIR");
  Fd base(open(tmp && tmp[0] == '/' ? tmp : "/tmp", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (base.get() < 0) return -1;
  const std::string name = "vexor-" + std::to_string(geteuid());
  mkdirat(base.get(), name.c_str(), 0700);  // may exist already; checked below either way
  Fd dir(OpenDirectoryNoFollow(base.get(), name.c_str()));
  if (dir.get() < 0 || !IsPrivateDirectory(dir.get())) return -1;
  return dir.release();
}

bool IsValidName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

}  // namespace

HANDLE CreateEventW(SECURITY_ATTRIBUTES*, BOOL, BOOL, LPCWSTR name) {
  if (!name) {
    SetLastError(ERROR_SUCCESS);
    return vxplat::OpenHandle(std::make_shared<Event>(std::string()));
  }
  const std::string key = vxplat::ToUtf8(name);
  if (!IsValidName(key)) return Fail(ERROR_INVALID_NAME);

  std::lock_guard lock(g_mutex);
  if (auto it = HeldNames().find(key); it != HeldNames().end()) {
    ++it->second.handles;
    HANDLE handle = vxplat::OpenHandle(std::make_shared<Event>(key));
    SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  Fd dir(OpenNameDirectory());
  if (dir.get() < 0) return Fail(ERROR_ACCESS_DENIED);
  Fd file(openat(dir.get(), key.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600));
  if (file.get() < 0 || !IsOwnedBy(file.get(), S_IFREG)) return Fail(ERROR_ACCESS_DENIED);
  if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK) return Fail(ERROR_ACCESS_DENIED);
    // Another process holds the name. This handle does not keep the name alive.
    HANDLE handle = vxplat::OpenHandle(std::make_shared<Event>(std::string()));
    SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  HeldNames().emplace(key, HeldName{file.release(), 1});
  HANDLE handle = vxplat::OpenHandle(std::make_shared<Event>(key));
  SetLastError(ERROR_SUCCESS);
  return handle;
}
