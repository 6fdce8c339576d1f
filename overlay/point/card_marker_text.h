// The texts of card markers: values substituted into card XML, and the
// placeholder lists that a card layout's parameter JSON gives.
//
// Pure functions; any thread.
#pragma once

#include <stddef.h>

#include <map>
#include <string>
#include <vector>

namespace veld {

// Replaces the placeholders "${key}" (or, when the text has none, "{key}")
// of every key by its XML-escaped value (the special characters and the
// control characters as entities, so a value can neither close an attribute
// nor open an element). An inserted value is never searched
// again, so a value that holds a placeholder stays as it is. False when
// nothing could be substituted (empty text or table).
bool SubstituteCardXml(std::string& xml, const std::map<std::string, std::string>& params);

// The scalar members of a JSON object as (name, value text), in member
// order; a later member of the same name replaces the earlier value in its
// place. Null, booleans, numbers and strings count; objects and arrays are
// skipped. False when the text is not a JSON object.
bool ReadCardLayoutParams(const std::string& json, std::vector<std::pair<std::string, std::string>>& out);

// Longest placeholder name that fits the 128-byte placeholder buffer with
// "${" and "}".
inline constexpr size_t kCardPlaceholderNameMax = 124;

// For each XML of a layout, the placeholder "${name}" of every pair and its
// value, appended to two parallel lists. Names too long for a placeholder
// are skipped.
void AppendCardLayoutPlaceholders(const std::vector<std::pair<std::string, std::string>>& pairs, size_t xmlCount,
                                  std::vector<std::string>& keys, std::vector<std::string>& values);

}  // namespace veld
