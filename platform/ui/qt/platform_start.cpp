#include "platform/ui/qt/platform_start.h"

#include <unistd.h>

#include <QString>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "platform/usb/printable_text.h"

namespace vxui {
namespace {

PlatformStart* g_active = nullptr;  // main thread, during the start

constexpr const char* kDisplaySettings[] = {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"};

// The settings that choose the display, as they are set: they name it in the line.
std::string DisplaySettings() {
  std::string named;
  for (const char* name : kDisplaySettings) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    named += (named.empty() ? "" : ", ") + std::string(name) + "=\"" + value + "\"";
  }
  return named.empty() ? "no display set" : named;
}

// Qt builds its messages as UTF-16, decoding the bytes it quotes as UTF-8: a display setting that
// is not UTF-8 reaches `text` with U+FFFD in place of its bytes. Where it quotes a setting so, it
// gets the setting's bytes back, for the line to show them escaped as it shows the setting.
std::string WithSettingBytes(std::string text) {
  for (const char* name : kDisplaySettings) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    const std::string decoded = QString::fromUtf8(value).toStdString();
    if (decoded == value) continue;
    for (auto at = text.find(decoded); at != std::string::npos; at = text.find(decoded, at + std::strlen(value))) {
      text.replace(at, decoded.size(), value);
    }
  }
  return text;
}

// Qt 6.4's messages that say the platform plugin could not reach or use the display: xcb's when
// the X server is not there or refuses the client (qxcbconnection_basic.cpp), or has no screen
// (qxcbconnection_screens.cpp, a fatal one); the Wayland plugin's when no compositor takes the
// connection (seen as an uncategorised warning: "Failed to create wl_display (No such file or
// directory)"). Any other fatal message (too few descriptors for the plugins, a platform that is
// not there, a library) is not the display's doing.
constexpr const char* kDisplayFailures[] = {
    "could not connect to display",
    "QXcbConnection: no screens available",
    "Failed to create wl_display",
};

bool SaysTheDisplayFailed(const std::string& text) {
  return std::any_of(std::begin(kDisplayFailures), std::end(kDisplayFailures),
                     [&](const char* failure) { return text.starts_with(failure); });
}

// "Could not load the Qt platform plugin ... even though it was found" follows each plugin's own
// reason and adds nothing to it.
bool SaysNothingMore(const std::string& text) { return text.starts_with("Could not load the Qt platform plugin"); }

void AddReason(std::string& reasons, std::string reason) {
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  if (!reason.empty()) reasons += (reasons.empty() ? "" : "; ") + reason;
}

}  // namespace

PlatformStart::PlatformStart(const char* program) : m_program(program) {
  g_active = this;
  m_previous = qInstallMessageHandler(&PlatformStart::Handler);
}

PlatformStart::~PlatformStart() {
  qInstallMessageHandler(m_previous);
  g_active = nullptr;
}

void PlatformStart::Refuse(const std::string& fatal) {
  // What the libraries wrote themselves (libxcb and libwayland the server's refusal), then Qt's
  // messages.
  const std::string held = m_held.Text();
  std::string written;
  std::size_t at = 0;
  for (const Message& m : m_messages) {
    written += held.substr(at, m.from - at);
    at = m.to;
  }
  std::string reasons;
  AddReason(reasons, written + held.substr(std::min(at, held.size())));
  bool display = SaysTheDisplayFailed(fatal);
  for (const Message& m : m_messages) {
    display = display || SaysTheDisplayFailed(m.text);
    if (!SaysNothingMore(m.text)) AddReason(reasons, WithSettingBytes(m.text));
  }
  // Where the display failed, Qt's last word adds nothing but that no platform could start; any
  // other time it is the reason.
  if (!display || reasons.empty()) AddReason(reasons, WithSettingBytes(fatal));
  m_held.Drop();
  const std::string line =
      vxusb::PrintableText(display ? "the display cannot be used (" + DisplaySettings() + "): " + reasons : reasons);
  std::fprintf(stderr, "%s: %s\n", m_program, line.c_str());
  std::fflush(stderr);
  ::_exit(1);  // Qt would abort next
}

void PlatformStart::Handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  PlatformStart* self = g_active;
  if (!self) return;
  if (type == QtFatalMsg) self->Refuse(text.toStdString());
  // Written now, as Qt's handler writes it, so that it is passed on however the start ends.
  const std::size_t from = self->m_held.Size();
  self->m_previous(type, context, text);
  self->m_messages.push_back({context.category ? context.category : "", text.toStdString(), from, self->m_held.Size()});
}

}  // namespace vxui
