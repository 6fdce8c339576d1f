// The render style of the 3D-building layer: the values the building
// effects put into every renderer's parameter block (height scale, opacity,
// colours, rim and specular light) and the textures they bind. The layer
// refreshes it from its building style table whenever its style changes;
// height scale and opacity are written between frames by the layer's owner
// (rise and fade animations).
#pragma once

#include <stdint.h>

#include <string>
#include <unordered_map>

#include "map_base/buildings/chapter/building_mesh_parser.h"
#include "map_base/core/effect/render_style.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {

// Colours per colour set of the building style.
inline constexpr int32_t kBuildingStyleColors = 5;
// Floats of the rim and specular block: rim colour (4), rim strength, rim
// power, specular colour (4), specular strength.
inline constexpr int32_t kBuildingRimSpecularFloats = 11;
// Texture mode bits: texture 0 and texture 1 wanted.
inline constexpr uint32_t kBuildingTexture0Bit = 0x1;
inline constexpr uint32_t kBuildingTexture1Bit = 0x2;
inline constexpr uint32_t kBuildingBothTextures = kBuildingTexture0Bit | kBuildingTexture1Bit;
// Image kind of the building textures at the texture component.
inline constexpr int32_t kBuildingImageKind = 18;
// The style's texture wrappers: trace ids of textures 0 to 2, their graph
// trace id and sampler preset.
inline constexpr int32_t kBuildingTextureTraceId = 1115;
inline constexpr int32_t kBuildingTextureGraphId = 23;
inline constexpr int32_t kBuildingTextureSamplerPreset = 9;
// Level values keep the low 16 bits.
inline constexpr uint32_t kBuildingLevelMask = 0xFFFF;

// One record of the layer's building style table.
struct BuildingStyleRecord {
  // ARGB words with their intensities.
  PackedColor colors[4];
  // Image URIs: texture 0, texture 1 and the colour texture.
  std::string textures[3];
  // Enable words of textures 0 and 1 (0 switches the texture off).
  int32_t enables[2] = {1, 1};
  float scalar = 1.0f;
  bool has_rim_specular = false;
  float rim_specular[kBuildingRimSpecularFloats] = {};
};

// The layer's building style table: a flags word (the texture mode), a
// default record and records by style index.
struct BuildingStyleTable {
  uint32_t flags = 0;
  bool has_default = false;
  BuildingStyleRecord default_record;
  std::unordered_map<int32_t, BuildingStyleRecord> records;

  // The record of `index`, or null.
  const BuildingStyleRecord* Find(int32_t index) const;
  const BuildingStyleRecord* Default() const { return has_default ? &default_record : nullptr; }
};

// The layer information the style reads.
struct BuildingLayerInfo {
  float level = 0.0f;
  int32_t style_index = -1;
};

// The building part of the layer's style update context
// (RenderStyleUpdateContext::building).
struct BuildingStyleInputs {
  // Null: level 0 and the default record.
  const BuildingLayerInfo* layer_info = nullptr;
  const BuildingStyleTable* style_table = nullptr;
  // The order info's two integers: the first gives sort-key half b, the
  // second half a.
  int32_t order_info[2] = {0, 0};
  // The style name held by the map's user parameter.
  std::string style_name;
};

class BuildingRenderStyle : public RenderStyle {
 public:
  BuildingRenderStyle();
  // Releases the three textures.
  ~BuildingRenderStyle() override;

  // Reads context.building (nothing without it): sort key, level, the
  // record (by the layer's style index, else the default), texture mode,
  // scalar, rim and specular block, textures and colours. Without a record
  // the style has no record (IsRecordFound false).
  void Update(const RenderStyleUpdateContext& context) override;
  // Update with `table` alone (no layer info, order info or style name).
  void UpdateFromTable(vitrel::Framework* framework, const BuildingStyleTable& table);
  void MarkReady(const ColorTransition* transition = nullptr) override;
  // In place of the ready test: with `query`, IsVisible; without, the
  // base's (clears the ready flag).
  bool IsReady(bool query) override;

  // Height scale above 0 and the ready flag set.
  bool IsVisible() const;
  // Whether the textures the mode wants are loaded at the framework's
  // texture component.
  bool IsLoaded() const;
  // Fetches the textures the mode asks for from the framework's texture
  // component (image kind 18): texture 0 (bit 0), texture 1 (bit 1), and
  // with any mode texture 2 from the third URI, else the one-pixel texture
  // of the record's first colour in ABGR order. Mode 0 makes none.
  void LoadTextures(vitrel::Framework* framework, const BuildingStyleTable* table, const BuildingStyleRecord& record);

  // Mode 3 with textures 0 and 1 present.
  bool HasBothTextures() const;
  bool HasTexture0() const;
  bool HasTexture1() const;

  // Colours 0..4 := entries 1, 2, 4, 3, 3 of the record, in sets 1 and 2.
  void SetColors(const BuildingStyleRecord& record);

  float height_scale = 1.0f;
  float opacity = 1.0f;
  float extra_scalar = 1.0f;
  uint32_t texture_mode = 0;
  vitrel::SmartPtr<vitrel::RefCounted> textures[3];
  // 1 when texture 2 came from an image, 0 when made from the colour.
  uint8_t color_texture_flag = 0;
  float rim_specular[kBuildingRimSpecularFloats] = {};
  RgbaColor colors[kBuildingStyleColors];
  RgbaColor fade_colors[kBuildingStyleColors];
  RgbaColor bloom_colors[kBuildingStyleColors];

  uint16_t GetLevel() const { return level_; }

 private:
  uint16_t level_ = 0;
  vitrel::Framework* framework_ = nullptr;  // where the textures came from
};

// ARGB to the ABGR byte order of a one-pixel texture (red and blue swap).
uint32_t ArgbToAbgr(uint32_t argb);

// The creator of the render-style table for data type 200
// (kBuildingDataType); the caller owns the reference.
RenderStyle* CreateBuildingRenderStyle();

// The built-in building style table (a default record: textured walls,
// roofs, trims and edge lines, plain walls and roofs as ARGB words, no
// textures). A building layer starts with it and takes its colours from
// the view's map style (its building colours record) once the style has
// one; a map style without the record leaves these (one log line a style
// load).
const BuildingStyleTable& DefaultBuildingStyleTable();

}  // namespace maco
