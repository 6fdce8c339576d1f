// The junction view's screen objects in its render source: kinds and the
// priority keys that order them.
#pragma once

#include <stdint.h>

inline constexpr int32_t kCrossObjectCard = 1;
inline constexpr int32_t kCrossObjectGuideBoard = 4;
inline constexpr int32_t kCrossObjectSky = 10;
inline constexpr int32_t kCrossObjectGuideLine = 11;
// Keys: guide line, sky, then cards and guide boards from 1000 on.
inline constexpr float kCrossGuideLineObjectKey = 300.0f;
inline constexpr float kCrossSkyObjectKey = 900.0f;
inline constexpr float kCrossCardObjectKeyBase = 1000.0f;
// What a tap on the junction view hits, the topmost first: nothing, a
// guide board, a road-name or exit card. (3 is not a part: the engine
// facade's junction listener hides the view on it.)
inline constexpr int32_t kCrossHitNone = 0;
inline constexpr int32_t kCrossHitGuideBoard = 1;
inline constexpr int32_t kCrossHitCard = 2;
