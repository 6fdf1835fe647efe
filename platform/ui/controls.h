// The framework's control objects. Each call is a window message to the control.
#pragma once

#include "platform/ui/messages.h"
#include "platform/ui/wnd.h"

class CButton : public CWnd {
 public:
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  // Changes the check mark of this button only (not the rest of a radio group); no notification.
  void SetCheck(int check) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(check)); }
};

class CComboBox : public CWnd {
 public:
  int AddString(LPCWSTR text) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))); }
  // Selects `index` (-1 or out of range: no selection, CB_ERR); no notification.
  int SetCurSel(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(index))); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  // The text of item `index`; empty, and CB_ERR returned, for a bad index.
  int GetLBText(int index, CString& text) const;
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
};

class CRichEditCtrl : public CWnd {
 public:
  // Selects from `start` to `end` in UTF-16 units; start -1 puts the insertion point at the end.
  void SetSel(long start, long end) { SendMessage(EM_SETSEL, static_cast<WPARAM>(start), end); }
  void ReplaceSel(LPCWSTR text, BOOL canUndo = FALSE) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(canUndo), reinterpret_cast<LPARAM>(text));
  }
  void LineScroll(int lines, int chars = 0) { SendMessage(EM_LINESCROLL, static_cast<WPARAM>(chars), lines); }
};
