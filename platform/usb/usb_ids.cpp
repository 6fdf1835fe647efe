/*
 * Gives the family's default vendor:product pairs and parses the comma-separated hexadecimal list
 * from the environment, collecting pairs aside and appending them to the caller's only after every
 * pair parses.
 */
#include "platform/usb/usb_ids.h"

#include <cctype>

#include "platform/usb/printable_text.h"
#include "platform/usb/vexor_ids.h"

namespace vxusb {
namespace {

std::string_view Trim(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// 1 to 4 hexadecimal digits, nothing else.
bool ParseHex16(std::string_view text, USHORT& value) {
  if (text.empty() || text.size() > 4) return false;
  unsigned result = 0;
  for (char c : text) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (!std::isxdigit(u)) return false;
    // Digit value: '7' gives 7 and 'B' lowers to 'b' giving 11; at most four digits keep the
    // result within 0xFFFF, so the cast loses nothing.
    result = result * 16 + static_cast<unsigned>(std::isdigit(u) ? u - '0' : std::tolower(u) - 'a' + 10);
  }
  value = static_cast<USHORT>(result);
  return true;
}

}  // namespace

std::vector<UsbId> FamilyUsbIds() { return {{kMakerVendorId, kVexor16ProductId}, {kMakerVendorId, kVexor32ProductId}}; }

bool ParseUsbIds(std::string_view text, std::vector<UsbId>& ids, std::string& error) {
  // Blank or whitespace-only text adds no pairs and is not an error.
  if (Trim(text).empty()) return true;
  std::vector<UsbId> parsed;
  std::size_t number = 0;
  while (true) {
    ++number;
    // With no comma, substr takes the rest, so the last pair is parsed and then the loop stops; a
    // trailing comma leaves an empty pair, which fails.
    const std::size_t comma = text.find(',');
    const std::string_view pair = Trim(text.substr(0, comma));
    const std::size_t colon = pair.find(':');
    UsbId id{};
    if (colon == std::string_view::npos || !ParseHex16(pair.substr(0, colon), id.vendorId) ||
        !ParseHex16(pair.substr(colon + 1), id.productId)) {
      error = std::string(kUsbIdsVariable) + ": pair " + std::to_string(number) + " \"" + PrintableText(pair) +
              "\" is not vendor:product in hexadecimal (e.g. 1234:abcd); pairs are separated by commas";
      return false;
    }
    parsed.push_back(id);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  // Appending only here leaves `ids` untouched on any failure.
  ids.insert(ids.end(), parsed.begin(), parsed.end());
  return true;
}

}  // namespace vxusb
