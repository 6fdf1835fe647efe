/*
 * Shortens text for a message by keeping its head and its tail around "...", without splitting a
 * UTF-8 sequence.
 */
#include "platform/usb/excerpt.h"

namespace vxusb {
namespace {

bool Continues(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string Excerpt(std::string_view text, std::size_t most) {
  if (text.size() <= most) return std::string(text);
  std::size_t head = most / 2;
  while (head > 0 && Continues(text[head])) --head;
  // With 20 bytes and most 9, head is 4 and tail starts at 15, keeping 5 bytes; both adjustments
  // only drop bytes.
  std::size_t tail = text.size() - (most - most / 2);
  while (tail < text.size() && Continues(text[tail])) ++tail;
  return std::string(text.substr(0, head)) + "..." + std::string(text.substr(tail));
}

}  // namespace vxusb
