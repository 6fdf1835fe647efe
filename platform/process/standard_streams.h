// Descriptors 0, 1 and 2 as every program expects them. A program started with one of them closed
// (`program >&-`, some launchers and daemons) gives that number to the next file it opens: its
// standard output would then go into that file, an X server connection or the log file, say.
#pragma once

#include <string>

namespace vxplat {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed: for reading on 0, for writing
// on 1 and 2. False when one stays closed, with `why` saying which and the reason (a system without
// a usable /dev/null): the program must not start then. First thing in main, before anything opens
// a file.
bool OpenClosedStandardStreams(std::string& why);

}  // namespace vxplat
