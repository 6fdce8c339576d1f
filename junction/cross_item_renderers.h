// The junction's item renderers: for each mesh item of the data service's
// lists they choose colour, texture and renderer and queue one renderer into
// the frame's layout parameter. Item buffers are made once (the first frame
// that draws the item moves its blocks to the GPU) and reused every frame.
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "junction/cross_mesh_items.h"
#include "junction/cross_render_resources.h"
#include "map_base/mesh/point_item_placement.h"
#include "render/base/ref_counted.h"
#include "render/system/render_states.h"

namespace vitrel {
class LayoutParameter;
class RenderSystem;
class Renderer;
class Texture;
}  // namespace vitrel

// Item types of DrawJunctionItems: styled items, the two fixed colours.
inline constexpr int32_t kCrossItemsStyled = 0;
inline constexpr int32_t kCrossItemsBlack = 1;
inline constexpr int32_t kCrossItemsWhite = 2;
inline constexpr int32_t kCrossItemsFreshTextured = 3;
// State selectors (depth-stencil preset, blend preset, rasterizer preset).
inline constexpr int32_t kCrossDepthPresetPlain = 10;
inline constexpr int32_t kCrossDepthPresetDescriptor = 18;
// The render engine's less-or-equal compare function (depth compare word).
inline constexpr uint32_t kCrossDepthCompareLessEqual = 2;
inline constexpr int32_t kCrossBlendPresetAlpha = 2;
inline constexpr int32_t kCrossRasterPresetModel = 3;
inline constexpr int32_t kCrossRasterPresetTextured = 5;
// Draw-order keys.
inline constexpr int32_t kCrossOrderModel = 202013;
inline constexpr int32_t kCrossOrderPlain = 201111;
inline constexpr int32_t kCrossOrderTextured = 201109;
inline constexpr int32_t kCrossOrderStyledModel = 201108;
inline constexpr int32_t kCrossOrderBillboard = 2000104;
// Blend preset of textures whose colours carry their alpha already (the
// cards' frame buffers).
inline constexpr int32_t kCrossBlendPresetPremultiplied = 4;
// DrawStyledModels: flag bit 1 draws depth-tested (state kind 9), else over
// what is drawn (kind 15); alpha below this draws nothing.
inline constexpr int32_t kCrossStyledDepthTested = 2;
inline constexpr int32_t kCrossDepthPresetStyledTested = 9;
inline constexpr int32_t kCrossDepthPresetStyledOver = 15;
inline constexpr float kCrossStyledMinAlpha = 0.001f;
// The light intensity of the lit styled models.
inline constexpr float kCrossStyledLightIntensity = 1.0f;
// Texture-coordinate strides of the textured renderer.
inline constexpr uint32_t kCrossNarrowUvStride = 8;
inline constexpr uint32_t kCrossWideUvStride = 16;
// Alpha below which the textured renderer's pixels are discarded.
inline constexpr float kCrossDiscardAlpha = 0.01f;
// Intensity of the default light set.
inline constexpr float kCrossDefaultLightIntensity = 0.95f;

// One style entry of the junction: ARGB colour and image reference (empty:
// no texture).
struct CrossStyleEntry {
  uint32_t argb = 0;
  std::string image;
  // The image id of card styles.
  int32_t value = 0;
};

// The junction's style entries by (class code, sub code): read from the
// junction records of the view's map style (cross_style_source.h) or set by
// the host. An item whose codes have no entry is not drawn.
class CrossStyleTable : public vitrel::RefCounted {
 public:
  void Put(int32_t classCode, int32_t subCode, const CrossStyleEntry& entry);
  const CrossStyleEntry* Find(int32_t classCode, int32_t subCode) const;
  size_t Size() const { return entries_.size(); }

 private:
  static uint64_t Key(int32_t classCode, int32_t subCode) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(classCode)) << 32) | static_cast<uint32_t>(subCode);
  }
  std::unordered_map<uint64_t, CrossStyleEntry> entries_;
};

// Null without a table or an entry.
const CrossStyleEntry* FindJunctionStyleEntry(const CrossStyleTable* table, int32_t classCode, int32_t subCode);

// The depth state the item renderers draw with for a depth-stencil preset
// of the render engine's table: the preset's depth test, write and compare
// function, without its stencil test. The presets' stencil test passes only
// where the stencil holds 16, which nothing under a junction view writes
// (the overlay clears depth alone, a frame target clears the stencil to 0),
// so with it the roads, the models and the guide line were never drawn.
// A preset outside the table gives the description's defaults.
vitrel::DepthStencilDesc JunctionDepthState(int32_t depthPreset);

// The hash key of a texture name in the resource manager (the key the card
// component asks its image provider by).
uint64_t CrossTextureKey(const std::string& name);
// The texture cached under `name`, else the provider's image `id` (cell 0
// whole, else that 64 x 64 cell) made into a texture and cached under
// `name`; null when the image is missing.
vitrel::SmartPtr<vitrel::Texture> GetCardTexture(vitrel::RenderSystem* rs,
                                                 CZvVectorCrossRenderResourceManager* resources,
                                                 const std::string& name, uint32_t id, int32_t cell, bool alternate);
// The texture of a style image: the alternate (night) name "<image>_night"
// first when asked for, then the image itself; null when neither is cached.
vitrel::SmartPtr<vitrel::Texture> GetStyleTexture(CZvVectorCrossRenderResourceManager* resources, bool alternate,
                                                  const std::string& image);
// The 1 x 1 white default texture, made once per resource manager; null
// without a render system or when the texture cannot be made.
vitrel::SmartPtr<vitrel::Texture> CreateDefaultJunctionTexture(vitrel::RenderSystem* rs,
                                                               CZvVectorCrossRenderResourceManager* resources);
// A texture of `image` (formats RGBA and RGB) cached under `name`; null for
// an empty or short image or without a render system.
vitrel::SmartPtr<vitrel::Texture> CreateJunctionTexture(vitrel::RenderSystem* rs,
                                                        CZvVectorCrossRenderResourceManager* resources,
                                                        const std::string& name, const CrossImage& image);

// The texture of the provider's own image, made once; null without one.
vitrel::SmartPtr<vitrel::Texture> GetProviderTexture(vitrel::RenderSystem* rs,
                                                     CZvVectorCrossRenderResourceManager* resources);
// A textured quad in screen space (normalised device coordinates, the
// identity matrix): four corners in strip order (top left, top right,
// bottom left, bottom right) and their texture coordinates, queued with
// `orderKey`; null when a buffer cannot be made.
vitrel::SmartPtr<vitrel::Renderer> AddScreenQuad(vitrel::RenderSystem* rs, int32_t traceId,
                                                 vitrel::LayoutParameter* layout, vitrel::Texture* texture,
                                                 const vitrel::Vector3f corners[4], const vitrel::Vector2f uvs[4],
                                                 int32_t orderKey);

// One style item of a card: which placeholder, the style codes and the
// image cell (0: the whole image).
struct CrossCardStyleItem {
  int32_t placeholder = 0;
  int32_t codeA = 0;
  int32_t codeB = 0;
  uint16_t cell = 0;
};

// Turns a card template into its layout text: each style item's background
// ("{bg-N}") or else icon ("{icon-N}") placeholder, first occurrence only,
// becomes the decimal key text of its image ((key << 16) | cell), whose
// texture is loaded into `resources`. Backgrounds of cards that avoid the
// guide line follow the marker's anchor corner (key + CornerIndex). False
// when a style item has no entry or its image cannot be loaded; `xml` then
// holds the text as far as it got.
bool ParseCardXmlTemplate(vitrel::RenderSystem* rs, CZvVectorCrossRenderResourceManager* resources,
                          const CrossStyleTable* styles, const std::string& xmlTemplate,
                          const std::vector<CrossCardStyleItem>& items, bool avoidOverlap, float anchorX, float anchorY,
                          bool alternate, std::string* xml);

// The junction's light set: three side lights and one main light.
struct CrossLightSet {
  int32_t id = -1;
  float colors[4][4] = {};
  float directions[3][4] = {};
};
CrossLightSet DefaultCrossLights(float intensity);

// What every renderer of one frame shares.
struct CrossDrawContext {
  vitrel::RenderSystem* renderSystem = nullptr;
  const CrossStyleTable* styles = nullptr;
  CZvVectorCrossRenderResourceManager* resources = nullptr;
  int32_t traceId = 0;
};

class CrossRoadsRenderer {
 public:
  CrossRoadsRenderer() : lights_(DefaultCrossLights(kCrossDefaultLightIntensity)) {}

  // Draws every item of `items`; the number of renderers queued. Nothing
  // without a layout parameter, a render system, a resource manager or a
  // style table.
  int32_t DrawJunctionItems(const CrossDrawContext& context, vitrel::LayoutParameter* layout,
                            const CrossMeshItemList& items, bool alternate, const float transform[16],
                            int32_t type) const;

  // Draws the styled models of `items` (the guide line's route meshes) with
  // their style entries' colours and textures at `alpha`: items with normals
  // lit (cross_model_techniques.h), with the texture over their texture
  // coordinates when the entry names one; items without normals plain or
  // textured, unlit. Depth-tested with kCrossStyledDepthTested in `flags`,
  // else drawn over; blended below full alpha. `value`, the route distance,
  // shades meshes that carry a route-distance stream; the route meshes carry
  // none, so it is not read. The number of renderers queued; nothing with
  // alpha below kCrossStyledMinAlpha, an empty list or no style table.
  int32_t DrawStyledModels(const CrossDrawContext& context, vitrel::LayoutParameter* layout,
                           const CrossMeshItemList& items, bool alternate, const float transform[16], int32_t flags,
                           float value, float alpha) const;

  const CrossLightSet& GetLights() const { return lights_; }

 private:
  CrossLightSet lights_;
  // The render system the styled models' techniques were installed for.
  mutable const vitrel::RenderSystem* modelTechniquesFor_ = nullptr;
};

// The two lights of the lit model kind from the light set: its first two
// side lights, each direction turned towards the light (w 0), with their
// colours; the technique's own ambient term stands for the main light.
inline constexpr int32_t kCrossLitLightCount = 2;
void CrossLitLights(const CrossLightSet& lights, float dirs[kCrossLitLightCount][4],
                    float colors[kCrossLitLightCount][4]);

// One item each; the renderer queued, or null when the item cannot be drawn
// (no blocks or buffers, a buffer that cannot be made, no texture for the
// textured kinds). Model items are lit by `lights` (the face normal against
// the lights, times the item colour; the texture is not sampled, as the
// model kind's colour alone shades it) and written opaque.
vitrel::SmartPtr<vitrel::Renderer> AddModelRenderer(const CrossDrawContext& context, vitrel::LayoutParameter* layout,
                                                    CZvVectorCrossMeshData* item, const float color[4],
                                                    const float transform[16], vitrel::Texture* texture,
                                                    const CrossLightSet& lights);
vitrel::SmartPtr<vitrel::Renderer> AddPlainRenderer(const CrossDrawContext& context, vitrel::LayoutParameter* layout,
                                                    CZvVectorCrossMeshData* item, const float color[4],
                                                    const float transform[16]);
vitrel::SmartPtr<vitrel::Renderer> AddTexturedRenderer(const CrossDrawContext& context, vitrel::LayoutParameter* layout,
                                                       CZvVectorCrossMeshData* item, const float color[4],
                                                       const float transform[16], vitrel::Texture* texture,
                                                       bool narrowUV);

// The quad a billboard is drawn with: made on its first draw, its corners
// and texture rectangle rewritten by the later ones (one per billboard, so
// that two billboards of a frame do not share it).
struct CrossBillboardQuad {
  vitrel::SmartPtr<CZvVectorCrossMeshData> item;
  // Quads made (a billboard redrawn keeps its count).
  int32_t made = 0;
};

// The textured quad of `placement` (its corner placement, its texture
// rectangle with v flipped when asked, its colour times its opacity;
// premultiplied blending when its mode flag is set), depth-tested, over the
// drawn items. Null without a texture, a quad or corners, or a buffer.
vitrel::SmartPtr<vitrel::Renderer> AddBillboardRenderer(const CrossDrawContext& context,
                                                        vitrel::LayoutParameter* layout,
                                                        const veld::PointItemPlacement& placement,
                                                        const float transform[16], CrossBillboardQuad* quad);
