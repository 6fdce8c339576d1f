/*
 * Turns the road records of a map tile into line batches and adds them to the tile's batch target.
 * For each road, BeginRoad applies the visibility rules, finds its style and picks or makes a
 * batch; EndRoad then puts the points gathered in builder_ into that batch. AddStretch puts part
 * of the same road into a z-level batch as well, so it has to run while the builder still holds
 * the points, before EndRoad clears them. Traffic levels and translated names arrive separately
 * and count only for roads handled after them. FinishTile collects the name labels and builds the
 * geometry of every batch.
 */
#include "map_base/roads/road/road_line_expand.h"

#include <string>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/layout/layout_rule_factory.h"
#include "map_base/geometry/batch/engine_values.h"
#include "map_base/geometry/batch/line3d_batch_layout_node.h"
#include "map_base/geometry/batch/line_batch_builder.h"
#include "map_base/geometry/batch/line_build_effect.h"
#include "map_base/geometry/batch/line_category.h"
#include "map_base/roads/road/road_expander_factory.h"
#include "map_base/roads/road/traffic_layer_levels.h"
#include "qtk/strings.h"
#include "render/system/technique.h"

namespace maco {
namespace {

// A UTF-8 text as a counted UTF-16 text; null for an empty one.
vitrel::SmartPtr<RoadName> MakeNameText(const std::string& utf8) {
  if (utf8.empty()) return nullptr;
  // The first call has no buffer and only measures; the second converts into a buffer of that
  // size, and the resize trims the text to what was written.
  const int units = qtk::Utf8ToUtf16(utf8.c_str(), nullptr, 0, u'?');
  if (units <= 1) return nullptr;
  std::u16string text(static_cast<size_t>(units), u'\0');
  const int written = qtk::Utf8ToUtf16(utf8.c_str(), &text[0], units, u'?');
  text.resize(static_cast<size_t>(written));
  if (text.empty()) return nullptr;
  return vitrel::MakeSmart<RoadName>(std::move(text));
}

// The line batches among a target's entries.
std::vector<LineBatchLayoutNode*> LineBatchesOf(const std::vector<LayoutRuleBase*>& entries) {
  std::vector<LineBatchLayoutNode*> out;
  for (LayoutRuleBase* entry : entries) {
    // Entries that are not line batches are left out; the order of the rest is kept, so the
    // searches below settle on the earliest match.
    if (auto* batch = dynamic_cast<LineBatchLayoutNode*>(entry)) out.push_back(batch);
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------
// RoadLineStyleLookup

vitrel::SmartPtr<RoadLineStyleLookup> RoadLineStyleLookup::Find(vitrel::Framework* framework) {
  return vitrel::ServiceTable(framework).Find(kRoadLineStyleLookupService);
}

// ---------------------------------------------------------------------------
// CZvRoadLineExpand

CZvRoadLineExpand::CZvRoadLineExpand(vitrel::Framework* framework, std::unique_ptr<RoadBatchTarget> target,
                                     RoadVisibility* visibility, RoadLineStyleLookup* styles)
    : CZvBmdLineExpand(framework), target_(std::move(target)), visibility_(visibility), styles_(styles) {
  hasTraffic_.max_load_factor(1.0f);
  // Reads the member, because the `target` parameter is already empty after the move in the
  // initializer list.
  if (target_) SetResource(target_->Resource());
}

// The batches are reached through target_, which still exists here because members are destroyed
// after this body. named_ holds bare line pointers, so it is emptied before the batches drop
// lines. Without a target the lists come back empty and the loops do nothing.
CZvRoadLineExpand::~CZvRoadLineExpand() {
  visibility_ = nullptr;
  named_.clear();
  for (LineBatchLayoutNode* batch : PlainBatches()) batch->DropMarkedRoadLines();
  for (int32_t z = 0; z < kZLevelListCount; ++z) {
    for (LineBatchLayoutNode* batch : ZLevelBatches(z)) batch->DropMarkedRoadLines();
  }
  hasTraffic_.clear();
  if (target_) target_->ClearMultiNames();
}

bool CZvRoadLineExpand::Road3D() const { return target_ && target_->Is3DRoad(); }

// Packs the truncated level range with either the z-level or the traffic bit: a z-level of 0 or
// more wins and `traffic` is then ignored, while -1 stands for a plain batch. A maximum level of
// 17.5 enters as 17 before the mask, so ranges that differ only in the fraction get the same key.
// The batch searches therefore compare the real range through SameLevelRange and not this key.
uint32_t CZvRoadLineExpand::BatchKey(float minLevel, float maxLevel, bool traffic, int32_t zLevel) {
  uint32_t key = ((static_cast<uint32_t>(maxLevel) & kBatchKeyLevelMask) << kBatchKeyMaxLevelShift) |
                 ((static_cast<uint32_t>(minLevel) & kBatchKeyLevelMask) << kBatchKeyMinLevelShift);
  if (zLevel >= 0) {
    key |= ((static_cast<uint32_t>(zLevel) & kBatchKeyZLevelMask) << kBatchKeyZLevelShift) | kBatchKeyZLevelBit;
  } else if (traffic) {
    key |= kBatchKeyTrafficBit;
  }
  return key;
}

// The list is made anew on each call and holds bare pointers; a batch added afterwards is not in a
// list fetched earlier.
std::vector<LineBatchLayoutNode*> CZvRoadLineExpand::PlainBatches() const {
  if (!target_) return {};
  return LineBatchesOf(target_->PlainBatches());
}

std::vector<LineBatchLayoutNode*> CZvRoadLineExpand::PlainBatchesOf(uint8_t direction) const {
  if (!target_) return {};
  return LineBatchesOf(target_->PlainBatchesOf(direction));
}

std::vector<LineBatchLayoutNode*> CZvRoadLineExpand::ZLevelBatches(int32_t zLevel) const {
  if (!target_) return {};
  return LineBatchesOf(target_->ZLevelBatches(zLevel));
}

void CZvRoadLineExpand::BeginBuilder(int /*chapter*/) { NewBuilder(!Road3D()); }

// Judges by style_, so the style of this very road must be in place first; SetupStyle assigns it
// before asking. A road of the 3D kind still goes to a plain batch when its line kinds do not form
// a strip or its feature code is an elevated flat one.
bool CZvRoadLineExpand::Uses3DBatch(const BmdRoadRecord& road) const {
  if (road.kind != kRoadKind3D || style_.record == nullptr) return false;
  const int32_t category = LineCategoryOf(style_.record->line_kinds[0], style_.record->line_kinds[1]);
  return category == kLineCategoryStrip && !IsElevatedFlatFeature(road.featureCode);
}

// The style record is compared by identity, so equal styles held in two records give two batches.
// `withTraffic` is false for the z-level lists, where roads with and without traffic share a
// batch. The kind flag must match too, since a 3D batch keeps the one it was made with.
LineBatchLayoutNode* CZvRoadLineExpand::Find3D(const std::vector<LineBatchLayoutNode*>& candidates,
                                               const BmdRoadRecord& road, bool traffic, bool withTraffic) const {
  for (LineBatchLayoutNode* batch : candidates) {
    if (batch->Mark3D() != 1 || batch->StyleRecord() != style_.record) continue;
    if (withTraffic && (batch->TrafficFlag() != 0) != traffic) continue;
    if (!batch->SameLevelRange(road.minLevel, road.maxLevel)) continue;
    if ((batch->KindFlag() != 0) != road.kindFlag) continue;
    return batch;
  }
  return nullptr;
}

// As Find3D but without comparing the kind flag, which BeginRoad sets again on a plain batch for
// each road that joins it.
LineBatchLayoutNode* CZvRoadLineExpand::FindPlain(const std::vector<LineBatchLayoutNode*>& candidates,
                                                  const BmdRoadRecord& road, bool traffic, bool withTraffic) const {
  for (LineBatchLayoutNode* batch : candidates) {
    if (batch->Mark3D() != 0 || batch->StyleRecord() != style_.record) continue;
    if (withTraffic && (batch->TrafficFlag() != 0) != traffic) continue;
    if (!batch->SameLevelRange(road.minLevel, road.maxLevel)) continue;
    return batch;
  }
  return nullptr;
}

// The result is a released pointer, so the caller must put it into a unique_ptr at once or it
// leaks. Level range, style key and feature code come from the road that caused the batch; later
// roads join only if they pass the searches above.
template <class Batch>
Batch* CZvRoadLineExpand::NewBatch(const BmdRoadRecord& road, uint32_t key, int32_t ruleType) {
  auto batch = std::make_unique<Batch>(originX_, originY_);
  batch->SetStyleValues(style_.firstCount, style_.secondCount, style_.styleId);
  batch->SetLevelRange(road.minLevel, road.maxLevel);
  batch->SetBatchKey(key);
  batch->SetGridResource(resource_);
  batch->SetStyleKey((static_cast<uint64_t>(road.styleWord0) << 32) | road.styleWord1);
  batch->SetAttributeWords(road.featureCode, 0, 0);
  batch->SetRoad3DFlag(Road3D() ? 1 : 0);
  auto state = vitrel::MakeSmart<BatchRenderState>();
  state->SetStyle(style_.table.Get(), style_.record);
  // Without a factory, or when it makes no rule, the batch still gets its render state, only with
  // no layout rule set from here.
  if (vitrel::SmartPtr<LayoutRuleFactory> factory = FindLayoutRuleFactory(framework_)) {
    vitrel::SmartPtr<LayoutRule> rule = factory->Create(kRuleEntryLine, ruleType);
    if (rule) state->SetLayoutRule(rule.Get());
  }
  batch->SetRenderState(state.Get());
  return batch.release();
}

bool CZvRoadLineExpand::SetupStyle(const BmdRoadRecord& road, int /*index*/) {
  // Cleared first, so that a road without a style cannot end up in the batch of the road before
  // it.
  batch_ = nullptr;
  RoadExpandStyle style;
  if (styles_ == nullptr || !styles_->FindRoadStyle(road, &style) || style.record == nullptr) {
    return false;
  }
  style_ = style;
  styleId_ = style.styleId;
  const auto found = hasTraffic_.find(road.tpid);
  // 0 means no traffic, whether the road is missing from the mapping or listed with 0. A road
  // listed with 14 gives 14 here and makes `traffic` true.
  trafficMinLevel_ = found != hasTraffic_.end() ? found->second : 0;
  const bool traffic = trafficMinLevel_ != 0;
  const int32_t roadClass =
      visibility_ ? visibility_->RoadClass(road.featureCode, road.kind == kRoadKindTwo, traffic, road.dataClass) : 0;
  if (Uses3DBatch(road)) {
    // The search covers the plain batches of every direction, and a new 3D batch is added as both
    // ways, so here direction does not split roads as it does for plain batches below.
    batch_ = Find3D(PlainBatches(), road, traffic, true);
    if (batch_ != nullptr) return true;
    std::unique_ptr<Line3DBatchLayoutNode> batch(
        NewBatch<Line3DBatchLayoutNode>(road, BatchKey(road.minLevel, road.maxLevel, traffic, -1), kRuleTypeLod3DLine));
    batch->SetKindFlag(road.kindFlag ? 1 : 0);
    batch->SetTrafficFlag(traffic ? 1 : 0);
    // Taken before the move, which leaves the unique_ptr empty. The target owns the batch from
    // then on; if it refuses, the pointer must not be kept, so batch_ goes back to null and the
    // road is skipped.
    batch_ = batch.get();
    if (!target_ || !target_->AddBatch(std::move(batch), roadClass, bmd::kRoadBothWays)) batch_ = nullptr;
    return batch_ != nullptr;
  }
  // Roads of another way go to batches of their own: their road lines never
  // join, and the arrows know each batch's way.
  batch_ = FindPlain(PlainBatchesOf(road.direction), road, traffic, true);
  if (batch_ != nullptr) return true;
  std::unique_ptr<LineBatchLayoutNode> batch(
      NewBatch<LineBatchLayoutNode>(road, BatchKey(road.minLevel, road.maxLevel, traffic, -1), kRuleTypeLine));
  batch->SetTrafficFlag(traffic ? 1 : 0);
  batch_ = batch.get();
  if (!target_ || !target_->AddBatch(std::move(batch), roadClass, road.direction)) batch_ = nullptr;
  return batch_ != nullptr;
}

bool CZvRoadLineExpand::BeginRoad(const BmdRoadRecord& road, int index) {
  const bool traffic = hasTraffic_.count(road.tpid) != 0 && hasTraffic_.at(road.tpid) != 0;
  // Without a visibility object no road is hidden. The switch is asked only for a road that would
  // be hidden, and lets it through when on.
  if (visibility_ && visibility_->IsHidden(road.featureCode, road.kind == kRoadKindTwo, traffic, road.dataClass) &&
      // The frame's switch: the tile expands on the map worker.
      !FrameSwitch(framework_, kBoolBuildAllRoadClasses)) {
    return false;
  }
  if (!SetupStyle(road, index)) return false;
  // A 3D batch is left alone: its kind flag is part of what Find3D matches, and changing it would
  // send later roads to the wrong batch.
  if (batch_->Mark3D() == 0) batch_->SetKindFlag(road.kind == kRoadKindTwo ? 1 : 0);
  batch_->SetRoad3DFlag(Road3D() ? 1 : 0);
  batch_->SetSortValue(road.sortValue);
  batch_->SetFeatureCode(road.featureCode);
  if (BatchRenderState* state = batch_->GetRenderState()) state->AddStyleEntry(style_.record, road.sortValue);
  // Only the address is kept, so the record must stay alive until EndRoad and any AddStretch for
  // this road are done.
  current_ = &road;
  ResetRoad(&road);
  return true;
}

// Adds the road in builder_, or only the points of `segment`, and returns the lines that took it.
// A 3D batch yields at most one piece; a plain batch gets the whole builder together with the
// segment's bounds and needs no copy.
std::vector<CZvRoad*> CZvRoadLineExpand::AddToBatch(LineBatchLayoutNode* batch, const CZvPointListSegment* segment,
                                                    RoadName* name, bool stretch) {
  std::vector<CZvRoad*> lines;
  if (batch == nullptr || current_ == nullptr) return lines;
  if (batch->Mark3D() == 1) {
    auto* batch3D = static_cast<Line3DBatchLayoutNode*>(batch);
    const int32_t kind =
        (current_->kind == kRoadKindTwo || current_->kind == kRoadKind3D) ? kRoadKindLaid : current_->kind;
    Line3DRoadInfo info{current_->minLevel, current_->maxLevel, current_->tpid};
    const LineGeometry* points = builder_.get();
    std::unique_ptr<LineGeometry> run;
    if (segment != nullptr) {
      // The stretch alone, as a point list of its own.
      run = std::make_unique<LineGeometry>(1, static_cast<uint32_t>(segment->last) - segment->first + 1,
                                           builder_->Is2D());
      for (uint32_t i = segment->first; i <= static_cast<uint32_t>(segment->last); ++i) {
        const vitrel::Vector3f p = builder_->Point(i);
        if (i == segment->first) {
          run->BeginContour(p);
        } else {
          run->AddPoint(p);
        }
      }
      points = run.get();
    }
    CZvRoad* piece = batch3D->AddPiece(framework_, points, kind, name, info, batch->KindFlag(), trafficMinLevel_);
    if (piece != nullptr) lines.push_back(piece);
    return lines;
  }
  return batch->AddWholeRoad(framework_, builder_.get(), name, current_->kind, current_->level, Road3D() ? 1 : 0,
                             stretch, kNoGroupTag, segment);
}

void CZvRoadLineExpand::EndRoad(int /*index*/) {
  // A single point makes no line. The builder is emptied on this path as well, or the point would
  // run into the next road.
  if (batch_ == nullptr || !builder_ || builder_->PointCount() < 2) {
    if (builder_) builder_->Clear();
    return;
  }
  vitrel::SmartPtr<RoadName> name = MakeName(current_ != nullptr ? current_->feature : nullptr);
  const std::vector<CZvRoad*> lines = AddToBatch(batch_, nullptr, name.Get(), false);
  if (name) {
    for (CZvRoad* line : lines) {
      // Each line is collected once: if the batch returns a line already in named_, the insert
      // fails and no second name is gathered for it.
      if (named_.insert(line).second) CollectName(line, name.Get());
    }
  }
  builder_->Clear();
}

// `start` and `end` are point indices into the current road, both included. Nothing happens if the
// target has no list for this level. The stretch is added without a name, so labels come only from
// the whole road in EndRoad.
void CZvRoadLineExpand::AddStretch(uint32_t start, uint32_t end, int32_t zLevel) {
  if (style_.record == nullptr || current_ == nullptr || !target_ || !target_->HasZLevelList(zLevel)) return;
  const BmdRoadRecord& road = *current_;
  const std::vector<LineBatchLayoutNode*> candidates = ZLevelBatches(zLevel);
  LineBatchLayoutNode* batch = nullptr;
  if (Uses3DBatch(road)) {
    batch = Find3D(candidates, road, false, false);
    if (batch == nullptr) {
      std::unique_ptr<Line3DBatchLayoutNode> made(NewBatch<Line3DBatchLayoutNode>(
          road, BatchKey(road.minLevel, road.maxLevel, false, zLevel), kRuleTypeLod3DLine));
      made->SetZLevelMark(1);
      made->SetKindFlag(road.kindFlag ? 1 : 0);
      batch = made.get();
      if (!target_->AddZLevelBatch(zLevel, std::move(made))) return;
    }
  } else {
    batch = FindPlain(candidates, road, false, false);
    if (batch == nullptr) {
      std::unique_ptr<LineBatchLayoutNode> made(
          NewBatch<LineBatchLayoutNode>(road, BatchKey(road.minLevel, road.maxLevel, false, zLevel), kRuleTypeLine));
      batch = made.get();
      if (!target_->AddZLevelBatch(zLevel, std::move(made))) return;
    }
  }
  CZvPointListSegment segment;
  segment.contour = 0;
  segment.first = start;
  segment.last = static_cast<int32_t>(end);
  AddToBatch(batch, &segment, nullptr, true);
}

void CZvRoadLineExpand::FinishTile() {
  CreateRoadNameLabels(nullptr);
  // Mark3D picks the builder that fits the type the batch was made with. Building waits until here
  // because many roads share one batch.
  const auto build = [this](LineBatchLayoutNode* batch) {
    if (batch->Mark3D() == 1) {
      Line3DBatchBuilder().Build(batch, framework_);
    } else {
      LineBatchBuilder(kBuilderWordRoad).Build(batch, framework_);
    }
  };
  for (LineBatchLayoutNode* batch : PlainBatches()) build(batch);
  for (int32_t z = 0; z < kZLevelListCount; ++z) {
    for (LineBatchLayoutNode* batch : ZLevelBatches(z)) build(batch);
  }
}

void CZvRoadLineExpand::TakeChapterBytes(int flag, const uint8_t* bytes, size_t length) {
  // Any other flag empties the mapping, so roads that follow count as without traffic until a new
  // mapping is read.
  if (flag != kTrafficMappingFlag) {
    hasTraffic_.clear();
    return;
  }
  // The mapping names the level from which each of its roads carries
  // traffic; a chapter cut short keeps the roads read before the cut.
  ParseTrafficLayerLevels(bytes, length, &hasTraffic_);
}

void CZvRoadLineExpand::OnMultiNames(const bmd::MultiLangNamesMapVec& names) {
  if (target_) target_->SetMultiNames(names);
}

vitrel::SmartPtr<RoadName> CZvRoadLineExpand::MakeName(const bmd::Feature* feature) const {
  if (feature == nullptr) return nullptr;
  // The tile's name of the road in the language its data was asked in, when
  // the tile carries one; else the feature's own name.
  if (target_ && feature->name_id != bmd::kNoNameId) {
    const bmd::MultiLangNamesMapVec& names = target_->MultiNames();
    const auto language = names.find(target_->DataLanguage());
    if (language != names.end()) {
      for (const bmd::MultiLangName& entry : language->second) {
        if (entry.id != feature->name_id) continue;
        if (vitrel::SmartPtr<RoadName> name = MakeNameText(entry.text)) return name;
        // Only the first entry with the id counts. If its text is empty, MakeNameText gives null
        // and the search ends, leaving the feature's own name below.
        break;
      }
    }
  }
  return MakeNameText(std::string(feature->name));
}

}  // namespace maco

namespace maco {

std::unique_ptr<CZvBmdLineExpand> MakeRoadLineExpand(vitrel::Framework* framework,
                                                     std::unique_ptr<RoadBatchTarget> target,
                                                     RoadVisibility* visibility) {
  // If this comes back null the expander is still made, but SetupStyle then turns down every road
  // and the tile gets no road batches.
  vitrel::SmartPtr<RoadLineStyleLookup> styles = RoadLineStyleLookup::Find(framework);
  // The look-up lives in the framework's registry for the view's life.
  return std::make_unique<CZvRoadLineExpand>(framework, std::move(target), visibility, styles.Get());
}

}  // namespace maco
