// Message maps: a static table per class of (message, notification code, control id, handler),
// chained to the base class's table. A window's messages go through its class's table and then the
// base tables; the first row that matches runs its handler. Rows are made from pointers to member
// functions with the macros below, as in the framework:
//
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialogEx)
//     ON_WM_PAINT()
//     ON_BN_CLICKED(IDC_GO, &CMyDlg::OnBnClickedGo)
//   END_MESSAGE_MAP()
#pragma once

#include "platform/ui/messages.h"
#include "platform/win32/types.h"

class CCmdTarget;

struct AFX_MSGMAP_ENTRY {
  UINT nMessage;
  UINT nCode;  // WM_COMMAND only: the notification code (BN_CLICKED for commands)
  UINT nID;    // WM_COMMAND only: the control or command id
  // Calls the row's member function on the target with the message's values; null ends a table.
  LRESULT (*pfn)(CCmdTarget* target, WPARAM wparam, LPARAM lparam);
};

struct AFX_MSGMAP {
  const AFX_MSGMAP* (*pfnGetBaseMap)();  // null for the root
  const AFX_MSGMAP_ENTRY* lpEntries;
};

namespace vxui::detail {

template <typename T>
struct MemberOf;
template <typename C, typename R, typename... A>
struct MemberOf<R (C::*)(A...)> {
  using Class = C;
};

// One caller per handler signature; `Fn` is the handler, a pointer to member function.
template <auto Fn>
LRESULT CallVoid(CCmdTarget* target, WPARAM, LPARAM) {
  using C = typename MemberOf<decltype(Fn)>::Class;
  (static_cast<C*>(target)->*Fn)();
  return 0;
}
template <auto Fn>
LRESULT CallSysCommand(CCmdTarget* target, WPARAM wparam, LPARAM lparam) {
  using C = typename MemberOf<decltype(Fn)>::Class;
  (static_cast<C*>(target)->*Fn)(static_cast<UINT>(wparam), lparam);
  return 0;
}
template <auto Fn>
LRESULT CallQueryDragIcon(CCmdTarget* target, WPARAM, LPARAM) {
  using C = typename MemberOf<decltype(Fn)>::Class;
  return reinterpret_cast<LRESULT>((static_cast<C*>(target)->*Fn)());
}

}  // namespace vxui::detail

#define DECLARE_MESSAGE_MAP()                   \
 protected:                                     \
  static const AFX_MSGMAP* GetThisMessageMap(); \
  const AFX_MSGMAP* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                      \
  const AFX_MSGMAP* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const AFX_MSGMAP* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                    \
    using TheBaseClass = baseClass;                                                 \
    static const AFX_MSGMAP_ENTRY entries[] = {
#define END_MESSAGE_MAP()                                                          \
  {0, 0, 0, nullptr}                                                               \
  }                                                                                \
  ;                                                                                \
  static const AFX_MSGMAP messageMap = {&TheBaseClass::GetThisMessageMap, &entries[0]}; \
  return &messageMap;                                                              \
  }

#define ON_COMMAND(id, memberFxn) {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), &::vxui::detail::CallVoid<memberFxn>},
#define ON_BN_CLICKED(id, memberFxn) \
  {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), &::vxui::detail::CallVoid<memberFxn>},
#define ON_CBN_SELCHANGE(id, memberFxn) \
  {WM_COMMAND, CBN_SELCHANGE, static_cast<UINT>(id), &::vxui::detail::CallVoid<memberFxn>},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, &::vxui::detail::CallVoid<&ThisClass::OnPaint>},
#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, &::vxui::detail::CallSysCommand<&ThisClass::OnSysCommand>},
#define ON_WM_QUERYDRAGICON() \
  {WM_QUERYDRAGICON, 0, 0, &::vxui::detail::CallQueryDragIcon<&ThisClass::OnQueryDragIcon>},
