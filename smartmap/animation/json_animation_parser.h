// The tween entries of a smart-map animation step ("tweenanimation") read
// into template animation items (kind 41) of a scene data cache: one item
// per "translate", "alpha" and "scale" of every set element, for the
// entry's placemarks. And what a smart-map scene does for the animation
// steps that drive its placemarks.
//
// Threads: the scene's logic thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "smartmap/smart_data_cache.h"

namespace smartmap {

// Kinds of the template animation items.
inline constexpr int32_t kTemplateAnimationTranslate = 1002;
inline constexpr int32_t kTemplateAnimationValue = 1000;
// Fill modes: vanish after the end, fill before the start, keep the end.
inline constexpr int32_t kTemplateFillVanish = 0;
inline constexpr int32_t kTemplateFillBefore = 1;
inline constexpr int32_t kTemplateFillAfter = 2;

class JsonAnimationParser {
 public:
  explicit JsonAnimationParser(CZvSmartMapDataCache* data) : m_data(data) {}
  // Reads the step text's "tweenanimation" list into the data; false only
  // for a null text.
  bool Parser(const char* text);
  const CZvSmartMapDataCache* data() const { return m_data; }

 private:
  CZvSmartMapDataCache* m_data;
};

// An event of a smart-map scene's template animations.
struct SmartAnimationEvent {
  static constexpr int32_t kKindTemplateAnimation = 21;
  int32_t kind = 0;
  std::string placemarkId;
  std::string animationName;
  int32_t state = 0;
};

// What a smart-map scene offers the steps of its animation document.
class SmartAnimationScene {
 public:
  virtual ~SmartAnimationScene() = default;
  // Applies the template animations of `data` for the placemark to its
  // component (the first `count` of them when 0 < count < their number,
  // else all); how many were applied, 0 without component.
  virtual int32_t applyTemplateAnimations(const std::string& placemarkId, const CZvSmartMapDataCache& data,
                                          int32_t count) = 0;
  // A step started (true) or ended.
  virtual void notifyAnimationTimelineType(bool start, int32_t timelineId, const std::string& name) = 0;
  // Shows or hides the components of the placemarks.
  virtual void showComponents(bool show, const std::vector<std::string>& placemarkIds) = 0;
};

}  // namespace smartmap
