#include "platform/usb/scenario_json.h"

#include <algorithm>
#include <set>
#include <utility>
#include <vector>

#include "platform/usb/excerpt.h"
#include "platform/usb/scenario.h"

namespace vxusb {
namespace {

using Json = nlohmann::json;

// Builds the document from the parser's events, keeping track of where it is, and refuses a file
// beyond the loader's bounds before building more of it.
class DocumentBuilder : public Json::json_sax_t {
 public:
  explicit DocumentBuilder(Json& document) : document_(document) {}

  bool null() override { return Put(nullptr); }
  bool boolean(bool value) override { return Put(value); }
  bool number_integer(number_integer_t value) override { return Put(value); }
  bool number_unsigned(number_unsigned_t value) override { return Put(value); }
  bool number_float(number_float_t value, const string_t&) override { return Put(value); }
  bool string(string_t& value) override {
    if (value.size() > kScenarioMostText) return Refuse(TooLong());
    return Put(std::move(value));
  }
  bool binary(binary_t&) override { return Refuse("binary data"); }  // not in JSON text

  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool end_object() override { return Close(); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool end_array() override { return Close(); }

  bool key(string_t& name) override {
    Level& level = levels_.back();
    level.key = name;
    if (name.size() > kScenarioMostText) return Refuse(TooLong());
    if (!level.keys.insert(std::move(name)).second) return Refuse("given twice");
    return true;
  }

  bool parse_error(std::size_t, const std::string& token, const Json::exception& error) override {
    if (error.id == 406) return Refuse(Excerpt(token, kScenarioMostQuoted) + " is too large a number");
    // "[json.exception.parse_error.101] parse error at line 1, ...": the text from "parse error",
    // with the token it quotes cut short.
    std::string what = error.what();
    const auto cut = what.find("] ");
    if (cut != std::string::npos) what.erase(0, cut + 2);
    const std::string lastRead = "last read: '" + token + "'";
    if (const auto at = what.find(lastRead); at != std::string::npos) {
      what.replace(at, lastRead.size(), "last read: '" + Excerpt(token, kScenarioMostQuoted) + "'");
    }
    problem_ = "not valid JSON: " + what;
    return false;
  }

  // Where the value being read goes, as the loader names keys.
  std::string Key() const {
    std::string key;
    for (std::size_t i = 0; i < levels_.size(); ++i) {
      const Level& level = levels_[i];
      if (level.value->is_array()) {
        // A container being read is in its array already; any other value is not yet.
        const bool inner = i + 1 < levels_.size();
        key += "[" + std::to_string(level.value->size() - (inner ? 1 : 0)) + "]";
      } else if (!level.key.empty() || !level.keys.empty()) {
        key += (key.empty() ? "" : ".") + level.key;
      }
    }
    return key.empty() ? "(top level)" : Excerpt(key, kScenarioMostQuoted);
  }

  const std::string& Where() const { return where_; }
  const std::string& Problem() const { return problem_; }

 private:
  struct Level {
    Json* value;                 // the object or array being filled
    std::string key;             // an object's key being read
    std::set<std::string> keys;  // an object's keys so far
  };

  static std::string TooLong() { return "holds a text of more than " + std::to_string(kScenarioMostText) + " bytes"; }

  bool Refuse(const std::string& problem) {
    where_ = Key();
    problem_ = problem;
    return false;
  }

  // Puts a value where the parse is; the containers that enclose it do not move while it is read.
  Json* Place(Json value) {
    if (levels_.empty()) return &(document_ = std::move(value));
    Json& parent = *levels_.back().value;
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    return &(parent[levels_.back().key] = std::move(value));
  }

  bool Counted() {
    return ++values_ <= kScenarioMostValues ||
           Refuse("the file holds more than " + std::to_string(kScenarioMostValues) + " values");
  }

  bool Put(Json value) {
    if (!Counted()) return false;
    Place(std::move(value));
    return true;
  }

  bool Open(Json container) {
    if (levels_.size() == kScenarioMostDepth) {
      return Refuse("objects and arrays nest more than " + std::to_string(kScenarioMostDepth) + " deep");
    }
    if (!Counted()) return false;
    levels_.push_back({Place(std::move(container)), {}, {}});
    return true;
  }

  bool Close() {
    levels_.pop_back();
    return true;
  }

  Json& document_;
  std::vector<Level> levels_;
  std::size_t values_ = 0;
  std::string where_;
  std::string problem_;
};

// Where the first NUL byte of `text` stands, as a parse error names a place; empty when there is none.
std::string NulPlace(std::string_view text) {
  const std::size_t at = text.find('\0');
  if (at == std::string_view::npos) return "";
  const std::size_t lineStart = text.rfind('\n', at);
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(text.begin(), text.begin() + at, '\n'));
  const std::size_t column = at - (lineStart == std::string_view::npos ? 0 : lineStart + 1) + 1;
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

}  // namespace

bool ReadScenarioJson(std::string_view text, Json& document, std::string& key, std::string& problem) {
  document = Json();
  // The parser takes a NUL byte outside a string for the end of the text and would use the part in
  // front of it: a file with one is refused whole. JSON never holds one (in a string it is \u0000).
  if (const std::string place = NulPlace(text); !place.empty()) {
    key.clear();
    problem = "not valid JSON: a NUL byte at " + place;
    return false;
  }
  DocumentBuilder builder(document);
  if (Json::sax_parse(text, &builder)) return true;
  key = builder.Where();
  problem = builder.Problem();
  return false;
}

}  // namespace vxusb
