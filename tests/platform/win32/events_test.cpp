// Named events as the single-instance guard: a name held by this or another process exists; it
// lives as long as a handle (or the process) holding it; its directory is private to the user, and
// one that is not is refused with its reason, as is a declared name that cannot be made there.
#include "platform/win32/events.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/win32/handles.h"
#include "platform/win32/last_error.h"

namespace {

namespace fs = std::filesystem;

const vxplat::EventName kDeclared(u"Guard");  // as the program declares its guard

class NamedEvents : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("VX_TEST_TMP");
    fs::create_directories(base ? base : "/tmp");
    std::string pattern = std::string(base ? base : "/tmp") + "/events-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    m_runtime = m_root / "runtime";
    fs::create_directory(m_runtime);
    chmod(m_runtime.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", m_runtime.c_str(), 1);
    setenv("TMPDIR", m_root.c_str(), 1);
  }
  void TearDown() override { fs::remove_all(m_root); }

  // Creates the event and reports the last error; closes the handle unless `keep` gets it.
  static DWORD Create(const WCHAR* name, HANDLE* keep = nullptr) {
    SetLastError(0xDEAD);
    HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, name);
    const DWORD error = handle ? GetLastError() : 0x10000 | GetLastError();
    if (keep) {
      *keep = handle;
    } else if (handle) {
      CloseHandle(handle);
    }
    return error;
  }

  fs::path m_root;
  fs::path m_runtime;
};

TEST_F(NamedEvents, ANameExistsWhileAHandleHoldsIt) {
  HANDLE first = nullptr;
  EXPECT_EQ(Create(u"Guard", &first), ERROR_SUCCESS);
  EXPECT_TRUE(fs::exists(m_runtime / "Guard"));
  HANDLE second = nullptr;
  EXPECT_EQ(Create(u"Guard", &second), ERROR_ALREADY_EXISTS);
  EXPECT_EQ(Create(u"Other"), ERROR_SUCCESS);
  CloseHandle(first);
  EXPECT_EQ(Create(u"Guard"), ERROR_ALREADY_EXISTS);  // the second handle still holds it
  CloseHandle(second);
  EXPECT_EQ(Create(u"Guard"), ERROR_SUCCESS);
}

// Another process that creates the event `name` and holds it until Release, or its own end.
class HolderProcess {
 public:
  explicit HolderProcess(const WCHAR* name) {
    if (pipe(m_toChild) != 0 || pipe(m_fromChild) != 0) return;
    m_child = fork();
    if (m_child == 0) {
      HANDLE handle = CreateEventW(nullptr, TRUE, FALSE, name);
      const char created = handle && GetLastError() == ERROR_SUCCESS ? 'y' : 'n';
      [[maybe_unused]] auto w = write(m_fromChild[1], &created, 1);
      char go;
      [[maybe_unused]] auto r = read(m_toChild[0], &go, 1);
      _exit(0);  // the process ends without closing the handle
    }
    if (m_child < 0 || read(m_fromChild[0], &m_created, 1) != 1) m_created = 0;
  }
  ~HolderProcess() {
    Release();
    for (int fd : {m_toChild[0], m_toChild[1], m_fromChild[0], m_fromChild[1]}) close(fd);
  }
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;

  bool Created() const { return m_created == 'y'; }  // the name was new to it
  // Lets the process end and waits until it has.
  void Release() {
    if (m_child <= 0) return;
    [[maybe_unused]] auto w = write(m_toChild[1], "g", 1);
    waitpid(m_child, nullptr, 0);
    m_child = -1;
  }

 private:
  int m_toChild[2] = {-1, -1};
  int m_fromChild[2] = {-1, -1};
  pid_t m_child = -1;
  char m_created = 0;
};

TEST_F(NamedEvents, ANameHeldByAnotherProcessExistsUntilThatProcessEnds) {
  HolderProcess holder(u"Guard");
  EXPECT_TRUE(holder.Created());
  EXPECT_EQ(Create(u"Guard"), ERROR_ALREADY_EXISTS);
  holder.Release();
  EXPECT_EQ(Create(u"Guard"), ERROR_SUCCESS);
}

// The start-up decides whether this copy runs before it makes any file; the program's own first
// CreateEventW of the declared name then answers as that decision, even if the copy that ran has
// ended in between.
TEST_F(NamedEvents, TheFirstCreationOfADeclaredNameAnswersAsTheStartUpsCreation) {
  HolderProcess holder(u"Guard");
  ASSERT_TRUE(holder.Created());
  std::string refusal;
  EXPECT_FALSE(vxplat::CreateDeclaredNames(refusal));  // a copy runs
  EXPECT_EQ(refusal, "");
  holder.Release();
  EXPECT_EQ(Create(u"Guard"), ERROR_ALREADY_EXISTS);  // as it was at the start-up
  EXPECT_EQ(Create(u"Guard"), ERROR_SUCCESS);         // later calls look again

  EXPECT_TRUE(vxplat::CreateDeclaredNames(refusal));  // no copy runs: the name is this process's now
  EXPECT_TRUE(fs::exists(m_runtime / "Guard"));
  HANDLE guard = nullptr;
  EXPECT_EQ(Create(u"Guard", &guard), ERROR_SUCCESS);  // the start-up's creation, handed over
  EXPECT_EQ(Create(u"Guard"), ERROR_ALREADY_EXISTS);
  CloseHandle(guard);
  EXPECT_EQ(Create(u"Guard"), ERROR_SUCCESS);  // gone with its handle
}

TEST_F(NamedEvents, BadNamesAreRefused) {
  for (const WCHAR* name : {u"", u".", u"..", u"a/b", u"Local\\Guard"}) EXPECT_EQ(Create(name), 0x10000 | ERROR_INVALID_NAME);
  HANDLE unnamed = nullptr;
  EXPECT_EQ(Create(nullptr, &unnamed), ERROR_SUCCESS);
  EXPECT_NE(unnamed, nullptr);
  CloseHandle(unnamed);
}

TEST_F(NamedEvents, WithoutAPrivateRuntimeDirectoryAPrivateOneOfTheUsersOwnIsUsed) {
  chmod(m_runtime.c_str(), 0755);  // others may enter: not private
  EXPECT_EQ(Create(u"Guard"), ERROR_SUCCESS);
  const fs::path fallback = m_root / ("vexor-" + std::to_string(geteuid()));
  EXPECT_TRUE(fs::exists(fallback / "Guard"));
  EXPECT_FALSE(fs::exists(m_runtime / "Guard"));
  struct stat st {};
  ASSERT_EQ(stat(fallback.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  unsetenv("XDG_RUNTIME_DIR");
  EXPECT_EQ(Create(u"Guard"), ERROR_SUCCESS);
}

TEST_F(NamedEvents, PlantedLinksAreNeverFollowed) {
  unsetenv("XDG_RUNTIME_DIR");
  const fs::path elsewhere = m_root / "elsewhere";
  fs::create_directory(elsewhere);
  chmod(elsewhere.c_str(), 0700);
  const fs::path fallback = m_root / ("vexor-" + std::to_string(geteuid()));
  fs::create_directory_symlink(elsewhere, fallback);
  EXPECT_EQ(Create(u"Guard"), 0x10000 | ERROR_ACCESS_DENIED);  // the linked directory is not used
  EXPECT_TRUE(fs::is_empty(elsewhere));

  fs::remove(fallback);
  fs::create_directory(fallback);
  chmod(fallback.c_str(), 0700);
  fs::create_symlink(elsewhere / "target", fallback / "Guard");
  EXPECT_EQ(Create(u"Guard"), 0x10000 | ERROR_ACCESS_DENIED);
  EXPECT_FALSE(fs::exists(elsewhere / "target"));
}

}  // namespace

TEST_F(NamedEvents, AFallbackFolderThatIsNotTheUsersAloneIsRefusedWithItsReason) {
  unsetenv("XDG_RUNTIME_DIR");
  const fs::path fallback = m_root / ("vexor-" + std::to_string(geteuid()));
  struct Case {
    const char* name;
    std::function<bool()> make;  // false: it cannot be made here
    std::string reason;
  };
  const Case cases[] = {
      // Root may chown: the folder then really belongs to someone else.
      {"another user's", [&] { return fs::create_directory(fallback) && chown(fallback.c_str(), 4242, 4242) == 0; },
       "belongs to another user (uid 4242)"},
      {"open to others", [&] { return fs::create_directory(fallback) && chmod(fallback.c_str(), 0755) == 0; },
       "can be entered by other users (mode 0755)"},
      {"a file", [&] { return std::ofstream(fallback).good(); }, "is not a folder"},
      {"a link", [&] { return symlink(m_root.c_str(), fallback.c_str()) == 0; }, "is a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(fallback);
    if (!c.make()) {
      EXPECT_NE(geteuid(), 0u) << "only a chown without root may fail";
      continue;
    }
    std::string folder;
    std::string refusal;
    EXPECT_FALSE(vxplat::PrepareNamedObjects(folder, refusal));
    EXPECT_NE(refusal.find(fallback.string() + " " + c.reason), std::string::npos) << refusal;
    EXPECT_EQ(refusal.find('\n'), std::string::npos);
    EXPECT_EQ(Create(u"Guard"), 0x10000 | ERROR_ACCESS_DENIED);
  }
  fs::remove_all(fallback);
  std::string folder;
  std::string refusal;
  EXPECT_TRUE(vxplat::PrepareNamedObjects(folder, refusal));  // made, private
  EXPECT_EQ(folder, fallback.string());
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(Create(u"Guard"), ERROR_SUCCESS);
}

// Only a copy that runs keeps another from starting in silence; anything else that stands at the
// declared name, or a folder where it cannot be made, is refused with the path and the reason.
TEST_F(NamedEvents, ADeclaredNameThatCannotBeMadeIsRefusedWithItsReason) {
  const fs::path guard = m_runtime / "Guard";
  struct Case {
    const char* name;
    std::function<bool()> make;  // false: it cannot be made here
    std::string reason;
  };
  const Case cases[] = {
      {"a folder", [&] { return fs::create_directory(guard); }, "is a folder"},
      {"a FIFO", [&] { return mkfifo(guard.c_str(), 0600) == 0; }, "is a FIFO"},
      {"a link", [&] { return symlink((m_root / "elsewhere").c_str(), guard.c_str()) == 0; }, "is a symbolic link"},
      {"another user's file",
       [&] { return std::ofstream(guard).good() && chown(guard.c_str(), 4242, 4242) == 0; },
       "belongs to another user (uid 4242)"},
      // Root may write anyway.
      {"a folder without write permission", [&] { return chmod(m_runtime.c_str(), 0500) == 0 && geteuid() != 0; },
       "cannot be made in its folder (Permission denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.make()) {
      EXPECT_EQ(geteuid(), 0u) << "only a chown without root, or root's write, may not be made";
    } else {
      std::string folder;
      std::string refusal;
      EXPECT_FALSE(vxplat::PrepareNamedObjects(folder, refusal));
      EXPECT_NE(refusal.find("the file " + guard.string() + ", but it " + c.reason), std::string::npos) << refusal;
      EXPECT_EQ(Create(u"Guard"), 0x10000 | ERROR_ACCESS_DENIED);
    }
    chmod(m_runtime.c_str(), 0700);
    fs::remove_all(guard);
  }
  std::string folder;
  std::string refusal;
  EXPECT_TRUE(vxplat::PrepareNamedObjects(folder, refusal)) << refusal;
  EXPECT_EQ(folder, m_runtime.string());
  EXPECT_FALSE(fs::exists(guard)) << "the check makes no name";
  HANDLE held = nullptr;
  EXPECT_EQ(Create(u"Guard", &held), ERROR_SUCCESS);
  EXPECT_TRUE(vxplat::PrepareNamedObjects(folder, refusal)) << "a copy that runs: " << refusal;
  CloseHandle(held);
}
