/*
 * Turns junction mesh items, screen quads and billboards into renderers queued on a layout. For an
 * item, the style table gives a colour and an image name, the resource manager's cache gives the
 * texture, and the draw mode and available vertex data choose the renderer kind. Each add function
 * makes sure the buffers are on the GPU, binds them as streams, fills the parameters, sets blend
 * and depth state and queues the renderer under an order key. The renderer is returned so that
 * callers can still adjust its state after queuing. Textures are shared through the cache under a
 * hash of their name, so creation is preceded by a lookup.
 */
#include "junction/cross_item_renderers.h"

#include <string.h>

#include "glyph/text/string_hash_key.h"
#include "junction/cross_log.h"
#include "junction/cross_model_techniques.h"
#include "map_base/mesh/color_argb.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/pipeline/render_targets.h"
#include "render/scene/material_param.h"
#include "render/shading/technique_ids.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"
#include "techniques/materials/material_renderer.h"

namespace {

// Three floats per vertex. Each attribute sits in its own block of the vertex buffer, so a stride
// covers one attribute and not a whole vertex.
constexpr uint32_t kPositionStride = 12;
constexpr uint32_t kNormalStride = 12;
constexpr char kNightSuffix[] = "_night";
// Side lights take this share of the intensity, the main light the rest.
constexpr float kSideLightShare = 0.2f;
constexpr float kMainLightShare = 0.8f;
// Unit vectors along which the light travels, each 15 degrees off straight down and spaced 120
// degrees apart around the z axis. CrossLitLights reverses them for the technique.
const float kDefaultLightDirections[3][4] = {{0.1294095f, -0.2241439f, -0.9659258f, 1.0f},
                                             {0.1294095f, 0.2241439f, -0.9659258f, 1.0f},
                                             {-0.2588191f, -0.0f, -0.9659258f, 1.0f}};
// Screen quads' buffers are made per frame and copied to the GPU once.
constexpr uint32_t kScreenQuadUsage = 0x800000;
// The quad's two triangles over the corners in strip order.
constexpr uint16_t kScreenQuadIndexes[6] = {0, 1, 2, 2, 1, 3};
constexpr char kProviderTextureName[] = "provider:sky";
// Colours from a style's ARGB word reach at most 255 x 0.00392; an alpha byte
// of 255 is opaque.
constexpr float kOpaqueAlpha = 254.5f * 0.00392f;
const float kWhite[4] = {1.0f, 1.0f, 1.0f, 1.0f};
const float kBlack[4] = {0.0f, 0.0f, 0.0f, 1.0f};

// The textured kind's parameters: the colour parameters plus the texture
// coordinate's offset and scale and the discard alpha.
class CrossTexturedParam : public maco::ColorMaterialParam {
 public:
  float texture_offset[2] = {0.0f, 0.0f};
  float texture_scale[2] = {1.0f, 1.0f};
  // Zero until a caller sets it; the add functions for textured draws put kCrossDiscardAlpha here.
  float discard_alpha = 0.0f;
};

// TECH_TEX_COMMON over two streams (position, texture coordinate).
class CrossTexturedRenderer : public vitrel::MaterialRendererBase {
 public:
  CrossTexturedRenderer()
      : MaterialRendererBase(vitrel::StreamKind(2, &vitrel::renderer_tech::TECH_TEX_COMMON), nullptr) {}
  // GetParam casts the state without a check, so this must keep returning a CrossTexturedParam or
  // a class derived from it. The other two renderers follow the same pattern.
  maco::MaterialParam* CreateRenderState() override { return new CrossTexturedParam(); }
  CrossTexturedParam* GetParam() { return static_cast<CrossTexturedParam*>(GetOrCreateRenderState()); }

 protected:
  // The index pairs tie each value to a parameter of the technique and have to change together
  // with it.
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override {
    CrossTexturedParam* p = static_cast<CrossTexturedParam*>(param);
    vitrel::MaterialSetMatrix4(pass, 0, 0, p->mvp_matrix);
    vitrel::MaterialSetVector2(pass, 0, 1, p->texture_offset);
    vitrel::MaterialSetVector2(pass, 0, 2, p->texture_scale);
    vitrel::MaterialSetVector(pass, 1, 0, p->color);
    vitrel::MaterialSetFloat(pass, 1, 1, &p->discard_alpha);
  }
};

// The lit kind's parameters: the colour parameters (the transform as the
// view-projection, the item colour) plus the two lights the technique takes,
// each a direction towards the light and a colour.
class CrossLitParam : public maco::ColorMaterialParam {
 public:
  // Stays the identity for renderers made by AddModelRenderer, which puts the whole transform into
  // mvp_matrix.
  float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float light_dirs[kCrossLitLightCount][4] = {};
  float light_colors[kCrossLitLightCount][4] = {};
};

// TECH_COLOR_LIGHT_COMMON over the positions: a fixed ambient term on the
// face normal plus two directional lights, times the item colour.
class CrossLitRenderer : public vitrel::MaterialRendererBase {
 public:
  CrossLitRenderer()
      : MaterialRendererBase(vitrel::StreamKind(1, &vitrel::renderer_tech::TECH_COLOR_LIGHT_COMMON), nullptr) {}
  maco::MaterialParam* CreateRenderState() override { return new CrossLitParam(); }
  CrossLitParam* GetParam() { return static_cast<CrossLitParam*>(GetOrCreateRenderState()); }

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override {
    CrossLitParam* p = static_cast<CrossLitParam*>(param);
    vitrel::MaterialSetMatrix4(pass, 0, 0, p->model);
    vitrel::MaterialSetMatrix4(pass, 0, 1, p->mvp_matrix);
    vitrel::MaterialSetVector(pass, 1, 0, p->color);
    // sizeof gives the size of the whole array here because the members are real arrays. Turning
    // them into pointers would shrink the upload to a pointer's size.
    vitrel::MaterialSetArray(pass, 1, 1, p->light_dirs, sizeof p->light_dirs);
    vitrel::MaterialSetArray(pass, 1, 2, p->light_colors, sizeof p->light_colors);
  }
};

// The lit styled models' parameters: the colour parameters (the transform,
// the colour with the call's alpha) and the light intensity.
class CrossStyledLitParam : public maco::ColorMaterialParam {
 public:
  float light_intensity = kCrossStyledLightIntensity;
};

// TECH_CROSS_LIT_MODEL over positions and normals, or with texture
// coordinates TECH_CROSS_LIT_MODEL_TEX; a colour kind (GetColorParam).
class CrossStyledLitRenderer : public vitrel::MaterialRenderer {
 public:
  // The stream count chosen here has to agree with the number of streams AddStyledLitRenderer
  // binds: three with a texture, two without.
  explicit CrossStyledLitRenderer(bool textured)
      : MaterialRenderer(vitrel::StreamKind(textured ? 3 : 2, textured ? &cross_tech::TECH_CROSS_LIT_MODEL_TEX
                                                                       : &cross_tech::TECH_CROSS_LIT_MODEL),
                         nullptr) {}
  maco::MaterialParam* CreateRenderState() override { return new CrossStyledLitParam(); }
  CrossStyledLitParam* GetParam() { return static_cast<CrossStyledLitParam*>(GetColorParam()); }

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override {
    CrossStyledLitParam* p = static_cast<CrossStyledLitParam*>(param);
    vitrel::MaterialSetMatrix4(pass, 0, 0, p->mvp_matrix);
    vitrel::MaterialSetVector(pass, 1, 0, p->color);
    vitrel::MaterialSetFloat(pass, 1, 1, &p->light_intensity);
  }
};

// Each block may be on the GPU already or still in memory, and the two are judged separately. An
// item lacking either vertices or indexes has nothing to draw.
bool HasBlocks(const CZvVectorCrossMeshData* item) {
  return (item->vertexBuffer || !item->vertexData.empty()) && (item->indexBuffer || !item->indexData.empty());
}

// Moves the item's blocks to the GPU once; false when a buffer is missing
// afterwards.
bool EnsureItemBuffers(const CrossDrawContext& context, CZvVectorCrossMeshData* item) {
  // The outcome of the upload is judged by the buffers themselves on the next line, so an item
  // that is already uploaded costs only the two checks.
  if (!item->vertexBuffer || !item->indexBuffer) item->UploadToGPU(context.renderSystem, context.traceId, nullptr);
  return item->vertexBuffer && item->indexBuffer;
}

// Binds the item's buffers: positions on stream 0, `second` (when its
// stride is not 0) on stream 1; the item's draw range as part 0.
void BindItemGeometry(vitrel::Renderer* renderer, CZvVectorCrossMeshData* item, uint32_t secondOffset,
                      uint32_t secondStride, uint32_t firstIndex, uint32_t triangles) {
  vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
  // Both streams read the same buffer and differ only in offset and stride, since the attributes
  // are stored block after block.
  vitrel::VertexBuffer* streams[2] = {item->vertexBuffer.Get(), item->vertexBuffer.Get()};
  const uint32_t strides[2] = {kPositionStride, secondStride};
  const uint32_t offsets[2] = {item->positionsOffset, secondOffset};
  // A second stride of 0 means positions only; the second entry is then filled but not counted.
  geometry->SetVertexStreamsSimple(streams, strides, offsets, secondStride != 0 ? 2 : 1);
  geometry->Indices().SetIndexBuffer(item->indexBuffer.Get());
  // firstIndex is a position in the index buffer while the size is given in triangles, so a range
  // of 10 triangles covers 30 indexes.
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, firstIndex, triangles, 0);
}

void SetMatrixAndColor(maco::ColorMaterialParam* param, const float transform[16], const float color[4]) {
  // The sizes come from the members because array parameters are plain pointers, whose sizeof
  // would copy only a few floats. The caller must supply 16 and 4 floats.
  memcpy(param->mvp_matrix, transform, sizeof param->mvp_matrix);
  memcpy(param->color, color, sizeof param->color);
}

// The renderer's depth state: the depth part of `depthPreset` or, for the
// descriptor kind, the textured items' own record (tested and written,
// less-or-equal); always selected as a descriptor (see JunctionDepthState).
void SetDepthState(vitrel::Renderer* renderer, int32_t depthPreset) {
  vitrel::DepthStencilDesc desc = JunctionDepthState(depthPreset);
  if (depthPreset == kCrossDepthPresetDescriptor) {
    desc.depth_test = 1;
    desc.depth_write = 1;
    desc.depth_compare = kCrossDepthCompareLessEqual;
  }
  // A later call replaces the state set by an earlier one. DrawStyledModels relies on this to put
  // its own preset over the one chosen by the add functions.
  renderer->GetStateDescr().SetDepthStencilDesc(desc);
  renderer->GetStateDescr().SetDepthStencilPreset(kCrossDepthPresetDescriptor);
}

// Last step of every add function here. Callers that want another token, depth or blend state
// change it on the returned renderer, as DrawStyledModels and AddBillboardRenderer do.
vitrel::SmartPtr<vitrel::Renderer> Queue(vitrel::LayoutParameter* layout, vitrel::Renderer* renderer, int32_t orderKey,
                                         bool blended) {
  renderer->SetBlended(blended);
  renderer->SetCommandToken(vitrel::CommandToken(orderKey));
  layout->AddRenderer(renderer);
  return vitrel::SmartPtr<vitrel::Renderer>(renderer);
}

// A lit styled model: positions, normals and, with a texture, texture
// coordinates on streams 0, 1 and 2; the item's whole index range.
vitrel::SmartPtr<vitrel::Renderer> AddStyledLitRenderer(const CrossDrawContext& context,
                                                        vitrel::LayoutParameter* layout, CZvVectorCrossMeshData* item,
                                                        const float color[4], const float transform[16],
                                                        vitrel::Texture* texture) {
  // A texture without coordinates in the item cannot be mapped, so such an item falls back to the
  // untextured technique and its plain colour.
  const bool textured = texture != nullptr && item->uvOffset != 0;
  // Offset 0 marks a missing block: positions or other data come first, so a real normal block
  // never starts there. The caller has already checked that the item has vertices and indexes.
  if (item->normalsOffset == 0 || !EnsureItemBuffers(context, item)) return nullptr;
  auto renderer = vitrel::MakeSmart<CrossStyledLitRenderer>(textured);
  if (!renderer->Initialize(context.renderSystem) || renderer->GetRenderCommand() == nullptr) return nullptr;
  vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
  vitrel::VertexBuffer* streams[3] = {item->vertexBuffer.Get(), item->vertexBuffer.Get(), item->vertexBuffer.Get()};
  const uint32_t strides[3] = {kPositionStride, kNormalStride, kCrossNarrowUvStride};
  // The order of the streams is fixed as position, normal, texture coordinate. The third entry is
  // passed in any case but counted only when textured.
  const uint32_t offsets[3] = {item->positionsOffset, item->normalsOffset, item->uvOffset};
  geometry->SetVertexStreamsSimple(streams, strides, offsets, textured ? 3 : 2);
  geometry->Indices().SetIndexBuffer(item->indexBuffer.Get());
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, static_cast<uint32_t>(item->triangleCount), 0);
  if (textured) {
    vitrel::Texture* textures[1] = {texture};
    geometry->SetPartTextures(textures, 1, 0);
  }
  SetMatrixAndColor(renderer->GetParam(), transform, color);
  renderer->GetStateDescr().SetBlendPreset(kCrossBlendPresetAlpha);
  // An alpha byte of 255 gives 0.9996 and stays opaque, while 254 gives 0.9957, below the limit of
  // about 0.9976, and is blended. A call alpha of 0.5 also brings an opaque style under it.
  return Queue(layout, renderer.Get(), kCrossOrderStyledModel, color[3] < kOpaqueAlpha);
}

// Shared by junction items, styled models and billboards. The caller picks the coordinate stride
// and the index range and must have checked that the range fits the index block. Null means that
// coordinates, buffers or the renderer could not be had, and then nothing is queued.
vitrel::SmartPtr<vitrel::Renderer> AddTexturedKind(const CrossDrawContext& context, vitrel::LayoutParameter* layout,
                                                   CZvVectorCrossMeshData* item, const float color[4],
                                                   const float transform[16], vitrel::Texture* texture,
                                                   uint32_t uvStride, uint32_t firstIndex, uint32_t triangles,
                                                   int32_t orderKey, bool blended = false) {
  if (item->uvOffset == 0 || !EnsureItemBuffers(context, item)) return nullptr;
  auto renderer = vitrel::MakeSmart<CrossTexturedRenderer>();
  if (!renderer->Initialize(context.renderSystem) || renderer->GetRenderCommand() == nullptr) return nullptr;
  BindItemGeometry(renderer.Get(), item, item->uvOffset, uvStride, firstIndex, triangles);
  vitrel::Texture* textures[1] = {texture};
  renderer->GetRenderCommand()->GetOrCreateRenderGeometry()->SetPartTextures(textures, 1, 0);
  CrossTexturedParam* param = renderer->GetParam();
  SetMatrixAndColor(param, transform, color);
  param->discard_alpha = kCrossDiscardAlpha;
  renderer->GetStateDescr().SetBlendPreset(kCrossBlendPresetAlpha);
  SetDepthState(renderer.Get(), kCrossDepthPresetDescriptor);
  // `blended` can only add blending: billboards force it, and for the others the colour's alpha
  // decides.
  return Queue(layout, renderer.Get(), orderKey, blended || color[3] < kOpaqueAlpha);
}

}  // namespace

// An existing entry for the same pair of codes is overwritten, so the last Put wins.
void CrossStyleTable::Put(int32_t classCode, int32_t subCode, const CrossStyleEntry& entry) {
  entries_[Key(classCode, subCode)] = entry;
}

// The pointer leads into the table itself, so it must not be kept beyond the table's life. Null
// means the pair has no style, and the draw loops then skip the item.
const CrossStyleEntry* CrossStyleTable::Find(int32_t classCode, int32_t subCode) const {
  auto it = entries_.find(Key(classCode, subCode));
  return it == entries_.end() ? nullptr : &it->second;
}

// Copies only test, write and compare from the preset and leaves the other fields at the
// descriptor's defaults. An index outside the preset table yields a plain default descriptor
// instead of reading past the table.
vitrel::DepthStencilDesc JunctionDepthState(int32_t depthPreset) {
  vitrel::DepthStencilDesc desc;
  if (depthPreset < 0 || depthPreset >= static_cast<int32_t>(vitrel::kDepthStencilPresetCount)) return desc;
  const vitrel::DepthStencilDesc& preset = vitrel::GetDefaultRenderStateDesc().depth_stencil[depthPreset];
  desc.depth_test = preset.depth_test;
  desc.depth_write = preset.depth_write;
  desc.depth_compare = preset.depth_compare;
  return desc;
}

const CrossStyleEntry* FindJunctionStyleEntry(const CrossStyleTable* table, int32_t classCode, int32_t subCode) {
  return table != nullptr ? table->Find(classCode, subCode) : nullptr;
}

// Lookups and stores must both go through this function, or a texture stored under a name would
// not be found again.
uint64_t CrossTextureKey(const std::string& name) { return veld::StringToHashKey(name); }

// The name alone decides a cache hit; id, cell and alternate are used only to fetch the image on a
// miss. A null result means there are no resources or no image, or that the texture could not be
// made.
vitrel::SmartPtr<vitrel::Texture> GetCardTexture(vitrel::RenderSystem* rs,
                                                 CZvVectorCrossRenderResourceManager* resources,
                                                 const std::string& name, uint32_t id, int32_t cell, bool alternate) {
  if (resources == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::Texture> cached = resources->FindTexture(CrossTextureKey(name));
  if (cached) return cached;
  CrossImage image;
  if (!resources->GetImage(id, cell, alternate, &image)) return nullptr;
  return CreateJunctionTexture(rs, resources, name, image);
}

// Replaces each item's placeholder with a number that is also the name of its texture, and makes
// sure that this texture is in the cache. A missing style or texture ends the work with false, and
// *xml then holds the replacements made so far, so callers should use the text only on true.
bool ParseCardXmlTemplate(vitrel::RenderSystem* rs, CZvVectorCrossRenderResourceManager* resources,
                          const CrossStyleTable* styles, const std::string& xmlTemplate,
                          const std::vector<CrossCardStyleItem>& items, bool avoidOverlap, float anchorX, float anchorY,
                          bool alternate, std::string* xml) {
  if (xml == nullptr) return false;
  *xml = xmlTemplate;
  for (const CrossCardStyleItem& item : items) {
    CROSS_LOGI(kCrossLogTagService, "styleItem [%d, %d, %d, %d]", item.placeholder, item.codeA, item.codeB,
               static_cast<int>(item.cell));
    const CrossStyleEntry* entry = FindJunctionStyleEntry(styles, item.codeA, item.codeB);
    // The style is looked up before the placeholder, so an unknown style fails the card even if
    // the template has no place for the item.
    if (entry == nullptr) return false;
    uint32_t key = static_cast<uint32_t>(entry->value);
    std::string placeholder = "{bg-" + std::to_string(item.placeholder) + "}";
    size_t at = xml->find(placeholder);
    // The background placeholder is tried first, and only its first occurrence is replaced. With
    // avoidOverlap the style's value is turned into the variant for the anchor's corner; icons
    // keep their value.
    if (at != std::string::npos) {
      if (avoidOverlap) key = static_cast<uint32_t>(CornerIndex(static_cast<int32_t>(key), anchorX, anchorY));
    } else {
      placeholder = "{icon-" + std::to_string(item.placeholder) + "}";
      at = xml->find(placeholder);
      // The template has neither placeholder for this item: no texture is loaded and the card can
      // still succeed.
      if (at == std::string::npos) continue;
    }
    // Kept unsigned: keys from 32,768 on would overflow a signed shift.
    const int32_t packed = static_cast<int32_t>(CardBackgroundKey(key, item.cell));
    // The text is the signed reading of the key, so 2,147,483,648 is written as -2147483648. The
    // same string goes into the XML and names the texture, which lets the two be matched.
    const std::string text = std::to_string(packed);
    xml->replace(at, placeholder.size(), text);
    if (!GetCardTexture(rs, resources, text, key, item.cell, alternate)) return false;
  }
  return true;
}

// Searches the cache only and never loads. For the alternate look, "road" is tried as "road_night"
// first and then as "road", so an image without a night variant still shows.
vitrel::SmartPtr<vitrel::Texture> GetStyleTexture(CZvVectorCrossRenderResourceManager* resources, bool alternate,
                                                  const std::string& image) {
  if (resources == nullptr || image.empty()) return nullptr;
  if (alternate) {
    vitrel::SmartPtr<vitrel::Texture> night = resources->FindTexture(CrossTextureKey(image + kNightSuffix));
    if (night) return night;
  }
  return resources->FindTexture(CrossTextureKey(image));
}

vitrel::SmartPtr<vitrel::Texture> CreateJunctionTexture(vitrel::RenderSystem* rs,
                                                        CZvVectorCrossRenderResourceManager* resources,
                                                        const std::string& name, const CrossImage& image) {
  // The descriptor takes 16-bit sizes. A larger image is refused here, since the casts below would
  // silently wrap 65,536 to 0.
  if (rs == nullptr || resources == nullptr || image.width <= 0 || image.height <= 0 || image.width > UINT16_MAX ||
      image.height > UINT16_MAX)
    return nullptr;
  if (image.format != kCrossImageRgba && image.format != kCrossImageRgb) return nullptr;
  const size_t pixels = static_cast<size_t>(image.width) * static_cast<size_t>(image.height);
  const size_t channels = image.format == kCrossImageRgba ? 4 : 3;
  // A short pixel block would make the copy loop read past its end. A 2 by 2 RGB image needs 12
  // bytes; extra bytes are ignored.
  if (image.pixels.size() < pixels * channels) return nullptr;
  std::vector<uint8_t> rgba(pixels * 4);
  for (size_t i = 0; i < pixels; ++i) {
    // Widens RGB to RGBA: pixel 1 of an RGB image is read from bytes 3 to 5 and written to bytes 4
    // to 6, with 255 as alpha in byte 7.
    for (size_t c = 0; c < 3; ++c) rgba[i * 4 + c] = image.pixels[i * channels + c];
    rgba[i * 4 + 3] = channels == 4 ? image.pixels[i * 4 + 3] : 255;
  }
  auto texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(rs->CreateTexture());
  if (!texture) return nullptr;
  vitrel::TextureDesc desc(static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height),
                           vitrel::kGraphicsFormatRGBA8);
  desc.resource_type = vitrel::TextureDesc::kTypeTexture2D;
  desc.level_count = 0;
  desc.unpack_alignment = 1;
  // The technique's sampler filters across mipmap levels.
  desc.usage = vitrel::TextureDesc::kUsageMipmaps;
  if (texture->Create(desc, rgba.data()) != 0) return nullptr;
  // Stored only after Create has succeeded, so a failed texture never enters the cache and the
  // next request tries again.
  resources->PutTexture(CrossTextureKey(name), texture.Get());
  return texture;
}

vitrel::SmartPtr<vitrel::Texture> CreateDefaultJunctionTexture(vitrel::RenderSystem* rs,
                                                               CZvVectorCrossRenderResourceManager* resources) {
  if (resources == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::Texture> cached = resources->FindTexture(CrossTextureKey(kCrossDefaultTextureName));
  if (cached) return cached;
  CrossImage white;
  white.width = 1;
  white.height = 1;
  // The format stays at the image's default. Four bytes are enough for one pixel in either layout
  // CreateJunctionTexture accepts.
  white.pixels.assign(kCrossDefaultTexturePixel, kCrossDefaultTexturePixel + 4);
  return CreateJunctionTexture(rs, resources, kCrossDefaultTextureName, white);
}

// Once made, the texture is found under its fixed name and the provider is not asked again while
// the cache holds it. A failure is not remembered, so the next call asks anew.
vitrel::SmartPtr<vitrel::Texture> GetProviderTexture(vitrel::RenderSystem* rs,
                                                     CZvVectorCrossRenderResourceManager* resources) {
  if (resources == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::Texture> cached = resources->FindTexture(CrossTextureKey(kProviderTextureName));
  if (cached) return cached;
  CrossImage image;
  if (!resources->GetProviderImage(&image)) return nullptr;
  return CreateJunctionTexture(rs, resources, kProviderTextureName, image);
}

// The corners are drawn under an identity transform and so must already be in clip space. They
// come in strip order: corner 3 is opposite corner 0, and the triangles are 0-1-2 and 2-1-3.
// AddBillboardRenderer numbers its corners around the quad instead, so the two index lists cannot
// be swapped.
vitrel::SmartPtr<vitrel::Renderer> AddScreenQuad(vitrel::RenderSystem* rs, int32_t traceId,
                                                 vitrel::LayoutParameter* layout, vitrel::Texture* texture,
                                                 const vitrel::Vector3f corners[4], const vitrel::Vector2f uvs[4],
                                                 int32_t orderKey) {
  if (rs == nullptr || layout == nullptr || texture == nullptr) return nullptr;
  // Positions, then texture coordinates, in one buffer.
  float block[20];
  for (int i = 0; i < 4; ++i) {
    block[i * 3] = corners[i].x;
    block[i * 3 + 1] = corners[i].y;
    block[i * 3 + 2] = corners[i].z;
    // The first 12 floats hold the four positions and the last 8 the coordinates, which is why the
    // second stream starts at byte 48.
    block[12 + i * 2] = uvs[i].x;
    block[12 + i * 2 + 1] = uvs[i].y;
  }
  auto vertices = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
      vitrel::CreateVertexBufferResource(rs, block, sizeof block, kScreenQuadUsage, traceId));
  auto indexes = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
      rs, kScreenQuadIndexes, sizeof kScreenQuadIndexes, kScreenQuadUsage, sizeof kScreenQuadIndexes[0], traceId));
  if (!vertices || !indexes) return nullptr;
  auto renderer = vitrel::MakeSmart<CrossTexturedRenderer>();
  if (!renderer->Initialize(rs) || renderer->GetRenderCommand() == nullptr) return nullptr;
  vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
  vitrel::VertexBuffer* streams[2] = {vertices.Get(), vertices.Get()};
  const uint32_t strides[2] = {kPositionStride, kCrossNarrowUvStride};
  const uint32_t offsets[2] = {0, 12 * sizeof(float)};
  geometry->SetVertexStreamsSimple(streams, strides, offsets, 2);
  geometry->Indices().SetIndexBuffer(indexes.Get());
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, 2, 0);
  vitrel::Texture* textures[1] = {texture};
  geometry->SetPartTextures(textures, 1, 0);
  CrossTexturedParam* param = renderer->GetParam();
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  SetMatrixAndColor(param, identity.m, kWhite);
  param->discard_alpha = kCrossDiscardAlpha;
  renderer->GetStateDescr().SetBlendPreset(kCrossBlendPresetAlpha);
  return Queue(layout, renderer.Get(), orderKey, true);
}

// An intensity of 1 gives 0.2 on each channel for lights 0 to 2 and 0.8 for light 3. The scale
// applies to the colour channels only; the fourth component stays 1.
CrossLightSet DefaultCrossLights(float intensity) {
  CrossLightSet set;
  for (int i = 0; i < 4; ++i) {
    const float share = i < 3 ? kSideLightShare : kMainLightShare;
    for (int c = 0; c < 3; ++c) set.colors[i][c] = intensity * share;
    set.colors[i][3] = 1.0f;
  }
  // The size is taken from the destination, so the table of default directions must keep the same
  // shape as the set's array.
  memcpy(set.directions, kDefaultLightDirections, sizeof set.directions);
  return set;
}

// Returns how many items were queued; missing arguments give 0. Items that are null, have no style
// or get no renderer are passed over without stopping the rest.
int32_t CrossRoadsRenderer::DrawJunctionItems(const CrossDrawContext& context, vitrel::LayoutParameter* layout,
                                              const CrossMeshItemList& items, bool alternate, const float transform[16],
                                              int32_t type) const {
  if (layout == nullptr || context.renderSystem == nullptr || context.resources == nullptr ||
      context.styles == nullptr || transform == nullptr)
    return 0;
  int32_t queued = 0;
  for (const vitrel::SmartPtr<CZvVectorCrossMeshData>& item : items) {
    if (!item) continue;
    float color[4];
    vitrel::SmartPtr<vitrel::Texture> texture;
    // The white and black passes take no style, so items without a style entry are drawn too, and
    // always without an image texture.
    if (type == kCrossItemsWhite) {
      memcpy(color, kWhite, sizeof color);
    } else if (type == kCrossItemsBlack) {
      memcpy(color, kBlack, sizeof color);
    } else {
      const CrossStyleEntry* entry = FindJunctionStyleEntry(context.styles, item->classCode, item->subCode);
      if (entry == nullptr) continue;
      veld::ColorARGBToFloat4(entry->argb, color);
      texture = GetStyleTexture(context.resources, alternate, entry->image);
    }
    vitrel::SmartPtr<vitrel::Renderer> renderer;
    if (item->drawMode == kCrossDrawModeModel) {
      // AddModelRenderer refuses a null texture, so a model with only a colour gets the shared
      // one-pixel default.
      if (!texture) texture = CreateDefaultJunctionTexture(context.renderSystem, context.resources);
      renderer = AddModelRenderer(context, layout, item.Get(), color, transform, texture.Get(), lights_);
    } else if (texture) {
      renderer = AddTexturedRenderer(context, layout, item.Get(), color, transform, texture.Get(),
                                     type != kCrossItemsFreshTextured);
    } else {
      renderer = AddPlainRenderer(context, layout, item.Get(), color, transform);
    }
    if (renderer) ++queued;
  }
  return queued;
}

// Takes the first kCrossLitLightCount lights of the set. The first default direction (0.129,
// -0.224, -0.966) becomes (-0.129, 0.224, 0.966), pointing up towards the light, with a fourth
// component of 0.
void CrossLitLights(const CrossLightSet& lights, float dirs[kCrossLitLightCount][4],
                    float colors[kCrossLitLightCount][4]) {
  for (int32_t i = 0; i < kCrossLitLightCount; ++i) {
    // The set's directions are where the light travels; the technique
    // wants the way towards the light.
    for (int c = 0; c < 3; ++c) dirs[i][c] = -lights.directions[i][c];
    dirs[i][3] = 0.0f;
    memcpy(colors[i], lights.colors[i], sizeof colors[i]);
  }
}

// Draws models with the call's alpha on top of their style's alpha and returns the number queued.
// Below kCrossStyledMinAlpha the whole list is skipped, since it would hardly be visible.
int32_t CrossRoadsRenderer::DrawStyledModels(const CrossDrawContext& context, vitrel::LayoutParameter* layout,
                                             const CrossMeshItemList& items, bool alternate, const float transform[16],
                                             int32_t flags, float value, float alpha) const {
  (void)value;
  if (alpha < kCrossStyledMinAlpha || items.empty() || layout == nullptr || context.renderSystem == nullptr ||
      context.resources == nullptr || context.styles == nullptr || transform == nullptr)
    return 0;
  const bool tested = (flags & kCrossStyledDepthTested) != 0;
  const int32_t preset = tested ? kCrossDepthPresetStyledTested : kCrossDepthPresetStyledOver;
  // The techniques are installed once per render system and the system is remembered on success.
  // After a failure each later call tries again, and until then models use the textured or plain
  // kind.
  if (modelTechniquesFor_ != context.renderSystem && InstallCrossModelTechniques(context.renderSystem))
    modelTechniquesFor_ = context.renderSystem;
  const bool lit = modelTechniquesFor_ == context.renderSystem;
  int32_t queued = 0;
  for (const vitrel::SmartPtr<CZvVectorCrossMeshData>& item : items) {
    if (!item || !HasBlocks(item.Get())) continue;
    const CrossStyleEntry* entry = FindJunctionStyleEntry(context.styles, item->classCode, item->subCode);
    if (entry == nullptr) continue;
    float color[4];
    veld::ColorARGBToFloat4(entry->argb, color);
    color[3] *= alpha;
    vitrel::SmartPtr<vitrel::Texture> texture = GetStyleTexture(context.resources, alternate, entry->image);
    vitrel::SmartPtr<vitrel::Renderer> renderer;
    // The best kind the data allows is used: lit with normals, else textured with coordinates,
    // else plain colour.
    if (lit && item->normalsOffset != 0) {
      renderer = AddStyledLitRenderer(context, layout, item.Get(), color, transform, texture.Get());
    } else if (texture && item->uvOffset != 0) {
      renderer = AddTexturedKind(context, layout, item.Get(), color, transform, texture.Get(), kCrossNarrowUvStride, 0,
                                 static_cast<uint32_t>(item->triangleCount), kCrossOrderStyledModel);
    } else {
      renderer = AddPlainRenderer(context, layout, item.Get(), color, transform);
      // AddPlainRenderer queues under the order key for plain items, so the token is replaced to
      // sort this model with the other styled ones.
      if (renderer) renderer->SetCommandToken(vitrel::CommandToken(kCrossOrderStyledModel));
    }
    if (!renderer) continue;
    // Must come after the add functions, which set a depth state of their own or leave the
    // default.
    SetDepthState(renderer.Get(), preset);
    ++queued;
  }
  return queued;
}

// Draws with positions only, since the lighting works from the face normal. The texture must not
// be null, although it is not bound here.
vitrel::SmartPtr<vitrel::Renderer> AddModelRenderer(const CrossDrawContext& context, vitrel::LayoutParameter* layout,
                                                    CZvVectorCrossMeshData* item, const float color[4],
                                                    const float transform[16], vitrel::Texture* texture,
                                                    const CrossLightSet& lights) {
  if (layout == nullptr || item == nullptr || texture == nullptr || !HasBlocks(item) ||
      !EnsureItemBuffers(context, item))
    return nullptr;
  auto renderer = vitrel::MakeSmart<CrossLitRenderer>();
  if (!renderer->Initialize(context.renderSystem) || renderer->GetRenderCommand() == nullptr) return nullptr;
  BindItemGeometry(renderer.Get(), item, 0, 0, 0, static_cast<uint32_t>(item->triangleCount));
  CrossLitParam* param = renderer->GetParam();
  SetMatrixAndColor(param, transform, color);
  CrossLitLights(lights, param->light_dirs, param->light_colors);
  renderer->GetStateDescr().SetBlendPreset(kCrossBlendPresetAlpha);
  SetDepthState(renderer.Get(), kCrossDepthPresetPlain);
  // The technique writes opaque pixels.
  return Queue(layout, renderer.Get(), kCrossOrderModel, false);
}

// Fallback that needs nothing but positions and indexes. HasBlocks is tested before the upload, so
// an empty item is never sent to the GPU.
vitrel::SmartPtr<vitrel::Renderer> AddPlainRenderer(const CrossDrawContext& context, vitrel::LayoutParameter* layout,
                                                    CZvVectorCrossMeshData* item, const float color[4],
                                                    const float transform[16]) {
  if (layout == nullptr || item == nullptr || !HasBlocks(item) || !EnsureItemBuffers(context, item)) return nullptr;
  auto renderer = vitrel::MakeSmart<vitrel::MaterialRenderer>(nullptr);
  if (!renderer->Initialize(context.renderSystem) || renderer->GetRenderCommand() == nullptr) return nullptr;
  BindItemGeometry(renderer.Get(), item, 0, 0, 0, static_cast<uint32_t>(item->triangleCount));
  SetMatrixAndColor(renderer->GetColorParam(), transform, color);
  renderer->GetStateDescr().SetBlendPreset(kCrossBlendPresetAlpha);
  SetDepthState(renderer.Get(), kCrossDepthPresetPlain);
  return Queue(layout, renderer.Get(), kCrossOrderPlain, color[3] < kOpaqueAlpha);
}

vitrel::SmartPtr<vitrel::Renderer> AddTexturedRenderer(const CrossDrawContext& context, vitrel::LayoutParameter* layout,
                                                       CZvVectorCrossMeshData* item, const float color[4],
                                                       const float transform[16], vitrel::Texture* texture,
                                                       bool narrowUV) {
  if (layout == nullptr || item == nullptr || texture == nullptr || !HasBlocks(item)) return nullptr;
  // drawCount counts triangles from firstIndex (an index position); a range
  // past the index block draws nothing rather than read beyond it.
  const int64_t triangles = item->drawCount > 0 ? item->drawCount : item->triangleCount;
  // 600 bytes of 16-bit indexes hold 300 entries. From firstIndex 150, 50 triangles end exactly at
  // 300 and are drawn, while 51 would need 303 and are refused. The 64-bit sums keep large counts
  // from overflowing the check.
  const int64_t indexes = item->indexBytes / (item->indexIs32 ? 4 : 2);
  if (item->firstIndex < 0 || item->firstIndex + 3 * triangles > indexes) return nullptr;
  return AddTexturedKind(context, layout, item, color, transform, texture,
                         narrowUV ? kCrossNarrowUvStride : kCrossWideUvStride, static_cast<uint32_t>(item->firstIndex),
                         static_cast<uint32_t>(triangles), kCrossOrderTextured);
}

// Draws one placed point item and keeps its geometry in `quad` for the next call. A quad holds one
// placement at a time, so items that are visible together need a quad each. Null is returned when
// the placement has no texture or corners, or when a buffer cannot be written.
vitrel::SmartPtr<vitrel::Renderer> AddBillboardRenderer(const CrossDrawContext& context,
                                                        vitrel::LayoutParameter* layout,
                                                        const veld::PointItemPlacement& placement,
                                                        const float transform[16], CrossBillboardQuad* quad) {
  vitrel::Vector3f corners[4];
  if (layout == nullptr || quad == nullptr || transform == nullptr || context.renderSystem == nullptr ||
      !placement.texture || !veld::PointItemCornerPlacement(placement, corners))
    return nullptr;
  const float u0 = placement.texRect[0], u1 = placement.texRect[2];
  float v0 = placement.texRect[1], v1 = placement.texRect[3];
  if (placement.flipV) {
    // Mirrors the rectangle within the whole texture: 0.1 to 0.4 becomes 0.9 to 0.6, which also
    // turns the image upside down.
    v0 = 1.0f - v0;
    v1 = 1.0f - v1;
  }
  const vitrel::Vector2f uvs[4] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  CZvVectorCrossMeshData* item = quad->item.Get();
  // Only a quad that is already on the GPU with four vertices has room for the corners and
  // coordinates written at its old offsets.
  if (item != nullptr && item->vertexBuffer && item->vertexCount == 4) {
    // The quad's buffer again, with this draw's corners and coordinates.
    if (item->vertexBuffer->Write(item->positionsOffset, corners, sizeof corners) != vitrel::kBufferOk ||
        item->vertexBuffer->Write(item->uvOffset, uvs, sizeof uvs) != vitrel::kBufferOk)
      return nullptr;
  } else {
    static const uint16_t kQuadIndexes[6] = {0, 1, 2, 0, 2, 3};
    CrossRoadsMeshBuilder builder;
    quad->item = builder.CreateMeshItem(corners, uvs, nullptr, 4, kQuadIndexes, 6, 2, 0, 0, false, kCrossDrawModePlain);
    item = quad->item.Get();
    if (item == nullptr || !EnsureItemBuffers(context, item)) {
      // Dropping the half-made item lets the next call start again from nothing.
      quad->item.Reset();
      return nullptr;
    }
    // Counts built quads only; rewriting an existing buffer leaves the number alone.
    ++quad->made;
  }
  float color[4];
  veld::ColorARGBToFloat4(placement.argb, color);
  color[3] *= placement.opacity;
  if (placement.modeFlag) {
    // Premultiplied blending expects colour already scaled by alpha. Setting all channels to alpha
    // gives white in that form: an alpha of 0.5 yields (0.5, 0.5, 0.5, 0.5), and the placement's
    // own red, green and blue are not used.
    for (int c = 0; c < 3; ++c) color[c] = color[3];
  }
  vitrel::SmartPtr<vitrel::Renderer> renderer =
      AddTexturedKind(context, layout, item, color, transform, placement.texture.Get(), kCrossNarrowUvStride, 0,
                      static_cast<uint32_t>(item->triangleCount), kCrossOrderBillboard, true);
  // The blend state is read when the frame is drawn.
  if (renderer && placement.modeFlag) renderer->GetStateDescr().SetBlendPreset(kCrossBlendPresetPremultiplied);
  return renderer;
}
