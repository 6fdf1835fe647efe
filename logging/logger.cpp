#include "logging/logger.h"

#include <cerrno>
#include <cstdarg>

#include "platform/process/own_files.h"
#include "platform/process/trace_notes.h"
#include "platform/ui/messages.h"
#include "platform/ui/send_message.h"
#include "platform/win32/clock.h"
#include "platform/win32/console.h"
#include "platform/win32/threads.h"
#include "platform/win32/wtext.h"

CLogger* g_pLogger = nullptr;

namespace {

constexpr const WCHAR* kLogFileName = u"VexorChipConfigurationProg.log";
constexpr DWORD kMaxFileSize = 10485760;  // 10 MiB: reached at start-up, the file is moved aside
constexpr UINT kPaneTimeoutMs = 100;      // a busy user-interface thread costs a line in the pane, not a hang
constexpr std::size_t kLineUnits = 1024;

// Before main: the files a user names (a simulated chip's) are checked against it at start-up.
[[maybe_unused]] const bool kLogFileDeclared = vxplat::DeclareOwnFile(kLogFileName);

bool IsHighSurrogate(WCHAR c) { return c >= 0xD800 && c <= 0xDBFF; }

}  // namespace

CLogger::CLogger(HWND hLogPane)
    : m_lock{},
      m_line{},
      m_hLogPane(nullptr),
      m_bLogPane(0),
      m_pFile(nullptr),
      m_fileName{} {
  InitializeCriticalSection(&m_lock);
  if (hLogPane) {
    m_hLogPane = hLogPane;
    m_bLogPane = 1;
  }
  m_pFile = _wfsopen(kLogFileName, u"a+", _SH_DENYWR);
  if (m_pFile) {
    fseek(m_pFile, 0, SEEK_END);
    // A failed query gives -1, which as an unsigned size is past the limit too.
    if (static_cast<DWORD>(ftell(m_pFile)) >= kMaxFileSize) InternalHandleMaxFileSizeReached();
  }
  StringCchCopyW(m_fileName, 260, kLogFileName);
  // The platform's notes (a device it leaves out, say) become trace lines from now on.
  vxplat::SetTraceNoteReceiver(&CLogger::TakeTraceNote, this);
}

CLogger::~CLogger() {
  vxplat::UnsetTraceNoteReceiver(this);
  if (m_pFile) fclose(m_pFile);
  DeleteCriticalSection(&m_lock);
}

void CLogger::TakeTraceNote(void* logger, const WCHAR* note) {
  static_cast<CLogger*>(logger)->Log(TRUE, TRUE, FALSE, u"%s", note);
}

void CLogger::Log(BOOL bRaw, BOOL bToConsole, BOOL bToLogPane, const WCHAR* format, ...) {
  EnterCriticalSection(&m_lock);

  m_line[0] = 0;
  va_list args;
  va_start(args, format);
  // The values are where text from outside the program (a chip's strings, a device's descriptors)
  // enters a line: their control characters are written visibly, so that none can drive the
  // terminal or start a record of its own in the file or the pane.
  const int formatted = vxplat::FormatVisibleValuesV(m_line, kLineUnits, format, args);
  va_end(args);
  // Cut an overlong line so that it and its "\r\n" fit, never between the halves of a pair.
  std::size_t length = formatted >= 0 ? static_cast<std::size_t>(formatted) : kLineUnits - 1;
  if (length > kLineUnits - 3) {
    length = kLineUnits - 3;
    if (IsHighSurrogate(m_line[length - 1])) --length;
  }
  m_line[length] = u'\r';
  m_line[length + 1] = u'\n';
  m_line[length + 2] = 0;

  if (bToConsole) wprintf(u"%s", m_line);

  if (bToLogPane && m_bLogPane == 1) {
    if (SendMessageTimeoutW(m_hLogPane, EM_SETSEL, static_cast<WPARAM>(-1), -1, SMTO_NORMAL, kPaneTimeoutMs,
                            nullptr)) {
      SendMessageTimeoutW(m_hLogPane, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>(m_line), SMTO_NORMAL,
                          kPaneTimeoutMs, nullptr);
      SendMessageTimeoutW(m_hLogPane, EM_LINESCROLL, 0, 1, SMTO_NORMAL, kPaneTimeoutMs, nullptr);
    }
  }

  if (m_pFile) {
    // Lines that a failed write lost (a full disk) leave a stamped record where they are missing.
    m_missingLines.Write(
        [&](UINT lost, int error) {
          WCHAR notice[128];
          _snwprintf_s(notice, 128, _TRUNCATE,
                       u"CLogger::Log %u line(s) missing here: writing the log file failed! %d\r\n", lost, error);
          WriteRecord(FALSE, notice);
        },
        [&] {
          WriteRecord(bRaw, m_line);
          return fflush(m_pFile) == 0;
        });
  }

  LeaveCriticalSection(&m_lock);
}

void CLogger::WriteRecord(BOOL bRaw, const WCHAR* text) {
  if (bRaw) {
    fwprintf(m_pFile, u"%s", text);
  } else {
    SYSTEMTIME now;
    GetLocalTime(&now);
    fwprintf(m_pFile, u"[%d-%02d-%02d %02d:%02d:%02d:%03d][%06u] %s", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond, now.wMilliseconds, GetCurrentThreadId(), text);
  }
}

void CLogger::InternalHandleMaxFileSizeReached() {
  fclose(m_pFile);
  m_pFile = nullptr;

  SYSTEMTIME now;
  GetLocalTime(&now);
  WCHAR newName[260];
  _snwprintf_s(newName, 260, _TRUNCATE, u"%s-%04d%02d%02d-%02d%02d%02d%03d.txt", kLogFileName, now.wYear, now.wMonth,
               now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  if (_wrename(kLogFileName, newName) != 0) {
    wprintf(u"CLogger::InternalHandleMaxFileSizeReached _trename failed! %d\n", errno);
  }
  wprintf(u"CLogger::InternalHandleMaxFileSizeReached _trename\n");

  m_pFile = _wfsopen(kLogFileName, u"a+", _SH_DENYWR);
}
