/*
 * Converts a template animation item into a label animation. BuildTemplateLabelAnimation copies
 * the item's fields into a configuration and a parameter block, and CreateTemplateLabelAnimation
 * wraps both in a new object. Each checks the type itself, since the factory can also be called
 * directly.
 */
#include "smartmap/animation/template_label_animation.h"

#include "smartmap/animation/json_animation_parser.h"

namespace smartmap {

namespace {

bool IsLabelAnimationType(int32_t type) {
  return type == kTemplateAnimationValue || type == kTemplateAnimationTranslate || type == kTemplateAnimationPopIn;
}

// The named parameter as a float, `fallback` when the template lacks it.
template <typename T>
T Param(const CZvSmartMapAnimationData& animation, const char* name, T fallback) {
  // A lookup with find leaves the item's map unchanged. The result type follows the fallback: 0.0
  // gives doubles for positions, 1.0f gives floats for scale and alpha.
  auto it = animation.m_mapParams.find(name);
  return it != animation.m_mapParams.end() ? static_cast<T>(it->second) : fallback;
}

}  // namespace

bool TemplateLabelAnimation::isTranslation() const { return m_config.type == kTemplateAnimationTranslate; }

vitrel::SmartPtr<TemplateLabelAnimation> CreateTemplateLabelAnimation(const TemplateLabelAnimationConfig& config,
                                                                      const TemplateLabelAnimationParams& params) {
  if (!IsLabelAnimationType(config.type)) return vitrel::SmartPtr<TemplateLabelAnimation>();
  vitrel::SmartPtr<TemplateLabelAnimation> animation = vitrel::MakeSmart<TemplateLabelAnimation>();
  animation->m_config = config;
  animation->m_params = params;
  // Set only here, so an object made without this factory reports false.
  animation->m_initialised = true;
  return animation;
}

vitrel::SmartPtr<TemplateLabelAnimation> BuildTemplateLabelAnimation(
    const vitrel::SmartPtr<CZvSmartMapAnimationData>& animation) {
  if (!animation || !IsLabelAnimationType(animation->m_nAnimKind)) return vitrel::SmartPtr<TemplateLabelAnimation>();
  const CZvSmartMapAnimationData& from = *animation;
  TemplateLabelAnimationConfig config;
  config.first = from.m_nCurve;
  config.type = from.m_nAnimKind;
  config.third = from.m_nFillMode;
  config.name = from.m_strName;
  // The copied vector holds smart pointers, so the entries themselves stay shared with the
  // template item.
  config.entries = from.m_vecEntries;

  TemplateLabelAnimationParams params;
  // The slots are told apart only by position, so this order must match the one documented for
  // timing.
  params.timing[0] = from.m_nDuration;
  params.timing[1] = from.m_nStartOffset;
  params.timing[2] = from.m_nRepeatCount;
  params.timing[3] = from.m_nDelay;
  params.timing[4] = from.m_nRepeatMode;
  if (from.m_nAnimKind == kTemplateAnimationTranslate) {
    // Each point takes three slots. Slots 2 and 5, the third coordinates, keep their 0, which is
    // why the target starts at 3.
    params.translate[0] = Param(from, "fromPosX", 0.0);
    params.translate[1] = Param(from, "fromPosY", 0.0);
    params.translate[3] = Param(from, "toPosX", 0.0);
    params.translate[4] = Param(from, "toPosY", 0.0);
  } else {
    // An alpha item running from 0 to 1 carries no scale names, so the block becomes 1, 1, 0, 1
    // and the label keeps its size.
    params.alphaScale[0] = Param(from, "fromScale", 1.0f);
    params.alphaScale[1] = Param(from, "toScale", 1.0f);
    params.alphaScale[2] = Param(from, "fromAlpha", 1.0f);
    params.alphaScale[3] = Param(from, "toAlpha", 1.0f);
  }
  return CreateTemplateLabelAnimation(config, params);
}

}  // namespace smartmap
