/*
 * Holds a map tile's traffic: groups road stretches into drawable lines, stages and uploads their
 * buffers, and decides when the tile's data is too old. Lines are fetched by category or z level
 * and filled with roads, BuildBatches sorts and meshes them, FinishExpansion writes the meshes
 * into shared staging arrays, and Create uploads these and makes the band texture; the steps need
 * that order. The grid steers its resources through tile states: expired records and dropped
 * buffers send a tile back to kTileNeedsData, while an empty answer parks it in kTileNoData for a
 * time. Stamp, traffic data version and engine clock feed these decisions. Depth labels belong to
 * the resource, and the grid updates and hands them out once expansion is over.
 */
#include "map_base/roads/traffic/tmc_grid.h"

#include <inttypes.h>

#include <algorithm>

#include "map_base/areas/effect/area_param_blocks.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/http_data_observer.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/grid/traffic_data.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/grid_record_intake.h"
#include "map_base/core/load/load_log.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/mesh/expansion_parameter.h"
#include "map_base/mesh/render_batch_set.h"
#include "map_base/poi/point_label_services.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "map_base/roads/effect/traffic_layer_inputs.h"
#include "map_base/roads/road/road_constants.h"
#include "map_base/roads/traffic/tmc_line.h"
#include "map_base/roads/traffic/traffic_constants.h"
#include "map_base/roads/traffic/traffic_style_widths.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/resource_state.h"
#include "render/system/gpu_buffer.h"
#include "render/system/texture.h"

namespace {

using maco::CZvTMCLine;

// Gives null without a framework, so callers test the result and fall back to a default such as
// version 0.
vitrel::StateMachine* TmcStatesOf(const vitrel::Framework* framework) {
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

bool InList(uint32_t code, const uint32_t* list, size_t count) {
  return std::find(list, list + count, code) != list + count;
}

// Group and class of a feature code (rows 5-7 of the category table
// compare these only).
uint32_t GroupAndClass(uint32_t code) {
  // The group goes above bit 8 and the class below it, so two codes give the same key when both
  // parts agree. The division drops the remainder, which makes codes that differ only within one
  // class equal.
  const uint32_t group = (code >> maco::kTrafficGroupShift) & maco::kTrafficGroupMask;
  const uint32_t cls = (code & maco::kTrafficLowMask) / maco::kTrafficClassDivisor;
  return (group << 8) | cls;
}

template <size_t N>
bool InClassList(uint32_t code, const uint32_t (&list)[N]) {
  // Both sides are reduced to group and class, so one listed code stands for its whole class,
  // unlike the exact match of InCodeList.
  const uint32_t key = GroupAndClass(code);
  for (uint32_t other : list) {
    if (GroupAndClass(other) == key) return true;
  }
  return false;
}

template <size_t N>
bool InCodeList(uint32_t code, const uint32_t (&list)[N]) {
  return InList(code, list, N);
}

bool HasLineStyle(const maco::RoadExpandStyle* style) {
  return style != nullptr && style->record != nullptr && style->record->style_kind == maco::kStyleKindLine;
}

// The style table and tessellated width of a road's style (none and 0
// without a style).
struct LineStyleOf {
  vitrel::SmartPtr<maco::LayoutStyleTable> table;
  float width = 0.0f;
};

// Table and width are set together or not at all: when TrafficWidthsOf finds no widths the table
// stays null too, and FirstOrNew then groups such roads under the null table and width 0.
LineStyleOf StyleOfRoad(const maco::RoadExpandStyle* style) {
  LineStyleOf of;
  maco::TrafficStyleWidths widths;
  if (style == nullptr || style->record == nullptr || !maco::TrafficWidthsOf(*style->record, &widths)) return of;
  of.table = style->table;
  of.width = widths.width;
  return of;
}

// The first line of a list whose roads have the style `style`, or a new one
// appended to it. A line keeps to one style: its band follows the style's
// record of the view's level at layout.
CZvTMCLine* FirstOrNew(TMCGridResource::LineList* list, TMCGridResource* owner, uint16_t sortValue, uint64_t key,
                       int32_t zLevel, const LineStyleOf& style = LineStyleOf()) {
  // The widths are compared exactly, so the slightest difference starts another line. sortValue,
  // key and zLevel play no part in the match: on a hit they are ignored, and the line keeps those
  // of the call that made it.
  for (const auto& line : *list) {
    if (line != nullptr && line->StyleTable() == style.table.Get() && line->StyleWidth() == style.width) {
      return line.Get();
    }
  }
  list->push_back(vitrel::MakeSmart<CZvTMCLine>(owner, sortValue, key, zLevel));
  list->back()->SetStyle(style.table, style.width);
  // The list owns the line; the caller gets a plain pointer that is good only while the list keeps
  // its entry.
  return list->back().Get();
}

// The staging arrays of a resource as the traffic meshes write them.
class StagingTrafficWriter : public maco::TrafficBufferWriter {
 public:
  // The arrays are borrowed and must have their final size before the first write, since a write
  // never grows them.
  StagingTrafficWriter(std::vector<uint8_t>* vertices, std::vector<uint8_t>* indexes)
      : vertices_(vertices), indexes_(indexes) {}
  bool WriteVertices(uint32_t byte_offset, const void* data, uint32_t byte_count) override {
    return Write(vertices_, byte_offset, data, byte_count);
  }
  bool WriteIndexes(uint32_t byte_offset, const void* data, uint32_t byte_count) override {
    return Write(indexes_, byte_offset, data, byte_count);
  }

 private:
  static bool Write(std::vector<uint8_t>* to, uint32_t offset, const void* data, uint32_t count) {
    // The sum is taken in 64 bits because it could wrap in 32: offset 0xFFFFFFFF with count 2
    // would come out as 1 and pass the check. A write that does not fit is refused whole.
    if (static_cast<uint64_t>(offset) + count > to->size()) return false;
    // An empty array may have a null data pointer, so a write of no bytes must not reach memcpy.
    if (count > 0) memcpy(to->data() + offset, data, count);
    return true;
  }
  std::vector<uint8_t>* vertices_;
  std::vector<uint8_t>* indexes_;
};

uint32_t RoundUp(uint32_t value) {
  // Rounds up to a multiple of r, leaving 0 and exact multiples as they are. Were r 4, a value of
  // 5 would give (5 + 3) / 4 * 4 = 8.
  const uint32_t r = static_cast<uint32_t>(maco::kTrafficBufferRounding);
  return (value + r - 1) / r * r;
}

}  // namespace

// --- TMCGridResource ---

TMCGridResource::TMCGridResource(Clock clock) : CZvCommonGridResource(clock) {}

TMCGridResource::~TMCGridResource() = default;

// The first match wins, so the order of the tests is part of the rule. Categories 7 and 6 apply at
// every lookup level, the others above 1 only at the two levels tested here. A class 5 code
// without kindTwo is category 2 at those levels and category 1 elsewhere.
int32_t TMCGridResource::CategoryOf(uint32_t featureCode, bool kindTwo) const {
  const bool a = lookup_level_ == maco::kTrafficCategoryLevelLow || lookup_level_ == maco::kTrafficCategoryLevelHigh;
  if (InCodeList(featureCode, maco::kTrafficCodesCategory7)) return 7;
  if (InCodeList(featureCode, maco::kTrafficCodesCategory6)) return 6;
  if (a && InCodeList(featureCode, maco::kTrafficCodesCategory4)) return 4;
  if (a && InCodeList(featureCode, maco::kTrafficCodesCategory3)) return 3;
  const bool class5 = InClassList(featureCode, maco::kTrafficClassCodesCategory5);
  const bool class1 = InClassList(featureCode, maco::kTrafficClassCodesCategory1);
  if (a && kindTwo && class5) return 5;
  // Gives the same number as the final fallback but cannot be left out: the next test would
  // otherwise turn a class 1 code with kindTwo into category 2.
  if (a && kindTwo && class1) return 1;
  if (a && (class5 || class1)) return 2;
  return 1;
}

TMCGridResource::LineList* TMCGridResource::GetCategoryList(int32_t category) {
  // Categories count from 1 while the array counts from 0, so category 1 is entry 0 and the extra
  // category is the highest one accepted.
  if (category < 1 || category > maco::kTrafficExtraCategory) return nullptr;
  return &categories_[category - 1];
}

TMCGridResource::LineList* TMCGridResource::GetZLevelList(int32_t z) {
  // Unlike categories, z levels count from 0 and index the array directly.
  if (z < 0 || z >= maco::kTrafficZLevelCount) return nullptr;
  return &z_levels_[z];
}

CZvTMCLine* TMCGridResource::GetCategoryLine(const maco::CZvTmcStateInfo& segment, uint32_t featureCode, bool kindTwo,
                                             const maco::RoadExpandStyle* style, uint16_t sortValue) {
  // A null result means the stretch is not drawn by category: its road has no line style or its
  // state lies above the highest drawn one. Callers have to expect it.
  if (!HasLineStyle(style) || segment.state > maco::kTrafficStateMaxDrawn) return nullptr;
  const int32_t category = CategoryOf(featureCode, kindTwo);
  // The category is widened to 64 bits before the shift so that no high bits are lost. Styles are
  // not part of the key, so lines of one category with different styles share it.
  const uint64_t key =
      (static_cast<uint64_t>(category) << maco::kTrafficStyleGroupShift) + maco::kTrafficCategoryStyleBase;
  // The z level of -1 marks a line that belongs to no z level, as GetZLevelList accepts only 0 and
  // up.
  return FirstOrNew(GetCategoryList(category), this, sortValue, key, -1, StyleOfRoad(style));
}

CZvTMCLine* TMCGridResource::GetZLevelLine(int32_t z, const maco::RoadExpandStyle* style, uint16_t sortValue) {
  LineList* list = GetZLevelList(z);
  // The list is null for a z level out of range, so this test also keeps a negative z from being
  // cast into the key below. The traffic state is not looked at here, as it is in GetCategoryLine.
  if (list == nullptr || !HasLineStyle(style)) return nullptr;
  const uint64_t key = (maco::kTrafficZLevelStyleGroup << maco::kTrafficStyleGroupShift) +
                       (static_cast<uint64_t>(z) << maco::kTrafficZLevelStyleShift) + maco::kTrafficExtraStyleBase;
  return FirstOrNew(list, this, sortValue, key, z, StyleOfRoad(style));
}

CZvTMCLine* TMCGridResource::GetExtraLine(uint16_t sortValue) {
  const uint64_t key = (static_cast<uint64_t>(maco::kTrafficExtraCategory) << maco::kTrafficStyleGroupShift) +
                       maco::kTrafficExtraStyleBase;
  // No style is passed, so the search is for a null table and width 0, and a sort value given
  // later does not change a line already found.
  return FirstOrNew(GetCategoryList(maco::kTrafficExtraCategory), this, sortValue, key, -1);
}

void TMCGridResource::SortAndMesh(LineList* list) {
  // The sort is stable so that lines with equal sort values keep the order in which they were
  // added and the drawing order does not change between builds. Empty entries sort as 0.
  std::stable_sort(list->begin(), list->end(),
                   [](const vitrel::SmartPtr<CZvTMCLine>& a, const vitrel::SmartPtr<CZvTMCLine>& b) {
                     const uint16_t va = a != nullptr ? a->SortValue() : 0;
                     const uint16_t vb = b != nullptr ? b->SortValue() : 0;
                     return va < vb;
                   });
  CZvCommonGrid* grid = GetGrid();
  // The tile's left and top are the origin of its mesh. FrameParamBuffer passes the same origin
  // for the frame's parameters; the two must stay equal or the lines would be drawn away from
  // their place. Without a grid both use 0.
  const double ox = grid != nullptr ? static_cast<double>(grid->GetBounds().left) : 0.0;
  const double oy = grid != nullptr ? static_cast<double>(grid->GetBounds().top) : 0.0;
  for (const auto& line : *list) {
    // A line without roads gets no mesh here; BuildBuffers later passes over lines whose mesh has
    // no parts.
    if (line != nullptr && !line->Roads().empty()) line->BuildMesh(width_scale_, ox, oy);
  }
}

void TMCGridResource::BuildBatches() {
  // The list is used without a null check, so each entry of kTrafficBuildOrder has to be a
  // category that GetCategoryList accepts.
  for (int32_t category : maco::kTrafficBuildOrder) SortAndMesh(GetCategoryList(category));
  for (LineList& list : z_levels_) SortAndMesh(&list);
}

// Adds up the lines of all category and z level lists, before any rounding. Either pointer may be
// null when that total is not wanted.
void TMCGridResource::CountVertices(uint32_t* vertices, uint32_t* indexes) const {
  uint32_t v = 0;
  uint32_t i = 0;
  const auto add = [&v, &i](const LineList& list) {
    for (const auto& line : list) {
      if (line == nullptr) continue;
      uint32_t lv = 0;
      uint32_t li = 0;
      line->CountVertices(&lv, &li);
      v += lv;
      i += li;
    }
  };
  for (const LineList& list : categories_) add(list);
  for (const LineList& list : z_levels_) add(list);
  if (vertices != nullptr) *vertices = v;
  if (indexes != nullptr) *indexes = i;
}

vitrel::SmartPtr<maco::TrafficDepthLabel> TMCGridResource::AddTrafficDepthInfoLabel(vitrel::Framework* framework,
                                                                                    const maco::CZvTpidDepthInfo& info,
                                                                                    float value, double x, double y) {
  // The view's map-core label component makes the label; without one (or
  // when it makes none) the stretch has no depth label.
  maco::PointLabelServices* services = maco::GetPointLabelServices(framework);
  if (services == nullptr || services->labels == nullptr) return nullptr;
  maco::DepthLabelRequest request;
  request.styleKey = maco::kDepthLabelStyleKey;
  request.texts = maco::MakeDepthTextItems(info, maco::kDepthLabelStyleKey);
  for (const maco::DepthTextItem& item : request.texts) {
    MACO_LOAD_LOGI(maco::kTrafficLogTagDepth, "[this=%p]add textName=%s type=%d lineBreak=%d", static_cast<void*>(this),
                   item.text.c_str(), item.kind, item.lineBreak ? 1 : 0);
  }
  // A request without texts makes no label, so the component is not asked for one.
  if (request.texts.empty()) return nullptr;
  request.depthInfoId = info.depthInfoId;
  request.kind = static_cast<int32_t>(maco::kDepthLabelKind);
  request.count = maco::kDepthLabelCount;
  request.level = static_cast<float>(lookup_level_);
  request.integerLevel = lookup_level_;
  request.value = value;
  request.flags = maco::kDepthLabelFlags;
  request.labelValue = maco::kDepthLabelValue;
  request.dataType = GetDataType();
  vitrel::SmartPtr<veld::BaseLabelItem> item = services->labels->CreateDepthLabel(request);
  if (item == nullptr) return nullptr;
  services->labels->SetPosition(item.Get(), x, y);
  auto label = vitrel::MakeSmart<maco::TrafficDepthLabel>();
  // The request is moved only after CreateDepthLabel has read it; moved earlier, the component
  // would be given emptied texts.
  label->request = std::move(request);
  label->item = item;
  label->updateLevel = lookup_level_;
  // The resource keeps a reference of its own, which is how later level updates and the grid's
  // label list reach the label even if the caller lets go of the returned one.
  depth_labels_.push_back(label);
  return label;
}

void TMCGridResource::UpdateDepthLabels(int32_t level, maco::MapCoreLabelComponent* labels) {
  for (const auto& label : depth_labels_) {
    if (label == nullptr) continue;
    // The level is noted even when there is no label component or item, so the record follows the
    // view although nothing on screen is updated.
    label->updateLevel = level;
    if (labels != nullptr && label->item != nullptr) labels->UpdateDepthLabel(label->item.Get(), level);
  }
}

// Reports 1 whatever BuildBuffers returns: a tile with nothing to draw is still a finished
// expansion, and Create accepts empty staging arrays.
int32_t TMCGridResource::FinishExpansion(maco::ExpansionParameter* parameter) {
  BuildBuffers(parameter);
  return 1;
}

bool TMCGridResource::BuildBuffers(maco::ExpansionParameter* parameter) {
  if (IsEmpty()) return false;
  uint32_t vertices = 0;
  uint32_t indexes = 0;
  CountVertices(&vertices, &indexes);
  if (vertices == 0 || indexes == 0) return false;
  // Made once and kept across expansions until ReleaseBuffers drops it. It takes the render system
  // of the first expansion that needs it; a later parameter does not replace it.
  if (batch_set_ == nullptr) {
    batch_set_ = std::make_unique<maco::RenderBatchSet>(parameter != nullptr ? parameter->render_system : nullptr,
                                                        maco::kTrafficBatchSetRenderId);
  }
  std::vector<uint8_t>& vertex_bytes = GetStagingVertices();
  std::vector<uint8_t>& index_bytes = GetStagingIndices();
  // Both arrays get their full rounded size, filled with zeros, before the writer sees them.
  // Elements between the true count and the rounded one stay zero.
  vertex_bytes.assign(static_cast<size_t>(RoundUp(vertices)) * static_cast<size_t>(maco::kTrafficVertexBytes), 0);
  index_bytes.assign(static_cast<size_t>(RoundUp(indexes)) * sizeof(uint16_t), 0);
  StagingTrafficWriter writer(&vertex_bytes, &index_bytes);
  bool any = false;
  const auto write = [&writer, &any](LineList& list) {
    for (auto& line : list) {
      if (line == nullptr || line->Mesh()->Parts().empty()) continue;
      // One line written is enough for success, and a line that is refused does not keep the
      // following ones from being written.
      if (line->Mesh()->WriteBuffers(&writer)) any = true;
    }
  };
  for (LineList& list : categories_) write(list);
  for (LineList& list : z_levels_) write(list);
  return any;
}

bool TMCGridResource::Create(vitrel::MemoryUsageParameter* parameter) {
  // Having nothing to upload counts as success, so a tile without traffic can still complete. Past
  // both checks the staging arrays are filled, which BuildBuffers does only after making the batch
  // set used below.
  if (IsEmpty()) return true;
  if (GetStagingVertices().empty()) return true;
  if (!maco::UploadGridStaging(this, batch_set_.get(), maco::kRoadBufferKind, maco::kRoadIndexElementSize, parameter)) {
    return false;
  }
  // The texture is kept over repeated uploads and made again only after ReleaseBuffers has dropped
  // it.
  if (band_texture_ == nullptr) {
    band_texture_ = maco::CreateTrafficBandTexture(batch_set_->GetRenderSystem(), maco::kTrafficBandColors);
  }
  return true;
}

bool TMCGridResource::ReleaseBuffers() {
  // The next expansion makes a new batch set and the next Create a new texture. A caller has to
  // take the tile out of the complete state first, as TMCGrid::Update does.
  batch_set_.reset();
  band_texture_.Reset();
  return true;
}

maco::EffectParamBufferBase* TMCGridResource::FrameParamBuffer(vitrel::Framework* framework) {
  if (framework == nullptr) return nullptr;
  if (!param_buffer_) {
    param_buffer_ = vitrel::SmartPtr<maco::EffectParamBufferBase>::Adopt(maco::CreateTrafficParamBuffer());
    if (!param_buffer_) return nullptr;
  }
  const int64_t frame = framework->GetFrameRecord().logic_frame_count;
  // The block is filled and published once per logic frame, however many lines ask. Three calls in
  // frame 10 cause one update, and the first call in frame 11 causes the next. The resource keeps
  // ownership of the buffer.
  if (frame != param_frame_) {
    param_frame_ = frame;
    CZvCommonGrid* grid = GetGrid();
    maco::EffectUpdaterParam update;
    update.framework = framework;
    update.origin_x = grid != nullptr ? static_cast<double>(grid->GetBounds().left) : 0.0;
    update.origin_y = grid != nullptr ? static_cast<double>(grid->GetBounds().top) : 0.0;
    param_buffer_->UpdateWriteBlock(&update);
    param_buffer_->Publish();
  }
  return param_buffer_.Get();
}

// Masks the full key down to the bare grid key, so keys that differ only in the masked bits share
// one cache entry.
uint64_t TMCGridResource::GetCacheKey() const { return GetFullKey() & qtk::kBareGridKeyMask; }

bool TMCGridResource::CollectTrafficLines(int32_t traffic_class, bool all, std::vector<maco::RoadTrafficLine*>* out) {
  if (out == nullptr) return false;
  // The result tells whether this call added a line, not whether the list has any: with 3 entries
  // before and 3 after it is false. The list is appended to, never cleared.
  const size_t before = out->size();
  // With all set, traffic_class is not read. Lines of the z levels are not included;
  // CollectTrafficZLevel gathers those.
  if (all) {
    for (LineList& list : categories_) {
      for (auto& line : list) {
        if (line != nullptr) out->push_back(line.Get());
      }
    }
    return out->size() > before;
  }
  LineList* list = GetCategoryList(traffic_class);
  if (list == nullptr) return false;
  for (auto& line : *list) {
    if (line != nullptr) out->push_back(line.Get());
  }
  return out->size() > before;
}

void TMCGridResource::CollectTrafficZLevel(int32_t z, std::vector<maco::RoadTrafficLine*>* out) {
  LineList* list = GetZLevelList(z);
  if (list == nullptr || out == nullptr) return;
  for (auto& line : *list) {
    if (line != nullptr) out->push_back(line.Get());
  }
}

maco::RoadStyleEntry TMCGridResource::GetStyleEntry(int32_t index) const {
  maco::RoadStyleEntry entry;
  // The entry holds a non-const pointer, hence the cast. It is a plain pointer, and the index is
  // passed on unchecked.
  entry.entry = const_cast<TMCGridResource*>(this);
  entry.index = index;
  return entry;
}

// --- TMCGrid ---

TMCGrid::TMCGrid(maco::TileSource* source, Clocks clocks) : CZvCommonGrid(source), clocks_(std::move(clocks)) {
  SetDataType(maco::kRoadTrafficDataType);
  config_byte_ = source != nullptr && source->GetFlag() ? 1 : 0;
}

TMCGrid::~TMCGrid() = default;

vitrel::SmartPtr<CZvCommonGridResource> TMCGrid::CreateGridResource() {
  // A note left by an earlier refresh must not keep the new resource's first load from asking
  // online.
  read_answer_ = false;
  vitrel::SmartPtr<TMCGridResource> resource = vitrel::MakeSmart<TMCGridResource>();
  // The binding is what lets the resource find the tile's bounds for its mesh origin.
  resource->BindGrid(this);
  return resource;
}

int64_t TMCGrid::NowSeconds() const {
  // A clock handed in at construction goes before the framework's, so every age in this class is
  // measured on one clock.
  if (clocks_.engine_s) return clocks_.engine_s();
  return TrafficEngineSeconds(GridFramework());
}

bool TMCGrid::IsDataExpired() {
  vitrel::StateMachine* states = TmcStatesOf(GridFramework());
  // Both flags have to be set; with only one of them the version and age checks below still apply.
  if (states != nullptr && states->GetBool(maco::kTrafficBoolOfflineA) && states->GetBool(maco::kTrafficBoolOfflineB)) {
    MACO_LOAD_LOGI(maco::kTrafficLogTagTmc, "[this=%p]RenderData Offline Always Not Expired", static_cast<void*>(this));
    return false;
  }
  const int32_t current = states != nullptr ? states->GetInt(maco::kTrafficIntDataVersion) : 0;
  const int32_t own = GetDataVersion();
  // The stamp is the record's receipt on the engine's clock: its age is
  // measured on that clock.
  const uint32_t stamp = GetStamp();
  const uint32_t now = static_cast<uint32_t>(NowSeconds());
  bool expired = false;
  // A changed data version expires the tile whatever its age, but only when both versions are
  // known. Own 4 against current 5 is expired at once; own 0 or current 0 leaves the decision to
  // the age, and with stamp 0 the tile is not expired.
  if (current != own && current >= 1 && own != 0) {
    expired = true;
  } else if (stamp != 0) {
    // The subtraction is unsigned, so a stamp ahead of the clock wraps to a very large age and
    // counts as expired. ForceExpire makes use of this.
    expired = now - stamp >= maco::kTrafficExpirySeconds;
  }
  if (expired) {
    MACO_LOAD_LOGI(maco::kTrafficLogTagTmc, "[this=%p]Expired\xEF\xBC\x9A(%d, %d), (%u, %u)", static_cast<void*>(this),
                   own, current, stamp, now);
  }
  return expired;
}

// Expires the tile by moving its stamp rather than by a flag, so that the ordinary age check finds
// it too old. A stamp already older than the window is left alone.
void TMCGrid::ForceExpire() {
  const int64_t now = NowSeconds();
  const int64_t stamp = static_cast<int64_t>(GetStamp());
  if (now - stamp > maco::kTrafficForceExpireWindow) return;
  // With a limit of 100 and now 1000, a stamp of 990 becomes 900 and its age exactly 100, which
  // the check's >= accepts. A stamp equal to now becomes 1100, and 1000 - 1100 wraps to a huge
  // unsigned age.
  const int64_t moved = stamp == now ? now + maco::kTrafficExpirySeconds : now - maco::kTrafficExpirySeconds;
  SetStamp(static_cast<uint32_t>(moved));
}

void TMCGrid::Update(vitrel::VisitorParameter* param) {
  CZvCommonGrid::Update(param);
  const uint32_t stamp = GetStamp();
  // Stamp 0 means there is no age to measure; it is also what a drop leaves behind.
  if (stamp == 0) return;
  const uint32_t now = static_cast<uint32_t>(NowSeconds());
  if (now - stamp < maco::kTrafficDropSeconds) return;
  // Only a drawn tile gives its buffers up: one that is being expanded or
  // waits for its GPU objects keeps them (taken from under the resource
  // queue, the tile could never complete); the age is checked again later.
  if (GetCurrentResource() != nullptr && GetCurrentResource()->GetState() != vitrel::kTileComplete) return;
  MACO_LOAD_LOGI(maco::kTrafficLogTagTmc,
                 "[this=%p] TMC \xE8\xB6\x85\xE8\xBF\x87\xE8\xBF\x87\xE6\x9C\x9F\xE6\x97\xB6\xE9\x97\xB4\xE7\x9A\x84"
                 "2\xE5\x80\x8D,\xE9\x9C\x80\xE8\xA6\x81\xE5\x88\xA0\xE9\x99\xA4 expired time = %ds",
                 static_cast<void*>(this), maco::kTrafficDropLogSeconds);
  vitrel::Framework* framework = GridFramework();
  auto* resource = dynamic_cast<TMCGridResource*>(GetCurrentResource());
  if (resource != nullptr && resource->HoldsGpuData()) {
    // The batch set is released through the framework while the resource still holds it, as
    // ReleaseBuffers below resets the pointer.
    if (framework != nullptr) maco::GridResourceRelease(resource->GetBatchSet(), framework);
    // The tile is no longer drawn (only ready resources are) before its
    // buffers go; it is requested again while it stays visible.
    resource->SetState(vitrel::kTileNeedsData);
    resource->ReleaseBuffers();
  }
  if (auto* core = dynamic_cast<CoreUserParameter*>(maco::GetCullServices(framework))) core->RequireRenderFrames(1);
  if (vitrel::StateMachine* states = TmcStatesOf(framework)) states->SetInt(maco::kTrafficIntMapState, 0);
  // Without this the age would stay over the limit and the drop would run again at the next
  // update.
  SetStamp(0);
}

// True means the record may be used. On false for an expired record the resource, if there is one,
// has already been given its next state, so the caller need not choose one.
bool TMCGrid::AcceptData(CZvCommonGridData* record, vitrel::GraphicsResource* resource, bool replacement) {
  if (!CZvCommonGrid::AcceptData(record, resource, replacement)) return false;
  auto* traffic = dynamic_cast<TMCGridData*>(record);
  if (traffic == nullptr) return true;
  // Read before the expiry check, which clears the flag of a record it
  // finds too old.
  const bool payload = traffic->HasPayload();
  if (!traffic->IsTmcExpired(GridFramework())) return true;
  if (resource == nullptr) return false;
  // Only an empty record that is not marked stale counts as an answer of no traffic. A stale one,
  // or one with a payload that is too old, falls through to kTileNeedsData and is asked for again.
  if (!payload && traffic->GetDataTime() != CZvCommonGridData::kStaleDataTime) {
    // The tile has no traffic. Asked for again at once, the same answer
    // would come back every frame (and, through the load task, a request
    // to the server each time): the answer holds as long as a tile with
    // traffic would.
    empty_since_s_.store(NowSeconds(), std::memory_order_relaxed);
    // The version is kept beside the time because EmptyAnswerHolds tests both: the answer ends
    // early when the traffic data version moves on.
    empty_data_version_.store(TrafficDataVersion(), std::memory_order_relaxed);
    resource->SetState(vitrel::kTileNoData);
    return false;
  }
  resource->SetState(vitrel::kTileNeedsData);
  return false;
}

int32_t TMCGrid::TrafficDataVersion() const {
  vitrel::StateMachine* states = TmcStatesOf(GridFramework());
  return states != nullptr ? states->GetInt(maco::kTrafficIntDataVersion) : 0;
}

bool TMCGrid::EmptyAnswerHolds() const {
  const int64_t age = NowSeconds() - empty_since_s_.load(std::memory_order_relaxed);
  // A negative age, from a clock that was set back, ends the answer instead of stretching it. The
  // version has to be unchanged too: an answer taken at version 7 no longer holds at version 8,
  // however young it is.
  return age >= 0 && age < static_cast<int64_t>(maco::kTrafficExpirySeconds) &&
         TrafficDataVersion() == empty_data_version_.load(std::memory_order_relaxed);
}

void TMCGrid::UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) {
  auto* grid_resource = dynamic_cast<CZvCommonGridResource*>(resource);
  if (grid_resource != nullptr && grid_resource->GetState() == vitrel::kTileNoData && !EmptyAnswerHolds()) {
    // Set before the base class runs at the end, so the same update can already act on the new
    // state.
    grid_resource->SetState(vitrel::kTileNeedsData);
  }
  if (grid_resource != nullptr && grid_resource->GetState() == vitrel::kTileRequested) {
    maco::TileSource* source = GetSource();
    maco::TileLoader* loader = source != nullptr ? source->GetLoader() : nullptr;
    maco::HttpDataObserver* cache = loader != nullptr ? loader->GetDataCache(grid_resource->GetDataType()) : nullptr;
    if (cache != nullptr) {
      const uint64_t cache_version = cache->GetVersion();
      const uint64_t own = GetCacheVersion();
      if (cache_version > own) {
        // A traffic record is only expanded with the road record of the same
        // load: a record that reached the cache on its own is dropped and
        // the tile requested again.
        vitrel::SmartPtr<CZvCommonGridData> record;
        const bool held = cache->Take(grid_resource->GetGuid(), record);
        // The report of the refresh's request: the next load reads what it
        // left in the stores instead of asking again.
        if (held && grid_resource == GetPendingResource()) read_answer_ = true;
        // Without the record in hand a small lead of the cache is tolerated, as it may come from
        // other tiles. With a largest lead of 5 and own version 10, cache version 15 keeps waiting
        // and 16 asks again. The difference cannot wrap, since the cache version is larger here.
        if (held || cache_version - own > static_cast<uint64_t>(maco::kTrafficVersionLeadMax)) {
          grid_resource->SetState(vitrel::kTileNeedsData);
        }
      }
    }
  }
  CZvCommonGrid::UpdateImp(param, resource);
}

bool TMCGrid::AsksOnline(const CZvCommonGridResource* resource) const {
  // Null is tested on its own because the pending resource may be null as well, and the two would
  // compare equal.
  if (resource == nullptr || resource != GetPendingResource()) return false;
  const bool read = read_answer_;
  // Reading the note uses it up: after a refresh's record was taken from the cache, one call
  // answers false and the next true again. Call it once per load, as an extra call would change
  // the answer.
  read_answer_ = false;
  return !read;
}

const std::vector<vitrel::SmartPtr<maco::TrafficDepthLabel>>* TMCGrid::GetLabels() const {
  auto* resource = dynamic_cast<TMCGridResource*>(GetCurrentResource());
  // The pointer leads into the current resource and must not be kept beyond it. Labels of a
  // pending resource are not shown until it becomes the current one.
  return resource != nullptr ? &resource->GetDepthLabels() : nullptr;
}

namespace {

// Whether the expansion is over with `resource`: its depth labels are
// made and no worker touches them any more.
bool LabelsReady(const vitrel::GraphicsResource* resource) {
  const int32_t state = resource != nullptr ? resource->GetState() : vitrel::kTileNeedsData;
  // The range test relies on the numeric order of the tile states: a state added between these two
  // would count as ready.
  return state >= vitrel::kTileExpanded && state <= vitrel::kTileComplete;
}

}  // namespace

void TMCGrid::UpdateLabels(bool force) {
  auto* resource = dynamic_cast<TMCGridResource*>(GetCurrentResource());
  if (resource == nullptr || resource->IsEmpty() || !LabelsReady(resource)) return;
  vitrel::StateMachine* states = TmcStatesOf(GridFramework());
  const float zoom = states != nullptr ? states->GetFloat(maco::kTrafficFloatZoom) : 0.0f;
  // The zoom is cut to a whole level, so 14.2 and 14.9 are both 14 and moving between them updates
  // nothing unless forced.
  const int32_t level = static_cast<int32_t>(zoom);
  // A resource that replaced the one last updated has its labels at the
  // level of its own tile.
  if (!force && level == last_label_level_ && resource == last_label_resource_) return;
  last_label_level_ = level;
  last_label_resource_ = resource;
  labels_dirty_ = true;
  maco::PointLabelServices* services = maco::GetPointLabelServices(GridFramework());
  // Called even without a label component, so the labels' stored level still follows the view.
  resource->UpdateDepthLabels(level, services != nullptr ? services->labels : nullptr);
}

void TMCGrid::AppendTileLabels(std::vector<vitrel::SmartPtr<vitrel::RefCounted>>* out) const {
  const std::vector<vitrel::SmartPtr<maco::TrafficDepthLabel>>* labels = GetLabels();
  // The state is checked before the list is walked, because during expansion labels may still be
  // added to it.
  if (labels == nullptr || out == nullptr || !LabelsReady(GetCurrentResource())) return;
  for (const auto& label : *labels) {
    if (label != nullptr && label->item != nullptr)
      out->push_back(vitrel::SmartPtr<vitrel::RefCounted>(label->item.Get()));
  }
}
