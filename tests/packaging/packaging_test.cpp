// The udev rule and the desktop entry, read as the system reads them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/usb/usb_ids.h"

namespace {

// Reads a packaging file from the folder in VX_PACKAGING_DIR, or from the current directory after
// recording a failure. A file that cannot be opened records a failure and yields no lines. getline
// splits on LF only, so a CR stays at the end of each line.
std::vector<std::string> Lines(const std::string& name) {
  const char* folder = std::getenv("VX_PACKAGING_DIR");
  EXPECT_NE(folder, nullptr);
  std::ifstream file(std::string(folder ? folder : ".") + "/" + name);
  EXPECT_TRUE(file) << name;
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Vendor and product are formatted as four lowercase hex digits. One single line must carry both
// ids, the usb subsystem match and the uaccess tag; matches spread over several lines do not
// count.
TEST(UdevRule, TagsEveryDeviceOfTheFamilyForTheUserAtTheSeat) {
  const auto lines = Lines("70-vexor-programmer.rules");
  for (const auto& id : vxusb::FamilyUsbIds()) {
    char vendor[32], product[32];
    std::snprintf(vendor, sizeof vendor, "ATTR{idVendor}==\"%04x\"", id.vendorId);
    std::snprintf(product, sizeof product, "ATTR{idProduct}==\"%04x\"", id.productId);
    bool tagged = false;
    for (const auto& line : lines) {
      tagged = tagged || (Contains(line, vendor) && Contains(line, product) && Contains(line, "SUBSYSTEM==\"usb\"") &&
                          Contains(line, "TAG+=\"uaccess\""));
    }
    EXPECT_TRUE(tagged) << vendor << " " << product;
  }
}

// Comment and blank lines are skipped. Any occurrence of the three words fails, even inside a
// longer token.
TEST(UdevRule, ChangesNoModeOwnerOrGroup) {
  for (const auto& line : Lines("70-vexor-programmer.rules")) {
    if (line.empty() || line[0] == '#') continue;
    EXPECT_FALSE(Contains(line, "MODE")) << line;
    EXPECT_FALSE(Contains(line, "OWNER")) << line;
    EXPECT_FALSE(Contains(line, "GROUP")) << line;
  }
}

TEST(DesktopEntry, StartsTheProgramWithItsIcon) {
  const auto lines = Lines("vexor-programmer.desktop");
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "[Desktop Entry]");
  // Returns the text after "key=" on the first line that starts with it, or an empty string when
  // there is none. The value is compared whole, so surrounding spaces would fail.
  auto value = [&](const std::string& key) {
    for (const auto& line : lines) {
      if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return std::string();
  };
  EXPECT_EQ(value("Type"), "Application");
  EXPECT_EQ(value("Exec"), "vexor-programmer");
  EXPECT_EQ(value("Icon"), "vexor-programmer");
  EXPECT_EQ(value("Terminal"), "false");
}

}  // namespace
