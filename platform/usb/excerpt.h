// Texts from a file cut short for a message: a file can hold a text of any length, a refusal is
// one short line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vxusb {

// `text` when it holds at most `most` bytes; else its first and its last bytes around "...", at
// most `most` bytes of it in all, cut between UTF-8 sequences. The middle goes: the start of a
// value and the end of a path (its file name) say the most.
std::string Excerpt(std::string_view text, std::size_t most);

}  // namespace vxusb
