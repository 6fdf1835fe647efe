/*
 * Keeps the program's icons and dialog templates in two maps keyed by resource number, both
 * guarded by one mutex, so registration at start-up and lookups from any thread see the same
 * entries. An icon handle is the address of the HICON__ owned by its map entry, and that object
 * holds the images sorted smallest first. Registering a number again replaces the images inside
 * the same object, so handles already given out show the new images. Templates are stored as
 * borrowed pointers.
 */
#include "platform/ui/resources.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "platform/win32/last_error.h"

struct HICON__ {
  std::vector<vxui::IconImage> images;  // smallest first
};

namespace {
std::mutex g_mutex;
// Icons are never freed: handles given out stay valid for the whole run.
std::map<int, std::unique_ptr<HICON__>>& Icons() {  // guarded by g_mutex
  // Allocated and never deleted, so handles stay usable even while static objects are destroyed at
  // exit.
  static auto* icons = new std::map<int, std::unique_ptr<HICON__>>;
  return *icons;
}
std::map<int, const vxui::DialogTemplate*>& Templates() {  // guarded by g_mutex
  static auto* templates = new std::map<int, const vxui::DialogTemplate*>;
  return *templates;
}
}  // namespace

HINSTANCE AfxGetInstanceHandle() {
  // Only the address of this static matters: it is a distinct, non-null value that stays the same
  // for the whole run.
  static int module;
  return reinterpret_cast<HINSTANCE>(&module);
}

HICON LoadIconW(HINSTANCE, LPCWSTR name) {
  if (IS_INTRESOURCE(name)) {
    // MAKEINTRESOURCEW keeps the number in the low 16 bits of the pointer, so id 101 comes back as
    // 101; a name string or an unregistered number ends with the error below.
    const int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
    std::lock_guard lock(g_mutex);
    auto it = Icons().find(id);
    if (it != Icons().end()) return it->second.get();
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

namespace vxui {

void RegisterIcon(int id, std::vector<IconImage> images) {
  std::sort(images.begin(), images.end(), [](const IconImage& a, const IconImage& b) { return a.size < b.size; });
  std::lock_guard lock(g_mutex);
  auto& icon = Icons()[id];
  if (icon) {
    icon->images = std::move(images);  // the handle stays the same
  } else {
    icon = std::make_unique<HICON__>(HICON__{std::move(images)});
  }
}

const std::vector<IconImage>& IconImages(HICON icon) {
  static const std::vector<IconImage> none;
  return icon ? icon->images : none;
}

void RegisterDialogTemplate(int id, const DialogTemplate* dialogTemplate) {
  std::lock_guard lock(g_mutex);
  Templates()[id] = dialogTemplate;
}

const DialogTemplate* FindDialogTemplate(int id) {
  std::lock_guard lock(g_mutex);
  auto it = Templates().find(id);
  return it == Templates().end() ? nullptr : it->second;
}

}  // namespace vxui
