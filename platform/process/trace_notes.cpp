#include "platform/process/trace_notes.h"

#include <mutex>

#include "platform/win32/console.h"

namespace vxplat {
namespace {

// Held while a note is handed on, so that a receiver that unsets itself (a logger going away)
// never gets one afterwards.
std::mutex g_mutex;
TraceNoteReceiver g_receiver = nullptr;  // guarded by g_mutex
void* g_context = nullptr;               // guarded by g_mutex

}  // namespace

void SetTraceNoteReceiver(TraceNoteReceiver receiver, void* context) {
  std::lock_guard lock(g_mutex);
  g_receiver = receiver;
  g_context = receiver ? context : nullptr;
}

void UnsetTraceNoteReceiver(void* context) {
  std::lock_guard lock(g_mutex);
  if (g_receiver && g_context == context) g_receiver = nullptr, g_context = nullptr;
}

void TraceNote(const WCHAR* note) {
  std::lock_guard lock(g_mutex);
  if (g_receiver) {
    g_receiver(g_context, note);
  } else {
    wprintf(u"%s\n", note);
  }
}

}  // namespace vxplat
