// The JSON animation document: an ordered list of steps under "animations",
// each with an optional camera "posture" and a list of "overlays" entries.
//
// Reading rules. The root and the step list follow the dynamic-value
// conversions (a key of another type takes the default). The posture and the
// overlay entries follow the stricter rules the documents were written for:
// a key that is present with another JSON type reads as 0, 64-bit guids are
// read exactly.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "qtk/dyobj.h"

namespace veld {

// The camera move of one step; durations in ms, angles in degrees, the
// centre in world coordinates.
struct MapPostureRecord {
  bool hasPosture = false;
  double duration = 0;
  double delay = 0;  // recorded only
  double pitch = 0;
  double heading = 0;
  double zoom = 0;
  double centerX = 0;
  double centerY = 0;
  double centerZ = 0;
  uint32_t animationId = 0;
};

// The view's posture when a step is read: the default of every missing key.
struct MapCurrentPosture {
  double centerX = 0;
  double centerY = 0;
  double zoom = 0;
  double pitch = 0;
  double heading = 0;
};

// Keys of the posture object, as bits of ReadPosture's `presentKeys`.
enum MapPostureKeyBit : uint32_t {
  kPostureKeyZoom = 1u << 0,
  kPostureKeyDuration = 1u << 1,
  kPostureKeyMoveTo = 1u << 2,
  kPostureKeyHeading = 1u << 3,
  kPostureKeyPitch = 1u << 4,
  kPostureKeyDelay = 1u << 5,
  kPostureKeyAll = (1u << 6) - 1,
};

// One overlay entry of a step.
struct OverlayOptions {
  int64_t overlayGuid = 0;
  uint32_t itemGuid = 0;
  int32_t animationType = 0;
  int64_t referenceOverlayGuid = 0;
  uint32_t referenceItemGuid = 0;
  float delay = 0;
  float duration = 0;
  bool hasAfterEnd = false;
  int32_t afterEnd = 0;
  int32_t animationStyle = 0;
  bool hasValue = false;
  double from = 0;
  double to = 0;
  bool hasFps = false;
  int32_t advisedFps = 10;
  float savedScale = 1.0f;
  int64_t savedPosition[3] = {0, 0, 0};
  std::vector<uint32_t> animationIds;
  // Keys of the item animators started for this entry.
  std::vector<uint64_t> animatorKeys;
};

// One step of the document as its readers get it: the name and the step
// object written back as compact JSON text.
struct JsonAnimationStep {
  std::string name;
  std::string json;
  // The step object itself while the document it was read from lives
  // (the in-place reader's); null otherwise.
  const qtk::dyobj::Dyobj* object = nullptr;
};

// Reads the root of `length` bytes of `text` (no NUL needed). False for
// null or empty text, text that is not JSON, and a root whose "animations"
// is missing, not an array or empty; `steps` is then left empty.
bool ReadAnimationSteps(const char* text, size_t length, std::vector<JsonAnimationStep>* steps);
// The same, keeping the step objects in `objects` (each step's `object`
// points there while `objects` is left as it is); the steps' text is
// written only `withText`.
bool ReadAnimationSteps(const char* text, size_t length, std::vector<JsonAnimationStep>* steps,
                        std::vector<qtk::dyobj::Dyobj>* objects, bool withText);

// Reads a "moveto" text: spaces dropped, split at ",", two or three pieces
// give longitude and latitude (each the leading decimal number of its
// piece, 0 without one, narrowed to float) converted to world coordinates.
// False (outputs untouched) for any other piece count.
bool ReadMoveTo(const std::string& text, double* x, double* y);

// Reads a posture object over `current`. `presentKeys` gets the bits of the
// keys found. False (record untouched) when none of the six keys is there.
bool ReadPosture(const qtk::dyobj::Dyobj& posture, const MapCurrentPosture& current, MapPostureRecord* out,
                 uint32_t* presentKeys);

// Reads one overlay entry. False (entry to be skipped) when none of
// "overlayGuid", "itemGuid", "animationType", "delay" and "duration" is
// present.
bool ReadOverlayEntry(const qtk::dyobj::Dyobj& entry, OverlayOptions* out);

}  // namespace veld
