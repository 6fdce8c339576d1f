/*
 * Turns style records into LineStyle values and finds the textures they name. Both sources end in
 * LineStyleOfLevelItem: the map style the view shows, searched by a split 64-bit key, and a
 * component style table, searched by level and state or by its last listed item. A style made here
 * carries a texture id but no texture; ResolveLineTexture fills it in afterwards or hands back the
 * resource to wait for. Failed lookups answer false or a null pointer.
 */
#include "scene/line_component/line_view_style.h"

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/framework_resources.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_provider.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_modules/components/component_style.h"
#include "render/resources/texture_resource.h"

namespace veld {

bool LineStyleOfLevelItem(const maco::StyleItem* record, LineStyle* out) {
  const auto* item = dynamic_cast<const maco::StyleLevelItem*>(record);
  // A null record fails here too, since the cast of null is null. The negated comparison also
  // refuses a NaN width, which a test for `width <= 0` would let through.
  if (item == nullptr || out == nullptr || !(item->width > 0.0f)) return false;
  LineStyle made;
  made.kind = kLineStyleRecordKindLine;
  made.geometryKind = kLineViewStyleGeometryKind;
  made.width = item->width;
  made.colour = item->fillColor;
  if (item->strokeWidth > 0.0f) {
    // A fill of 6 with a stroke of 1 gives 6 + 2 * 1 = 8. Without a stroke the second width and
    // colour keep the defaults of LineStyle.
    made.secondWidth = item->width + kLineViewStyleStrokeSides * item->strokeWidth;
    made.secondColour = item->strokeColor;
  }
  made.textureId = item->textureId > 0 ? item->textureId : 0;
  *out = made;
  return true;
}

bool LineStyleOfMapStyle(maco::StyleManager* style, uint64_t key, int32_t level, LineStyle* out) {
  if (style == nullptr || out == nullptr) return false;
  // Key 0x0000000500000002 gives style id 5 and sub-id 2.
  const int32_t style_id = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
  const int32_t sub_id = static_cast<int32_t>(static_cast<uint32_t>(key & 0xFFFFFFFFu));
  vitrel::SmartPtr<maco::StyleFileRecord> record =
      maco::FindStyleFileRecord(style, style_id, sub_id, kLineStyleFileKind);
  return LineStyleOfLevelItem(maco::StyleLevelItemAt(record.Get(), level), out);
}

bool FindViewLineStyle(const vitrel::Framework* framework, uint64_t key, int32_t level, LineStyle* out) {
  if (framework == nullptr) return false;
  auto* user = dynamic_cast<::CoreUserParameter*>(maco::GetCullServices(framework));
  maco::StyleProvider* provider = user != nullptr ? user->GetZoomColorStore().GetStyleProvider() : nullptr;
  return LineStyleOfMapStyle(provider != nullptr ? provider->GetCurrentStyle() : nullptr, key, level, out);
}

LineStyleSource ComponentLineStyles(vitrel::Framework* framework, uint64_t sourceKey) {
  // The source holds the plain framework pointer, so the framework has to outlive it. The table is
  // looked up afresh at each call, so a record that loads later is found by a later call.
  return [framework, sourceKey](uint64_t key, int32_t state, int32_t level, LineStyle* out) {
    const ComponentStyle found =
        FindComponentStyle(framework, sourceKey, static_cast<int64_t>(key), kLineStyleFileKind);
    return found.loaded() && LineStyleOfLevelItem(found.table->GetModeRecord(level, state, 0), out);
  };
}

bool InitialComponentLineStyle(vitrel::Framework* framework, const LineData* data, LineStyle* out) {
  if (framework == nullptr || data == nullptr || out == nullptr) return false;
  const ComponentStyle found = FindComponentStyle(framework, data->styleSourceKey, data->styleKey, kLineStyleFileKind);
  if (!found.loaded()) return false;
  const int32_t listed = found.table->GetModeRecordCount(data->styleState, 0);
  // Keeps the index `listed - 1` below from becoming -1.
  if (listed < 1) return false;
  return LineStyleOfLevelItem(found.table->GetModeRecordAt(data->styleState, 0, listed - 1), out);
}

std::string LineTextureName(int32_t texture_id) { return std::to_string(texture_id); }

vitrel::SmartPtr<vitrel::TextureResource> FindLineTexture(vitrel::Framework* framework, int32_t texture_id) {
  if (framework == nullptr || texture_id < 1) return vitrel::SmartPtr<vitrel::TextureResource>();
  maco::StyleTextureKey key;
  key.name = LineTextureName(texture_id);
  key.id = static_cast<uint32_t>(texture_id);
  vitrel::SmartPtr<vitrel::GraphicsResource> found =
      maco::FindResourceByType(framework, maco::kFrameworkResourceTexture, key);
  return vitrel::SmartPtr<vitrel::TextureResource>(dynamic_cast<vitrel::TextureResource*>(found.Get()));
}

bool TakeLineTexture(const vitrel::SmartPtr<vitrel::TextureResource>& resource, LineStyle* style) {
  if (style == nullptr || style->textureId < 1 || style->texture) return false;
  vitrel::SmartPtr<vitrel::Texture> texture = vitrel::LoadedTexture(resource);
  // Still waiting: the texture id is set but there is no texture to take yet.
  if (!texture) return true;
  style->texture = std::move(texture);
  return false;
}

vitrel::SmartPtr<vitrel::TextureResource> ResolveLineTexture(vitrel::Framework* framework, LineStyle* style) {
  if (style == nullptr || style->textureId < 1 || style->texture) return vitrel::SmartPtr<vitrel::TextureResource>();
  vitrel::SmartPtr<vitrel::TextureResource> texture = FindLineTexture(framework, style->textureId);
  // When the lookup found nothing, `texture` is itself null, so the caller gets null whichever
  // branch is taken.
  return TakeLineTexture(texture, style) ? texture : vitrel::SmartPtr<vitrel::TextureResource>();
}

}  // namespace veld
