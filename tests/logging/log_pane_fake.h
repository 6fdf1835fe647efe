// A stand-in for the dialog's log pane: a rich edit window on a dispatcher's thread that keeps
// the text appended to it and the messages it took, and checks that they come as the logger
// sends them.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/thread_dispatcher.h"
#include "platform/ui/window.h"
#include "platform/win32/clock.h"

class LogPaneFake {
 public:
  explicit LogPaneFake(vxui::ThreadDispatcher& owner);
  ~LogPaneFake();

  HWND Hwnd() const { return m_hwnd; }
  // The pane's text and the messages it took so far (read on the owner's thread).
  std::u16string Text();
  std::vector<UINT> Messages();
  // Requests that broke the logger's protocol (EM_REPLACESEL without the caret at the end, odd
  // arguments); always empty when all is well.
  std::vector<std::string> Faults();

 private:
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

  vxui::ThreadDispatcher& m_owner;
  HWND m_hwnd = nullptr;
  // Touched on the owner's thread only.
  std::u16string m_text;
  std::vector<UINT> m_messages;
  std::vector<std::string> m_faults;
  bool m_caretAtEnd = false;
};

