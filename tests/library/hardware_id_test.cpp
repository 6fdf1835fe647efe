/*
 * Checks ParseFirstHardwareId against a table of hardware-id multi-strings, each row giving the
 * vendor id, product id and speed flags expected from the first string alone.
 */
#include <gtest/gtest.h>

#include <string>

#include "library/device_list_internal.h"
#include "platform/usb/simulated_host.h"

namespace {

// The rows pin down the rules: VID, then PID, then REV are each looked for behind the one before,
// so a PID ahead of VID reads as 0 and a missing VID zeroes all three. A release of 0x0300 or
// 0x0310 sets VX_FLAGS_USB3, 0x0210 sets VX_FLAGS_USB2, and 0x0200 sets neither.
TEST(HardwareId, VidPidAndReleaseAreFoundInOrderInTheFirstIdOnly) {
  const struct {
    const char* name;
    std::u16string ids;
    USHORT vid;
    USHORT pid;
    ULONG flags;
  } cases[] = {
      {"complete", vxusb::MultiString({u"USB\\VID_ABCD&PID_1234&REV_0310"}), 0xABCD, 0x1234, VX_FLAGS_USB3},
      {"lower case", vxusb::MultiString({u"usb\\vid_abcd&pid_1234&rev_0310"}), 0xABCD, 0x1234, VX_FLAGS_USB3},
      {"release 0x0300", vxusb::MultiString({u"USB\\VID_1&PID_2&REV_0300"}), 1, 2, VX_FLAGS_USB3},
      {"release 0x0210", vxusb::MultiString({u"USB\\VID_1&PID_2&REV_0210"}), 1, 2, VX_FLAGS_USB2},
      {"release 0x0200", vxusb::MultiString({u"USB\\VID_1&PID_2&REV_0200"}), 1, 2, 0},
      {"no release", vxusb::MultiString({u"USB\\VID_2B1E&PID_7E16"}), 0x2B1E, 0x7E16, 0},
      {"keys out of order", vxusb::MultiString({u"USB\\PID_1234&VID_ABCD"}), 0xABCD, 0, 0},
      {"release before the ids", vxusb::MultiString({u"REV_0310&VID_1&PID_2"}), 1, 2, 0},
      {"no VID: nothing else either", vxusb::MultiString({u"USB\\PID_1234&REV_0310"}), 0, 0, 0},
      {"second id never read", vxusb::MultiString({u"USB\\DEVICE", u"USB\\VID_ABCD&PID_1234&REV_0310"}), 0, 0, 0},
      {"no digits behind the key", vxusb::MultiString({u"USB\\VID_&PID_12&REV_0300"}), 0, 0x12, VX_FLAGS_USB3},
      {"only the low 16 bits", vxusb::MultiString({u"USB\\VID_12ABCD&PID_FFFFFFFFF&REV_10300"}), 0xABCD, 0xFFFF,
       VX_FLAGS_USB3},
      {"empty", vxusb::MultiString({}), 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Outputs start at 0xEEEE so that a row expecting 0 shows the parser wrote that output rather
    // than leaving it alone.
    USHORT vid = 0xEEEE;
    USHORT pid = 0xEEEE;
    ULONG flags = 0xEEEE;
    ParseFirstHardwareId(c.ids.c_str(), &vid, &pid, &flags);
    EXPECT_EQ(vid, c.vid);
    EXPECT_EQ(pid, c.pid);
    EXPECT_EQ(flags, c.flags);
  }
}

}  // namespace
