// Fuzz entry point: the VEXOR_USB_IDS list. The input is the variable's value.
//
// Properties: the list is taken exactly when every comma-separated pair, blanks around it aside,
// is 1 to 4 hex digits, a colon and 1 to 4 hex digits (or the value is blank), and then adds those
// pairs in order; otherwise the ids are left as they were and the refusal is one printable line
// naming the variable and the number of the first bad pair.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/usb/usb_ids.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

bool Blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

std::optional<unsigned> Hex(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  unsigned value = 0;
  for (const char c : digits) {
    const std::string_view hex = "0123456789abcdef";
    const auto at = hex.find(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    if (at == std::string_view::npos) return std::nullopt;
    value = value * 16 + static_cast<unsigned>(at);
  }
  return value;
}

// The list as the variable's description reads: the ids, or the number of the first bad pair.
std::vector<vxusb::UsbId> Expected(std::string_view text, std::size_t& badPair) {
  badPair = 0;
  std::vector<vxusb::UsbId> ids;
  if (std::all_of(text.begin(), text.end(), Blank)) return ids;
  std::size_t number = 0;
  std::size_t start = 0;
  while (true) {
    ++number;
    const std::size_t comma = text.find(',', start);
    std::string_view pair = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    while (!pair.empty() && Blank(pair.front())) pair.remove_prefix(1);
    while (!pair.empty() && Blank(pair.back())) pair.remove_suffix(1);
    const std::size_t colon = pair.find(':');
    const auto vendor = colon == std::string_view::npos ? std::nullopt : Hex(pair.substr(0, colon));
    const auto product = colon == std::string_view::npos ? std::nullopt : Hex(pair.substr(colon + 1));
    if (!vendor || !product) {
      badPair = number;
      return {};
    }
    ids.push_back({static_cast<USHORT>(*vendor), static_cast<USHORT>(*product)});
    if (comma == std::string_view::npos) return ids;
    start = comma + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::vector<vxusb::UsbId> earlier{{0x2B1E, 0x7E16}};
  std::vector<vxusb::UsbId> ids = earlier;
  std::string error;
  const bool taken = vxusb::ParseUsbIds(text, ids, error);

  std::size_t badPair = 0;
  std::vector<vxusb::UsbId> expected = earlier;
  const auto added = Expected(text, badPair);
  expected.insert(expected.end(), added.begin(), added.end());
  vxfuzz::Require(taken == (badPair == 0), "the list is taken exactly when every pair is good", error);
  vxfuzz::Require(ids == (taken ? expected : earlier), "a taken list adds its pairs in order, a refused one nothing");
  if (!taken) {
    const std::string start = "VEXOR_USB_IDS: pair " + std::to_string(badPair) + " \"";
    vxfuzz::Require(error.rfind(start, 0) == 0, "the refusal names the variable and the first bad pair", error);
    vxfuzz::Require(vxfuzz::PrintableLine(error), "a refusal is one printable line", error);
  }
  return 0;
}
