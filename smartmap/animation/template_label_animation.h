// Template animations of a scene (alpha and scale sets, translations and
// the scale pop-in of the KML records) turned into label animations that
// the view's label animation service plays on a placemark's label: the
// animation's configuration, its parameter block and the factory that
// makes the animation of a configuration's type.
//
// Threads: the scene's logic thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "render/base/ref_counted.h"
#include "smartmap/smart_data_item.h"

namespace smartmap {

// The scale pop-in the KML records ask for (alpha and scale).
inline constexpr int32_t kTemplateAnimationPopIn = 1003;
// The sixth integer of every parameter block.
inline constexpr int32_t kTemplateLabelFrameRate = 30;

struct TemplateLabelAnimationConfig {
  int32_t first = 0;
  int32_t type = 0;
  int32_t third = 0;
  std::string name;
  std::vector<vitrel::SmartPtr<SmartAnimationEntry>> entries;
  std::string extra[2];
};

struct TemplateLabelAnimationParams {
  // Duration, start offset, repeat count, delay, repeat mode.
  int32_t timing[5] = {0, 0, 0, 0, 0};
  int32_t frameRate = kTemplateLabelFrameRate;
  // Alpha and scale kinds: from scale, to scale, from alpha, to alpha.
  float alphaScale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Translation: the source point, then the target point.
  double translate[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 0.0};
};

// A label animation of a template's type: its configuration and
// parameters, read by the label animation service that plays it.
class TemplateLabelAnimation : public vitrel::RefCounted {
 public:
  const TemplateLabelAnimationConfig& config() const { return m_config; }
  const TemplateLabelAnimationParams& params() const { return m_params; }
  int32_t type() const { return m_config.type; }
  bool initialised() const { return m_initialised; }
  bool isTranslation() const;
  float fromScale() const { return m_params.alphaScale[0]; }
  float toScale() const { return m_params.alphaScale[1]; }
  float fromAlpha() const { return m_params.alphaScale[2]; }
  float toAlpha() const { return m_params.alphaScale[3]; }

 private:
  friend vitrel::SmartPtr<TemplateLabelAnimation> CreateTemplateLabelAnimation(
      const TemplateLabelAnimationConfig& config, const TemplateLabelAnimationParams& params);
  TemplateLabelAnimationConfig m_config;
  TemplateLabelAnimationParams m_params;
  bool m_initialised = false;
};

// The label animation of the configuration's type (1000, 1002, 1003), set
// up and initialised; empty for any other type.
vitrel::SmartPtr<TemplateLabelAnimation> CreateTemplateLabelAnimation(const TemplateLabelAnimationConfig& config,
                                                                      const TemplateLabelAnimationParams& params);

// Converts a template animation; empty when its type has no label
// animation (or no template is given).
vitrel::SmartPtr<TemplateLabelAnimation> BuildTemplateLabelAnimation(
    const vitrel::SmartPtr<CZvSmartMapAnimationData>& animation);

}  // namespace smartmap
