#include "collision/core/collision_utils.h"

#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace veld {
namespace collision {

namespace {

bool equals(float a, float b) { return std::fabs(a - b) <= 1e-8f; }
bool near(float a, float b) { return std::fabs(a - b) < 0.5f; }

}  // namespace

int32_t classifyAnchor(float x, float y) {
  if (equals(x, 0.0f) && equals(y, 0.5f)) return 6;
  if (equals(x, 1.0f) && equals(y, 0.5f)) return 5;
  if (equals(x, 0.5f) && equals(y, 1.0f)) return 7;
  if (equals(x, 0.5f) && equals(y, 0.0f)) return 8;
  if (near(x, 0.0f) && near(y, 1.0f)) return 2;
  if (near(x, 1.0f) && near(y, 1.0f)) return 1;
  if (near(x, 1.0f) && near(y, 0.0f)) return 4;
  if (near(x, 0.0f) && near(y, 0.0f)) return 3;
  if (equals(x, 0.5f) && equals(y, 0.5f)) return 9;
  return 0;
}

bool isSameAnchorClass(float x1, float y1, float x2, float y2) {
  return classifyAnchor(x1, y1) == classifyAnchor(x2, y2);
}

uint64_t makeCollisionItemId(uint32_t id, int32_t index) {
  const uint64_t high = index > 0 ? static_cast<uint64_t>(static_cast<uint32_t>(index)) << 32 : 0;
  return high | id;
}

bool substitutePlaceholders(std::string& text, const std::map<std::string, std::string>& values) {
  if (text.empty() || values.empty()) return false;
  // Every placeholder is found in the text as given, then all are replaced
  // in one pass: an inserted value is never searched again, by its own key
  // or by any other.
  struct Match {
    size_t at;
    size_t length;
    const std::string* value;
  };
  std::vector<Match> matches;
  for (const auto& [key, value] : values) {
    char buffer[128];
    snprintf(buffer, sizeof buffer, "${%s}", key.c_str());
    std::string placeholder = buffer;
    size_t at = text.find(placeholder);
    if (at == std::string::npos) {
      snprintf(buffer, sizeof buffer, "{%s}", key.c_str());
      placeholder = buffer;
      at = text.find(placeholder);
    }
    for (; at != std::string::npos; at = text.find(placeholder, at + placeholder.size()))
      matches.push_back(Match{at, placeholder.size(), &value});
  }
  std::stable_sort(matches.begin(), matches.end(), [](const Match& a, const Match& b) { return a.at < b.at; });
  std::string out;
  out.reserve(text.size());
  size_t copied = 0;
  for (const Match& match : matches) {
    // A placeholder inside one already taken (for instance "{a}" within
    // "${a}") stays part of that one.
    if (match.at < copied) continue;
    out.append(text, copied, match.at - copied);
    out += *match.value;
    copied = match.at + match.length;
  }
  out.append(text, copied, std::string::npos);
  text.swap(out);
  return true;
}

}  // namespace collision
}  // namespace veld
