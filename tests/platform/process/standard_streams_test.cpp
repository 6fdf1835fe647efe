// Descriptors 0, 1 and 2 closed at the start: each is opened on /dev/null, so that the next file
// the program opens never takes the number of standard output; open ones are left as they are.
#include "platform/process/standard_streams.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

// st_rdev tells device nodes apart, which matters when comparing against /dev/null.
bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

TEST(StandardStreams, ClosedOnesLeadToDevNullAndAFileOpenedNextTakesNoneOfTheirNumbers) {
  const std::vector<std::vector<int>> closedSets = {{1}, {0, 2}, {0, 1, 2}};
  for (const auto& closed : closedSets) {
    // Each set runs in a child of its own, so closing descriptors leaves the test runner's streams
    // alone.
    const vxtest::ChildOutcome outcome = vxtest::InChild([&]() -> std::string {
      struct stat null {};
      struct stat before[3] = {};
      if (::stat("/dev/null", &null) != 0) return "no /dev/null";
      // Records what each open descriptor referred to; entries for descriptors closed below go
      // unused.
      for (int fd = 0; fd <= 2; ++fd) ::fstat(fd, &before[fd]);
      for (int fd : closed) ::close(fd);
      std::string report;
      std::string why;
      if (!vxplat::OpenClosedStandardStreams(why)) report += "returned false: " + why + "; ";
      for (int fd = 0; fd <= 2; ++fd) {
        struct stat now {};
        const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
        if (::fstat(fd, &now) != 0) {
          report += std::to_string(fd) + " is closed; ";
        } else if (!SameFile(now, wasClosed ? null : before[fd])) {
          report += std::to_string(fd) + (wasClosed ? " is not /dev/null; " : " was changed; ");
        }
      }
      // open returns the lowest free number, so a result of 2 or less means a standard number was
      // still free; a failed open returning -1 also lands here.
      const int next = ::open("/dev/null", O_RDONLY);
      if (next <= 2) report += "a file opened next got " + std::to_string(next);
      return report;
    });
    // Set after the child has run, so it labels only the two expectations below.
    SCOPED_TRACE("closed: " + std::to_string(closed.size()) + " from " + std::to_string(closed.front()));
    EXPECT_EQ(outcome.Ending(), "");
    EXPECT_EQ(outcome.report, "");
  }
}

}  // namespace
