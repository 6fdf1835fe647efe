// The dialog's two dumps write what the dump functions write for the same record, in both forms.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/configuration_dump.h"
#include "app/string_descriptors.h"
#include "tests/app/form_dialog_harness.h"

namespace {

using DialogDumps = FormDialogTest;

// For each form, the dialog's member writes the same lines as the free dump function given the
// same record. The lines are then split into trace lines and "U " user lines, and each count is
// checked.
TEST_P(DialogDumps, FieldDumpInBothFormsAndHexDumpGoThroughTheDumpFunctions) {
  VX_CHIP_CONFIGURATION record;
  // The whole record, padding included, is zeroed, so the member and the function see identical
  // bytes.
  std::memset(&record, 0, sizeof record);
  record.VendorID = 0x1234;
  WriteStringDescriptors(record, u"abc", u"d", u"1");
  record.FlashEEPROMDetection = GPIOInputUsed;
  Run([&](FormDialog& dialog, HWND) {
    struct Case {
      const char* name;
      std::function<void()> member;
      std::function<void()> function;
      std::size_t traceLines;
      std::size_t userLines;
    };
    const Case cases[] = {
        {"write form", [&] { dialog.LogConfiguration(&record, FALSE); }, [&] { LogConfigurationFields(record, FALSE); }, 23, 0},
        {"read form", [&] { dialog.LogConfiguration(&record, TRUE); }, [&] { LogConfigurationFields(record, TRUE); }, 31, 8},
        {"hex", [&] { dialog.LogHexDump(&record); }, [&] { LogConfigurationHex(record); }, 0, 10},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      // The member runs first and its lines are taken. Because `NewLogLines` returns only lines
      // written since its last call, the second call below returns the function's lines alone.
      c.member();
      const std::vector<std::string> lines = NewLogLines();
      c.function();
      EXPECT_EQ(lines, NewLogLines());
      std::size_t user = 0;
      // `rfind` from position 0 is a starts-with test for the user-line prefix.
      for (const std::string& line : lines) user += line.rfind("U ", 0) == 0;
      EXPECT_EQ(lines.size() - user, c.traceLines);
      EXPECT_EQ(user, c.userLines);
    }
  });
}

// Every case above runs once on the user-interface thread and once on a worker.
INSTANTIATE_ON_BOTH_THREADS(DialogDumps);

}  // namespace
