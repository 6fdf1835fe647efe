// Standard error held back for a while (the toolkit's start, whose libraries write what they meet
// straight to it) and passed on however that while ends: when it is let go, and when the process
// ends inside it, by exit() from a library, a fatal signal (an abort, GLib's SIGTRAP, a crash) or a
// sanitizer's report. Only what no process can see coming (_exit() in a library, SIGKILL) ends one
// past it. One hold at a time, on the main thread; a process ending in any thread passes it on.
#pragma once

#include <cstddef>
#include <string>

namespace vxplat {

class HeldStandardError {
 public:
  // Holds from now on. Where no memory file can be had, holds nothing: standard error stays as it is.
  HeldStandardError();
  // Lets go, passing on what is held unless Drop came first.
  ~HeldStandardError();
  HeldStandardError(const HeldStandardError&) = delete;
  HeldStandardError& operator=(const HeldStandardError&) = delete;

  // Everything written to standard error since the hold began.
  std::string Text() const;
  // How many bytes are held: where the next write will stand in Text().
  std::size_t Size() const;
  // Lets go without passing anything on: the caller says it another way.
  void Drop();

 private:
  void End(bool passOn);

  bool m_holding = false;  // this object began the hold in force
};

}  // namespace vxplat
