// Per-frame parameter blocks of the area and traffic render items and their
// buffers: the logic side updates the write block of a tile's (or traffic
// slot's) parameter buffer from the camera and the engine parameters, the
// render side reads the read block. Also the far-fade values that both these
// blocks and the area render items carry, taken from the far-fade record
// (region fade record 2) of the map-core user parameters.
#pragma once

#include <stdint.h>

#include "map_base/core/item/effect_param_buffer.h"

struct RegionFade;

namespace vitrel {
class Framework;
}

namespace maco {

// Kind codes of the parameter-buffer table.
inline constexpr int32_t kAreaParamKind = 100;
inline constexpr int32_t kTrafficParamKind = 510;
// User-parameter record id of the far-fade record.
inline constexpr int32_t kFarFadeRecordId = 2;
// Engine float parameters the blocks read.
inline constexpr int32_t kFloatParamProgress = 5;
inline constexpr int32_t kFloatParamZoom = 57;
inline constexpr int32_t kFloatParamTrafficWidthScale = 58;
inline constexpr int32_t kFloatParamRoadNarrowScale = 68;
inline constexpr int32_t kFloatParamRoadNarrowFactor = 69;
inline constexpr int32_t kFloatParamHeightScale = 71;

// The far-fade values a shader reads: anchor, vector, parameters and colour
// parameters.
struct FarFadeBlock {
  float anchor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float vec[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float param[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float color_param[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The far-fade record of `framework`'s user parameters; false and a zeroed
// block when there is none.
bool ReadFarFadeBlock(vitrel::Framework* framework, FarFadeBlock* block);
// anchor = (centre x, centre y, colour-fade flag, alpha-fade flag), vector
// = (direction x, direction y, 0, projected flag), parameters = the first
// range, colour parameters = the second range; flags as 1.0 or 0.0. The
// shaders read anchor z above 0.5 as "colour fade on" (1.0 mixes the
// colour; 2.0 would compute the ramp without mixing) and anchor w above 0.5
// as "alpha fade on".
void FillFarFadeBlock(const RegionFade& record, FarFadeBlock* block);
// Copies the block into a parameter block's far-fade fields.
void CopyFarFade(const FarFadeBlock& block, veld::RenderEffectParamBlock* out);

class AreaParamBlock : public veld::RenderEffectParamBlock {
 public:
  AreaParamBlock();
  ~AreaParamBlock() override;
  // M = translation (origin - eye, -eye z); P = M x view-projection;
  // s1 = the camera's scale, t = the style-change progress, k = the
  // camera's zoom level truncated; the far fade from the far-fade record.
  void Update(const EffectUpdaterParam* param) override;
  // As Update; true when the far-fade record was found.
  bool UpdateBlock(const EffectUpdaterParam* param);
};

class TMCDynamicEffect : public veld::RenderEffectParamBlock {
 public:
  TMCDynamicEffect();
  ~TMCDynamicEffect() override;
  // M = diag(1, 1, h, 1) x translation (origin - eye, -eye z) with h =
  // float 71; P = M x view-projection; s1 = float 58, t = the style-change
  // progress, k = float 57 truncated, s2 = float 68, last = 1 - float 69.
  void Update(const EffectUpdaterParam* param) override;

  float last = 0.0f;
};

using AreaParamBuffer = EffectParamBuffer<AreaParamBlock>;
using TrafficParamBuffer = EffectParamBuffer<TMCDynamicEffect>;

// Creators of the parameter-buffer table (mode 0); the caller owns the
// reference.
EffectParamBufferBase* CreateAreaParamBuffer();
EffectParamBufferBase* CreateTrafficParamBuffer();

}  // namespace maco
