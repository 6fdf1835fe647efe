/*
 * Fakes a rich edit pane whose window is made, fed and destroyed on the dispatcher's owner thread.
 * Handle records every message and logs a fault whenever the logger breaks the order of EM_SETSEL
 * to the end followed by one EM_REPLACESEL that cannot be undone. It also logs a fault for an
 * EM_LINESCROLL other than one line down, and for any other message. The readers copy the state
 * inside RunOnOwner, so other threads never touch it directly.
 */
#include "tests/logging/log_pane_fake.h"

#include "platform/ui/messages.h"

LogPaneFake::LogPaneFake(vxui::ThreadDispatcher& owner) : m_owner(owner) {
  m_owner.RunOnOwner([this] {
    m_hwnd = vxui::CreateWindowHandle(u"RichEdit20W", 1040, [this](UINT m, WPARAM w, LPARAM l) {
      return Handle(m, w, l);
    });
  });
}

LogPaneFake::~LogPaneFake() {
  m_owner.RunOnOwner([this] { vxui::DestroyWindowHandle(m_hwnd); });
}

LRESULT LogPaneFake::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  m_messages.push_back(message);
  switch (message) {
    case EM_SETSEL:
      // Only wParam and lParam both -1 count as putting the caret at the end.
      m_caretAtEnd = wparam == static_cast<WPARAM>(-1) && lparam == -1;
      if (!m_caretAtEnd) m_faults.push_back("EM_SETSEL not to the end");
      break;
    case EM_REPLACESEL:
      if (!m_caretAtEnd) m_faults.push_back("EM_REPLACESEL without EM_SETSEL before it");
      if (wparam != 0) m_faults.push_back("EM_REPLACESEL that can be undone");
      m_text += reinterpret_cast<const WCHAR*>(lparam);
      // Each EM_REPLACESEL uses up the caret, so the next one needs its own EM_SETSEL first.
      m_caretAtEnd = false;
      break;
    case EM_LINESCROLL:
      if (wparam != 0 || lparam != 1) m_faults.push_back("EM_LINESCROLL other than one line down");
      break;
    default:
      m_faults.push_back("unexpected message " + std::to_string(message));
  }
  return 0;  // what the rich edit answers to these three
}

std::u16string LogPaneFake::Text() {
  std::u16string text;
  m_owner.RunOnOwner([&] { text = m_text; });
  return text;
}

std::vector<UINT> LogPaneFake::Messages() {
  std::vector<UINT> messages;
  m_owner.RunOnOwner([&] { messages = m_messages; });
  return messages;
}

std::vector<std::string> LogPaneFake::Faults() {
  std::vector<std::string> faults;
  m_owner.RunOnOwner([&] { faults = m_faults; });
  return faults;
}
