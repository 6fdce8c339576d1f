// The renderer of one draw group of an uploaded lane mesh batch: the
// group's index range over the batch's position and texture blocks, drawn
// with the unlit simple lane technique (palette of 14 colours selected by
// the texture block's third component, per-entry show flags, a sampled
// texture mixed by the colour's alpha). The lane layout node makes one per
// draw group once its batch has GPU buffers and keeps it with the batch;
// each frame only the matrix and the colour change.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/scene/material_param.h"
#include "techniques/materials/material_renderer.h"

namespace vitrel {
class RenderSystem;
class Texture;
}  // namespace vitrel

namespace lane {

class CZvLaneMeshBatch;
struct LaneDrawGroup;

// Entries of the lane palette.
inline constexpr uint32_t kLanePaletteEntries = 14;

class CZvLaneBatchParam : public maco::MaterialParam {
 public:
  CZvLaneBatchParam();
  ~CZvLaneBatchParam() override;

  // Every palette entry takes `rgba`, every show flag 1.
  void SetSolidColour(const float rgba[4]);

  float palette[kLanePaletteEntries * 4] = {};
  float flags[kLanePaletteEntries] = {};
  float shift[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float shrink[2] = {0.0f, 0.0f};
  float gradientAlpha = 1.0f;
};

// Bindings: V.0 g_mvpMatrix, V.1 g_vectorModelcolors, V.2
// g_vectorModelFlags, V.3 shiftParam, V.4 g_shrink_x, V.5 g_shrink_y; P.0
// g_gradientAlpha.
class CZvLaneBatchRenderer : public vitrel::MaterialRendererBase {
 public:
  CZvLaneBatchRenderer();
  ~CZvLaneBatchRenderer() override;

  maco::MaterialParam* CreateRenderState() override;
  CZvLaneBatchParam* GetBatchParam();
  // Samples `texture` from now on (nothing changes when it is the one
  // sampled already or null).
  void SetSampledTexture(vitrel::Texture* texture);
  vitrel::Texture* GetSampledTexture() const { return m_sampled; }

 private:
  // The texture the geometry holds (the geometry keeps the reference).
  vitrel::Texture* m_sampled = nullptr;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override;
};

// The renderer of `group` of `batch`, sampling `texture`; null when the
// render system, the batch's buffers, the texture or the group's range
// (whole triangles inside the batch's indexes) is missing.
vitrel::SmartPtr<CZvLaneBatchRenderer> MakeLaneGroupRenderer(vitrel::RenderSystem* renderSystem,
                                                             CZvLaneMeshBatch* batch, const LaneDrawGroup& group,
                                                             vitrel::Texture* texture);

}  // namespace lane
