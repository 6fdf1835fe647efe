// The toolkit's start on a display. Qt meets a display that cannot be reached (a stale DISPLAY,
// one without authorisation) or a session without a usable platform with several lines of its own
// and an abort; the program says it in one line instead, naming the display only where the display
// is the reason.
#pragma once

#include <QtGlobal>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/process/held_standard_error.h"

namespace vxui {

// While it lives, what Qt and the libraries below it say on standard error is held back, Qt's own
// messages as Qt's handler would write them. When Qt gives up (a fatal message), that becomes one
// line, shown escaped, and the process ends with status 1: "<program>: the display cannot be used
// (<settings>): <reasons>" where the platform plugin could not reach or use the display, else
// "<program>: <reasons>" with Qt's reason last. Otherwise it is all passed on, as it was said: at
// the end, or when the process ends during the start in any other way (Qt's abort on a fatal
// warning, a library's exit() or signal, a crash). Around the construction of the QApplication, on
// the main thread, once.
class PlatformStart {
 public:
  explicit PlatformStart(const char* program);
  ~PlatformStart();
  PlatformStart(const PlatformStart&) = delete;
  PlatformStart& operator=(const PlatformStart&) = delete;

 private:
  [[noreturn]] void Refuse(const std::string& fatal);
  static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

  struct Message {
    std::string category;  // empty: none
    std::string text;
    std::size_t from, to;  // where Qt's handler wrote it in the held text
  };
  const char* m_program;
  vxplat::HeldStandardError m_held;
  std::vector<Message> m_messages;
  QtMessageHandler m_previous = nullptr;
};

}  // namespace vxui
