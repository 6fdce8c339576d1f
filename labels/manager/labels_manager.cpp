/*
 * Carries a view's labels from collection to display. ProcessAllGirdsLabels fills the collect map,
 * PrepareForCollision merges it into the current map and marks hidden labels, SelectCollisionKeys
 * splits the remaining ones into two classes, and AddShowLabel files labels into the show trees by
 * priority group. Hit tests and the previous map read those trees. The maps and trees share the
 * labels through references, and hiding is a mask on the label itself, so a reason set by one step
 * is seen by the steps after it.
 */
#include "labels/manager/labels_manager.h"

#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "app/app_clock.h"
#include "glyph/label_base/label_log.h"
#include "labels/manager/filters/poi_filter_set.h"
#include "render/system/technique.h"

namespace veld {

namespace {

constexpr char kTagCollision[] = "collision";

// The id of the label's data record (0 without one).
uint64_t DataRecordIdOf(const veld::BaseLabelItem& label) {
  const veld::LabelOcclusionRecord* record = label.OcclusionRecord();
  return record != nullptr ? record->GetDataRecordId() : 0;
}

bool IsNeverHitType(uint32_t type) {
  for (uint32_t t : veld::kHitNeverTypes) {
    if (t == type) return true;
  }
  return false;
}

size_t TextLength(const uint16_t* text) {
  size_t n = 0;
  if (text != nullptr) {
    while (text[n] != 0) ++n;
  }
  return n;
}

}  // namespace

LabelsManager::LabelsManager(ILabelsManagerHost* host, std::unique_ptr<ILabelCollector> collector)
    : m_host(host), m_filterChain(host), m_collector(std::move(collector)) {
  // The methods below use m_host without a check, so the manager cannot exist without one.
  if (m_host == nullptr) {
    LABEL_LOGE(kTagCollision, "[this=%p]labels manager without a view", static_cast<void*>(this));
    abort();
  }
  m_filterChain.AddFilter(m_host->GetProviderLabelFilter(1));
  m_filterChain.AddFilter(m_host->GetProviderLabelFilter(0));
  m_listening = m_host->AddRenderEventListener(this);
  m_managerId = vitrel::NextUniqueId();
}

LabelsManager::~LabelsManager() {
  ClearAll();
  if (m_listening) m_host->RemoveRenderEventListener(this);
}

void LabelsManager::TellLeave(veld::BaseLabelItem* label) {
  if (label != nullptr) label->SetLayoutState(veld::kLabelLayoutStateLeave);
}

// --- refresh --------------------------------------------------------------------------------

void LabelsManager::ProcessAllGirdsLabels(bool resetHidden, bool force) {
  m_collectMap.clear();
  if (m_collector) m_collector->CollectLabels(m_collectMap);
  LABEL_LOGI(kTagCollision, "[this=%p]collectLabel size:%zu", static_cast<void*>(this), m_collectMap.size());
  m_host->RecordFrameStatistic(veld::kFrameStatCollectedLabels, static_cast<int64_t>(m_collectMap.size()));
  // Set even when the early return below is taken: the next PrepareForCollision then merges a
  // partial collection too, while the hide reasons and the listeners wait for a complete or forced
  // one.
  m_collected = 1;
  // Without a collector the labels count as not ready, so an unforced call ends here.
  m_allReady = (m_collector && m_collector->IsAllReady()) ? 1 : 0;
  if (!m_allReady && !force) return;
  if (resetHidden) {
    for (auto& entry : m_collectMap) {
      if (entry.second) entry.second->AddHideReason(0);
    }
  }
  LabelRefreshContext context;
  context.framework = m_host->GetFramework();
  context.occlusionFilter = m_filterChain.FindFilter(veld::kLabelFilterTypeOcclusion);
  context.refreshFilter = m_filterChain.FindFilter(veld::kLabelFilterTypeRefresh);
  // A listener may add or remove listeners while it is told.
  const std::vector<LabelRefreshListener> listeners = m_refreshListeners;
  for (const LabelRefreshListener& l : listeners) {
    if (l.callback != nullptr) l.callback(l.userData, context);
  }
}

// Brings the current map up to date for the collision pass. After a collection the new labels
// replace the old ones and the style filters run; otherwise the labels stay and only the
// off-screen and occluded results are worked out again. m_merged tells afterwards which of the two
// happened.
bool LabelsManager::PrepareForCollision(vitrel::Framework* framework) {
  m_merged = 0;
  const bool occlusionWanted = (m_host->IsSpecialMode() || m_host->GetBoolParam(veld::kBoolOcclusionBypass)) &&
                               m_filterChain.GetOcclusionFilter()->IsEnabled();
  // The host is called with false as well, so it learns when occlusion is no longer wanted; the
  // second operand then keeps the result false whatever the host returns.
  const bool registered = m_host->SetOcclusionRegistration(m_managerId, occlusionWanted) && occlusionWanted;
  const uint32_t extraMask = registered ? static_cast<uint32_t>(veld::kLabelFilterTypeOcclusion) : 0u;

  if (m_collected != 0) {
    MergeCollection();
    for (auto& entry : m_currentMap) {
      if (entry.second) entry.second->AddHideReason(0);
    }
    RunFilters(extraMask | static_cast<uint32_t>(veld::kLabelFilterTypeStyle));
    m_collected = 0;
    m_merged = 1;
    m_host->SetBoolParam(veld::kBoolCardOffscreenRefresh, false);
  } else {
    for (auto& entry : m_currentMap) {
      // The result of the style filters stays in the mask, because they are not run again on this
      // path.
      if (entry.second) entry.second->hide_mask &= ~(veld::kLabelHiddenOffScreen | veld::kLabelHiddenOccluded);
    }
    RunFilters(extraMask);
  }

  // Has to come before the screen test, which uses the snapshot's zoom for the line rect and hands
  // m_generation to the anchor selection.
  TakeCameraSnapshot();
  RunScreenTest(framework);
  LaunchLabelIoTask();
  return true;
}

// Replaces the current map with the collected one, matching labels by key. With old keys A and B
// and new keys B and C, B takes over the state of its predecessor, A is told to leave and C simply
// enters.
void LabelsManager::MergeCollection() {
  vitrel::Framework* framework = m_host->GetFramework();
  for (auto& entry : m_collectMap) {
    veld::BaseLabelItem* p = entry.second.Get();
    if (p == nullptr) continue;
    auto it = m_currentMap.find(entry.first);
    if (it == m_currentMap.end()) continue;
    veld::BaseLabelItem* r = it->second.Get();
    if (r != nullptr && r != p) {
      p->alpha = r->alpha;
      p->flag = r->flag;
      if (p->kind == veld::kLabelKindPoint && r->kind == veld::kLabelKindPoint) {
        // The card is handed over before the old label is told to leave. Two labels without a data
        // record both give id 0 and count as having the same record.
        p->TakeOverCard(r, framework);
        if (DataRecordIdOf(*p) != DataRecordIdOf(*r)) TellLeave(p);
        TellLeave(r);
      }
    }
    // Emptying the entry keeps a matched label out of the leave pass below, also when both maps
    // hold the very same object.
    it->second.Reset();
  }
  for (auto& entry : m_currentMap) TellLeave(entry.second.Get());
  m_currentMap.clear();
  // The swap moves the references without copying them and leaves the collect map empty for the
  // next collection.
  m_currentMap.swap(m_collectMap);
  // An empty map means that there are no labels only if the collector was ready; until then the
  // labels already in the show trees stay.
  if (m_allReady != 0 && m_currentMap.empty()) ClearAll();
}

void LabelsManager::RunFilters(uint32_t mask) {
  if (m_currentMap.empty()) return;
  m_filterChain.RunFilters(m_currentMap, mask, m_host->GetBoolParam(veld::kBoolOcclusionBypass));
}

void LabelsManager::TakeCameraSnapshot() {
  LabelCameraPose pose;
  if (!m_host->GetCameraPose(&pose)) return;
  const float firstAngle = veld::kCameraFirstAngleBase - pose.tilt;
  // The generation grows only when the pose differs from the kept one, so a camera at rest keeps
  // its number.
  if (m_viewport.TakeCameraSnapshot(pose, firstAngle)) ++m_generation;
}

void LabelsManager::RunScreenTest(vitrel::Framework* framework) {
  if (!m_host->HasCamera()) return;
  if (!m_viewport.HasWidenedArea()) return;
  const float cutoff = m_host->GetLabelHorizonCutoff();
  int32_t lineRect[4];
  m_viewport.LineLabelRect(m_host->GetIntParam(veld::kIntLabelMarginX), m_host->GetIntParam(veld::kIntLabelMarginY),
                           veld::kLineLabelInnerRectZoom, lineRect);
  // Below this cutoff only line labels are tested; the other kinds pass without an off-screen
  // mark.
  const bool testOthers = cutoff >= veld::kLabelScreenTestMinCutoff;
  vitrel::Camera* camera = m_host->GetCamera();
  for (auto& entry : m_currentMap) {
    veld::BaseLabelItem* label = entry.second.Get();
    // Labels the filters have hidden are skipped, so no anchors are selected for them; this is why
    // the filters run first.
    if (label == nullptr || label->IsHidden()) continue;
    const int32_t* rect = lineRect;
    if (label->kind != veld::kLabelKindLine) {
      if (!testOthers) continue;
      rect = m_viewport.GetWidenedScreenRect();
    }
    if (label->SelectCandidateAnchors(framework, camera, rect, m_generation, cutoff)) {
      label->AddHideReason(veld::kLabelHiddenOffScreen);
    }
  }
}

void LabelsManager::LaunchLabelIoTask() {
  // No task is launched in first frame mode.
  if (m_host->IsFirstFrameMode()) return;
  const uint64_t now = static_cast<uint64_t>(orvo_app::AppWallClockMicros());
  // One byte more than the longest name for the terminator; snprintf cuts a longer name instead of
  // writing past the end.
  char name[veld::kLabelIoTaskNameMax + 1];
  snprintf(name, sizeof(name), "poi-io-%lu", static_cast<unsigned long>(now));
  m_host->LaunchLabelIoTask(name, now);
}

// --- collision keys and show groups -----------------------------------------------------

void LabelsManager::SelectCollisionKeys(BaseLabelHashMap& class0, BaseLabelHashMap& class1) {
  const float zoom = m_viewport.GetCurrentZoom();
  // Minimums are compared with the exact zoom, maximums with its floor. A label with a maximum of
  // 15 is still taken at 15.9 and drops out at 16, while one with a minimum of 15.5 comes in at
  // 15.5.
  const float zoomFloor = std::floor(zoom);
  for (auto& entry : m_currentMap) {
    veld::BaseLabelItem* label = entry.second.Get();
    if (label == nullptr) continue;
    // A hidden label is told to leave, whereas one outside its zoom range is merely left out of
    // both classes.
    if (label->IsHidden()) {
      TellLeave(label);
      continue;
    }
    if (!label->HasStyles()) continue;
    float minZoom = label->GetMinDisplayZoom();
    // The replacement has to precede the comparison below, which would otherwise use the marked
    // value as a real zoom.
    if (std::fabs(minZoom - veld::kMinDisplayZoomAsOne) <= veld::kZoomEpsilon) minZoom = veld::kMinDisplayZoomOne;
    if (zoom < minZoom) continue;
    if (label->GetMaxDisplayZoom() < zoomFloor) continue;
    if (zoom < static_cast<float>(label->GetStyleValue1())) continue;
    if (zoomFloor > static_cast<float>(label->GetStyleValue2())) continue;
    veld::BaseLabelHashMap& target = label->UsesFirstCandidate() == 1 ? class1 : class0;
    target.emplace(entry.first, entry.second);
  }
  // Hidden and out-of-range labels count as none here: if no label passes, the current map and the
  // show trees are emptied and the collector is cleared too.
  if (class0.empty() && class1.empty()) ClearAll();
}

// A null or empty id stores an empty text. IsExcluded refuses labels without text, so nothing is
// excluded then.
void LabelsManager::SetExcludedLabelId(const uint16_t* id) { m_excludedLabelId.assign(id, id + TextLength(id)); }

bool LabelsManager::IsExcluded(const veld::BaseLabelItem* label) const {
  const uint16_t* text = label->GetText();
  const size_t n = TextLength(text);
  if (n == 0) return false;
  return n == m_excludedLabelId.size() && std::equal(text, text + n, m_excludedLabelId.begin());
}

// Files a label under its class and priority group. The first label of a key wins within a class;
// the same key may still be present in the other class.
void LabelsManager::AddShowLabel(veld::BaseLabelItem* label) {
  if (label == nullptr) return;
  const size_t cls = ShowClassIndex(label->UsesFirstCandidate());
  if (IsExcluded(label)) return;
  const uint64_t key = label->GetLabelKey();
  if (m_showKeys[cls].count(key) != 0) return;
  // Reset only after the duplicate check, so a repeated call does not touch the mark of a label
  // that is already filed.
  label->layout_mark = 0;
  const int32_t layer = label->AlongLine().GetLayerValue();
  uint16_t group = label->GetPriorityChecked(layer == 0, static_cast<int32_t>(m_viewport.GetLastRefreshZoom()), layer,
                                             m_viewport.GetLastRefreshZoom());
  if (label->kind == kLabelKindPoint) {
    if (label->StyleRecord().GetStyleType() == veld::kStyleTypeGroup400) group = veld::kShowGroupStyleType5;
    // Tested last, so the 3D group wins over the one set above when a style meets both conditions.
    if (label->StyleRecord().IsStyle3D()) group = veld::kShowGroup3D;
  }
  // Group 0 keeps the label out of both the tree and the key map, so a later call with the same
  // key can still file it.
  if (group == 0) return;
  veld::BaseLabelItemRef ref(label);
  m_showTrees[cls][group].push_back(ref);
  // The key map must mirror the tree: it is what the duplicate check reads, and the removal
  // methods take a label out of both.
  m_showKeys[cls].emplace(key, std::move(ref));
}

void LabelsManager::AddFadingLabel(uint64_t key, veld::BaseLabelItem* label) {
  // The switch is read from the host in RebuildPreviousMap, so until that has run with it on,
  // labels are not taken here.
  if (!m_previousMapSwitch || label == nullptr) return;
  m_fadingMap.emplace(key, veld::BaseLabelItemRef(label));
}

// Fills the previous map with the class 0 labels that lie in the world area now on screen. It
// reads the show trees, so a run after ClearLabelItems would find no labels.
void LabelsManager::RebuildPreviousMap(vitrel::Framework* framework) {
  (void)framework;
  m_previousMapSwitch = m_host->GetBoolParam(veld::kBoolKeepPreviousLabels);
  m_previousMap.clear();
  if (!m_previousMapSwitch) return;
  const int32_t* screen = m_viewport.GetScreenRect();
  const float xs[2] = {static_cast<float>(screen[0]), static_cast<float>(screen[2])};
  const float ys[2] = {static_cast<float>(screen[1]), static_cast<float>(screen[3])};
  double minX = 0.0, minY = 0.0, maxX = 0.0, maxY = 0.0;
  bool first = true;
  // All four corners are projected, because under a rotated or tilted camera any of them can hold
  // an extreme of the world rect.
  for (float sx : xs) {
    for (float sy : ys) {
      double wx = 0.0, wy = 0.0;
      // If a corner has no world point, the previous map stays empty and the visible world rect
      // keeps its last value.
      if (!m_host->ScreenToWorld(sx, sy, &wx, &wy)) return;
      if (first) {
        minX = maxX = wx;
        minY = maxY = wy;
        first = false;
      } else {
        minX = std::min(minX, wx);
        maxX = std::max(maxX, wx);
        minY = std::min(minY, wy);
        maxY = std::max(maxY, wy);
      }
    }
  }
  m_viewport.SetVisibleWorldRect(minX, minY, maxX, maxY);
  const int32_t* visible = m_viewport.GetVisibleWorldRect();
  for (auto& group : m_showTrees[0]) {
    for (const veld::BaseLabelItemRef& label : group.second) {
      if (!label) continue;
      const vitrel::Rectd bounds = label->GetBounds();
      // The minimum corner of the bounds stands for the label's position, and a position exactly
      // on the edge of the rect counts as inside.
      const double x = bounds.minX;
      const double y = bounds.minY;
      if (x >= visible[0] && x <= visible[2] && y >= visible[1] && y <= visible[3]) {
        m_previousMap.emplace(label->GetLabelKey(), label);
      }
    }
  }
}

// Drops the labels whose fade-out is over or whose position has left the widened screen rect; a
// position that cannot be projected ends the fade too.
void LabelsManager::UpdateFadingLabels() {
  for (auto it = m_fadingMap.begin(); it != m_fadingMap.end();) {
    veld::BaseLabelItem* label = it->second.Get();
    bool keep = false;
    if (label != nullptr) {
      // The mark is used up here: the label leaves the fading map in this pass even if its
      // fade-out is still running.
      if (label->filtered != 0) {
        label->filtered = 0;
      } else if (label->IsFadingOut()) {
        const vitrel::Rectd bounds = label->GetBounds();
        float sx = 0.0f, sy = 0.0f;
        const int32_t* widened = m_viewport.GetWidenedScreenRect();
        keep = m_host->WorldToScreen(bounds.minX, bounds.minY, &sx, &sy) && sx >= widened[0] && sx <= widened[2] &&
               sy >= widened[1] && sy <= widened[3];
      }
    }
    if (keep) {
      ++it;
      continue;
    }
    // The label is reset before the erase, which may release the last reference to it.
    if (label != nullptr) label->ResetFadeOut();
    it = m_fadingMap.erase(it);
  }
}

// --- clearing --------------------------------------------------------------------------------

void LabelsManager::ClearLabelItems() {
  LABEL_LOGI(kTagCollision, "[this=%p]canShowLabel size:%d", static_cast<void*>(this), GetLaidOutCount());
  for (ShowTree& tree : m_showTrees) {
    for (auto& group : tree) {
      for (const veld::BaseLabelItemRef& label : group.second) {
        // Other maps may still hold these labels, so the mark is taken back before the tree lets
        // go of them.
        if (label) label->layout_mark = 0;
      }
    }
    tree.clear();
  }
  m_showKeys[0].clear();
  m_showKeys[1].clear();
}

// Takes one label out of the show tree of its class and out of the key map; true when the tree
// held it.
bool LabelsManager::RemoveShowLabel(int32_t showClass, veld::BaseLabelItem* label) {
  if (label == nullptr) return false;
  const size_t cls = ShowClassIndex(showClass);
  bool removed = false;
  ShowTree& tree = m_showTrees[cls];
  // The group a label was filed under is not stored with it, so the groups are searched in turn
  // until it is found.
  for (auto group = tree.begin(); group != tree.end() && !removed;) {
    std::vector<veld::BaseLabelItemRef>& list = group->second;
    auto it =
        std::find_if(list.begin(), list.end(), [label](const veld::BaseLabelItemRef& r) { return r.Get() == label; });
    if (it != list.end()) {
      list.erase(it);
      removed = true;
    }
    // Empty groups are erased on the way, and erase returns the next group, which keeps the
    // iterator valid.
    group = list.empty() ? tree.erase(group) : std::next(group);
  }
  auto key = m_showKeys[cls].find(label->GetLabelKey());
  // The entry goes only if it refers to this very label; another label filed under the same key
  // keeps its entry.
  if (key != m_showKeys[cls].end() && key->second.Get() == label) m_showKeys[cls].erase(key);
  if (removed) label->layout_mark = 0;
  return removed;
}

void LabelsManager::ClearAll() {
  ClearLabelItems();
  m_previousMap.clear();
  if (m_collector) m_collector->Clear();
  // The labels are told to leave while the map still holds references to them.
  for (auto& entry : m_currentMap) TellLeave(entry.second.Get());
  m_currentMap.clear();
  m_collectMap.clear();
  m_fadingMap.clear();
}

// Removes the labels that share at least one type bit with the mask: a mask of 6 takes types 2, 4
// and 5 but not type 1.
void LabelsManager::RemoveLabelsOfType(uint32_t typeMask) {
  auto matches = [typeMask](const veld::BaseLabelItemRef& label) {
    return label && (label->label_type & typeMask) != 0;
  };
  for (size_t cls = 0; cls < 2; ++cls) {
    for (auto group = m_showTrees[cls].begin(); group != m_showTrees[cls].end();) {
      std::vector<veld::BaseLabelItemRef>& list = group->second;
      for (auto it = list.begin(); it != list.end();) {
        if (!matches(*it)) {
          ++it;
          continue;
        }
        (*it)->layout_mark = 0;
        // The key is read through the tree's reference, so this has to happen before the list
        // erase below.
        m_showKeys[cls].erase((*it)->GetLabelKey());
        it = list.erase(it);
      }
      group = list.empty() ? m_showTrees[cls].erase(group) : std::next(group);
    }
  }
  for (veld::BaseLabelHashMap* map : {&m_collectMap, &m_currentMap, &m_previousMap}) {
    for (auto it = map->begin(); it != map->end();) {
      it = matches(it->second) ? map->erase(it) : std::next(it);
    }
  }
}

// --- queries ---------------------------------------------------------------------------------

void LabelsManager::HitTest(float x, float y, float radius, int32_t showClass,
                            std::vector<veld::BaseLabelItemRef>* out) {
  // Hits are appended, so whatever the caller already has in the list stays.
  if (out == nullptr) return;
  const size_t cls = ShowClassIndex(showClass);
  const int32_t state = m_host->GetMapStateValue();
  const bool stateSkips = state == veld::kHitMapStateNone || state == veld::kHitMapStateTen ||
                          (state >= veld::kHitMapStateRangeFirst && state <= veld::kHitMapStateRangeLast);
  // The two road types are left out only if the map state is one of those above and the host has
  // active views as well.
  const bool skipRoadTypes = stateSkips && m_host->HasActiveViews();
  PoiFilterSet* poiSet = m_filterChain.GetPoiFilterSet();
  vitrel::Framework* framework = m_host->GetFramework();
  vitrel::Camera* camera = m_host->GetCamera();
  for (auto& group : m_showTrees[cls]) {
    for (const veld::BaseLabelItemRef& ref : group.second) {
      veld::BaseLabelItem* label = ref.Get();
      if (label == nullptr || ShowClassIndex(label->UsesFirstCandidate()) != cls) continue;
      const uint32_t type = label->label_type;
      if (skipRoadTypes && (type == veld::kHitSkippedActiveTypeA || type == veld::kHitSkippedActiveTypeB)) continue;
      if (label->kind == veld::kLabelKindNaviLine || IsNeverHitType(type)) continue;
      if (label->kind == veld::kLabelKindLine) {
        if (type == veld::kHitLineLabelType && label->AlongLine().IsGlyphRunsBuilt() &&
            label->AlongLine().HitTestLine(framework, x, y, radius)) {
          out->push_back(ref);
          break;  // the rest of this group is not tried
        }
        continue;
      }
      if (label->kind != veld::kLabelKindPoint || !label->AllowsPicking()) continue;
      // The buffer is a member shared by all labels and calls, so it is emptied before each use.
      m_hitRects.clear();
      label->GetHitRectangles(framework, &m_hitRects);
      for (const veld::LabelHitRect& r : m_hitRects) {
        // The radius widens the rectangle on every side, edges included: with left 100, right 140
        // and radius 8, an x from 92 to 148 hits.
        if (x < r.left - radius || x > r.right + radius || y < r.top - radius || y > r.bottom + radius) continue;
        // A label of the point class that a reserved POI area covers cannot be picked.
        if (label->MatchesTypeClass(veld::kTypeClassPoint) && poiSet != nullptr &&
            poiSet->TestLabelScreenBox(label, camera)) {
          continue;
        }
        out->push_back(ref);
        // One matching rectangle is enough; going on could add the same label again.
        break;
      }
    }
  }
}

void LabelsManager::LabelsOfKind(int32_t kind, uint32_t typeMask, std::vector<veld::BaseLabelItemRef>* out) const {
  if (out == nullptr) return;
  for (const ShowTree& tree : m_showTrees) {
    for (const auto& group : tree) {
      for (const veld::BaseLabelItemRef& label : group.second) {
        // The type must have no bit outside the mask, unlike in RemoveLabelsOfType, where one
        // shared bit is enough. With a mask of 4, type 4 passes and type 5 does not; type 0 passes
        // with any mask.
        if (label && label->kind == kind && (label->label_type & ~typeMask) == 0) out->push_back(label);
      }
    }
  }
}

// Compares addresses only and never reads through the pointer. The previous and fading maps are
// not searched, so a label held by those alone gives false.
bool LabelsManager::HoldsLabel(const veld::BaseLabelItem* label) const {
  if (label == nullptr) return false;
  for (const veld::BaseLabelHashMap* map : {&m_collectMap, &m_currentMap}) {
    for (const auto& entry : *map) {
      if (entry.second.Get() == label) return true;
    }
  }
  for (const ShowTree& tree : m_showTrees) {
    for (const auto& group : tree) {
      for (const veld::BaseLabelItemRef& ref : group.second) {
        if (ref.Get() == label) return true;
      }
    }
  }
  return false;
}

bool LabelsManager::IsShowing() const {
  if (!m_collector || !m_collector->IsAllReady()) return false;
  // With the collector ready, an empty current map counts as showing, since there is no label left
  // to wait for.
  return m_currentMap.empty() || GetLaidOutCount() > 0;
}

// --- view, camera and style -------------------------------------------------------------

void LabelsManager::SnapshotCamera() { m_host->SnapshotCamera(); }

void LabelsManager::UpdateLevelStyle(int32_t level) {
  if (m_collector) m_collector->UpdateLevelStyle(level);
}

// --- listeners and filters ----------------------------------------------------------------

bool LabelsManager::AddRefreshListener(const LabelRefreshListener& listener) {
  // A second registration of an equal listener is refused, so one refresh does not call it twice.
  if (std::find(m_refreshListeners.begin(), m_refreshListeners.end(), listener) != m_refreshListeners.end()) {
    return false;
  }
  m_refreshListeners.push_back(listener);
  return true;
}

bool LabelsManager::RemoveRefreshListener(const LabelRefreshListener& listener) {
  auto it = std::find(m_refreshListeners.begin(), m_refreshListeners.end(), listener);
  if (it == m_refreshListeners.end()) return false;
  m_refreshListeners.erase(it);
  return true;
}

// --- render events --------------------------------------------------------------------------

void LabelsManager::OnRenderEvent(int32_t event) {
  // The render events never walk the filter list, which the logic thread
  // edits: they take the POI filter set from the pointer kept beside it.
  PoiFilterSet* poiSet = m_filterChain.GetPoiFilterSet();
  if (event == veld::kRenderEventFrameStart) {
    const bool refresh = m_host->GetBoolParam(veld::kBoolCardOffscreenRefresh);
    for (veld::CardOffscreenManager& card : m_cardOffscreen) card.Update(nullptr, refresh);
    m_laidOutCount.store(0, std::memory_order_relaxed);
    // Project works only in state 0, so in frames without a change this call leaves the quads as
    // they are.
    if (poiSet != nullptr) poiSet->Project(m_host->GetCamera());
  } else if (event == veld::kRenderEventFrameEnd) {
    // State 0 must survive the end of the frame: an edit made since the last projection would
    // otherwise be marked stale and not be projected at the next frame start.
    if (poiSet != nullptr && poiSet->GetState() != veld::kPoiFilterStateChanged) {
      poiSet->SetState(veld::kPoiFilterStateStale);
    }
  }
}

}  // namespace veld
