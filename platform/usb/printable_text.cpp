/*
 * Turns arbitrary bytes into one printable line. Utf8Sequence decodes the UTF-8 sequence at the
 * front of the text. PrintableText walks the text with it: each valid sequence is copied unchanged
 * unless it is a backslash or a control character, and each byte that starts no valid sequence is
 * written as \xHH.
 */
#include "platform/usb/printable_text.h"

#include <cstdio>

#include "platform/win32/control_escape.h"

namespace vxusb {
namespace {

// The length of the valid UTF-8 sequence at the start of `text` (0: not valid), and its code point.
std::size_t Utf8Sequence(std::string_view text, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  char32_t lowest = 0;
  if (lead < 0x80) {
    code = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, code = lead & 0x1F, lowest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, code = lead & 0x0F, lowest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, code = lead & 0x07, lowest = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is invalid, so its lead is escaped alone and the
  // bytes after it are judged again on their own.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = code << 6 | (byte(i) & 0x3F);
  }
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // lowest rejects overlong forms: E0 80 80 decodes to 0, which is below 0x800, so 0 is returned.
  return code < lowest || code > 0x10FFFF || surrogate ? 0 : length;
}

}  // namespace

std::string PrintableText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  char escape[8];
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t length = Utf8Sequence(text, code);
    if (length == 0) {
      // Eight bytes hold the five of "\xHH" and its NUL.
      std::snprintf(escape, sizeof escape, "\\x%02X", static_cast<unsigned char>(text[0]));
      out += escape;
      // Only the bad byte is dropped before decoding resumes: a lone 0xC3 before 'a' gives
      // "\xC3a", because 'a' is no continuation byte.
      text.remove_prefix(1);
      continue;
    }
    if (code == '\\') {
      out += "\\\\";
    } else if (const vxplat::ControlEscape control = vxplat::EscapeControl(code); control.length != 0) {
      out.append(control.text, control.length);
    } else {
      out += text.substr(0, length);
    }
    text.remove_prefix(length);
  }
  return out;
}

}  // namespace vxusb
