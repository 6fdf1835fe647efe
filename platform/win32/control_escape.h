// The one visible form in which the program writes the control characters of text that comes from
// outside it (a device, a file, the environment): such text can then neither end a line early nor
// reach a terminal as an escape sequence.
#pragma once

#include <cstddef>

namespace vxplat {

// The escape of one character, as ASCII text; `length` 0 when the character is no control.
struct ControlEscape {
  char text[7] = {};
  std::size_t length = 0;
};

// The control characters: C0, DEL and C1.
constexpr bool IsControlCharacter(char32_t code) { return code < 0x20 || (code >= 0x7F && code <= 0x9F); }

// \n, \t and \r for those three, \uXXXX (upper-case hex) for the other C0 controls, DEL and the C1
// controls; nothing for any other character.
ControlEscape EscapeControl(char32_t code);

}  // namespace vxplat
