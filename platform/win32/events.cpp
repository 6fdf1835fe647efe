#include "platform/win32/events.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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

// Why `fd` is not a directory of the user's own that nobody else may enter (it could hold a planted
// file then); empty when it is one.
std::string WhyNotPrivate(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return std::string("cannot be examined (") + std::strerror(errno) + ")";
  if ((st.st_mode & S_IFMT) != S_IFDIR) return "is not a folder";
  if (st.st_uid != geteuid()) return "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  if ((st.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return std::string("can be entered by other users (mode ") + mode + ")";
  }
  return "";
}

int OpenDirectoryNoFollow(int at, const char* path) {
  return openat(at, path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// $XDG_RUNTIME_DIR when it is private, else "$TMPDIR/vexor-<uid>" (made when missing), with its
// path in `path`. -1 when neither can be had, with `why` saying which folder and what is wrong with
// it; a symbolic link in place of either is never followed.
int OpenNameDirectory(std::string& path, std::string& why) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
    Fd dir(OpenDirectoryNoFollow(AT_FDCWD, runtime));
    if (dir.get() >= 0 && WhyNotPrivate(dir.get()).empty()) {
      path = runtime;
      return dir.release();
    }
  }
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = tmp && tmp[0] == '/' ? tmp : "/tmp";
  Fd baseDir(open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (baseDir.get() < 0) {
    why = base + " cannot be opened (" + std::strerror(errno) + ")";
    return -1;
  }
  const std::string name = "vexor-" + std::to_string(geteuid());
  path = base + (base.ends_with('/') ? "" : "/") + name;
  // It may exist already; checked below either way.
  const int made = mkdirat(baseDir.get(), name.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
  Fd dir(OpenDirectoryNoFollow(baseDir.get(), name.c_str()));
  if (dir.get() < 0) {
    const int error = errno;
    struct stat st {};
    const bool exists = fstatat(baseDir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && S_ISLNK(st.st_mode)) why = path + " is a symbolic link";
    else if (exists && !S_ISDIR(st.st_mode)) why = path + " is not a folder";
    else if (made != 0) why = path + " cannot be made (" + std::strerror(made) + ")";
    else why = path + " cannot be opened (" + std::strerror(error) + ")";
    return -1;
  }
  if (std::string problem = WhyNotPrivate(dir.get()); !problem.empty()) {
    why = path + " " + problem;
    return -1;
  }
  return dir.release();
}

const char* WhatItIs(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFDIR: return "is a folder";
    case S_IFIFO: return "is a FIFO";
    case S_IFLNK: return "is a symbolic link";
    case S_IFSOCK: return "is a socket";
    default: return "is not a regular file";
  }
}

std::string ErrorText(int error) { return std::string("(") + std::strerror(error) + ")"; }

// The lock file of `key` in `dir`: a regular file of the user's own, opened (and made when `create`
// says so) without following a link. -1 when it cannot be had, with `why` saying what is in the
// way; a missing file with `create` false gives -1 with errno ENOENT and `why` empty.
int OpenNameFile(int dir, const std::string& key, bool create, std::string& why) {
  // O_NONBLOCK: whatever stands at the name, opening it never waits.
  Fd file(openat(dir, key.c_str(), O_RDWR | (create ? O_CREAT : 0) | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY,
                 0600));
  struct stat st {};
  if (file.get() < 0) {
    const int error = errno;
    if (fstatat(dir, key.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      why = S_ISREG(st.st_mode) ? "cannot be opened " + ErrorText(error) : WhatItIs(st.st_mode);
    } else if (error != ENOENT || create) {
      why = "cannot be made " + ErrorText(error);
    }
    errno = error;
    return -1;
  }
  if (fstat(file.get(), &st) != 0) {
    why = "cannot be examined " + ErrorText(errno);
  } else if (!S_ISREG(st.st_mode)) {
    why = WhatItIs(st.st_mode);
  } else if (st.st_uid != geteuid()) {
    why = "belongs to another user (uid " + std::to_string(st.st_uid) + ")";
  } else {
    return file.release();
  }
  return -1;
}

// The names that the program declared (EventName), in static storage.
std::vector<LPCWSTR>& DeclaredNames() {  // guarded by g_mutex
  static auto* names = new std::vector<LPCWSTR>;
  return *names;
}

// Why the declared name `key` could not be created in `dir` (empty: it could, or another process
// holds it). Makes nothing: a missing file is looked for in the folder's permissions.
std::string WhyNoName(int dir, const std::string& key) {
  std::string why;
  Fd file(OpenNameFile(dir, key, false, why));
  if (file.get() < 0) {
    if (!why.empty()) return why;
    if (faccessat(dir, ".", W_OK | X_OK, AT_EACCESS) != 0) return "cannot be made in its folder " + ErrorText(errno);
    return "";
  }
  // A lock this process or another holds is a copy that runs: no failure.
  if (flock(file.get(), LOCK_EX | LOCK_NB) != 0 && errno != EWOULDBLOCK) return "cannot be locked " + ErrorText(errno);
  return "";
}

bool IsValidName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find_first_of("/\\") == std::string::npos &&
         name.find('\0') == std::string::npos;
}

HANDLE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// The refusal of a start whose names cannot be had: the folder's `why`, or the file's.
std::string FolderRefusal(const std::string& why) {
  return "cannot start: keeping to one copy per user needs a folder of your own that nobody else may enter, but " +
         why + "; set XDG_RUNTIME_DIR to such a folder";
}
std::string FileRefusal(const std::string& folder, const std::string& key, const std::string& problem) {
  return "cannot start: keeping to one copy per user needs the file " + folder + (folder.ends_with('/') ? "" : "/") +
         key + ", but it " + problem;
}

enum class Creation { New, HeldElsewhere, Failed };

// Declared names that CreateDeclaredNames created before the program's own CreateEventW of them,
// with the outcome kept for that call: held (in HeldNames, with no handle yet), or found held by
// another process.
std::map<std::string, Creation>& EarlyCreations() {  // guarded by g_mutex
  static auto* creations = new std::map<std::string, Creation>;
  return *creations;
}

// Creates the name `key` in the names' folder and locks it, as this process's own (into HeldNames,
// with no handle yet). Failed: `refusal` says which folder or file and why. Under g_mutex.
Creation CreateName(const std::string& key, std::string& refusal) {
  std::string folder;
  std::string why;
  Fd dir(OpenNameDirectory(folder, why));
  if (dir.get() < 0) {
    refusal = FolderRefusal(why);
    return Creation::Failed;
  }
  Fd file(OpenNameFile(dir.get(), key, true, why));
  if (file.get() < 0) {
    refusal = FileRefusal(folder, key, why);
    return Creation::Failed;
  }
  if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) return Creation::HeldElsewhere;
    refusal = FileRefusal(folder, key, "cannot be locked " + ErrorText(errno));
    return Creation::Failed;
  }
  HeldNames().emplace(key, HeldName{file.release(), 0});
  return Creation::New;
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
  Creation creation;
  if (auto early = EarlyCreations().extract(key)) {
    creation = early.mapped();  // by CreateDeclaredNames, for this first call
  } else if (auto it = HeldNames().find(key); it != HeldNames().end()) {
    ++it->second.handles;
    HANDLE handle = vxplat::OpenHandle(std::make_shared<Event>(key));
    SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  } else {
    std::string refusal;
    creation = CreateName(key, refusal);
  }
  if (creation == Creation::Failed) return Fail(ERROR_ACCESS_DENIED);
  if (creation == Creation::HeldElsewhere) {
    // Another process holds the name. This handle does not keep the name alive.
    HANDLE handle = vxplat::OpenHandle(std::make_shared<Event>(std::string()));
    SetLastError(ERROR_ALREADY_EXISTS);
    return handle;
  }
  ++HeldNames().at(key).handles;
  HANDLE handle = vxplat::OpenHandle(std::make_shared<Event>(key));
  SetLastError(ERROR_SUCCESS);
  return handle;
}

namespace vxplat {

EventName::EventName(LPCWSTR name) : m_name(name) {
  std::lock_guard lock(g_mutex);
  DeclaredNames().push_back(name);
}

bool PrepareNamedObjects(std::string& folder, std::string& refusal) {
  std::lock_guard lock(g_mutex);
  std::string why;
  Fd dir(OpenNameDirectory(folder, why));
  if (dir.get() < 0) {
    refusal = FolderRefusal(why);
    return false;
  }
  for (LPCWSTR name : DeclaredNames()) {
    const std::string key = ToUtf8(name);
    if (std::string problem = WhyNoName(dir.get(), key); !problem.empty()) {
      refusal = FileRefusal(folder, key, problem);
      return false;
    }
  }
  return true;
}

bool CreateDeclaredNames(std::string& refusal) {
  std::lock_guard lock(g_mutex);
  bool allNew = true;
  for (LPCWSTR name : DeclaredNames()) {
    const std::string key = ToUtf8(name);
    if (HeldNames().contains(key)) continue;  // this process's already
    const Creation creation = CreateName(key, refusal);
    if (creation == Creation::Failed) return false;
    EarlyCreations()[key] = creation;
    allNew = allNew && creation == Creation::New;
  }
  return allNew;
}

}  // namespace vxplat
