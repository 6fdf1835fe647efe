/*
 * Implements message-map dispatch and the CWnd wrappers. OnWndMsg walks the object's map and then
 * each base map, running the first matching row. Most CWnd calls become messages sent with
 * SendMessageW to the bound handle. WindowProc tries the message map before the class's default
 * procedure. The child wrappers that GetDlgItem returns are cached per handle.
 */
#include "platform/ui/wnd.h"

#include "platform/ui/messages.h"
#include "platform/ui/send_message.h"

namespace {
// The root map has no base and holds only the terminating row with a null handler, so lookups end
// here.
const AFX_MSGMAP_ENTRY kNoEntries[] = {{0, 0, 0, nullptr}};
const AFX_MSGMAP kRootMap = {nullptr, &kNoEntries[0]};

bool Matches(const AFX_MSGMAP_ENTRY& entry, UINT message, WPARAM wparam) {
  if (entry.nMessage != message) return false;
  // WM_COMMAND rows also need the notification code in the high word and the control id in the low
  // word; for example, wparam 0x00000403 matches code 0, id 0x403.
  if (message != WM_COMMAND) return true;
  return entry.nCode == HIWORD(wparam) && static_cast<WORD>(entry.nID) == LOWORD(wparam);
}
}  // namespace

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap() { return &kRootMap; }
const AFX_MSGMAP* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

BOOL CCmdTarget::OnWndMsg(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) {
  // Rows of the object's own map are tried before those of its bases; each row list ends at a null
  // pfn.
  for (const AFX_MSGMAP* map = GetMessageMap(); map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY* entry = map->lpEntries; entry->pfn; ++entry) {
      if (Matches(*entry, message, wparam)) {
        const LRESULT value = entry->pfn(this, wparam, lparam);
        if (result) *result = value;
        return TRUE;
      }
    }
  }
  return FALSE;
}

CWnd::~CWnd() = default;

BOOL CWnd::Attach(HWND hwnd) {
  if (m_hWnd || !IsWindow(hwnd)) return FALSE;
  m_hWnd = hwnd;
  return TRUE;
}

HWND CWnd::Detach() {
  // The window itself is left alive, so the returned handle can be attached elsewhere while it is
  // valid.
  HWND hwnd = m_hWnd;
  m_hWnd = nullptr;
  return hwnd;
}

CWnd* CWnd::GetDlgItem(int id) const {
  HWND child = ::GetDlgItem(m_hWnd, id);
  if (!child) return nullptr;
  std::lock_guard lock(m_childrenMutex);
  // operator[] creates an empty slot on first use; the wrapper made then is returned for the same
  // child on every later call, so the pointer stays stable.
  auto& wrapper = m_children[child];
  if (!wrapper) {
    wrapper = std::make_unique<CWnd>();
    wrapper->m_hWnd = child;
  }
  return wrapper.get();
}

void CWnd::SetWindowText(LPCWSTR text) { SendMessage(WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : u"")); }

void CWnd::GetWindowText(CString& text) const {
  std::u16string value;
  // The handler fills the string through the pointer in lparam, which stays valid until
  // SendMessage returns.
  SendMessage(WM_VX_GETTEXTSTRING, 0, reinterpret_cast<LPARAM>(&value));
  text = CString(std::move(value));
}

int CWnd::GetWindowTextLength() const { return static_cast<int>(SendMessage(WM_GETTEXTLENGTH)); }
BOOL CWnd::EnableWindow(BOOL enable) { return SendMessage(WM_VX_ENABLE, enable ? TRUE : FALSE) ? TRUE : FALSE; }
BOOL CWnd::IsWindowEnabled() const { return SendMessage(WM_VX_ISENABLED) ? TRUE : FALSE; }
BOOL CWnd::ShowWindow(int command) { return SendMessage(WM_VX_SHOW, static_cast<WPARAM>(command)) ? TRUE : FALSE; }
BOOL CWnd::IsWindowVisible() const { return SendMessage(WM_VX_ISVISIBLE) ? TRUE : FALSE; }
BOOL CWnd::IsIconic() const { return ::IsIconic(m_hWnd); }
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::SetFocus() { SendMessage(WM_VX_SETFOCUS); }

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  return reinterpret_cast<HICON>(
      SendMessage(WM_SETICON, bigIcon ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon)));
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wparam, LPARAM lparam) const {
  return SendMessageW(m_hWnd, message, wparam, lparam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  LRESULT result = 0;
  if (OnWndMsg(message, wparam, lparam, &result)) return result;
  return DefWindowProc(message, wparam, lparam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wparam, LPARAM lparam) {
  // Without a default procedure, an unhandled message yields 0.
  return m_defaultProc ? m_defaultProc(message, wparam, lparam) : 0;
}

void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }
void CWnd::OnSysCommand(UINT id, LPARAM lparam) { DefWindowProc(WM_SYSCOMMAND, id, lparam); }
HCURSOR CWnd::OnQueryDragIcon() { return reinterpret_cast<HCURSOR>(DefWindowProc(WM_QUERYDRAGICON, 0, 0)); }
