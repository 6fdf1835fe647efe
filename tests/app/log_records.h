// The log file as the list of its records, one per logged line: "T text" for a trace line and
// "U text" for a user line, the stamp taken off. On disk every record ends "\r\r\n" and every line
// feed inside it reads "\r\n"; here the inner ones are "\n" again.
#pragma once

#include <regex>
#include <string>
#include <vector>

namespace vxtest {

struct LogRecord {
  char kind;           // 'T' or 'U'
  std::string text;    // without the stamp and the line end
  std::string stamp;   // a user line's "[date time][thread]"
  std::string thread;  // a user line's thread id
};

inline std::vector<LogRecord> ParseLog(const std::string& file) {
  static const std::regex stamped(R"(^(\[\d+-\d\d-\d\d \d\d:\d\d:\d\d:\d{3}\]\[(\d{6,})\]) ([\s\S]*)$)");
  std::vector<LogRecord> records;
  std::size_t at = 0;
  for (std::size_t end; (end = file.find("\r\r\n", at)) != std::string::npos; at = end + 3) {
    std::string raw = file.substr(at, end - at);
    for (std::size_t lf; (lf = raw.find("\r\n")) != std::string::npos;) raw.replace(lf, 2, "\n");
    std::smatch m;
    if (std::regex_match(raw, m, stamped)) {
      records.push_back({'U', m[3].str(), m[1].str(), m[2].str()});
    } else {
      records.push_back({'T', raw, "", ""});
    }
  }
  return records;
}

// The records as "T text" / "U text".
inline std::vector<std::string> Lines(const std::vector<LogRecord>& records) {
  std::vector<std::string> lines;
  for (const LogRecord& r : records) lines.push_back(std::string(1, r.kind) + " " + r.text);
  return lines;
}

}  // namespace vxtest
