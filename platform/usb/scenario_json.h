// The JSON reading of the scenario loader (inside platform/usb): the text as a document, with
// what the loader needs that a plain parse does not give: the key at which a number is too large
// for a double, keys given twice in one object, which a plain parse would silently drop, and the
// loader's bounds (scenario.h), checked as the text is read.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vxusb {

// Reads `text` into `document`. False when the text is refused, with `key` holding where (as the
// loader names keys: devices[0].usb; empty when no key applies) and `problem` what went wrong.
bool ReadScenarioJson(std::string_view text, nlohmann::json& document, std::string& key, std::string& problem);

}  // namespace vxusb
