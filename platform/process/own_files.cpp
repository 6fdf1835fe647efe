#include "platform/process/own_files.h"

#include <mutex>

#include "platform/win32/wtext.h"

namespace vxplat {
namespace {

// Built on first use: a declaration may run in any order with other static initialisers.
struct Declared {
  std::mutex mutex;
  std::vector<std::string> names;  // guarded by mutex
};

Declared& TheDeclared() {
  static Declared declared;
  return declared;
}

}  // namespace

bool DeclareOwnFile(const WCHAR* name) {
  Declared& declared = TheDeclared();
  std::lock_guard lock(declared.mutex);
  declared.names.push_back(ToUtf8(name));
  return true;
}

std::vector<std::string> OwnFiles() {
  Declared& declared = TheDeclared();
  std::lock_guard lock(declared.mutex);
  return declared.names;
}

}  // namespace vxplat
