#include "scene/line_component/line_view_style.h"

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_provider.h"
#include "map_base/core/style/style_record_builders.h"

namespace veld {

bool LineStyleOfMapStyle(maco::StyleManager* style, uint64_t key, int32_t level, LineStyle* out) {
  if (style == nullptr || out == nullptr) return false;
  const int32_t style_id = static_cast<int32_t>(static_cast<uint32_t>(key >> 32));
  const int32_t sub_id = static_cast<int32_t>(static_cast<uint32_t>(key & 0xFFFFFFFFu));
  vitrel::SmartPtr<maco::StyleFileRecord> record =
      maco::FindStyleFileRecord(style, style_id, sub_id, kLineStyleFileKind);
  const maco::StyleLevelItem* item = maco::StyleLevelItemAt(record.Get(), level);
  if (item == nullptr || !(item->width > 0.0f)) return false;
  LineStyle made;
  made.kind = kLineStyleRecordKindLine;
  made.geometryKind = kLineViewStyleGeometryKind;
  made.width = item->width;
  made.colour = item->fillColor;
  if (item->strokeWidth > 0.0f) {
    made.secondWidth = item->width + kLineViewStyleStrokeSides * item->strokeWidth;
    made.secondColour = item->strokeColor;
  }
  made.textureId = item->textureId > 0 ? item->textureId : 0;
  *out = made;
  return true;
}

bool FindViewLineStyle(const vitrel::Framework* framework, uint64_t key, int32_t level, LineStyle* out) {
  if (framework == nullptr) return false;
  auto* user = dynamic_cast<::CoreUserParameter*>(maco::GetCullServices(framework));
  maco::StyleProvider* provider = user != nullptr ? user->GetZoomColorStore().GetStyleProvider() : nullptr;
  return LineStyleOfMapStyle(provider != nullptr ? provider->GetCurrentStyle() : nullptr, key, level, out);
}

}  // namespace veld
