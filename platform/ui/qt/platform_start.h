// The toolkit's start on a display. Qt meets a display that cannot be reached (a stale DISPLAY,
// one without authorisation) or a session without a usable platform with several lines of its own
// and an abort; the program says it in one line instead.
#pragma once

#include <QtGlobal>
#include <string>
#include <vector>

namespace vxui {

// While it lives, what Qt and the libraries below it say on standard error is held back. When Qt
// gives up, that becomes one line "<program>: ..." naming the display and the reason, shown
// escaped, and the process ends with status 1. Otherwise it is all passed on at the end, as it
// was said. Around the construction of the QApplication, on the main thread, once.
class PlatformStart {
 public:
  explicit PlatformStart(const char* program);
  ~PlatformStart();
  PlatformStart(const PlatformStart&) = delete;
  PlatformStart& operator=(const PlatformStart&) = delete;

 private:
  void Restore();  // standard error leads where it did before
  [[noreturn]] void Refuse(const std::string& fatal);
  static void Handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

  struct Message {
    QtMsgType type;
    std::string category;
    std::string text;
  };
  const char* m_program;
  std::vector<Message> m_messages;
  QtMessageHandler m_previous = nullptr;
  int m_savedStderr = -1;  // standard error while it is held back in m_held
  int m_held = -1;
};

}  // namespace vxui
