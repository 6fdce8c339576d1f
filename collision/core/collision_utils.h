// Helpers shared by the collision core and its producers: anchor classes,
// 64-bit collision item ids and placeholder substitution in texts.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

namespace veld {
namespace collision {

// Position class 0-9 of an anchor given as fractions of its box (x from left 0
// to right 1, y from top 0 to bottom 1): 5-8 the exact mid-edge points, 1-4
// the quadrants nearest a corner, 9 the exact centre, 0 anything else.
int32_t classifyAnchor(float x, float y);
bool isSameAnchorClass(float x1, float y1, float x2, float y2);

// The id in the low 32 bits, a positive index in the high 32 bits.
uint64_t makeCollisionItemId(uint32_t id, int32_t index);

// Replaces "${key}" (or, when the text has none, "{key}") by the value of
// every key. The placeholders are those of the text as given: an inserted
// value is never searched again, so a value holding a placeholder (its own
// or another key's) is inserted as it is. False for an empty text or table
// (the text is left unchanged).
bool substitutePlaceholders(std::string& text, const std::map<std::string, std::string>& values);

// Passes an id on unchanged.
inline uint64_t identityCollisionId(uint64_t id) { return id; }

}  // namespace collision
}  // namespace veld
