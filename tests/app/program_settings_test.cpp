// The built programmer refuses settings it cannot use before it starts anything.
#include <gtest/gtest.h>
#include <sys/stat.h>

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
    const char* scenario;  // written to scenario.json first, when given
  } cases[] = {
      {"VEXOR_USB_IDS=1234:abcd,2b1e",
       "vexor-programmer: VEXOR_USB_IDS: pair 2 \"2b1e\" is not vendor:product in hexadecimal (e.g. 1234:abcd); "
       "pairs are separated by commas\n",
       nullptr},
      {"VEXOR_SIMULATION=missing.json", "vexor-programmer: VEXOR_SIMULATION: missing.json", nullptr},
      {"VEXOR_SIMULATION=scenario.json",
       "vexor-programmer: VEXOR_SIMULATION: scenario.json: devices[0].usb: 1e400 is too large a number\n",
       R"({"devices": [{"usb": 1e400}]})"},
      {"VEXOR_SIMULATION=scenario.json",
       "vexor-programmer: VEXOR_SIMULATION: scenario.json: devices[0].a\\nb\\u001B[31m: unknown key\n",
       R"({"devices": [{"a\nb\u001b[31m": 1}]})"},
      {"VEXOR_SIMULATION=fifo", "vexor-programmer: VEXOR_SIMULATION: fifo: is not a regular file\n", nullptr},
  };
  for (const auto& c : cases) {
    vxtest::ScratchDirectory directory;
    if (c.scenario) vxtest::WriteFile(directory.Path() + "/scenario.json", c.scenario);
    ASSERT_EQ(mkfifo((directory.Path() + "/fifo").c_str(), 0600), 0);
    const Outcome run = Programmer(c.settings);
    EXPECT_EQ(run.exitCode, 1) << c.settings << "\n" << run.output;
    EXPECT_EQ(run.output.rfind(c.line, 0), 0u) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_FALSE(vxtest::FileExists(directory.Path() + "/VexorChipConfigurationProg.log")) << "the program started";
  }
}

// The log file is the program's own: a scenario that names it, however spelled, is refused before
// the log file is made, and the refusal names the key.
TEST(ProgramSettings, AScenarioNamingTheLogFileStopsTheProgram) {
  struct Case {
    const char* scenario;
    const char* key;
  } cases[] = {
      {R"({"devices": [{"flash_file": "VexorChipConfigurationProg.log"}]})", "devices[0].flash_file"},
      {R"({"transfer_log": "sub/../VexorChipConfigurationProg.log", "devices": []})", "transfer_log"},
  };
  for (const auto& c : cases) {
    vxtest::ScratchDirectory directory;
    ASSERT_EQ(mkdir((directory.Path() + "/sub").c_str(), 0700), 0);
    vxtest::WriteFile(directory.Path() + "/scenario.json", c.scenario);
    const Outcome run = Programmer("VEXOR_SIMULATION=scenario.json");
    EXPECT_EQ(run.exitCode, 1) << run.output;
    const std::string start = std::string("vexor-programmer: VEXOR_SIMULATION: scenario.json: ") + c.key + ": \"";
    const std::string end = "VexorChipConfigurationProg.log\" is the program's own file \"VexorChipConfigurationProg.log\"\n";
    EXPECT_EQ(run.output.rfind(start, 0), 0u) << run.output;
    EXPECT_TRUE(run.output.ends_with(end)) << run.output;
    EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
    EXPECT_FALSE(vxtest::FileExists(directory.Path() + "/VexorChipConfigurationProg.log"));
  }
}

}  // namespace
