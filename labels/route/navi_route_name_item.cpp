// The named road section of a route: its name's glyph count and text, and
// the range test of its points.
#include "labels/route/navi_route_name_item.h"

#include "qtk/strings.h"

namespace veld {

NaviRouteNameItem::NaviRouteNameItem() : name(vitrel::MakeSmart<LabelText>()) {
  rectList.reserve(veld::kRouteNameBoxReserve);
}

int32_t NaviRouteNameItem::GlyphCount() const {
  if (!name) return 0;
  LabelClusters* clusters = name->GetClusters();
  return clusters != nullptr ? static_cast<int32_t>(clusters->ClusterCount()) : 0;
}

std::string NaviRouteNameItem::NameUtf8() const {
  std::string out;
  if (!name) return out;
  LabelClusters* clusters = name->GetClusters();
  if (clusters == nullptr) return out;
  const uint16_t* units = clusters->Units();
  if (units == nullptr) return out;
  if (!qtk::Utf16ToUtf8String(reinterpret_cast<const char16_t*>(units), clusters->Length(), &out)) out.clear();
  return out;
}

bool RouteRoadRangeValid(int64_t start, int64_t count, int64_t n) {
  return start >= 0 && count >= 1 && start + count <= n;
}

}  // namespace veld
