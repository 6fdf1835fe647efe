#include "platform/win32/control_escape.h"

#include <cstdio>

namespace vxplat {

ControlEscape EscapeControl(char32_t code) {
  ControlEscape escape;
  const auto set = [&](const char* text) {
    escape.length = static_cast<std::size_t>(std::snprintf(escape.text, sizeof escape.text, "%s", text));
  };
  if (code == U'\n') {
    set("\\n");
  } else if (code == U'\t') {
    set("\\t");
  } else if (code == U'\r') {
    set("\\r");
  } else if (IsControlCharacter(code)) {
    escape.length = static_cast<std::size_t>(
        std::snprintf(escape.text, sizeof escape.text, "\\u%04X", static_cast<unsigned>(code)));
  }
  return escape;
}

}  // namespace vxplat
