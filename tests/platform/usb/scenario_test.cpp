/*
 * Tests scenario files. vxusb::LoadScenario parses a JSON file into a Scenario, BuildSimulatedHost
 * turns that into a SimulatedHost whose chips answer WinUSB calls, and ScopedHost installs the
 * host so that CreateFileW and WinUsb_* calls reach it. Tests drive chips through control
 * transfers, then read back the transfer log and flash files the chips write. Others check
 * MakeHost's choice between a simulated and the system host. Most of the rest check that each
 * malformed file, value or path is refused with a message naming the file and the key, and, where
 * checked, that nothing is left on disk. Scratch files live in one "scenario" folder under
 * VX_TEST_TMP or /tmp.
 */
#include "platform/usb/scenario.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "platform/process/own_files.h"
#include "platform/usb/chip/chip_record.h"
#include "platform/usb/host_choice.h"
#include "tests/platform/usb/usb_fixture.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;
using vxusb::Scenario;

// create_directories does nothing when the folder already exists, so every helper can call this
// before each write.
fs::path TempDir() {
  const char* base = std::getenv("VX_TEST_TMP");
  auto dir = fs::path(base ? base : "/tmp") / "scenario";
  fs::create_directories(dir);
  return dir;
}

// Replaces any earlier file of that name and returns its full path. Binary mode keeps bytes such
// as NUL or "\r" exactly as given. The ofstream is a temporary, so the file is flushed and closed
// before the path is returned.
std::string WriteFile(const std::string& name, const std::string& text) {
  const auto path = (TempDir() / name).string();
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

// A file that cannot be opened yields an empty string, because the stream buffer then supplies no
// characters.
std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Only the entries directly in the folder are listed; comparing two listings shows whether a
// refused load created or removed anything there.
std::set<fs::path> Listing(const fs::path& folder) {
  return {fs::directory_iterator(folder), fs::directory_iterator()};
}

// Produces the form the stored_configuration key takes: two lowercase hex digits per byte, so a
// 152-byte record gives 304 digits, the length the stored_short case demands. The 3-byte buffer
// holds two digits and the terminating NUL.
std::string RecordHex(const vxchip::Record& record) {
  std::string hex;
  char byte[3];
  for (UCHAR b : record) {
    std::snprintf(byte, sizeof byte, "%02x", b);
    hex += byte;
  }
  return hex;
}

// A host built from a scenario and installed for the test.
class ScenarioHost : public UsbTest {
 protected:
  // The scenario file is named after the running test, so tests do not overwrite one another's
  // files. The relative transfer_log and flash_file paths inside it resolve against the scenario's
  // folder, here the scratch folder. Failures are reported with the loader's or builder's message.
  vxusb::SimulatedHost& Build(const std::string& json) {
    Scenario scenario;
    std::string error;
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    EXPECT_TRUE(vxusb::LoadScenario(WriteFile(name + ".json", json), scenario, error)) << error;
    built_ = vxusb::BuildSimulatedHost(scenario, error);
    EXPECT_NE(built_, nullptr) << error;
    // built_ owns the host and scopedBuilt_ keeps it installed for the rest of the test.
    scopedBuilt_.emplace(*built_);
    return *built_;
  }

  // The buffer length is taken from the setup packet's Length, so a zero-length write needs no
  // data pointer. The byte count is dropped; only success or failure comes back, with the reason
  // left in GetLastError.
  BOOL Transfer(WINUSB_INTERFACE_HANDLE handle, WINUSB_SETUP_PACKET setup, UCHAR* data = nullptr) {
    ULONG transferred = 0;
    return WinUsb_ControlTransfer(handle, setup, data, setup.Length, &transferred, nullptr);
  }

  // UsbTest's own tear-down runs while the built host is still installed; only then is it
  // uninstalled.
  void TearDown() override {
    UsbTest::TearDown();
    scopedBuilt_.reset();
  }

  // Declared before scopedBuilt_, so members are destroyed in reverse order: the host is
  // uninstalled first and freed after.
  std::unique_ptr<vxusb::SimulatedHost> built_;
  std::optional<vxusb::ScopedHost> scopedBuilt_;
};

// Three devices: the first sets every key, the second only fail_open, and the third takes every
// default. Chip order follows the devices array.
TEST_F(ScenarioHost, GoodFileBuildsEveryChip) {
  // A record with its own vendor, product and serial, embedded as hex so that the loaded chip can
  // be compared with it byte for byte.
  vxchip::Record stored = vxchip::MakeFactoryRecord(0x1111, 0x2222, u"77");
  const auto log = (TempDir() / "good.log").string();
  // The log of an earlier run is removed so that the searches below can only find lines from this
  // run.
  fs::remove(log);
  auto& host = Build(R"({
    "transfer_log": "good.log",
    "devices": [
      { "vid": "0x2B1E", "pid": "0x7E16", "usb": 2, "family": "vexor16", "firmware_version": "0x0102",
        "interfaces": 3, "serial": "ABC123", "stored_configuration": ")" + RecordHex(stored) + R"(",
        "fail_configuration_reads": 2, "fail_configuration_writes": 1, "fail_open": false },
      { "fail_open": true },
      { }
    ] })");
  ASSERT_EQ(host.ChipCount(), 3u);
  auto& first = host.Chip(0);
  EXPECT_EQ(first.InstanceId(), u"USB\\VID_2B1E&PID_7E16\\ABC123");
  // The two devices without a serial are given 000000000001 and 000000000002, with the default
  // 2B1E:7E32 identity.
  EXPECT_EQ(host.Chip(1).InstanceId(), u"USB\\VID_2B1E&PID_7E32\\000000000001");
  EXPECT_EQ(host.Chip(2).InstanceId(), u"USB\\VID_2B1E&PID_7E32\\000000000002");
  EXPECT_EQ(first.StoredConfiguration(), stored);
  // The same register bit is set for the default chip in DefaultIsOneFactoryVexor32OnUsb3.
  EXPECT_EQ(first.Register(0x00018400) & 0x02000000, 0u);  // Vexor16

  // The second chip cannot be opened; the others can.
  EXPECT_EQ(Open(host.Chip(1).InterfacePath()), INVALID_HANDLE_VALUE);
  // "fail_open": true makes CreateFileW refuse the interface path with ERROR_ACCESS_DENIED.
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  WINUSB_INTERFACE_HANDLE handle = Start(first);
  UCHAR record[152];
  // "fail_configuration_reads": 2 makes the first two configuration reads (C0 CF) time out and the
  // third succeed. The log records each failure as error 121, the number of ERROR_SEM_TIMEOUT.
  EXPECT_FALSE(Transfer(handle, {0xC0, 0xCF, 1, 0, 152}, record));
  EXPECT_EQ(GetLastError(), ERROR_SEM_TIMEOUT);
  EXPECT_FALSE(Transfer(handle, {0xC0, 0xCF, 1, 0, 152}, record));
  EXPECT_TRUE(Transfer(handle, {0xC0, 0xCF, 1, 0, 152}, record));
  // "fail_configuration_writes": 1 fails the first configuration write (40 CF) once. A write with
  // Length 0 carries no data.
  EXPECT_FALSE(Transfer(handle, {0x40, 0xCF, 0, 0, 0}));
  EXPECT_TRUE(Transfer(handle, {0x40, 0xCF, 0, 0, 0}));
  UCHAR version[4];
  EXPECT_TRUE(Transfer(handle, {0xC0, 0xF1, 0, 0, 4}, version));
  // "0x0102" comes back little-endian: byte 0 is 0x02 and byte 1 is 0x01, as the log line "02 01
  // 00 00" below shows.
  EXPECT_EQ(version[0] | version[1] << 8, 0x0102);
  // Bytes 2 and 3 of the device descriptor are bcdUSB, little-endian; "usb": 2 gives 0x0210, and
  // the log shows them as "10 02".
  const auto header = [&] {
    UCHAR device[18];
    ULONG transferred = 0;
    WinUsb_GetDescriptor(handle, USB_DEVICE_DESCRIPTOR_TYPE, 0, 0, device, 18, &transferred);
    return device[2] | device[3] << 8;
  }();
  EXPECT_EQ(header, 0x0210);
  Close();

  // One line per request, in order.
  const std::string text = ReadText(log);
  // Each log line is "chipN", the eight setup bytes in wire order, then "ok" with the byte count
  // and data, or "error" with the Windows error number. wLength is little-endian, so 152 appears
  // as "98 00".
  EXPECT_NE(text.find("chip0 C0 CF 01 00 00 00 98 00 -> error 121\n"), std::string::npos) << text;
  EXPECT_NE(text.find("chip0 40 CF 00 00 00 00 00 00 -> ok 0\n"), std::string::npos) << text;
  EXPECT_NE(text.find("chip0 C0 F1 00 00 00 00 04 00 -> ok 4 : 02 01 00 00\n"), std::string::npos) << text;
  // 80 06 00 01 is GET_DESCRIPTOR for descriptor type 1 (device), index 0; 0x12 is the 18 bytes
  // asked for.
  EXPECT_NE(text.find("chip0 80 06 00 01 00 00 12 00 -> ok 18 : 12 01 10 02"), std::string::npos) << text;
}

// A full disk, or the file-size limit, costs the transfer log whole lines, never part of one, and the
// next line that reaches it follows a record of how many are missing there.
TEST_F(ScenarioHost, ATransferLogAtAFullDiskKeepsWholeLinesAndSaysWhereSomeAreMissing) {
  const auto log = (TempDir() / "full.log").string();
  fs::remove(log);
  auto& host = Build(R"({ "transfer_log": "full.log", "devices": [ {} ] })");
  WINUSB_INTERFACE_HANDLE handle = Start(host.Chip(0));
  UCHAR version[4];
  // Every request below writes this same 52-byte line, so lines that are kept and lines that are
  // dropped can be counted in the file.
  const std::string line = "chip0 C0 F1 00 00 00 00 04 00 -> ok 4 : 05 01 00 00\n";
  EXPECT_TRUE(Transfer(handle, {0xC0, 0xF1, 0, 0, 4}, version));
  {
    // The file may grow to 62 bytes while the limit holds. The first line already takes 52, so the
    // second would be cut after 10 bytes and is dropped whole, and so is the third. EFBIG is the
    // errno of a write past the file-size limit.
    vxtest::FileSizeLimit disk(line.size() + 10);  // the next line is cut after 10 bytes
    EXPECT_TRUE(Transfer(handle, {0xC0, 0xF1, 0, 0, 4}, version));
    EXPECT_TRUE(Transfer(handle, {0xC0, 0xF1, 0, 0, 4}, version));
  }
  // With the limit gone, this fourth line is written after a note that two lines are missing,
  // carrying the errno of the failed write.
  EXPECT_TRUE(Transfer(handle, {0xC0, 0xF1, 0, 0, 4}, version));
  Close();
  EXPECT_EQ(ReadText(log), line + "2 line(s) missing here: writing the transfer log failed! " + std::to_string(EFBIG) +
                               "\n" + line);
}

// The flash file need not exist yet: the chip starts with no stored configuration, a configuration
// write saves the record there, and a second host built from the same scenario loads it back.
TEST_F(ScenarioHost, FlashFileIsLoadedAndSaved) {
  const auto flash = (TempDir() / "chip.flash").string();
  fs::remove(flash);
  auto& host = Build(R"({ "devices": [ { "flash_file": "chip.flash" } ] })");
  auto& chip = host.Chip(0);
  EXPECT_FALSE(chip.StoredConfiguration().has_value());
  WINUSB_INTERFACE_HANDLE handle = Start(chip);
  vxchip::Record record = chip.ConfigurationAnswer();
  // One field is changed so that what is saved differs from the factory answer.
  record[vxchip::field::kFifoMode] = 0;
  EXPECT_TRUE(Transfer(handle, {0x40, 0xCF, 0, 0, 152}, record.data()));
  Close();
  // The file holds exactly one 152-byte record and nothing else.
  EXPECT_EQ(fs::file_size(flash), 152u);

  Scenario scenario;
  std::string error;
  ASSERT_TRUE(vxusb::LoadScenario(WriteFile("flash.json", R"({ "devices": [ { "flash_file": "chip.flash" } ] })"),
                                  scenario, error));
  // A second host built from a fresh load; it is not installed, since only its loaded record is
  // read.
  auto again = vxusb::BuildSimulatedHost(scenario, error);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->Chip(0).StoredConfiguration(), record);
}

// A path is the file the kernel opens for it: "link/.." is the folder above the link's target,
// for the record read at load and for the one saved.
TEST_F(ScenarioHost, FlashFilePathIsTakenAsTheKernelTakesIt) {
  // link points to inner/deeper. The kernel follows the link before applying "..", so
  // "link/../x.flash" reaches inner/x.flash. Removing "link/.." as text would instead give
  // folder/x.flash.
  const fs::path folder = TempDir() / "kernel_path";
  fs::remove_all(folder);
  fs::create_directories(folder / "inner" / "deeper");
  fs::create_symlink("inner/deeper", folder / "link");
  const vxchip::Record stored = vxchip::MakeFactoryRecord(0x1111, 0x2222, u"55");
  // The stored record is placed only where the kernel's reading of the path leads.
  std::ofstream(folder / "inner" / "x.flash", std::ios::binary) << std::string(stored.begin(), stored.end());
  const std::string path = (folder / "scenario.json").string();
  std::ofstream(path) << R"({ "devices": [ { "flash_file": "link/../x.flash" } ] })";
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(vxusb::LoadScenario(path, scenario, error)) << error;
  built_ = vxusb::BuildSimulatedHost(scenario, error);
  ASSERT_NE(built_, nullptr) << error;
  scopedBuilt_.emplace(*built_);
  auto& chip = built_->Chip(0);
  EXPECT_EQ(chip.StoredConfiguration(), stored);

  WINUSB_INTERFACE_HANDLE handle = Start(chip);
  vxchip::Record record = chip.ConfigurationAnswer();
  record[vxchip::field::kFifoMode] = 0;
  EXPECT_TRUE(Transfer(handle, {0x40, 0xCF, 0, 0, 152}, record.data()));
  Close();
  const auto saved = chip.StoredConfiguration();
  ASSERT_TRUE(saved.has_value());
  // The configuration write changed a field, so the saved record is not the one loaded.
  EXPECT_NE(*saved, stored);
  EXPECT_EQ(ReadText((folder / "inner" / "x.flash").string()), std::string(saved->begin(), saved->end()));
  // No file appears where a textual reading of the path would have put it.
  EXPECT_FALSE(fs::exists(folder / "x.flash"));
}

// "default" gives a simulated host with one chip. That chip has the factory record for 2B1E:7E32
// and serial 000000000001, and its hardware ids carry REV_0300, the USB 3 level.
TEST(ScenarioChoice, DefaultIsOneFactoryVexor32OnUsb3) {
  std::string error;
  auto host = vxusb::MakeHost("default", error);
  ASSERT_NE(host, nullptr) << error;
  auto* simulated = dynamic_cast<vxusb::SimulatedHost*>(host.get());
  ASSERT_NE(simulated, nullptr);
  ASSERT_EQ(simulated->ChipCount(), 1u);
  auto& chip = simulated->Chip(0);
  EXPECT_EQ(chip.ConfigurationAnswer(), vxchip::MakeFactoryRecord(0x2B1E, 0x7E32, u"000000000001"));
  // This is the register bit that is clear for the vexor16 chip of GoodFileBuildsEveryChip.
  EXPECT_NE(chip.Register(0x00018400) & 0x02000000, 0u);
  std::u16string ids;
  std::u16string expected = vxusb::MultiString({u"USB\\VID_2B1E&PID_7E32&REV_0300", u"USB\\VID_2B1E&PID_7E32"});
  EXPECT_EQ(host->GetHardwareIds(chip.DeviceNode(), ids), CR_SUCCESS);
  EXPECT_EQ(ids, expected);
  EXPECT_GT(vxusb::DefaultScenario().devices[0].spec.firmwareVersion, 0x102u);
}

// The chips on this machine's USB, of which the test machine has none. "none" asks for them where
// unset means a simulated chip.
TEST(ScenarioChoice, UnsetEmptyOrNoneIsTheSystemHost) {
  // The cast gives the list the element type const char*; a bare nullptr has type nullptr_t, so
  // the element type could not be deduced.
  for (const char* value : {static_cast<const char*>(nullptr), "", "none"}) {
    SCOPED_TRACE(value ? value : "unset");
    std::string error;
    auto host = vxusb::MakeHost(value, error);
    ASSERT_NE(host, nullptr) << error;
    EXPECT_EQ(dynamic_cast<vxusb::SimulatedHost*>(host.get()), nullptr);
    // paths starts non-empty, so the empty result shows that the listing replaced its contents
    // rather than leaving them untouched.
    std::vector<std::u16string> paths{u"x"};
    EXPECT_EQ(host->ListInterfacePaths(vxusb::kPyreneInterfaceClass, u"", paths), CR_SUCCESS);
    EXPECT_TRUE(paths.empty());
  }
}

// A host of the test's own is installed first, so that the test can check that a refused scenario
// leaves it the one in force.
TEST(ScenarioChoice, RefusedScenarioInstallsNothing) {
  vxusb::SimulatedHost mine;
  vxusb::ScopedHost scoped(mine);
  const auto path = WriteFile("refused.json", R"({ "devices": [ { "usb": 4 } ] })");
  ASSERT_EQ(setenv("VEXOR_SIMULATION", path.c_str(), 1), 0);
  std::string error;
  EXPECT_FALSE(vxusb::InstallHostFromEnvironment(error));
  // The loader's message is prefixed with the variable's name, so the user sees where the path
  // came from.
  EXPECT_EQ(error, "VEXOR_SIMULATION: " + path + ": devices[0].usb: 4 is outside 2 to 3");
  EXPECT_EQ(&vxusb::CurrentHost(), &mine);
  unsetenv("VEXOR_SIMULATION");
}

// The threadsafe style re-runs the test binary for the child, so the child starts fresh. The
// variable is set inside the statement, so only the child sees it. The first CurrentHost call
// reads it, and the refused scenario ends the process with EXIT_FAILURE; the message is matched
// against standard error.
TEST(ScenarioChoiceDeathTest, FirstUseWithARefusedScenarioEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto path = WriteFile("death.json", R"({ "devices": [ { "colour": "red" } ] })");
  EXPECT_EXIT(
      {
        setenv("VEXOR_SIMULATION", path.c_str(), 1);
        vxusb::CurrentHost();
      },
      ::testing::ExitedWithCode(EXIT_FAILURE), "VEXOR_SIMULATION: .*death.json: devices\\[0\\].colour: unknown key");
}

// name is both the test name shown and the scenario's file name; message is compared after the
// path prefix the loader adds.
struct BadFile {
  const char* name;
  std::string json;
  std::string message;  // after "<path>: "
  friend void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }
};

class BadScenario : public ::testing::TestWithParam<BadFile> {};

// One line that no byte of it can break or turn into a terminal's escape sequence.
bool PrintableLine(const std::string& text) {
  return std::none_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

TEST_P(BadScenario, IsRefusedNamingTheFileAndTheKey) {
  const auto& c = GetParam();
  const auto path = WriteFile(std::string(c.name) + ".json", c.json);
  Scenario scenario;
  // A filled field shows that a refused load empties the Scenario rather than leaving earlier
  // content in it.
  scenario.transferLog = "left over";
  std::string error;
  EXPECT_FALSE(vxusb::LoadScenario(path, scenario, error));
  EXPECT_EQ(error, path + ": " + c.message);
  EXPECT_TRUE(PrintableLine(error)) << error;
  EXPECT_TRUE(scenario.devices.empty());
  EXPECT_TRUE(scenario.transferLog.empty());
}

// Wraps the given keys in a file holding one device, so that each case names only the keys under
// test.
std::string Device(const std::string& keys) { return R"({ "devices": [ { )" + keys + R"( } ] })"; }

// Repeated("0", 3) gives "0, 0, 0"; because list starts as the value, a count of 0 or 1 still
// gives one value.
std::string Repeated(const std::string& value, std::size_t times) {
  std::string list = value;
  for (std::size_t i = 1; i < times; ++i) list += ", " + value;
  return list;
}

// Worked bounds: "too_large" is the 17 bytes of its object plus 1048576 spaces, 1048593 in all. In
// "too_many_values" the top object and the devices array are values 1 and 2, so devices[0] to
// devices[4093] reach 4096 and devices[4094] is refused. Long texts are quoted as 32 characters,
// "...", and the last 32, so "long_number" shows "1" and 31 zeros in front. 18446744073709551615
// still fits a 64-bit unsigned integer; one more does not, so it counts as a non-integer number.
INSTANTIATE_TEST_SUITE_P(
    Files, BadScenario,
    ::testing::Values(
        BadFile{"not_json", "{ \"devices\": [ ", "not valid JSON: parse error at line 1, column 16: syntax error while parsing value - unexpected end of input; expected '[', '{', or a literal"},
        BadFile{"top_array", "[]", "(top level): expected an object, found an array"},
        BadFile{"no_devices", "{}", "devices: missing"},
        BadFile{"unknown_top", R"({ "devices": [], "colour": 1 })", "colour: unknown key"},
        BadFile{"devices_object", R"({ "devices": {} })", "devices: expected an array, found an object"},
        BadFile{"device_number", R"({ "devices": [ 7 ] })", "devices[0]: expected an object, found an integer"},
        BadFile{"unknown_device_key", Device(R"("vid": "0x2B1E", "colour": "red")"), "devices[0].colour: unknown key"},
        BadFile{"vid_number", Device(R"("vid": 11038)"), "devices[0].vid: expected a string such as \"0x2B1E\", found an integer"},
        BadFile{"vid_bad_hex", Device(R"("vid": "0x2G1E")"), "devices[0].vid: \"0x2G1E\" is not \"0x\" and 1 to 4 hex digits"},
        BadFile{"vid_too_long", Device(R"("vid": "0x12345")"), "devices[0].vid: \"0x12345\" is not \"0x\" and 1 to 4 hex digits"},
        BadFile{"pid_no_prefix", Device(R"("pid": "7E32")"), "devices[0].pid: \"7E32\" is not \"0x\" and 1 to 4 hex digits"},
        BadFile{"usb_4", Device(R"("usb": 4)"), "devices[0].usb: 4 is outside 2 to 3"},
        BadFile{"usb_text", Device(R"("usb": "3")"), "devices[0].usb: expected an integer, found a string"},
        BadFile{"usb_fraction", Device(R"("usb": 3.0)"), "devices[0].usb: expected an integer, found a number"},
        BadFile{"family", Device(R"("family": "vexor64")"), "devices[0].family: \"vexor64\" is neither \"vexor32\" nor \"vexor16\""},
        BadFile{"firmware_empty_hex", Device(R"("firmware_version": "0x")"), "devices[0].firmware_version: \"0x\" is not \"0x\" and 1 to 8 hex digits"},
        BadFile{"interfaces_0", Device(R"("interfaces": 0)"), "devices[0].interfaces: 0 is outside 1 to 8"},
        BadFile{"serial_hyphen", Device(R"("serial": "12-34")"), "devices[0].serial: \"12-34\" is not 1 to 15 ASCII letters and digits"},
        BadFile{"serial_long", Device(R"("serial": "1234567890123456")"), "devices[0].serial: \"1234567890123456\" is not 1 to 15 ASCII letters and digits"},
        BadFile{"serial_twice", R"({ "devices": [ { "serial": "A1" }, {}, { "serial": "A1" } ] })", "devices[2].serial: \"A1\" is already the serial of devices[0]"},
        BadFile{"stored_short", Device(R"("stored_configuration": "00ff")"), "devices[0].stored_configuration: holds 4 characters, not the 304 hex digits of a record"},
        BadFile{"stored_not_hex", Device(R"("stored_configuration": ")" + std::string(300, '0') + "zz00\""), "devices[0].stored_configuration: \"zz\" at digit 301 is not hex"},
        BadFile{"fail_reads_negative", Device(R"("fail_configuration_reads": -1)"), "devices[0].fail_configuration_reads: -1 is outside 0 to 1000000"},
        BadFile{"fail_writes_text", Device(R"("fail_configuration_writes": "2")"), "devices[0].fail_configuration_writes: expected an integer, found a string"},
        BadFile{"fail_open_text", Device(R"("fail_open": "yes")"), "devices[0].fail_open: expected true or false, found a string"},
        BadFile{"checksum_number", Device(R"("stored_checksum_valid": 0)"), "devices[0].stored_checksum_valid: expected true or false, found an integer"},
        BadFile{"flash_and_stored", Device(R"("flash_file": "absent.flash", "stored_configuration": ")" + std::string(304, '0') + "\""), "devices[0].flash_file: cannot be combined with stored_configuration"},
        BadFile{"flash_empty", Device(R"("flash_file": "")"), "devices[0].flash_file: is empty"},
        // Numbers are shown as written, and one too large for any type is refused at its key.
        BadFile{"usb_overflow", Device(R"("usb": 1e400)"), "devices[0].usb: 1e400 is too large a number"},
        BadFile{"overflow_alone", "-1E400", "(top level): -1E400 is too large a number"},
        BadFile{"usb_largest_unsigned", Device(R"("usb": 18446744073709551615)"), "devices[0].usb: 18446744073709551615 is outside 2 to 3"},
        BadFile{"usb_beyond_unsigned", Device(R"("usb": 18446744073709551616)"), "devices[0].usb: expected an integer, found a number"},
        BadFile{"usb_most_negative", Device(R"("usb": -9223372036854775808)"), "devices[0].usb: -9223372036854775808 is outside 2 to 3"},
        BadFile{"usb_negative_zero", Device(R"("usb": -0)"), "devices[0].usb: -0 is outside 2 to 3"},
        BadFile{"interfaces_in_second_device", R"({ "devices": [ {}, { "interfaces": [ 1, 2e999 ] } ] })", "devices[1].interfaces[1]: 2e999 is too large a number"},
        // A key given twice would use one of the values silently.
        BadFile{"key_twice", Device(R"("usb": 2, "usb": 3)"), "devices[0].usb: given twice"},
        BadFile{"top_key_twice", R"({ "devices": [], "devices": [] })", "devices: given twice"},
        // What the file says reaches the terminal as text, on one line.
        BadFile{"control_key", Device(R"("a\nb\u001b[31m\\": 1)"), "devices[0].a\\nb\\u001B[31m\\\\: unknown key"},
        BadFile{"control_value", Device(R"("family": "\r\u009b2J")"), "devices[0].family: \"\\r\\u009B2J\" is neither \"vexor32\" nor \"vexor16\""},
        BadFile{"broken_utf8", "{ \"devices\": [ { \"\xC3\x28\": 1 } ] }", "not valid JSON: parse error at line 1, column 20: syntax error while parsing object key - invalid string: ill-formed UTF-8 byte; last read: '\"\\xC3('; expected string literal"},
        // Serials name device instances, whose names do not count case.
        BadFile{"serial_case", R"({ "devices": [ { "serial": "ab" }, { "serial": "AB" } ] })", "devices[1].serial: \"AB\" is already the serial of devices[0] (as \"ab\": case does not count)"},
        // A NUL would cut the path short.
        BadFile{"flash_nul", Device(R"("flash_file": "x.flash\u0000junk")"), "devices[0].flash_file: \"x.flash\\u0000junk\" holds a NUL character"},
        BadFile{"log_nul", R"({ "transfer_log": "\u0000", "devices": [] })", "transfer_log: \"\\u0000\" holds a NUL character"},
        // A file is used whole: the parser would end the text at a NUL byte and use the part in front.
        BadFile{"nul_after_document", std::string(R"({"devices":[{"serial":"AAA"}]})") + '\0' + "garbage", "not valid JSON: a NUL byte at line 1, column 31"},
        // Bounds: a file too large, too deep, too many values or devices, a text too long for
        // anything real; what a refusal quotes of a long text is its start and its end.
        BadFile{"too_large", R"({ "devices": [] })" + std::string(vxusb::kScenarioMostBytes, ' '), "holds 1048593 bytes, more than the 1048576 a scenario file may hold"},
        BadFile{"too_deep", Device(R"("x": [[[[[[1]]]]]])"), "devices[0].x[0][0][0][0][0]: objects and arrays nest more than 8 deep"},
        BadFile{"too_many_values", R"({ "devices": [ )" + Repeated("0", 5000) + " ] }", "devices[4094]: the file holds more than 4096 values"},
        BadFile{"too_many_devices", R"({ "devices": [ )" + Repeated("{}", 128) + " ] }", "devices: holds 128 devices, more than the 127 one USB bus addresses"},
        BadFile{"long_value", Device(R"("family": ")" + std::string(4097, 'v') + "\""), "devices[0].family: holds a text of more than 4096 bytes"},
        BadFile{"long_key", R"({ "devices": [], ")" + std::string(4097, 'k') + R"(": 1 })", std::string(32, 'k') + "..." + std::string(32, 'k') + ": holds a text of more than 4096 bytes"},
        BadFile{"long_value_quoted", Device(R"("family": "<)" + std::string(4000, 'v') + ">\""), "devices[0].family: \"<" + std::string(31, 'v') + "..." + std::string(31, 'v') + ">\" is neither \"vexor32\" nor \"vexor16\""},
        BadFile{"long_key_quoted", Device("\"" + std::string(4000, 'k') + "\": 1"), "devices[0]." + std::string(32, 'k') + "..." + std::string(32, 'k') + ": unknown key"},
        BadFile{"long_number", Device(R"("usb": 1)" + std::string(5000, '0')), "devices[0].usb: 1" + std::string(31, '0') + "..." + std::string(32, '0') + " is too large a number"},
        BadFile{"long_token", Device(R"("family": ")" + std::string(4000, 's') + R"(\x")"), "not valid JSON: parse error at line 1, column 4030: syntax error while parsing value - invalid string: forbidden character after backslash; last read: '\"" + std::string(31, 's') + "..." + std::string(30, 's') + "\\\\x'"},
        BadFile{"long_path_quoted", Device(R"("flash_file": "no-such-folder/)" + std::string(300, 'p') + "\""), "devices[0].flash_file: \"" + TempDir().string() + "/no-such-folder/" + std::string(17, 'p') + "..." + std::string(32, 'p') + "\": its folder cannot be written to"}),
    [](const auto& info) { return info.param.name; });

// A scenario path that is missing, or that is a folder, is refused before anything is parsed.
TEST(BadScenarioPaths, AreRefusedNamingTheFileAndTheKey) {
  std::string error;
  Scenario scenario;
  const auto missing = (TempDir() / "no-such.json").string();
  EXPECT_FALSE(vxusb::LoadScenario(missing, scenario, error));
  EXPECT_EQ(error, missing + ": cannot be read (No such file or directory)");
  EXPECT_FALSE(vxusb::LoadScenario(TempDir().string(), scenario, error));
  EXPECT_EQ(error, TempDir().string() + ": is not a regular file");

  const auto flash = WriteFile("short.flash", "abc");
  auto path = WriteFile("short_flash.json", Device(R"("flash_file": "short.flash")"));
  EXPECT_FALSE(vxusb::LoadScenario(path, scenario, error));
  // The flash path is shown resolved against the scenario's folder, followed by its size against
  // the 152 bytes of a record.
  EXPECT_EQ(error, path + ": devices[0].flash_file: \"" + flash + "\" holds 3 bytes, not the 152 of a record");

  // A save replaces the file named: through a link, reads and saves would part ways.
  fs::remove(TempDir() / "link.flash");
  // The link leads to the 3-byte file, yet the refusal names the link, so links are refused before
  // the size of their target is checked.
  fs::create_symlink("short.flash", TempDir() / "link.flash");
  path = WriteFile("flash_link.json", Device(R"("flash_file": "link.flash")"));
  EXPECT_FALSE(vxusb::LoadScenario(path, scenario, error));
  EXPECT_EQ(error, path + ": devices[0].flash_file: \"" + (TempDir() / "link.flash").string() +
                       "\" is a symbolic link: name the file it leads to");

  // A path whose folder does not exist is refused at load, before anything tries to write there.
  path = WriteFile("flash_folder.json", Device(R"("flash_file": "no-such-folder/chip.flash")"));
  EXPECT_FALSE(vxusb::LoadScenario(path, scenario, error));
  EXPECT_EQ(error, path + ": devices[0].flash_file: \"" + (TempDir() / "no-such-folder/chip.flash").string() +
                       "\": its folder cannot be written to");

  // A path ending in ".." names a folder, and is shown as written after the scenario's folder.
  path = WriteFile("flash_is_folder.json", Device(R"("flash_file": "sub/..")"));
  EXPECT_FALSE(vxusb::LoadScenario(path, scenario, error));
  EXPECT_EQ(error, path + ": devices[0].flash_file: \"" + TempDir().string() + "/sub/..\" names a folder, not a file");

  path = WriteFile("log_folder.json", R"({ "transfer_log": "/no-such-folder/x.log", "devices": [] })");
  EXPECT_FALSE(vxusb::LoadScenario(path, scenario, error));
  EXPECT_EQ(error, path + ": transfer_log: \"/no-such-folder/x.log\": its folder cannot be written to");

  // An absolute path is shown as written, not joined to the scenario's folder.
  path = WriteFile("log_is_folder.json", R"({ "transfer_log": "/tmp/.", "devices": [] })");
  EXPECT_FALSE(vxusb::LoadScenario(path, scenario, error));
  EXPECT_EQ(error, path + ": transfer_log: \"/tmp/.\" names a folder, not a file");
}

// A FIFO, as the scenario, a flash file or the transfer log, is refused at once: reading or
// appending would wait for a writer or a reader that never comes.
TEST(BadScenarioPaths, FifosAreRefusedWithoutWaiting) {
  // Any FIFO left by an earlier run is removed first, because mkfifo fails on an existing name.
  const auto fifo = (TempDir() / "fifo").string();
  fs::remove(fifo);
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string error;
  Scenario scenario;
  EXPECT_FALSE(vxusb::LoadScenario(fifo, scenario, error));
  EXPECT_EQ(error, fifo + ": is not a regular file");

  auto path = WriteFile("fifo_flash.json", Device(R"("flash_file": "fifo")"));
  EXPECT_FALSE(vxusb::LoadScenario(path, scenario, error));
  EXPECT_EQ(error, path + ": devices[0].flash_file: \"" + fifo + "\" is not a regular file");

  path = WriteFile("fifo_log.json", R"({ "transfer_log": "fifo", "devices": [] })");
  EXPECT_FALSE(vxusb::LoadScenario(path, scenario, error));
  EXPECT_EQ(error, path + ": transfer_log: \"" + fifo + "\" is not a regular file");
}

// Paths that reach one file, however they are spelled, are refused, and a refused file leaves
// nothing behind. Each case runs in a folder of its own holding a record, a link to it, a second
// name of it, and a link to a file that is not there yet.
TEST(BadScenarioPaths, OneFileIsNeverNamedTwice) {
  // message holds {} where the case's folder goes, because each case runs in a folder of its own.
  struct Case {
    const char* name;
    std::string json;
    std::string message;  // after "<scenario>: ", with {} for the folder
  } cases[] = {
      {"same_flash", R"({ "devices": [ { "flash_file": "a.flash" }, { "flash_file": "./sub/../a.flash" } ] })",
       "devices[1].flash_file: \"{}/./sub/../a.flash\" is the file of devices[0].flash_file"},
      {"log_is_flash", R"({ "transfer_log": "new.flash", "devices": [ { "flash_file": "new.flash" } ] })",
       "transfer_log: \"{}/new.flash\" is the file of devices[0].flash_file"},
      {"through_link", R"({ "devices": [ { "flash_file": "stored.flash" }, { "flash_file": "link.flash" } ] })",
       "devices[1].flash_file: \"{}/link.flash\" is the file of devices[0].flash_file"},
      {"second_name", R"({ "devices": [ { "flash_file": "stored.flash" }, { "flash_file": "second.flash" } ] })",
       "devices[1].flash_file: \"{}/second.flash\" is the file of devices[0].flash_file"},
      {"link_to_nothing_yet", R"({ "transfer_log": "ahead.log", "devices": [ { "flash_file": "new.flash" } ] })",
       "transfer_log: \"{}/ahead.log\" is the file of devices[0].flash_file"},
      {"log_is_scenario", R"({ "transfer_log": "scenario.json", "devices": [] })",
       "transfer_log: \"{}/scenario.json\" is the scenario file itself"},
      {"late_refusal", R"({ "transfer_log": "made.log", "devices": [ { "serial": "A1" }, { "serial": "A1" } ] })",
       "devices[1].serial: \"A1\" is already the serial of devices[0]"},
  };
  // Each case starts from a fresh folder, so the listing compared afterwards holds only what the
  // setup made.
  for (const auto& c : cases) {
    const fs::path folder = TempDir() / "twice" / c.name;
    fs::remove_all(folder);
    fs::create_directories(folder / "sub");
    // 152 bytes, the size of a record, so stored.flash itself passes the size check and only the
    // second naming is refused.
    std::ofstream(folder / "stored.flash", std::ios::binary) << std::string(152, '\0');
    fs::create_symlink("stored.flash", folder / "link.flash");
    // second.flash is a second name of the same file, so no comparison of spelled paths can tell
    // it apart from stored.flash.
    fs::create_hard_link(folder / "stored.flash", folder / "second.flash");
    // ahead.log leads to new.flash, which no case creates. link_to_nothing_yet shows that a file
    // yet to be made is still recognised through the link.
    fs::create_symlink("new.flash", folder / "ahead.log");
    const auto path = (folder / "scenario.json").string();
    std::ofstream(path) << c.json;
    // Taken before loading so that the comparison afterwards shows that neither new.flash nor
    // made.log was created by a refused load.
    const auto before = Listing(folder);

    Scenario scenario;
    std::string error;
    EXPECT_FALSE(vxusb::LoadScenario(path, scenario, error)) << c.name;
    std::string message = c.message;
    // Only the first {} is replaced; each message holds at most one.
    if (auto at = message.find("{}"); at != std::string::npos) message.replace(at, 2, folder.string());
    EXPECT_EQ(error, path + ": " + message) << c.name;
    EXPECT_EQ(Listing(folder), before) << c.name;
  }
}

// The files the program writes for itself (its log file) are never a scenario's, however they
// are spelled, and a refused file leaves nothing behind. The program's file is named relative to
// the current folder; the scenario lies in a folder below it, first without that file, then with it.
TEST(BadScenarioPaths, TheProgramsOwnFilesAreNeverNamed) {
  // static, so the file is declared once per process even when the test is repeated.
  static const bool declared = vxplat::DeclareOwnFile(u"program.log");
  ASSERT_TRUE(declared);
  vxtest::ScratchDirectory current;
  const fs::path top = current.Path();
  const fs::path folder = top / "scenarios";
  fs::create_directories(folder / "sub");
  fs::create_directories(top / "inner");
  // to_log and up lead to program.log through links; inner_link exercises ".." applied after the
  // link's target, as in FlashFilePathIsTakenAsTheKernelTakesIt.
  fs::create_symlink("../program.log", folder / "to_log");
  fs::create_symlink("../inner", folder / "inner_link");
  fs::create_symlink("..", folder / "up");
  const std::string scenario = (folder / "scenario.json").string();
  const std::string own = (top / "program.log").string();
  struct Case {
    const char* key;
    std::string path;
  };
  std::vector<Case> cases{
      {"transfer_log", "../program.log"},
      {"devices[0].flash_file", "./../program.log"},
      {"transfer_log", "sub/../../program.log"},
      {"devices[0].flash_file", "to_log"},
      {"transfer_log", "to_log"},
      {"transfer_log", "inner_link/../program.log"},  // ".." from the link's target
      {"devices[0].flash_file", "up/program.log"},
      {"transfer_log", "/proc/self/cwd/program.log"},  // absolute, through the kernel's link to the current folder
  };
  // The first pass runs with program.log absent, so it must be matched as a name yet to be made.
  // The second runs with it present and adds a second name of it.
  for (const bool exists : {false, true}) {
    if (exists) {
      vxtest::WriteFile(own, "a log line\r\r\n");
      // A hard link, so only the file's identity, not its spelling, ties second.log to
      // program.log.
      fs::create_hard_link(own, folder / "second.log");
      cases.push_back({"devices[0].flash_file", "second.log"});
    }
    for (const auto& c : cases) {
      const std::string key = c.key;
      std::ofstream(scenario, std::ios::trunc) << (key == "transfer_log" ? R"({ "transfer_log": ")" + c.path + R"(", "devices": [] })"
                                                                          : Device(R"("flash_file": ")" + c.path + "\""));
      const auto before = Listing(top);
      const auto beforeBelow = Listing(folder);
      Scenario loaded;
      std::string error;
      EXPECT_FALSE(vxusb::LoadScenario(scenario, loaded, error)) << c.path;
      // Relative paths are shown joined to the scenario's folder; absolute ones as written.
      const std::string shown = c.path[0] == '/' ? c.path : folder.string() + "/" + c.path;
      EXPECT_EQ(error, scenario + ": " + key + ": \"" + shown + "\" is the program's own file \"program.log\"");
      EXPECT_EQ(Listing(top), before) << c.path;
      EXPECT_EQ(Listing(folder), beforeBelow) << c.path;
      // A refused load neither creates program.log in the first pass nor removes it in the second.
      EXPECT_EQ(fs::exists(own), exists) << c.path;
    }
  }
}

// A flash file that changed between loading and building is refused like a bad file, and the
// transfer log is not made.
TEST(BadScenarioPaths, AFlashFileSpoiledSinceLoadingStopsTheBuild) {
  const auto flash = (TempDir() / "spoiled.flash").string();
  const auto log = (TempDir() / "spoiled.log").string();
  fs::remove(flash);
  fs::remove(log);
  const auto path = WriteFile("spoiled.json", R"({ "transfer_log": "spoiled.log", "devices": [ { "flash_file": "spoiled.flash" } ] })");
  Scenario scenario;
  std::string error;
  ASSERT_TRUE(vxusb::LoadScenario(path, scenario, error)) << error;
  // Replacing the valid-sized file after loading means only BuildSimulatedHost can notice the
  // change.
  WriteFile("spoiled.flash", "abc");
  EXPECT_EQ(vxusb::BuildSimulatedHost(scenario, error), nullptr);
  // The build's message has its own form, the device index and then the full flash path, unlike
  // the key path the loader reports.
  EXPECT_EQ(error, path + ": devices[0]: " + flash + ": holds 3 bytes, not the 152 of a record");
  // The build refuses before it opens the transfer log, so no log file is left behind.
  EXPECT_FALSE(fs::exists(log));
}

}  // namespace
