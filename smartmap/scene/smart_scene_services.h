// What a KML scene's selection, highlight and template animations need of
// the view: the smart-grid render-object service (item highlights, the
// highlight record and the selected alias id) and the label animation
// service that plays template animations on placemark labels.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "render/base/ref_counted.h"

namespace smartmap {

class TemplateLabelAnimation;

// The mask of a highlight record: every bit of its lower seven bytes.
inline constexpr uint64_t kHighlightRecordMask = (uint64_t{1} << 56) - 1;

// One highlight the render-object service applies to a render object.
struct SmartHighlightRecord {
  int32_t renderId = 0;
  bool selected = false;
  uint64_t mask = kHighlightRecordMask;
  float from = -1.0f;
  float to = 1.0f;
};

class SmartRenderObjects {
 public:
  virtual ~SmartRenderObjects() = default;
  virtual void setItemHighlight(int32_t renderId, bool on) = 0;
  virtual void applyHighlight(const SmartHighlightRecord& record) = 0;
  // The placemark whose alias is drawn selected (empty: none).
  virtual void setSelectedAliasId(const std::string& placemarkId) = 0;
};

// A template animation handed to the label animation service: the label
// animation, the render ids of the components it plays on and the token
// its events carry.
struct SmartLabelAnimationPlay {
  vitrel::SmartPtr<TemplateLabelAnimation> animation;
  std::vector<int32_t> targets;
  int32_t token = 0;
  std::string name;
};

class SmartLabelAnimations {
 public:
  virtual ~SmartLabelAnimations() = default;
  // False when the animation was not taken.
  virtual bool add(const SmartLabelAnimationPlay& play) = 0;
  virtual void stop(int32_t token) = 0;
  virtual void resume(int32_t token) = 0;
};

// An event of a label animation the service plays.
inline constexpr int32_t kLabelAnimationEventState = 6;
struct SmartLabelAnimationEvent {
  int32_t kind = 0;
  int32_t token = 0;
  int32_t status = 0;
  std::string name;
};

}  // namespace smartmap
