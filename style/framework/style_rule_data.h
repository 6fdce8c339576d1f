// The style rule file: style rules by rule kind and, per map mode, state
// and time, level maps of minimum zoom levels. Nothing is decoded when the
// file arrives: the rule manager receives a copy of the bytes,
// ParseStyleRuleContent as its rules parser and parseLevelMapPbContent as
// its zoom-level-map parser (SetStyleRuleData); it parses the rules when
// it first needs them, and each level map when it is first asked.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "map_base/core/style/style_rule_manager.h"

// The 24-bit level-map key of (mode, state, time):
// (mode & 0xFF) << 16 | (time & 0xFF) << 8 | (state & 0xFF).
uint32_t MakeLevelMapKey(int32_t mode, int32_t state, int32_t time);

// Decodes the rule file and fills the manager: the rules of kinds 0, 1, 2
// and 7 and one level-map item per mode state rule with contents. False (nothing added) for null data, a length < 1 or
// bytes that do not decode.
bool ParseStyleRuleContent(const uint8_t* data, int32_t length, maco::StyleRuleManager* manager);

// Decodes the item's level map into its table (ttag -> minimum level; ttag
// 0 and entries without a minimum level skipped, a repeated ttag keeps the
// last). False without item or contents, or when the contents do not
// decode.
bool parseLevelMapPbContent(maco::StyleMinZoomRuleItem* item);

// Gives the manager a copy of the rule file and the parse function (the
// style framework's handling of style rule data).
void SetStyleRuleData(maco::StyleRuleManager* manager, const uint8_t* data, size_t length);
