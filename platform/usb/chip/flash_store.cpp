#include "platform/usb/chip/flash_store.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

namespace vxchip {

bool ReadFlashFile(const std::string& path, std::optional<Record>& stored, std::string& error) {
  stored.reset();
  std::error_code code;
  const auto status = std::filesystem::status(path, code);
  if (status.type() == std::filesystem::file_type::not_found) return true;
  if (code) {
    error = "cannot be read (" + code.message() + ")";
    return false;
  }
  if (status.type() != std::filesystem::file_type::regular) {
    error = "is not a regular file";
    return false;
  }
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in && !in.eof()) {
    error = "cannot be read (" + std::string(std::strerror(errno)) + ")";
    return false;
  }
  if (bytes.size() != kRecordSize) {
    error = "holds " + std::to_string(bytes.size()) + " bytes, not the 152 of a record";
    return false;
  }
  Record record;
  std::memcpy(record.data(), bytes.data(), kRecordSize);
  stored = record;
  return true;
}

bool WriteFlashFile(const std::string& path, const Record& record) {
  const std::string temporary = path + ".new";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(reinterpret_cast<const char*>(record.data()), static_cast<std::streamsize>(record.size()));
    out.flush();
    if (!out) {
      std::remove(temporary.c_str());
      return false;
    }
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

bool EraseFlashFile(const std::string& path) {
  return std::remove(path.c_str()) == 0 || errno == ENOENT;
}

}  // namespace vxchip
