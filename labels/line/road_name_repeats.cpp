/*
 * Remembers, for each road name, where its labels were last shown, so that a label can tell
 * whether the same name already stands nearby. Labels report through ReportShown and ReportHidden,
 * and IsRepeat compares a position with the other labels' reports that are still current.
 */
#include "labels/line/road_name_repeats.h"

#include <algorithm>

namespace veld {

vitrel::SmartPtr<RoadNameRepeats> RoadNameRepeats::Of(vitrel::Framework* framework) {
  vitrel::ObjectRegistry* objects = framework != nullptr ? framework->GetObjectRegistry() : nullptr;
  if (objects == nullptr) return vitrel::SmartPtr<RoadNameRepeats>();
  return objects->FindOrAdd<RoadNameRepeats>(kRoadNameRepeatsId, [] { return vitrel::MakeSmart<RoadNameRepeats>(); });
}

bool RoadNameRepeats::Current(const Shown& s, uint32_t frame) {
  // Frame numbers wrap: the distance back from `frame` is unsigned.
  return s.shown && frame - s.frame <= kRoadNameReportFrames;
}

void RoadNameRepeats::ReportShown(uint64_t nameKey, uint64_t labelKey, double x, double y, uint32_t frame) {
  std::vector<Shown>& labels = names_[nameKey];
  // Reports that no longer count make room (the vector keeps its capacity).
  labels.erase(std::remove_if(labels.begin(), labels.end(),
                              [&](const Shown& s) { return s.labelKey != labelKey && !Current(s, frame); }),
               labels.end());
  for (Shown& s : labels) {
    if (s.labelKey != labelKey) continue;
    s = Shown{labelKey, x, y, frame, true};
    return;
  }
  labels.push_back(Shown{labelKey, x, y, frame, true});
}

void RoadNameRepeats::ReportHidden(uint64_t nameKey, uint64_t labelKey) {
  auto found = names_.find(nameKey);
  if (found == names_.end()) return;
  for (Shown& s : found->second) {
    // The entry stays but no longer counts; the next ReportShown of another label with this name
    // removes it.
    if (s.labelKey == labelKey) s.shown = false;
  }
}

bool RoadNameRepeats::IsRepeat(uint64_t nameKey, uint64_t labelKey, double x, double y, double distance, uint32_t frame,
                               bool lowerKeysOnly) const {
  // Written as a negation so that a NaN distance is refused too.
  if (!(distance > 0.0)) return false;
  auto found = names_.find(nameKey);
  if (found == names_.end()) return false;
  const double limit = distance * distance;
  for (const Shown& s : found->second) {
    if (s.labelKey == labelKey || !Current(s, frame)) continue;
    // Of two close labels with keys 5 and 9, only 9 then sees a repeat, so the two don't both give
    // way.
    if (lowerKeysOnly && !(s.labelKey < labelKey)) continue;
    const double dx = s.x - x;
    const double dy = s.y - y;
    // Strictly less: at distance 100, an offset of 60 and 80 is no repeat.
    if (dx * dx + dy * dy < limit) return true;
  }
  return false;
}

// Counts hidden and outdated entries as well.
size_t RoadNameRepeats::ReportCount(uint64_t nameKey) const {
  auto found = names_.find(nameKey);
  return found == names_.end() ? 0 : found->second.size();
}

}  // namespace veld
