#include "platform/ui/qt/platform_start.h"

#include <sys/mman.h>
#include <unistd.h>

#include <QString>
#include <cstdio>
#include <cstdlib>

#include "platform/usb/printable_text.h"

namespace vxui {
namespace {

PlatformStart* g_active = nullptr;  // main thread, during the start

// The settings that choose the display, as they are set: they name it in the line.
std::string DisplaySettings() {
  std::string named;
  for (const char* name : {"QT_QPA_PLATFORM", "WAYLAND_DISPLAY", "DISPLAY"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    named += (named.empty() ? "" : ", ") + std::string(name) + "=\"" + value + "\"";
  }
  return named.empty() ? "no display set" : named;
}

// Everything written to `fd` from its start.
std::string Contents(int fd) {
  std::string text;
  char buffer[4096];
  off_t at = 0;
  for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, at)) > 0; at += n) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

void AddReason(std::string& reasons, std::string reason) {
  while (!reason.empty() && (reason.back() == '\n' || reason.back() == ' ')) reason.pop_back();
  if (!reason.empty()) reasons += (reasons.empty() ? "" : "; ") + reason;
}

}  // namespace

PlatformStart::PlatformStart(const char* program) : m_program(program) {
  // libxcb and libwayland write the server's refusal straight to standard error: a file holds it,
  // which unlike a pipe never fills.
  m_held = ::memfd_create("standard error", MFD_CLOEXEC);
  m_savedStderr = m_held >= 0 ? ::dup(STDERR_FILENO) : -1;
  if (m_savedStderr < 0 || ::dup2(m_held, STDERR_FILENO) < 0) Restore();
  g_active = this;
  m_previous = qInstallMessageHandler(&PlatformStart::Handler);
}

PlatformStart::~PlatformStart() {
  qInstallMessageHandler(m_previous);
  g_active = nullptr;
  const int held = m_held;
  m_held = -1;
  Restore();
  if (held >= 0) {
    const std::string text = Contents(held);
    std::fwrite(text.data(), 1, text.size(), stderr);
    ::close(held);
  }
  for (const Message& m : m_messages) {
    const QMessageLogContext context(nullptr, 0, nullptr, m.category.c_str());
    qt_message_output(m.type, context, QString::fromStdString(m.text));
  }
}

void PlatformStart::Restore() {
  if (m_savedStderr >= 0) {
    std::fflush(stderr);
    ::dup2(m_savedStderr, STDERR_FILENO);
    ::close(m_savedStderr);
    m_savedStderr = -1;
  }
}

void PlatformStart::Refuse(const std::string& fatal) {
  std::string reasons;
  if (m_held >= 0) AddReason(reasons, Contents(m_held));
  for (const Message& m : m_messages) {
    // "Could not load the Qt platform plugin ..." says nothing the other lines do not.
    if (m.category != "qt.qpa.plugin") AddReason(reasons, m.text);
  }
  if (reasons.empty()) AddReason(reasons, fatal);
  Restore();
  const std::string line =
      vxusb::PrintableText("the display cannot be used (" + DisplaySettings() + "): " + reasons);
  std::fprintf(stderr, "%s: %s\n", m_program, line.c_str());
  std::fflush(stderr);
  ::_exit(1);  // Qt would abort next
}

void PlatformStart::Handler(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  PlatformStart* self = g_active;
  if (!self) return;
  if (type == QtFatalMsg) self->Refuse(text.toStdString());
  self->m_messages.push_back({type, context.category ? context.category : "", text.toStdString()});
}

}  // namespace vxui
