/*
 * Turns a request's text and a path of world points into one road-name line label.
 * MakePathLabelSource keeps the text, type and priority; LayOutPathLabel makes a fresh item from
 * them for each path, has anchors built along it and narrows the item's zoom range to the levels
 * that got some. The two ViewLabelComponent methods at the end wrap these steps for the map core,
 * and LayoutPathLabel accepts only a PathLabelSource. Between calls nothing is kept here but the
 * component's count of labels made.
 */
#include "labels/point/view_path_labels.h"

#include <math.h>

#include <algorithm>
#include <map>

#include "labels/line/line_anchor_set.h"
#include "labels/line/line_label_factory.h"
#include "labels/line/road_label_anchor_builder.h"
#include "labels/point/view_label_component.h"

namespace veld {

namespace {

// The view's map values for anchors built off the logic thread: the camera
// is not read there, so the anchors are spaced as seen from above.
class WorkerAnchorMapValues : public RoadAnchorMapValues {
 public:
  WorkerAnchorMapValues(LineLabelItem* item, vitrel::Framework* framework) : view_(item, framework) {}
  void LevelRange(int32_t styleClass, int32_t styleSubId, int32_t& minLevel, int32_t& maxLevel) override {
    view_.LevelRange(styleClass, styleSubId, minLevel, maxLevel);
  }
  float PixelToWorldAtLevel(int32_t level) override { return view_.PixelToWorldAtLevel(level); }
  float PitchAtLevel(int32_t level) override {
    (void)level;
    return 0.0f;
  }

 private:
  ViewAnchorMapValues view_;
};

}  // namespace

vitrel::SmartPtr<PathLabelSource> MakePathLabelSource(const maco::PathLabelSourceRequest& request) {
  for (const auto& entry : request.texts) {
    // Empty texts are passed over in the container's order: "" followed by "A20" gives a source
    // with "A20".
    if (entry.second.text.empty()) continue;
    const uint32_t type = request.code != 0 ? request.code : kPathLabelDefaultType;
    return vitrel::MakeSmart<PathLabelSource>(entry.second.text, type, request.value);
  }
  return vitrel::SmartPtr<PathLabelSource>();
}

vitrel::SmartPtr<LineLabelItem> LayOutPathLabel(vitrel::Framework* framework, const PathLabelSource& source,
                                                const std::vector<maco::PathLabelPoint>& path, double placement[4]) {
  if (path.size() < 2 || path.size() > kPathLabelMaxPoints) return vitrel::SmartPtr<LineLabelItem>();
  for (const maco::PathLabelPoint& p : path) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return vitrel::SmartPtr<LineLabelItem>();
  }
  vitrel::SmartPtr<LineLabelItem> item =
      CreateLineLabelFromText(source.Text().c_str(), static_cast<int32_t>(source.Type()));
  if (!item) return item;
  item->Options().perGlyphMetrics = LineLabelNeedsGlyphMetrics(item->GetText());
  // Clamped before the cast, which would otherwise wrap: 70000 becomes 65535 rather than 4464, and
  // -5 becomes 0.
  item->Style().priority = static_cast<uint16_t>(std::min(std::max(source.Priority(), 0), 0xFFFF));
  item->SetSourcePair(kPathLabelStyleSourceA, kPathLabelStyleSourceB, nullptr);
  item->SetFramework(framework);
  const double originX = path.front().x;
  const double originY = path.front().y;
  item->SetOrigin(originX, originY);

  RoadLabelLineRecord record;
  record.roadName = item.Get();
  record.framework = framework;
  record.styleClass = kPathLabelAnchorStyleClass;
  record.polyline.kind = kRoadPolylineKind2D;
  record.polyline.originX = originX;
  record.polyline.originY = originY;
  record.polyline.lineByte = static_cast<uint8_t>(kPathLabelAnchorStyleClass);
  record.polyline.points.reserve(path.size() * kRoadPolylineStride2D);
  double minX = originX, minY = originY, maxX = originX, maxY = originY;
  for (const maco::PathLabelPoint& p : path) {
    // Points are stored as float offsets from the first point, since a float would round large
    // world coordinates. A path from (1000000, 500) to (1000010, 520) is stored as 0, 0, 10, 20,
    // so the record and the item must share this origin.
    record.polyline.points.push_back(static_cast<float>(p.x - originX));
    record.polyline.points.push_back(static_cast<float>(p.y - originY));
    minX = std::min(minX, p.x);
    minY = std::min(minY, p.y);
    maxX = std::max(maxX, p.x);
    maxY = std::max(maxY, p.y);
  }
  WorkerAnchorMapValues map(item.Get(), framework);
  BuildLineLabelAnchors(record, &map);
  if (!record.anchors) return vitrel::SmartPtr<LineLabelItem>();
  RoadLabelAnchorSetRef set = vitrel::MakeSmart<RoadLabelAnchorSet>();
  if (!set->AddGroup(std::move(record.anchors), 0)) return vitrel::SmartPtr<LineLabelItem>();
  // Takes the first and last level that have anchors, which relies on the levels being iterated in
  // ascending order. With 14 empty, 15 to 17 filled and 18 empty the label gets zoom 15 to 17; -1
  // means no level has any, and then there is no label.
  int32_t lowest = -1, highest = -1;
  for (const auto& level : set->GroupByIndex(0)->levels) {
    if (level.second.empty()) continue;
    if (lowest < 0) lowest = level.first;
    highest = level.first;
  }
  if (lowest < 0) return vitrel::SmartPtr<LineLabelItem>();
  item->SetMinZoom(static_cast<float>(lowest));
  item->SetMaxZoom(static_cast<float>(highest));
  item->SetAnchorSet(set);
  // Written only on success, so a failed layout leaves the caller's values as they were.
  if (placement != nullptr) {
    placement[0] = minX;
    placement[1] = minY;
    placement[2] = maxX - minX;
    placement[3] = maxY - minY;
  }
  return item;
}

vitrel::SmartPtr<vitrel::RefCounted> ViewLabelComponent::CreatePathLabelSource(
    const maco::PathLabelSourceRequest& request) {
  // The temporary lives to the end of the full expression, so the source is still held while the
  // base-type pointer is made from it.
  return vitrel::SmartPtr<vitrel::RefCounted>(MakePathLabelSource(request).Get());
}

bool ViewLabelComponent::LayoutPathLabel(vitrel::RefCounted* source, const std::vector<maco::PathLabelPoint>& path,
                                         int32_t dataLevel, maco::PathLabelLayout& layout) {
  (void)dataLevel;
  // A null source and one of another type both give null here and end in false.
  auto* own = dynamic_cast<PathLabelSource*>(source);
  if (own == nullptr) return false;
  vitrel::SmartPtr<LineLabelItem> item = LayOutPathLabel(framework_, *own, path, layout.placement);
  if (!item) return false;
  maco::LabelRequestItem entry;
  entry.label = vitrel::SmartPtr<vitrel::RefCounted>(item.Get());
  layout.items.push_back(std::move(entry));
  made_.fetch_add(1, std::memory_order_relaxed);
  return true;
}

}  // namespace veld
