// A hook into write(2) for the tests that must act between a write and what the code under test
// does next: while the write's signal is still held back, or before the code looks at what its
// write did to a shared file. Linked into a test program (an object library), it stands in for
// write(2) in all of the program's own code; the C library's streams write past it.
#pragma once

#include <functional>

namespace vxtest {

// Runs once right after the next write(2) of the program's own code, which returns as it would have
// without it (errno too); empty again from then on.
extern std::function<void()> g_afterNextWrite;

}  // namespace vxtest
