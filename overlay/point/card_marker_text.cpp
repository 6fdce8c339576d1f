/*
 * Prepares card texts in two ways: it substitutes escaped values straight into one XML string, or
 * turns a layout's parameter JSON into pairs and then into parallel placeholder lists. Both ways
 * drop names that are too long for a placeholder.
 */
#include "overlay/point/card_marker_text.h"

#include <memory>

#include "collision/core/collision_utils.h"
#include "qtk/dyobj.h"
#include "scene/placemark/smart_map_label_manager.h"

namespace veld {

bool SubstituteCardXml(std::string& xml, const std::map<std::string, std::string>& params) {
  std::map<std::string, std::string> escaped;
  for (const auto& [key, value] : params) {
    // A name of 124 characters makes a placeholder of 127, which leaves one byte of the 128 for
    // the terminator.
    if (key.size() > kCardPlaceholderNameMax) continue;
    escaped.emplace(key, smartmap::EncodeXmlEntities(value));
  }
  return collision::substitutePlaceholders(xml, escaped);
}

bool ReadCardLayoutParams(const std::string& json, std::vector<std::pair<std::string, std::string>>& out) {
  out.clear();
  qtk::dyobj::Dyobj document(new qtk::dyobj::details::DyobjAllocator());
  if (!document.ParseJson(json.c_str()) || document.Kind() != qtk::dyobj::kDyobjObject) return false;
  // Maps a name to its slot in the output: members a=1, b=2, a=3 give (a, 3), (b, 2).
  std::map<std::string, size_t> index;
  for (auto it = document.MemberBegin(); it != document.MemberEnd(); ++it) {
    std::string text;
    if (!it.Value().ToText(text)) continue;
    const std::string name = it.Name() != nullptr ? it.Name() : "";
    const auto found = index.find(name);
    if (found != index.end()) {
      out[found->second].second = text;
    } else {
      index.emplace(name, out.size());
      out.emplace_back(name, text);
    }
  }
  return true;
}

void AppendCardLayoutPlaceholders(const std::vector<std::pair<std::string, std::string>>& pairs, size_t xmlCount,
                                  std::vector<std::string>& keys, std::vector<std::string>& values) {
  // Two XMLs with pairs a and b give the keys a, b, a, b. The length check comes before both
  // pushes, so the lists stay aligned.
  for (size_t i = 0; i < xmlCount; ++i) {
    for (const auto& [name, value] : pairs) {
      if (name.size() > kCardPlaceholderNameMax) continue;
      keys.push_back("${" + name + "}");
      values.push_back(value);
    }
  }
}

}  // namespace veld
