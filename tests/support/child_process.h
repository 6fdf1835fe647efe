// A check that runs in a child process: one that changes what a process cannot take back (its user,
// its session, its descriptors 0 to 2) or may end or stop the process that runs it.
#pragma once

#include <functional>
#include <string>

namespace vxtest {

struct ChildOutcome {
  int status = -1;     // as waitpid gives it
  std::string report;  // what the check returned; empty when all was as it expected
  // "" when the child ended normally with status 0, else how it ended ("killed by signal 13", ...).
  std::string Ending() const;
};

// Forks; the child runs `check`, hands its report to the parent and ends with status 0.
ChildOutcome InChild(const std::function<std::string()>& check);

}  // namespace vxtest
