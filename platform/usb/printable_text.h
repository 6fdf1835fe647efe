// Text from a file or the environment, made safe to print as one line on a terminal.
#pragma once

#include <string>
#include <string_view>

namespace vxusb {

// `text` with every control character in its visible escape (platform/win32/control_escape.h),
// every byte that is not part of valid UTF-8 as \xHH, and the backslash as \\, so that nothing in
// it can end the line or reach the terminal as an escape sequence, and a refusal quotes a value
// unambiguously. Other printable UTF-8 stays as it is.
std::string PrintableText(std::string_view text);

}  // namespace vxusb
