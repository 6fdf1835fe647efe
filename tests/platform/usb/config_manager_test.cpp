/*
 * Tests the Configuration Manager calls that the simulated host in the UsbTest fixture serves.
 * They cover interface paths of the Pyrene class listed as a double-null multi-string, an
 * interface's instance id, a node's hardware ids, locating a node from its id, and mapping results
 * to Windows errors. host_ holds the chips, and AddChip, Unplug, FailListing, OnNextListing and
 * FailNext shape what the following calls see. Sizes are given in bytes for properties but in
 * UTF-16 units for lists.
 */
#include <gtest/gtest.h>

#include "tests/platform/usb/usb_fixture.h"

namespace {

using vxusb::ChipSpec;
using vxusb::Failure;
using vxusb::MultiString;
using vxusb::Step;

class ConfigManager : public UsbTest {
 protected:
  // The size comes back in bytes, so it must equal (units + 1) × 2 with the terminator; id is set
  // only on success.
  static CONFIGRET InstanceId(const std::u16string& path, std::u16string& id) {
    DEVPROPTYPE type = 0;
    WCHAR buffer[200] = {};
    ULONG size = sizeof buffer;
    const CONFIGRET cr = CM_Get_Device_Interface_PropertyW(path.c_str(), &DEVPKEY_Device_InstanceId, &type,
                                                           reinterpret_cast<PBYTE>(buffer), &size, 0);
    if (cr == CR_SUCCESS) {
      EXPECT_EQ(type, DEVPROP_TYPE_STRING);
      EXPECT_EQ(size, (std::char_traits<char16_t>::length(buffer) + 1) * 2);
      id = buffer;
    }
    return cr;
  }

  // 2048 units make the 4096 bytes passed as size; the byte count returned, halved, keeps every
  // null of the multi-string.
  static CONFIGRET HardwareIds(DEVINST node, std::u16string& ids) {
    DEVPROPTYPE type = 0;
    std::u16string buffer(2048, u'\0');
    ULONG size = 4096;
    const CONFIGRET cr = CM_Get_DevNode_PropertyW(node, &DEVPKEY_Device_HardwareIds, &type,
                                                  reinterpret_cast<PBYTE>(buffer.data()), &size, 0);
    if (cr == CR_SUCCESS) {
      EXPECT_EQ(type, DEVPROP_TYPE_STRING_LIST);
      ids = buffer.substr(0, size / 2);
    }
    return cr;
  }

  static CONFIGRET Locate(const std::u16string& id, DEVINST& node) {
    // CM_Locate_DevNodeW takes a non-const pointer, so the id is copied into a writable string.
    std::u16string copy = id;
    return CM_Locate_DevNodeW(&node, copy.data(), CM_LOCATE_DEVNODE_NORMAL);
  }
};

TEST_F(ConfigManager, EmptyBusListsOneTerminator) {
  // With no chips the list is just its closing null.
  EXPECT_EQ(ListAll(), std::u16string(1, u'\0'));
}

TEST_F(ConfigManager, ListsPathsAsMultiStringCountedInUnits) {
  for (int count : {1, 3, 40}) {
    host_.Reset();
    std::u16string expected;
    // Each path is followed by its null, and one more null ends the list.
    for (int i = 0; i < count; ++i) expected += host_.AddChip().InterfacePath() + u'\0';
    expected += u'\0';
    CONFIGRET cr = CR_FAILURE;
    const auto list = ListAll(&cr);
    EXPECT_EQ(cr, CR_SUCCESS);
    EXPECT_EQ(list, expected) << count << " chips";
  }
  // Serials count up from 000000000001 when none is given, so chip 39 gets 000000000040.
  EXPECT_EQ(host_.Chip(0).InterfacePath(),
            u"\\\\?\\USB#VID_2B1E&PID_7E32#000000000001#{2afdd907-dfa5-4d07-ba68-fc608637f28a}");
  EXPECT_EQ(host_.Chip(39).InstanceId(), u"USB\\VID_2B1E&PID_7E32\\000000000040");
}

TEST_F(ConfigManager, ListsOnlyPresentChipsOfTheClass) {
  host_.AddChip({.serial = u"A1"});
  host_.AddChip({.serial = u"B2", .interfaceClass = GUID{1, 2, 3, {4}}});
  host_.AddChip({.serial = u"C3"}).Unplug();
  // Only A1 is listed: B2 has another interface class and C3 is unplugged.
  EXPECT_EQ(ListAll(), host_.Chip(0).InterfacePath() + u'\0' + u'\0');

  GUID cls = vxusb::kPyreneInterfaceClass;
  std::u16string id = host_.Chip(0).InstanceId();
  ULONG length = 0;
  EXPECT_EQ(CM_Get_Device_Interface_List_SizeW(&length, &cls, id.data(), 0), CR_SUCCESS);
  // The length counts units: the path, its null and the list's closing null.
  EXPECT_EQ(length, host_.Chip(0).InterfacePath().size() + 2);
}

TEST_F(ConfigManager, ListQueryRefusesABufferTooSmall) {
  host_.AddChip();
  GUID cls = vxusb::kPyreneInterfaceClass;
  ULONG length = 0;
  ASSERT_EQ(CM_Get_Device_Interface_List_SizeW(&length, &cls, nullptr, 0), CR_SUCCESS);
  // A chip plugged in between the two queries makes the list longer than the buffer.
  host_.OnNextListing([&] { host_.AddChip(); });
  ASSERT_EQ(CM_Get_Device_Interface_List_SizeW(&length, &cls, nullptr, 0), CR_SUCCESS);
  std::u16string list(length, u'\0');
  // The list query gets the length from before the chip was added and answers CR_BUFFER_SMALL
  // instead of filling the buffer with a cut list.
  EXPECT_EQ(CM_Get_Device_Interface_ListW(&cls, nullptr, list.data(), length, 0), CR_BUFFER_SMALL);
  // The second argument is only the fallback; CR_BUFFER_SMALL has its own mapping.
  EXPECT_EQ(CM_MapCrToWin32Err(CR_BUFFER_SMALL, ERROR_INVALID_DATA), ERROR_INSUFFICIENT_BUFFER);
}

TEST_F(ConfigManager, ListingFailuresComeBackAsTheirResult) {
  host_.AddChip();
  host_.FailListing(CR_OUT_OF_MEMORY);
  ULONG length = 99;
  GUID cls = vxusb::kPyreneInterfaceClass;
  EXPECT_EQ(CM_Get_Device_Interface_List_SizeW(&length, &cls, nullptr, 0), CR_OUT_OF_MEMORY);
  // A failed size query also resets the length, overwriting the 99.
  EXPECT_EQ(length, 0u);
  host_.FailListing(CR_FAILURE, 1);  // the size query passes, the list query fails
  CONFIGRET cr = CR_SUCCESS;
  ListAll(&cr);
  EXPECT_EQ(cr, CR_FAILURE);
  ListAll(&cr);
  // The injected failure is used up once, so the next listing succeeds.
  EXPECT_EQ(cr, CR_SUCCESS);
  // A null length pointer and an unknown flag are refused with their own results.
  EXPECT_EQ(CM_Get_Device_Interface_List_SizeW(nullptr, &cls, nullptr, 0), CR_INVALID_POINTER);
  EXPECT_EQ(CM_Get_Device_Interface_List_SizeW(&length, &cls, nullptr, 0x10), CR_INVALID_FLAG);
}

TEST_F(ConfigManager, InstanceIdNodeAndDefaultHardwareIds) {
  // The product id follows the family and the REV_ part the bcdUSB, 0300 by default.
  auto& usb3 = host_.AddChip({.family = vxchip::Family::Vexor16, .serial = u"S3"});
  auto& usb2 = host_.AddChip({.bcdUSB = 0x0210, .serial = u"S2"});
  std::u16string id;
  ASSERT_EQ(InstanceId(usb3.InterfacePath(), id), CR_SUCCESS);
  EXPECT_EQ(id, u"USB\\VID_2B1E&PID_7E16\\S3");
  DEVINST node = 0;
  ASSERT_EQ(Locate(id, node), CR_SUCCESS);
  EXPECT_EQ(node, usb3.DeviceNode());
  std::u16string ids;
  ASSERT_EQ(HardwareIds(node, ids), CR_SUCCESS);
  EXPECT_EQ(ids, MultiString({u"USB\\VID_2B1E&PID_7E16&REV_0300", u"USB\\VID_2B1E&PID_7E16"}));
  ASSERT_EQ(HardwareIds(usb2.DeviceNode(), ids), CR_SUCCESS);
  EXPECT_EQ(ids, MultiString({u"USB\\VID_2B1E&PID_7E32&REV_0210", u"USB\\VID_2B1E&PID_7E32"}));
  // Paths and instance ids are found without regard to case.
  std::u16string lower = u"usb\\vid_2b1e&pid_7e16\\s3";
  EXPECT_EQ(Locate(lower, node), CR_SUCCESS);
}

TEST_F(ConfigManager, HardwareIdsOverriddenWithRawUnits) {
  // The count of 35 keeps both ids and the null after each (21 + 1 + 12 + 1); a string built from
  // the pointer alone would stop at the first null.
  const std::u16string raw = std::u16string(u"usb\\pid_1234&vid_abcd\0USB\\VID_FFFF\0\0", 35);
  auto& chip = host_.AddChip({.hardwareIds = raw});
  std::u16string ids;
  ASSERT_EQ(HardwareIds(chip.DeviceNode(), ids), CR_SUCCESS);
  EXPECT_EQ(ids, raw);
}

TEST_F(ConfigManager, PropertySizeQueryAndShortBuffer) {
  auto& chip = host_.AddChip();
  // Bytes for the id's units and its terminator.
  const ULONG needed = static_cast<ULONG>((chip.InstanceId().size() + 1) * 2);
  DEVPROPTYPE type = 0;
  ULONG size = 0;
  EXPECT_EQ(CM_Get_Device_Interface_PropertyW(chip.InterfacePath().c_str(), &DEVPKEY_Device_InstanceId, &type,
                                              nullptr, &size, 0),
            CR_BUFFER_SMALL);
  EXPECT_EQ(size, needed);
  BYTE small[8] = {};
  size = sizeof small;
  EXPECT_EQ(CM_Get_Device_Interface_PropertyW(chip.InterfacePath().c_str(), &DEVPKEY_Device_InstanceId, &type,
                                              small, &size, 0),
            CR_BUFFER_SMALL);
  EXPECT_EQ(size, needed);
  size = 0;
  EXPECT_EQ(CM_Get_DevNode_PropertyW(chip.DeviceNode(), &DEVPKEY_Device_HardwareIds, &type, nullptr, &size, 0),
            CR_BUFFER_SMALL);
  // Default ids of 30 and 21 units, each with its null, plus the closing null, at 2 bytes a unit:
  // 106.
  EXPECT_EQ(size, (30u + 1 + 21 + 1 + 1) * 2);
  size = 4;
  // A node has no instance id property, so the answer is CR_NO_SUCH_VALUE, not a short-buffer
  // result.
  EXPECT_EQ(CM_Get_DevNode_PropertyW(chip.DeviceNode(), &DEVPKEY_Device_InstanceId, &type, small, &size, 0),
            CR_NO_SUCH_VALUE);
}

// One row per injected failure: the step and kind, the result expected from each of the three
// queries, and whether the chip stays listed.
struct CmFailureCase {
  const char* name;
  Step step;
  Failure failure;
  CONFIGRET instanceId;  // result of each call when the step fails
  CONFIGRET node;
  CONFIGRET hardwareIds;
  bool stillListed;
  // gtest prints a row by its name instead of its raw bytes.
  friend void PrintTo(const CmFailureCase& c, std::ostream* os) { *os << c.name; }
};

class ConfigManagerFailures : public ConfigManager, public ::testing::WithParamInterface<CmFailureCase> {};

TEST_P(ConfigManagerFailures, StepFailsWithItsResult) {
  const auto& c = GetParam();
  auto& chip = host_.AddChip();
  chip.FailNext(c.step, c.failure);
  std::u16string id;
  DEVINST node = 0;
  std::u16string ids;
  EXPECT_EQ(InstanceId(chip.InterfacePath(), id), c.instanceId);
  EXPECT_EQ(Locate(chip.InstanceId(), node), c.node);
  EXPECT_EQ(HardwareIds(chip.DeviceNode(), ids), c.hardwareIds);
  // A list longer than one unit holds at least one path before its closing null.
  EXPECT_EQ(ListAll().size() > 1, c.stillListed);
  // Only the next occurrence failed.
  if (c.stillListed) {
    EXPECT_EQ(InstanceId(chip.InterfacePath(), id), CR_SUCCESS);
    EXPECT_EQ(Locate(chip.InstanceId(), node), CR_SUCCESS);
    EXPECT_EQ(HardwareIds(chip.DeviceNode(), ids), CR_SUCCESS);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, ConfigManagerFailures,
    ::testing::Values(
        CmFailureCase{"InstanceId", Step::InstanceId, Failure::Error(), CR_NO_SUCH_DEVICE_INTERFACE, CR_SUCCESS,
                      CR_SUCCESS, true},
        CmFailureCase{"InstanceIdCode", Step::InstanceId, Failure::Error(CR_ACCESS_DENIED), CR_ACCESS_DENIED,
                      CR_SUCCESS, CR_SUCCESS, true},
        CmFailureCase{"DeviceNode", Step::DeviceNode, Failure::Error(), CR_SUCCESS, CR_NO_SUCH_DEVNODE, CR_SUCCESS,
                      true},
        CmFailureCase{"HardwareIds", Step::HardwareIds, Failure::Timeout(), CR_SUCCESS, CR_SUCCESS, CR_NO_SUCH_VALUE,
                      true},
        CmFailureCase{"UnplugAtInstanceId", Step::InstanceId, Failure::Unplug(), CR_NO_SUCH_DEVICE_INTERFACE,
                      CR_NO_SUCH_DEVNODE, CR_NO_SUCH_DEVNODE, false}),
    [](const auto& info) { return info.param.name; });

TEST(ConfigManagerErrors, MapsResultsToWindowsErrors) {
  struct {
    CONFIGRET result;
    DWORD error;
  } const cases[] = {
      {CR_SUCCESS, ERROR_SUCCESS},
      {CR_OUT_OF_MEMORY, ERROR_NOT_ENOUGH_MEMORY},
      {CR_INVALID_POINTER, ERROR_INVALID_PARAMETER},
      {CR_NO_SUCH_DEVNODE, ERROR_FILE_NOT_FOUND},
      {CR_NO_SUCH_DEVICE_INTERFACE, ERROR_FILE_NOT_FOUND},
      {CR_BUFFER_SMALL, ERROR_INSUFFICIENT_BUFFER},
      {CR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
      {CR_FAILURE, ERROR_INVALID_DATA},  // unlisted: the default
      {0x3B, ERROR_INVALID_DATA},
  };
  // Results without a mapping, such as CR_FAILURE and 0x3B, give the default passed in, as the
  // next check shows with another default.
  for (const auto& c : cases) EXPECT_EQ(CM_MapCrToWin32Err(c.result, ERROR_INVALID_DATA), c.error) << c.result;
  EXPECT_EQ(CM_MapCrToWin32Err(CR_FAILURE, ERROR_GEN_FAILURE), ERROR_GEN_FAILURE);
}

}  // namespace
