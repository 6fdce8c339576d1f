/*
 * Turns a building style table into the values that building effects read. Update chooses one
 * record, works out the texture mode from the table flags, the style name and the record's enable
 * words, and hands the record to LoadTextures and SetColors. The mode ties the parts together:
 * LoadTextures fetches by it, and the texture queries and IsLoaded test it along with the texture
 * slots. Height scale stays outside this path and enters through IsVisible, which IsReady uses for
 * its query form.
 */
#include "map_base/buildings/building_render_style.h"

#include <string.h>

#include "map_base/core/param/view_services.h"
#include "map_base/core/state/runtime_state_tables.h"

namespace maco {

namespace {

// The built-in building colours (ARGB): textured walls, roofs, trims and
// edge lines, plain walls and roofs.
constexpr uint32_t kDefaultBuildingWallArgb = 0xFFB4BED2;
constexpr uint32_t kDefaultBuildingRoofArgb = 0xFFD27850;
constexpr uint32_t kDefaultBuildingTrimArgb = 0xFF50505A;
constexpr uint32_t kDefaultBuildingPlainArgb = 0xFFE6DCBE;

// Colour set positions: colours 0..4 take record entries 1, 2, 4, 3, 3.
constexpr int32_t kColorSourceEntries[kBuildingStyleColors] = {0, 1, 3, 2, 2};

BuildingStyleTable MakeDefaultBuildingStyleTable() {
  BuildingStyleTable table;
  table.has_default = true;
  table.default_record.colors[0].argb = kDefaultBuildingWallArgb;
  table.default_record.colors[1].argb = kDefaultBuildingRoofArgb;
  table.default_record.colors[2].argb = kDefaultBuildingTrimArgb;
  table.default_record.colors[3].argb = kDefaultBuildingPlainArgb;
  return table;
}

}  // namespace

const BuildingStyleTable& DefaultBuildingStyleTable() {
  // Built on the first call and kept until the program ends, so pointers into it stay valid
  // between calls; initialisation of a local static is thread-safe.
  static const BuildingStyleTable table = MakeDefaultBuildingStyleTable();
  return table;
}

const BuildingStyleRecord* BuildingStyleTable::Find(int32_t index) const {
  auto found = records.find(index);
  return found != records.end() ? &found->second : nullptr;
}

// Alpha and green stay put while red and blue trade places: 0xFFB4BED2 becomes 0xFFD2BEB4. A
// second call restores the input.
uint32_t ArgbToAbgr(uint32_t argb) { return (argb & 0xFF00FF00u) | ((argb >> 16) & 0xFFu) | ((argb & 0xFFu) << 16); }

BuildingRenderStyle::BuildingRenderStyle() = default;

BuildingRenderStyle::~BuildingRenderStyle() {
  for (auto& texture : textures) texture = nullptr;
}

void BuildingRenderStyle::UpdateFromTable(vitrel::Framework* framework, const BuildingStyleTable& table) {
  BuildingStyleInputs inputs;
  inputs.style_table = &table;
  RenderStyleUpdateContext context;
  context.framework = framework;
  context.building = &inputs;
  Update(context);
}

void BuildingRenderStyle::Update(const RenderStyleUpdateContext& context) {
  const BuildingStyleInputs* inputs = context.building;
  if (inputs == nullptr) return;
  SetSortKey(inputs->order_info[1], inputs->order_info[0]);

  const BuildingStyleRecord* record = nullptr;
  const BuildingStyleTable* table = inputs->style_table;
  if (inputs->layer_info != nullptr) {
    // Goes through a signed integer because converting a negative float straight to unsigned is
    // undefined. 17.9 gives 17, and -1 gives 65535 after the mask.
    level_ = static_cast<uint16_t>(static_cast<uint32_t>(static_cast<int32_t>(inputs->layer_info->level)) &
                                   kBuildingLevelMask);
    if (table != nullptr) {
      // A negative index selects the default. An index of 0 or more that the table lacks yields
      // null, with no fall back to the default record.
      record = inputs->layer_info->style_index >= 0 ? table->Find(inputs->layer_info->style_index) : table->Default();
    }
  } else {
    level_ = 0;
    if (table != nullptr) record = table->Default();
  }
  // At this point the sort key and level are already new, while mode, textures and colours keep
  // the values of the last update that had a record.
  if (record == nullptr) {
    SetRecordFound(false);
    return;
  }
  SetRecordFound(true);

  texture_mode = table->flags;
  // The name adds the bit before the enable words are tested, so a record can still switch it off:
  // flags 2 become 3 here, then 2 again if enables[0] is 0.
  if (inputs->style_name == kLegoBuildingStyle) texture_mode |= kBuildingTexture0Bit;
  if (record->enables[0] == 0) texture_mode &= ~kBuildingTexture0Bit;
  if (record->enables[1] == 0) texture_mode &= ~kBuildingTexture1Bit;

  extra_scalar = record->scalar;
  // Texture 0 stays until LoadTextures replaces it.
  textures[1] = nullptr;
  textures[2] = nullptr;
  if (record->has_rim_specular) memcpy(rim_specular, record->rim_specular, sizeof rim_specular);

  LoadTextures(context.framework, table, *record);
  SetColors(*record);
}

void BuildingRenderStyle::MarkReady(const ColorTransition* transition) { RenderStyle::MarkReady(transition); }

bool BuildingRenderStyle::IsReady(bool query) {
  if (!query) return RenderStyle::IsReady(false);
  return IsVisible();
}

bool BuildingRenderStyle::IsVisible() const { return height_scale > 0.0f && GetReadyFlag(); }

void BuildingRenderStyle::LoadTextures(vitrel::Framework* framework, const BuildingStyleTable* table,
                                       const BuildingStyleRecord& record) {
  (void)table;
  framework_ = framework;
  if (texture_mode == 0) return;
  TextureManagerComponent* component = GetTextureManagerComponent(framework);
  if (component == nullptr) return;
  // Each image becomes the style's own wrapper over the image's texture.
  auto fetch = [component, framework](const std::string& uri, int32_t slot) {
    vitrel::SmartPtr<vitrel::RefCounted> texture;
    if (uri.empty()) return texture;
    TextureRequest request;
    request.name = uri;
    texture = component->RequestTexture(kBuildingImageKind, request);
    // A texture without source data counts as missing: slot 0 keeps its previous texture, slot 1
    // stays as Update left it, empty, and slot 2 falls back to the colour.
    if (!texture || !component->HasSourceData(texture.Get())) return vitrel::SmartPtr<vitrel::RefCounted>();
    return WrapStyleTexture(framework, texture.Get(), kBuildingTextureTraceId + slot, kBuildingTextureGraphId,
                            kBuildingTextureSamplerPreset);
  };
  if ((texture_mode & kBuildingTexture0Bit) != 0) {
    vitrel::SmartPtr<vitrel::RefCounted> texture = fetch(record.textures[0], 0);
    if (texture) textures[0] = texture;
  }
  if ((texture_mode & kBuildingTexture1Bit) != 0) {
    vitrel::SmartPtr<vitrel::RefCounted> texture = fetch(record.textures[1], 1);
    if (texture) textures[1] = texture;
  }
  vitrel::SmartPtr<vitrel::RefCounted> color_texture = fetch(record.textures[2], 2);
  if (color_texture) {
    textures[2] = color_texture;
    color_texture_flag = 1;
  } else {
    textures[2] = component->MakeColorTexture(ArgbToAbgr(record.colors[0].argb));
    color_texture_flag = 0;
  }
}

bool BuildingRenderStyle::HasBothTextures() const {
  return texture_mode == kBuildingBothTextures && textures[0] && textures[1];
}

bool BuildingRenderStyle::HasTexture0() const { return textures[0] && (texture_mode & kBuildingTexture0Bit) != 0; }

bool BuildingRenderStyle::HasTexture1() const { return textures[1] && (texture_mode & kBuildingTexture1Bit) != 0; }

// Checks only textures that are both wanted and present: mode 1 with an empty slot 0 answers true.
// Texture 2 is not looked at.
bool BuildingRenderStyle::IsLoaded() const {
  TextureManagerComponent* component = GetTextureManagerComponent(framework_);
  auto loaded = [component](const vitrel::SmartPtr<vitrel::RefCounted>& texture) {
    return component != nullptr ? component->IsTextureLoaded(texture.Get()) : texture.Get() != nullptr;
  };
  if (HasBothTextures()) return loaded(textures[0]) && loaded(textures[1]);
  if ((texture_mode & kBuildingTexture0Bit) != 0 && textures[0]) return loaded(textures[0]);
  if ((texture_mode & kBuildingTexture1Bit) == 0) return true;
  return textures[1] ? loaded(textures[1]) : true;
}

void BuildingRenderStyle::SetColors(const BuildingStyleRecord& record) {
  for (int32_t i = 0; i < kBuildingStyleColors; ++i) {
    // With the built-in table, colours 0 to 4 come out as wall, roof, plain, trim, trim.
    const RgbaColor color = record.colors[kColorSourceEntries[i]].ToRgba();
    colors[i] = color;
    fade_colors[i] = color;
  }
}

RenderStyle* CreateBuildingRenderStyle() { return new BuildingRenderStyle(); }

}  // namespace maco
