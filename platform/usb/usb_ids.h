// The USB identities whose devices the system host lists under the Pyrene interface class: the
// maker's vendor id with the family's two default product ids, and the pairs that the environment
// variable VEXOR_USB_IDS adds (for chips that were given other ids, e.g. by a written record).
//
// VEXOR_USB_IDS holds comma-separated vendor:product pairs of hexadecimal numbers of 1 to 4 digits,
// e.g. "1234:abcd,2b1e:0001"; blanks around a pair are allowed. A list with any malformed pair is
// refused whole, never half-used.
#pragma once

#include <compare>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/types.h"

namespace vxusb {

struct UsbId {
  USHORT vendorId;
  USHORT productId;
  friend auto operator<=>(const UsbId&, const UsbId&) = default;
};

inline constexpr const char* kUsbIdsVariable = "VEXOR_USB_IDS";

// The family's identities: the maker's vendor id with each default product id.
std::vector<UsbId> FamilyUsbIds();

// Parses a VEXOR_USB_IDS value (empty: no pairs) into `ids`. False with one line in `error`
// naming the variable and the first bad pair (its control characters escaped); `ids` is then left
// as it was.
bool ParseUsbIds(std::string_view text, std::vector<UsbId>& ids, std::string& error);

}  // namespace vxusb
