// How a line style record of the style tables becomes the render
// description of a line component: the main line's kind, width and colour,
// the optional second pass (a border or an overlay line), the texture
// windows and the texture items, and the render parameters' flags. The
// record comes from a style source the owner injects (the style tables sit
// above the scene components). Logic thread only.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "map_base/core/effect/render_style.h"
#include "render/base/ref_counted.h"
#include "render/system/texture.h"
#include "scene/line_component/line_render_description.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// The record kind of a line record.
inline constexpr int32_t kLineStyleRecordKindLine = 4;
// The data kind whose points are lifted by kLineStyleLiftedHeight.
inline constexpr int32_t kLineStyleLiftedDataKind = 2;
inline constexpr float kLineStyleLiftedHeight = 0.6f;
// The road sub-kinds that pick the border's edge and turn into sub-kind 4.
inline constexpr int32_t kLineStyleSubKindLeftEdge = 17;
inline constexpr int32_t kLineStyleSubKindRightEdge = 18;
inline constexpr int32_t kLineStyleSubKindRoad = 4;
// The built-in texture of plain lines and of flowing second passes.
inline constexpr int32_t kLinePlainBuiltinTexture = 3;
// The first and second modes of a plain line with a border: the border
// pass before the main one.
inline constexpr int32_t kLineBorderFirstMode = 4;
inline constexpr int32_t kLineBorderSecondMode = 2;
// Widths and ratios within this count as zero.
inline constexpr float kLineStyleWidthTolerance = 1e-8f;
// Repeat lengths of road textures: the centre border mode, textured and
// built-in textures (the last two times the repeat engine value).
inline constexpr float kLineRepeatCentre = 30.0f;
inline constexpr float kLineRepeatTextured = 50.0f;
inline constexpr float kLineRepeatBuiltin = 20.0f;
// The texture category and trace id of style line textures.
inline constexpr int32_t kLineTextureCategory = 18;
inline constexpr int32_t kLineTextureTraceId = 2001;

// A line style record with the two bytes of its list entry.
struct LineStyle {
  int32_t kind = kLineStyleRecordKindLine;
  float width = 0;
  float secondWidth = 0;
  uint32_t colour = 0;  // 0xAARRGGBB
  float intensity = 0;
  uint32_t secondColour = 0;
  float secondIntensity = 0;
  std::vector<maco::RgbaColor> gradientColours;
  uint8_t hasGradient = 0;
  // > 0: a texture of the engine's texture cache.
  int32_t textureId = 0;
  // The entry's geometry kind and sub-kind.
  int32_t geometryKind = 0;
  int32_t subKind = 0;
  // The texture the source resolved for textureId (null when not loaded).
  vitrel::SmartPtr<vitrel::Texture> texture;
};

// What the line's data and the engine's values add to the mapping.
struct LineStyleFlags {
  int32_t dataKind = 1;
  bool useSecondWidth = false;
  bool useDistance = false;
  bool flow = false;
  bool smoothJoins = false;
  bool depthState = false;
  bool stencilEnabled = false;
  uint16_t stencilRef = 0;
  bool perPointValues = false;
  int32_t borderMode = 0;
  float opacity = 1.0f;
  // Engine values: the density scale and the repeat scale.
  float densityScale = 1.0f;
  float repeatScale = 1.0f;
};

// (style key, style state, whole-number zoom, out) -> whether the key has
// a line style there.
using LineStyleSource = std::function<bool(uint64_t, int32_t, int32_t, LineStyle*)>;

// A texture of the engine's texture cache by its id (kind 3); shares the
// loaded texture when there is one.
class TextureIdItem : public LineParamItem {
 public:
  TextureIdItem(int32_t texture_id, vitrel::SmartPtr<vitrel::Texture> texture)
      : LineParamItem(kLineItemKeyTexture, kLineItemKindTextureId, texture_id), texture_(std::move(texture)) {}
  std::unique_ptr<LineParamItem> clone() const override { return std::make_unique<TextureIdItem>(id(), texture_); }
  int32_t category() const { return kLineTextureCategory; }
  const vitrel::SmartPtr<vitrel::Texture>& texture() const { return texture_; }

 private:
  vitrel::SmartPtr<vitrel::Texture> texture_;
};

// The repeat length of a line's texture: kLineRepeatCentre in the centre
// border mode, else kLineRepeatTextured (textured) or kLineRepeatBuiltin
// times the repeat scale; then times the density scale.
float LineRepeatLength(int32_t border_mode, bool textured, float repeat_scale, float density_scale);
// Refreshes what the engine's repeat and density scales decide in an
// installed description: the main line's density (twice the density
// scale) and the texture windows of the main line and the second pass at
// the repeat length. Nothing without a main line and render parameters.
void RefreshLineRepeat(LineRenderSet* set, float repeat_scale, float density_scale);

// Installs the description a line record gives into `set` (main line,
// second pass, render parameters, distance mode, gradient); origin and
// area are the component's at its next rebuild. False, with `set`
// unchanged, for a record that is not a line record.
bool MapLineStyle(const LineStyle& style, const LineStyleFlags& flags, LineRenderSet* set);

}  // namespace veld
