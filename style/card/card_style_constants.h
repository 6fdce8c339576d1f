// Values of the card style data store.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace veld {

// Log tag of the card styles.
inline constexpr char kCardStyleLogTag[] = "card.style";

// Id of no string, no template and no record.
inline constexpr int32_t kCardStyleNoId = -1;
// Multiplier of the string hash: h = c + kCardStringHashMultiplier * h.
inline constexpr uint32_t kCardStringHashMultiplier = 31;
// Bits of the paired-record presence word: bit (id & kCardPresenceMask).
inline constexpr int32_t kCardPresenceMask = 31;

// Defaults of a card material (the values an absent message field keeps).
inline constexpr int32_t kCardMaterialDefaultValue = 0;
inline constexpr int32_t kCardMaterialDefaultExtra = 0;
inline constexpr float kCardMaterialDefaultScale = 1.0f;
inline constexpr float kCardMaterialDefaultOffset = 0.0f;
inline constexpr int32_t kCardMaterialDefaultKind = 4;
// Encoded material records longer than this are not decoded.
inline constexpr size_t kCardMaterialMaxEncodedBytes = 64 * 1024;

}  // namespace veld
