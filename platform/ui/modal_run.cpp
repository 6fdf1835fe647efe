#include "platform/ui/modal_run.h"

#include <cstdlib>
#include <mutex>

#include "platform/process/run_end.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_message.h"

namespace vxui::detail {
namespace {

// Never destroyed, as the exit handler runs among the static destructors.
std::mutex& RunningMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
ModalRun* g_running = nullptr;  // guarded by RunningMutex()

// Held across the wait: the loop that exit() interrupts never returns, so nothing else ends it.
void EndRunningLoopAtExit() {
  std::lock_guard lock(RunningMutex());
  if (!g_running) return;
  g_running->End();
  g_running->Dialog().WaitForOtherWorkers(kExitWaitMs);
}

}  // namespace

ModalRun::ModalRun(CDialog& dialog, Dispatcher& dispatcher) : m_dialog(dialog), m_dispatcher(dispatcher) {
  static std::once_flag registered;
  std::call_once(registered, [] { std::atexit(&EndRunningLoopAtExit); });
  vxplat::StartRun();
  m_dialog.m_ended = false;
  std::lock_guard lock(RunningMutex());
  g_running = this;
}

ModalRun::~ModalRun() {
  std::lock_guard lock(RunningMutex());
  if (g_running == this) g_running = nullptr;
}

void ModalRun::End() {
  // In this order: a worker woken from its pause finds the dialog ended.
  m_dispatcher.Close();
  m_dialog.m_ended = true;
  vxplat::EndRun();
}

void CloseRunningDialog() {
  HWND dialog = nullptr;
  {
    std::lock_guard lock(RunningMutex());
    if (g_running) dialog = g_running->Dialog().GetSafeHwnd();
  }
  // Sent without the lock, which exit()'s handler takes: an exit() during the close (the display
  // lost) must not find it held.
  if (dialog) SendMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0);
}

}  // namespace vxui::detail
