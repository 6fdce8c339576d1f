/*
 * Fills a label map for one refresh by running the label sources in a fixed order and settling
 * most key clashes in InsertLabel. CollectLabels reads the owner's switches; CollectKind then
 * walks a base-map scene's grids into a local map, merges that into the kind's cache and inserts
 * the cache into the output. m_level, which InsertLabel and KeepCache test against, changes only
 * in UpdateLevelStyle, so that call has to come before the collection for a new zoom level.
 * m_scratch and m_localMap are shared by several steps and are emptied after use, so no step may
 * rely on what an earlier one left there.
 */
#include "labels/collector/label_collector.h"

#include <math.h>

#include <algorithm>

#include "app/app_clock.h"
#include "labels/collector/collector_log.h"
#include "labels/collector/label_collector_ids.h"
#include "labels/collector/label_collector_owner.h"
#include "labels/collector/poi_show_collection.h"
#include "map_base/core/keys/data_level.h"

namespace veld {

using namespace labelcollect;

namespace {

// The minimum display zoom as the display tests read it: one within 1e-8 of
// 3 counts as 1.
float EffectiveMinZoom(const BaseLabelItem& label) {
  const float z = label.GetMinDisplayZoom();
  return fabsf(z - kMinZoomThree) <= kMinZoomEpsilon ? kMinZoomThreeCountsAs : z;
}

// Both ends are inclusive and lose their fraction: style values 3.9 and 5.9 admit levels 3, 4 and
// 5.
bool InOwnLevels(const BaseLabelItem& label, int32_t level) {
  return level >= static_cast<int32_t>(label.GetStyleValue1()) && level <= static_cast<int32_t>(label.GetStyleValue2());
}

// L >= the integer part of the minimum display zoom and maximum >= L.
bool InDisplayZoom(const BaseLabelItem& label, int32_t level) {
  // Only the minimum is truncated; the maximum is compared as a float. A range of 4.7 to 9.5
  // admits levels 4 to 9.
  return level >= static_cast<int32_t>(EffectiveMinZoom(label)) &&
         label.GetMaxDisplayZoom() >= static_cast<float>(level);
}

bool IsLoadedState(int32_t state) { return state >= kGridStateLoadedFirst && state <= kGridStateLoadedLast; }

}  // namespace

CZvLabelCollector::CZvLabelCollector(LabelCollectorOwner* owner) : m_owner(owner), m_level(kInitialLevel) {}

CZvLabelCollector::~CZvLabelCollector() = default;

bool CZvLabelCollector::IsDisplayableAt(const BaseLabelItem& label, int32_t level) {
  return InDisplayZoom(label, level) && InOwnLevels(label, level);
}

bool CZvLabelCollector::IsInCollectRect(const BaseLabelItem& label, const vitrel::Rectd& rect, const double* originX) {
  // Line labels are judged by their anchors and skip the world wrap below.
  if (label.kind == kLabelKindLine) return !label.AlongLine().IsAnchorSetOutside(rect);
  // For the other kinds only the minimum corner of the bounds counts; their width and height play
  // no part.
  const vitrel::Rectd bounds = label.GetBounds();
  double x = bounds.minX;
  const double y = bounds.minY;
  // With the origin at 0, x = 2^27 + 10 gives a quotient just above 1, so one world width is taken
  // off and x becomes -2^27 + 10. An x already in range gives 0 and stays put.
  if (originX != nullptr) {
    // Into [c - 2^27, c + 2^27): the world wraps around every 2^28 units.
    x -= floor((x - *originX + kHalfWorldWidth) / kWorldWidth) * kWorldWidth;
  }
  return rect.minX - kRectTolerance <= x && x <= rect.maxX + kRectTolerance && rect.minY - kRectTolerance <= y &&
         y <= rect.maxY + kRectTolerance;
}

// The prepared mark makes later collections skip the styling until RestyleScene sets it back to 0.
void CZvLabelCollector::Prepare(BaseLabelItem* label, const LabelStyleContext& context) {
  label->UpdateStyle(context);
  label->prepared = 1;
}

void CZvLabelCollector::CollectLabels(BaseLabelHashMap& out) {
  // A disabled collector leaves both `out` and the caches as they were.
  if (m_owner == nullptr || !m_owner->GetBool(kBoolLabelsEnabled)) return;
  const int64_t begin = orvo_app::AppWallClockMicros();
  COLLECTOR_LOGI(kCollectorLogCpuTime, "[this=%p]collisionTrace Begin", static_cast<void*>(this));

  const bool suspended = m_owner->GetBool(kBoolLabelsSuspended);
  const bool standardPoi = m_owner->GetBool(kBoolStandardPoiLabels);
  const bool road = m_owner->GetBool(kBoolRoadLabels);
  const bool subway = m_owner->GetBool(kBoolSubwayLabels);
  const bool smartMap = m_owner->GetBool(kBoolSmartMapLabels);
  const bool smartMapOnly = m_owner->GetBool(kBoolSmartMapOnly);
  m_firstFrame = m_owner->IsFirstFrameMode() ? 1 : 0;
  // Starts as ready and is lowered by CollectKind when a scene has a tile still loading. A scene
  // that does not exist leaves it at 1.
  m_allReady = 1;
  m_styleContext.framework = m_owner->GetFramework();
  m_styleContext.force = 1;
  m_styleContext.level = m_level;

  // Source order matters: under the priority rule a label already in the map wins a tie, so these
  // component labels hold their key against later ones of equal priority.
  if (smartMap && !m_firstFrame) {
    if (smartMapOnly) {
      CollectSmartMapComponentLabels(out, true);
      return;
    }
    CollectSmartMapComponentLabels(out, false);
  }
  // Returning here keeps the caches, so collection can resume with the labels it had before.
  if (suspended || smartMapOnly) return;

  const vitrel::Rectd rect = m_owner->GetCollectRect();
  if (standardPoi) {
    // Business labels go in ahead of the standard and POI labels and so win ties of priority
    // against them.
    if (!m_firstFrame && (m_owner->GetMapStateValue() != 0 || m_owner->GetBool(kBoolBusinessInAnyState))) {
      CollectBusinessLabels(out);
    }
    CollectStandardLabels(out, rect);
    CollectPoiLabels(out, rect);
  } else {
    // A kind that is switched off loses its cache; otherwise RecordShownLabels would go on
    // reporting its labels, and old ones could return when it is switched on again.
    m_standardCache.clear();
    m_poiCache.clear();
  }
  if (road) {
    CollectRoadLabels(out, rect);
  } else {
    m_roadCache.clear();
  }
  if (subway) {
    CollectSubwayLabels(out, rect);
  } else {
    m_subwayCache.clear();
  }
  // Only `out` is emptied; the caches keep what was gathered.
  if (m_firstFrame && !m_allReady) {
    // The first frame shows labels only once all of them are there.
    out.clear();
    return;
  }
  // Comes after the first-frame test, so extra tiles that are still loading cannot hold back the
  // first frame.
  if (road) CollectExtraScene(out, rect);
  if (!m_firstFrame) {
    m_owner->CollectExternalLabels(out);
    m_owner->CollectHighlightLabels(out);
    CollectSmartMapLabels(out);
    CollectProviderLabels(out);
  }
  RecordShownLabels();
  COLLECTOR_LOGI(kCollectorLogCpuTime, "[this=%p]collisionTrace End isFirstFrame:%d isAllTileReady:%d, cost:%ld",
                 static_cast<void*>(this), m_firstFrame, m_allReady,
                 static_cast<long>(orvo_app::AppWallClockMicros() - begin));
}

void CZvLabelCollector::CollectStandardLabels(BaseLabelHashMap& out, const vitrel::Rectd& rect) {
  CollectKind(out, rect, KindSetup{kSceneStandard, true, &m_standardCache, false});
}

// POI labels are collected without the prepare step, so they are neither styled nor tested for
// styles during the walk.
void CZvLabelCollector::CollectPoiLabels(BaseLabelHashMap& out, const vitrel::Rectd& rect) {
  CollectKind(out, rect, KindSetup{kScenePoi, false, &m_poiCache, true});
}

void CZvLabelCollector::CollectRoadLabels(BaseLabelHashMap& out, const vitrel::Rectd& rect) {
  CollectKind(out, rect, KindSetup{kSceneRoad, true, &m_roadCache, true});
}

void CZvLabelCollector::CollectSubwayLabels(BaseLabelHashMap& out, const vitrel::Rectd& rect) {
  CollectKind(out, rect, KindSetup{kSceneSubway, true, &m_subwayCache, false});
}

void CZvLabelCollector::CollectKind(BaseLabelHashMap& out, const vitrel::Rectd& rect, const KindSetup& setup) {
  if (m_owner == nullptr) return;
  // The first frame is already lost once an earlier kind was not ready, so the walk is spared.
  if (setup.skipWhenFirstFrameNotReady && m_firstFrame && !m_allReady) return;
  std::shared_ptr<LabelSceneGrids> grids = m_owner->FindSceneGrids(setup.sceneType);
  // Without the scene nothing reaches `out`, and the cache keeps its old content.
  if (!grids) return;
  m_localMap.clear();
  const bool ready = WalkGrids(m_localMap, *grids, setup.prepare, rect, setup.sceneType);
  COLLECTOR_LOGI(kCollectorLogCpuTime, "[this=%p]collisionTrace isAllTileReady:%d", static_cast<void*>(this),
                 ready ? 1 : 0);
  BaseLabelHashMap& cache = *setup.cache;
  if (ready) {
    // A complete walk replaces the whole cache, so labels that are gone from the tiles disappear.
    // The old entries move to m_localMap and are released by the clear below.
    cache.swap(m_localMap);
  } else {
    m_allReady = 0;
    // Labels of tiles still loading stay from the previous collection.
    if (!m_localMap.empty()) KeepCache(cache, m_localMap);
  }
  m_localMap.clear();
  for (const auto& entry : cache) {
    // KeepCache leaves empty references behind, hence the test.
    if (entry.second) InsertLabel(out, entry.second, true, false);
  }
}

// Grids without data and expired grids are passed over and do not affect readiness; any other grid
// outside the loaded states makes the result false. Labels of loaded grids are still collected in
// that case.
bool CZvLabelCollector::WalkGrids(BaseLabelHashMap& out, LabelSceneGrids& grids, bool prepare,
                                  const vitrel::Rectd& rect, int32_t sceneType) {
  bool ready = true;
  const size_t count = grids.GridCount();
  for (size_t i = 0; i < count; ++i) {
    LabelGridInfo grid;
    if (!grids.GetGrid(i, &grid) || !grid.hasData) continue;
    if (grid.state == kGridStateExpired) continue;
    if (!IsLoadedState(grid.state)) {
      ready = false;
      // For the base-map kinds, CollectLabels throws an incomplete first frame away, so further
      // grids would be wasted work.
      if (m_firstFrame) break;
      continue;
    }
    m_scratch.clear();
    grids.QueryLabels(i, rect, &m_scratch);
    if (!m_scratch.empty()) FilterGridLabels(out, m_scratch, grid, prepare, rect, sceneType);
  }
  m_scratch.clear();
  return ready;
}

void CZvLabelCollector::FilterGridLabels(BaseLabelHashMap& out, std::vector<BaseLabelItemRef>& labels,
                                         const LabelGridInfo& grid, bool prepare, const vitrel::Rectd& rect,
                                         int32_t sceneType) {
  // The filter works with the truncated camera zoom, while InsertLabel tests against m_level; a
  // label has to pass both.
  const int32_t level = static_cast<int32_t>(m_owner->GetCameraZoom());
  if (grid.singleLevel) {
    // A negative level becomes 0 before the cast; -1 would otherwise turn into 4294967295.
    const int32_t dataLevel = maco::GetDataLevel(kLabelDataType, static_cast<uint32_t>(level < 0 ? 0 : level));
    const int32_t gridLevel = static_cast<int32_t>((grid.key >> kGridKeyLevelShift) & kGridKeyLevelMask);
    // The level stored in the grid key must match the data level for this zoom, or the whole grid
    // is dropped.
    if (gridLevel != dataLevel) return;
  }
  const bool activeViews = m_owner->HasActiveViews();
  const bool show3DRoad = m_owner->IsShow3DRoad();
  const bool markViews = m_owner->GetMapModeValue() == kMapModeRelatedViews;
  const std::vector<int64_t>* related = markViews ? m_owner->GetRelatedViews() : nullptr;
  double originX = 0.0;
  const bool hasCamera = m_owner->GetCameraOriginX(&originX);
  // The camera's origin is taken at single precision.
  originX = static_cast<double>(static_cast<float>(originX));
  const bool poiGrid = sceneType == kScenePoi && grid.poiFlag;

  for (const BaseLabelItemRef& ref : labels) {
    BaseLabelItem* label = ref.Get();
    if (label == nullptr) continue;
    // Written to the shared item before any filter, so labels rejected below carry the new value
    // too.
    label->poi_flag = poiGrid ? 1 : 0;
    // Testing the rectangle first means that styles are built only for labels inside it.
    if (!IsInCollectRect(*label, rect, hasCamera ? &originX : nullptr)) continue;
    if (prepare) {
      if (!label->prepared) Prepare(label, m_styleContext);
      // A label left without styles stays marked as prepared and is not tried again here until
      // that mark is reset.
      if (!label->HasStyles()) continue;
    }
    if (!InDisplayZoom(*label, level) || !label->AlongLine().HasAnchorsFor(level)) continue;
    if (label->kind == kLabelKindPoint) {
      if (!label->IsDataVisible()) continue;
      if (markViews && related != nullptr) {
        if (activeViews) {
          // The match depends on the view lists alone, so every point label of the grid gets the
          // same mark. With active views an empty list sets (false, false); without them an empty
          // list leaves the mark alone.
          const bool matched =
              std::any_of(related->begin(), related->end(), [this](int64_t id) { return m_owner->ContainsView(id); });
          label->SetPoiMark(matched, !related->empty());
        } else if (!related->empty()) {
          label->SetPoiMark(false, true);
        }
      }
    } else if (label->kind == kLabelKindLine && show3DRoad) {
      // Suppression applies only while 3D roads are shown, and the second value only to road name
      // lines.
      if (label->AlongLine().GetFirstSuppression() != 0) continue;
      if (label->label_type == kTypeRoadNameLine && label->AlongLine().GetSecondSuppression() != 0) continue;
    }
    InsertLabel(out, ref, true, false);
  }
}

// Settles who owns a key. Under the priority rule the newcomer needs a strictly higher priority,
// unless the old label is outside its own levels: 5 against 5 keeps the old one, 6 replaces it.
// Without the rule the newcomer replaces the old label whatever its priority. The rule also
// protects smart map labels and 3D-styled points when `priority` is false.
bool CZvLabelCollector::InsertLabel(BaseLabelHashMap& out, const BaseLabelItemRef& label, bool priority, bool count) {
  if (!label) return false;
  const int32_t level = m_level;
  if (!InOwnLevels(*label, level)) return false;
  auto inserted = out.try_emplace(label->GetLabelKey(), label);
  if (inserted.second) return true;
  BaseLabelItemRef& slot = inserted.first->second;
  if (!slot) {
    slot = label;
    return true;
  }
  if (slot.Get() == label.Get()) return true;
  // Counts the clash itself, even if the newcomer is then refused.
  if (count) ++m_duplicateCount;
  const BaseLabelItem& old = *slot;
  const bool ruled = priority || old.label_type == kTypeSmartMapLabel ||
                     (old.kind == kLabelKindPoint && old.StyleRecord().IsStyle3D());
  if (ruled && !(label->priority > old.priority || !InOwnLevels(old, level))) return false;

  // Holds the replaced item so that it can still be read after the slot is overwritten; `old` must
  // not be used from here on.
  BaseLabelItemRef previous = slot;
  slot = label;
  // Reached only by counting callers, which are the business labels. A newcomer of this style
  // takes over position, anchor height and text from the point it replaces, unless that one has
  // the same style.
  if (count && label->kind == kLabelKindPoint && previous->kind == kLabelKindPoint &&
      label->StyleRecord().GetStyleType() == kStyleTypeTakeOverAnchor &&
      previous->StyleRecord().GetStyleType() != kStyleTypeTakeOverAnchor) {
    label->world_x = previous->world_x;
    label->world_y = previous->world_y;
    label->anchor_height = previous->anchor_height;
    label->SetText(previous->GetText(), nullptr);
  }
  return true;
}

// Merges new labels over old ones: cache {1:a, 2:b} and local {2:c, 3:d} give {1:a, 2:c, 3:d} if a
// is still displayable. Old labels are tested for level only, not against the rectangle.
void CZvLabelCollector::KeepCache(BaseLabelHashMap& cache, BaseLabelHashMap& local) {
  for (auto& entry : cache) {
    // The reference is reset but its key stays, so readers of the caches must expect empty
    // entries.
    if (entry.second && !IsDisplayableAt(*entry.second, m_level)) entry.second.Reset();
  }
  for (auto& entry : local) cache[entry.first] = std::move(entry.second);
}

void CZvLabelCollector::CollectExtraScene(BaseLabelHashMap& out, const vitrel::Rectd& rect) {
  if (!m_owner->IsShow3DRoad()) return;
  std::shared_ptr<LabelSceneGrids> grids = m_owner->AcquireExtraLabelGrids();
  if (!grids) return;
  // Writes straight into `out` with no cache, so labels of tiles still loading are absent from
  // this collection. The readiness result is not used.
  WalkGrids(out, *grids, true, rect, kSceneExtraLabels);
}

void CZvLabelCollector::CollectBusinessLabels(BaseLabelHashMap& out) {
  m_businessCount = 0;
  m_duplicateCount = 0;
  std::shared_ptr<LabelBusinessSource> source = m_owner->LockBusinessSource();
  if (!source) return;
  // The fill below replaces the list, after which labels that dropped out can no longer be reached
  // from here to detach their callbacks.
  for (const BaseLabelItemRef& label : m_businessLabels) {
    if (label) label->state_change_callback = nullptr;
  }
  if (m_owner->RefreshCausedBy(kBoolStyleElementsRefresh)) source->UpdateForView();
  source->FillBusinessLabels(&m_businessLabels, kBusinessFillReplace);
  PoiShowCollection* shows = m_owner->GetShowCollection();
  const float level = static_cast<float>(m_level);
  for (const BaseLabelItemRef& label : m_businessLabels) {
    if (!label) continue;
    // Comes before the zoom tests, so labels hidden at this level are watched as well.
    if (shows != nullptr) shows->Watch(label.Get());
    // Compares without truncation, unlike InDisplayZoom: a minimum of 4.7 is rejected at level 4
    // here but accepted there.
    if (EffectiveMinZoom(*label) > level || label->GetMaxDisplayZoom() < level) continue;
    if (!label->HasStyles()) continue;
    // Includes labels that InsertLabel then refuses.
    ++m_businessCount;
    InsertLabel(out, label, true, true);
  }
}

void CZvLabelCollector::CollectSmartMapComponentLabels(BaseLabelHashMap& out, bool variantA) {
  std::shared_ptr<LabelSmartMapComponent> component = m_owner->GetSmartMapComponent();
  if (!component) return;
  m_scratch.clear();
  if (variantA) {
    component->QueryLabelsA(&m_scratch);
  } else {
    component->QueryLabelsB(&m_scratch);
  }
  for (const BaseLabelItemRef& label : m_scratch) {
    if (!label) continue;
    if (!label->prepared) Prepare(label.Get(), m_styleContext);
    // Variant A lets labels without styles through; variant B drops them.
    if (!variantA && !label->HasStyles()) continue;
    InsertLabel(out, label, true, false);
  }
  m_scratch.clear();
  // Called whenever the component exists, even if it returned no labels.
  component->Finish();
}

void CZvLabelCollector::CollectSmartMapLabels(BaseLabelHashMap& out) {
  // Reads the standard and POI caches, so both kinds must have been collected first.
  m_owner->AddSmartMapLabels(out, m_standardCache, m_poiCache);
  m_scratch.clear();
  m_owner->GetSmartMapLabelList(&m_scratch);
  for (const BaseLabelItemRef& label : m_scratch) {
    if (!label) continue;
    // A point that got no styles at another data level is given a new try at the current one.
    const bool stale =
        !label->HasStyles() && label->kind == kLabelKindPoint && label->data_level != m_styleContext.level;
    if (!label->prepared || stale) Prepare(label.Get(), m_styleContext);
    // Bypasses InsertLabel: the label takes its key with no test of level or priority.
    out[label->GetLabelKey()] = label;
  }
  m_scratch.clear();
}

void CZvLabelCollector::CollectProviderLabels(BaseLabelHashMap& out) {
  m_scratch.clear();
  for (int32_t i = 0; i < kLabelProviderCount; ++i) m_owner->QueryProviderLabels(i, &m_scratch);
  // Inserted without the priority rule, so a provider label normally replaces an earlier one with
  // its key. Empty references are turned away by InsertLabel.
  for (const BaseLabelItemRef& label : m_scratch) InsertLabel(out, label, false, false);
  m_scratch.clear();
}

// Reads the caches, not the output, so a label that lost its key to another is still reported.
// Road labels are left out, and a record value of 0 means there is nothing to report.
void CZvLabelCollector::RecordShownLabels() {
  for (const BaseLabelHashMap* cache : {&m_standardCache, &m_poiCache, &m_subwayCache}) {
    for (const auto& entry : *cache) {
      const BaseLabelItem* label = entry.second.Get();
      if (label == nullptr || label->kind != kLabelKindPoint) continue;
      const int32_t value = label->StyleRecord().GetStyleRecordValue();
      if (value != 0) m_owner->RecordShownLabel(label->GetFeatureId(), value);
    }
  }
}

// The level, the readiness flags and the counters survive. Until the next collection there are no
// earlier labels to stand in for loading tiles.
void CZvLabelCollector::Clear() {
  m_poiCache.clear();
  m_standardCache.clear();
  m_roadCache.clear();
  m_subwayCache.clear();
  m_businessLabels.clear();
}

void CZvLabelCollector::GatherBusinessLabels(std::vector<BaseLabelItemRef>* out) {
  if (out == nullptr || m_owner == nullptr) return;
  std::shared_ptr<LabelBusinessSource> source = m_owner->LockBusinessSource();
  if (source) source->FillBusinessLabels(out, kBusinessFillAppend);
  for (const BaseLabelItemRef& label : m_businessLabels) {
    // Searches the whole list for each label, so the cost grows with the product of both sizes.
    if (std::find(out->begin(), out->end(), label) == out->end()) out->push_back(label);
  }
}

void CZvLabelCollector::UpdateLevelStyle(int32_t level) {
  if (m_owner == nullptr) return;
  const bool styleChanged = m_owner->GetStyleChangeFlag(0) || m_owner->GetStyleChangeFlag(1);
  // A style change goes through even at the same level.
  if (level == m_level && !styleChanged) return;

  LabelStyleContext context;
  context.framework = m_owner->GetFramework();
  context.style = m_owner->GetSceneStyle();
  context.level = level;
  // Either flag triggers a restyle, but only flag 0 forces it.
  context.force = m_owner->GetStyleChangeFlag(0) ? 1 : 0;
  context.overrideGroup = kLabelStyleNoOverrideGroup;
  context.overrideActive = 0;

  if (styleChanged) {
    Clear();
    std::vector<BaseLabelItemRef> business;
    GatherBusinessLabels(&business);
    for (const BaseLabelItemRef& label : business) {
      if (!label) continue;
      if (context.force) m_owner->AssignBusinessStyle(label.Get(), context);
      Prepare(label.Get(), context);
    }
    m_owner->RestyleSmartMapLabels(context);
    m_owner->RestyleExternalLabels(context);
    int32_t group = kLabelStyleNoOverrideGroup;
    // The override group holds for the POI scene alone and is taken back before the standard scene
    // is handled.
    if (m_owner->GetOverrideStyleGroup(kScenePoi, &group)) {
      context.overrideGroup = group;
      context.overrideActive = 1;
    }
    RestyleScene(kScenePoi, kLayerPoi, context);
    context.overrideActive = 0;
    context.overrideGroup = kLabelStyleNoOverrideGroup;
    if (m_owner->GetOverrideStyleGroup(kSceneStandard, &group)) {
      context.overrideGroup = group;
      // The force flag stays set for the scenes restyled after this one.
      context.force = 1;
    }
    RestyleScene(kSceneStandard, kLayerStandard, context);
    context.overrideActive = 0;
    context.overrideGroup = kLabelStyleNoOverrideGroup;
  } else {
    // On a plain level change the force flag is 0, so RestyleScene takes its lazy path; the POI
    // scene is not restyled.
    RestyleScene(kSceneStandard, kLayerStandard, context);
  }
  RestyleScene(kSceneRoad, kLayerRoad, context);
  RestyleScene(kSceneSubway, kLayerSubway, context);
  std::shared_ptr<LabelSmartMapComponent> component = m_owner->GetSmartMapComponent();
  if (component) component->Restyle(context);
  m_level = level;
}

// Forced or overridden restyling prepares every label of the layer now. Otherwise all are marked
// as unprepared and only those in the collect rectangle are prepared, which spreads the cost over
// later collections.
void CZvLabelCollector::RestyleScene(int32_t sceneType, int32_t layerId, const LabelStyleContext& context) {
  std::shared_ptr<LabelSceneGrids> grids = m_owner->FindSceneGrids(sceneType);
  if (!grids) return;
  const bool full = context.force != 0 || context.overrideActive != 0;
  std::vector<BaseLabelItemRef> labels;
  if (grids->GetLayerLabels(layerId, &labels)) {
    for (const BaseLabelItemRef& label : labels) {
      if (!label) continue;
      if (full) {
        Prepare(label.Get(), context);
      } else {
        // Must come before the rectangle pass, which sets the mark again for the labels it
        // restyles.
        label->prepared = 0;
      }
    }
  }
  if (full) return;
  // Labels in the collect rectangle are restyled at once; the others when
  // they are next collected with the prepare flag.
  const vitrel::Rectd rect = m_owner->GetCollectRect();
  double originX = 0.0;
  const bool hasCamera = m_owner->GetCameraOriginX(&originX);
  // Rounded as in FilterGridLabels so that both wrap labels alike. Between 2^26 and 2^27 a float
  // moves in steps of 8, so 100000001 becomes 100000000.
  originX = static_cast<double>(static_cast<float>(originX));
  const size_t count = grids->GridCount();
  for (size_t i = 0; i < count; ++i) {
    LabelGridInfo grid;
    if (!grids->GetGrid(i, &grid) || !grid.hasData || !IsLoadedState(grid.state)) continue;
    labels.clear();
    grids->GetLabelList(i, &labels);
    for (const BaseLabelItemRef& label : labels) {
      if (label && IsInCollectRect(*label, rect, hasCamera ? &originX : nullptr)) Prepare(label.Get(), context);
    }
  }
}

}  // namespace veld
