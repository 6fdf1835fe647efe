// A write that leaves all of its bytes in a regular file or none: a full disk or the file-size
// limit may take the first part of a line and refuse the rest, and the next line would then go on
// in the middle of the cut one. The file may have other writers (a shell's `>>` hands it to other
// programs too, with O_APPEND or not), so only what this write added is cut off, and only while
// nothing has come after it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace vxplat {

using WriteCall = ssize_t (*)(int fd, const void* bytes, std::size_t size);

// Writes `bytes` to `fd`, a regular file, with `write` (write(2), or QuietWrite where no signal may
// come of it), going on after a short write. Returns true when all were written. Else false with
// errno the refusal's; the part that was written is cut off again, and the description's position
// moved back to its start, when the file still ends with it (read back to be sure) and the
// position is right behind it. A part that another writer has since followed stays. Nothing closes
// the moment between that look and the cut: a writer that takes no lock and appends just then
// loses its bytes with ours.
bool WriteWhole(int fd, std::string_view bytes, WriteCall write);

}  // namespace vxplat
