// The built programmer refuses settings it cannot use before it starts anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "tests/support/scratch_directory.h"

namespace {

struct Outcome {
  std::string output;  // standard output and standard error
  int exitCode = -1;
};

// Runs the programmer in the current directory with `settings` in its environment (and no
// VEXOR_SIMULATION or VEXOR_USB_IDS besides).
Outcome Programmer(const std::string& settings) {
  // A program that does not stop is ended after 20 s (exit 124).
  const std::string command = "timeout 20 env -u VEXOR_SIMULATION -u VEXOR_USB_IDS QT_QPA_PLATFORM=offscreen " +
                              settings + " " VX_PROGRAM " 2>&1; echo \"exit $?\"";
  Outcome run;
  std::FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  for (int c; (c = std::fgetc(pipe)) != EOF;) run.output.push_back(static_cast<char>(c));
  pclose(pipe);
  const std::size_t mark = run.output.rfind("exit ");
  if (mark != std::string::npos) {
    run.exitCode = std::stoi(run.output.substr(mark + 5));
    run.output.erase(mark);
  }
  return run;
}

TEST(ProgramSettings, RefusedSettingsStopTheProgramWithOneLine) {
  struct Case {
    const char* settings;
    const char* line;
  } cases[] = {
      {"VEXOR_USB_IDS=1234:abcd,2b1e",
       "vexor-programmer: VEXOR_USB_IDS: pair 2 \"2b1e\" is not vendor:product in hexadecimal (e.g. 1234:abcd); "
       "pairs are separated by commas\n"},
      {"VEXOR_SIMULATION=missing.json", "vexor-programmer: VEXOR_SIMULATION: missing.json"},
  };
  for (const auto& c : cases) {
    vxtest::ScratchDirectory directory;
    const Outcome run = Programmer(c.settings);
    EXPECT_EQ(run.exitCode, 1) << c.settings << "\n" << run.output;
    EXPECT_EQ(run.output.rfind(c.line, 0), 0u) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_FALSE(vxtest::FileExists(directory.Path() + "/VexorChipConfigurationProg.log")) << "the program started";
  }
}

}  // namespace
