/*
 * Reads a combo box item's text with two messages: its length first, then the text, into a buffer
 * one unit longer so the terminator fits.
 */
#include "platform/ui/controls.h"

#include <string>

int CComboBox::GetLBText(int index, CString& text) const {
  const LRESULT length = SendMessage(CB_GETLBTEXTLEN, static_cast<WPARAM>(index));
  if (length < 0) {
    text.Empty();
    return static_cast<int>(CB_ERR);
  }
  std::u16string buffer(static_cast<std::size_t>(length) + 1, u'\0');
  const LRESULT copied =
      SendMessage(CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer.data()));
  if (copied < 0) {
    text.Empty();
    return static_cast<int>(CB_ERR);
  }
  // Trims the buffer to the units actually copied.
  buffer.resize(static_cast<std::size_t>(copied));
  text = CString(std::move(buffer));
  return static_cast<int>(copied);
}
