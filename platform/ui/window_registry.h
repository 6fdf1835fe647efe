// The table of live windows (internal to platform/ui): window.cpp keeps it, send_message.cpp
// looks windows up in it at the moment a message is delivered.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/ui/dispatch_queue.h"
#include "platform/ui/window.h"

namespace vxui::detail {

struct Window {
  HWND handle;
  std::u16string kind;
  int id;
  HWND parent;
  std::thread::id owner;
  std::shared_ptr<DispatchQueue> queue;  // serves senders on other threads; null when none was bound
  MessageHandler handler;
};

// The live window behind `hwnd`, or null. The holder keeps it alive while its handler runs.
std::shared_ptr<Window> FindWindow(HWND hwnd);

}  // namespace vxui::detail
