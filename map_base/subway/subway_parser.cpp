/*
 * Turns one subway tile record into line batches, station areas and labels held by the tile's grid
 * resource. DoParse builds the observers, lends their raw pointers to observers_ for one parse and
 * clears them afterwards. The driver hands out the multi-language names before the body and
 * triggers the steps that need the complete tile after it. A line passes through
 * SubwayLineObserver, which converts coordinates, into SubwayLineExpand, which picks a batch in
 * BeginRoad, adds the points in EndRoad and builds the batches in FinishTile. The expander keeps a
 * pointer to the observer's single road record, so roads must be handled one at a time.
 */
#include "map_base/subway/subway_parser.h"

#include <algorithm>
#include <string>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/layout/layout_rule_factory.h"
#include "map_base/geometry/batch/engine_values.h"
#include "map_base/geometry/batch/line_batch_builder.h"
#include "map_base/geometry/batch/line_batch_constants.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/geometry/batch/line_build_effect.h"
#include "map_base/poi/point_label_expander.h"
#include "map_base/poi/point_label_services.h"
#include "map_base/roads/road/bmd_road_feature.h"
#include "map_base/roads/road/road_expand_constants.h"
#include "map_base/subway/subway_constants.h"
#include "map_base/subway/subway_grid.h"
#include "map_base/subway/subway_layer_flags.h"
#include "map_base/subway/subway_polygon_expand.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {

namespace {

// The parse driver of subway tiles: request kind 7 over the parser's
// observer list; the multi-name pass before the body; the line expander's
// end of tile and the station areas' merge after it.
class SubwayParseDriver : public CZvBmdCommonDataParser {
 public:
  explicit SubwayParseDriver(bmd::ObserverList* observers) : CZvBmdCommonDataParser(observers, bmd::kKindStandard) {}

  // The names have to arrive before the first road, because LineNames looks them up while the
  // roads are being ended. Parsed later, a road with a name id would fall back to its inline name
  // or get no label.
  void BeforeBody(CZvCommonGridData* record) override {
    CZvBmdMultiNameDataParser::ParseMultiName(GetObservers(), record);
  }

  // Batches are shared by roads across the tile, so they can be finished only here, after the last
  // feature. The polygon slot is empty when station areas are switched off; the cast of a null
  // pointer then gives null and the step is skipped.
  void OnParsed() override {
    bmd::ObserverList* observers = GetObservers();
    if (observers == nullptr) return;
    if (auto* host = dynamic_cast<BmdLineBuilderHost*>(observers->line)) host->FinishLineBuilder(0);
    if (auto* areas = dynamic_cast<CZvSubwayPolygonExpand*>(observers->polygon)) areas->Finish();
  }
};

}  // namespace

// ---------------------------------------------------------------------------
// SubwayLineExpand

SubwayLineExpand::SubwayLineExpand(vitrel::Framework* framework, SubwayGridResource* resource,
                                   const SubwayLayerFlags* layers, RoadLineStyleLookup* styles)
    : CZvBmdLineExpand(framework), resource_(resource), layers_(layers), styles_(styles) {
  SetResource(resource);
}

SubwayLineExpand::~SubwayLineExpand() = default;

// Without a flag word this answers false, yet BeginRoad can still accept roads through its engine
// boolean.
bool SubwayLineExpand::IsChapterOn(int chapter) const { return layers_ != nullptr && layers_->IsChapterOn(chapter); }

void SubwayLineExpand::BeginBuilder(int /*chapter*/) { NewBuilder(false); }

void SubwayLineExpand::OnMultiNames(const bmd::MultiLangNamesMapVec& names) { names_ = names; }

// Null when the framework has no layout-rule factory; SetupStyle then leaves the batch's render
// state without a rule.
vitrel::SmartPtr<LayoutRule> SubwayLineExpand::CreateLayoutRule() {
  vitrel::SmartPtr<LayoutRuleFactory> factory = FindLayoutRuleFactory(framework_);
  return factory != nullptr ? factory->Create(kRuleEntrySubway, kRuleTypeDualStyleLine) : nullptr;
}

// Finds or makes the batch that the road's points will go into. Roads share a batch when they have
// the same style record, compared by address, and the same level range. For example, two roads of
// one style with levels 3 to 9 and 3 to 12 get two batches, since the range is set on the batch as
// a whole.
bool SubwayLineExpand::SetupStyle(const BmdRoadRecord& road, int /*index*/) {
  // Cleared first, so that a failure below leaves no batch or label style of the previous road for
  // EndRoad to use.
  batch_ = nullptr;
  label_style_ = nullptr;
  RoadExpandStyle style;
  if (styles_ == nullptr || !styles_->FindRoadStyle(road, &style) || style.record == nullptr || resource_ == nullptr) {
    return false;
  }
  style_ = style;
  style_index_ = style.styleId;
  // A new object for each road: label requests hold a pointer to it, so rewriting one shared
  // object would change the keys behind earlier requests.
  label_style_ = vitrel::MakeSmart<PointLabelStyle>();
  label_style_->key_a = static_cast<int32_t>(road.styleWord0);
  label_style_->key_b = static_cast<int32_t>(road.styleWord1);
  SubwayGridResource::SubResourceList* list = resource_->GetList(kSubwayLineList);
  for (const auto& sub : *list) {
    auto* batch = dynamic_cast<LineBatchLayoutNode*>(sub.get());
    if (batch != nullptr && batch->StyleRecord() == style.record &&
        batch->SameLevelRange(road.minLevel, road.maxLevel)) {
      batch_ = batch;
      return true;
    }
  }
  // The batch gets the grid origin at construction, so SetGridOrigin must have been called before
  // the first road. The road points are relative to this origin.
  auto batch = std::make_unique<LineBatchLayoutNode>(originX_, originY_);
  batch->SetStyleValues(style.firstCount, style.secondCount, style.styleId);
  batch->SetLevelRange(road.minLevel, road.maxLevel);
  batch->SetGridResource(resource_);
  // Packs both style words into one key, the first in the upper half: words 0x12 and 0x34 give
  // 0x0000001200000034. The first word is widened before the shift so that its bits are kept.
  batch->SetStyleKey((static_cast<uint64_t>(road.styleWord0) << 32) | road.styleWord1);
  batch->SetAttributeWords(road.featureCode, 0, 0);
  auto state = vitrel::MakeSmart<BatchRenderState>();
  state->SetStyle(style.table.Get(), style.record);
  vitrel::SmartPtr<LayoutRule> rule = CreateLayoutRule();
  if (rule) state->SetLayoutRule(rule.Get());
  batch->SetRenderState(state.Get());
  // The raw pointer is taken before ownership moves to the resource's list. If the list refuses
  // the batch, the pointer is dropped, as nothing would keep the object alive.
  batch_ = batch.get();
  if (!resource_->AddSubResource(kSubwayLineList, std::move(batch))) batch_ = nullptr;
  return batch_ != nullptr;
}

bool SubwayLineExpand::BeginRoad(const BmdRoadRecord& road, int index) {
  // A road is refused here only when both switches are off; the engine boolean alone lets lines in
  // although their chapter is off.
  if (!IsChapterOn(kSubwayChapterLines) && !FrameSwitch(framework_, kSubwayBoolAllClasses)) return false;
  if (!SetupStyle(road, index)) return false;
  // This runs for a reused batch too, so a batch shared by several roads is given the values of
  // each accepted road in turn.
  batch_->SetSortValue(road.sortValue);
  batch_->SetFeatureCode(road.featureCode);
  // Only the address is kept. The record, and the feature it points to, must stay valid until
  // EndRoad has made the labels.
  current_ = &road;
  ResetRoad(&road);
  return true;
}

// A row of the tile's name table wins over the inline name. With a name id whose row holds two
// languages both are returned; with no id, or a missing or empty row, the result is the inline
// name alone under language_. An empty result means that the line gets no label.
std::vector<LabelName> SubwayLineExpand::LineNames() const {
  std::vector<LabelName> names;
  const bmd::Feature* feature = current_ != nullptr ? current_->feature : nullptr;
  if (feature == nullptr) return names;
  if (feature->name_id != bmd::kNoNameId) {
    const TileNameTable table(names_);
    // The row is copied because the table is local to this block.
    if (const std::vector<LabelName>* row = table.Row(static_cast<int32_t>(feature->name_id))) names = *row;
  }
  if (names.empty() && !feature->name.empty()) names.push_back({language_, std::string(feature->name)});
  return names;
}

// Creates the label item, fills it, completes it with a matching record and then stores both in
// the resource. If the component makes no item, nothing is stored or counted.
vitrel::SmartPtr<veld::BaseLabelItem> SubwayLineExpand::MakeLineLabel(MapCoreLabelComponent* labels,
                                                                      const PointLabelRequest& request, uint32_t flags,
                                                                      const std::vector<LabelName>& names, double x,
                                                                      double y) {
  vitrel::SmartPtr<veld::BaseLabelItem> item = labels->CreateLabelItem(request);
  if (item == nullptr) return item;
  labels->SetNames(item.Get(), names, 0, false);
  labels->SetPosition(item.Get(), x, y);
  labels->SetMetricCode(item.Get(), kSubwayLabelMetricCode);
  LabelRecord record;
  record.priority = kSubwayLabelValue;
  record.kind = request.kind;
  record.flags = flags;
  record.names = names;
  record.x = x;
  record.y = y;
  labels->Complete(item.Get(), &record);
  resource_->AddLabel(item.Get(), record);
  ++label_count_;
  return item;
}

// Makes up to two labels at the same point with the same names and style. Any missing input,
// including an empty name list, ends it quietly without a label.
void SubwayLineExpand::MakeLineLabels(const CZvRoad* line) {
  if (current_ == nullptr || current_->feature == nullptr || resource_ == nullptr || !label_style_ || line == nullptr ||
      line->PointCount() == 0 || line->Points() == nullptr) {
    return;
  }
  PointLabelServices* services = GetPointLabelServices(framework_);
  if (services == nullptr || services->labels == nullptr) return;
  const std::vector<LabelName> names = LineNames();
  if (names.empty()) return;
  // The line's label style is the style of its style words.
  PointLabelRequest request;
  request.style = label_style_;
  request.kind = static_cast<int32_t>(kSubwayLineLabelFlags);
  request.priority = kSubwayLabelValue;
  request.level = GridKeyLevel(resource_->GetFullKey());
  const StyleCode code = StyleCode::FromId(current_->featureCode);
  for (int32_t i = 0; i < 3; ++i) request.code_words[i] = code.Word(i);
  // The label stands at the line's middle point (world units).
  const size_t middle = static_cast<size_t>(line->PointCount() / 2) * line->Stride();
  const double x = originX_ + static_cast<double>(line->Points()[middle]);
  const double y = originY_ + static_cast<double>(line->Points()[middle + 1]);
  MapCoreLabelComponent* labels = services->labels;
  // Without a first label the second is not tried.
  if (MakeLineLabel(labels, request, kSubwayLineLabelFlags, names, x, y) == nullptr) return;
  // The second label the feature code's label flags ask for, unless either
  // exclusion flag is set.
  const uint32_t label_flags = SubwayLabelFlagsOf(current_->featureCode);
  if ((label_flags & kSubwayLabelFlagSecond) == 0 || (label_flags & kSubwayLabelFlagExclusions) != 0) return;
  PointLabelRequest second = request;
  // The second request is a copy that differs only in its kind and its first code word.
  second.kind = static_cast<int32_t>(kSubwaySecondLabelFlags);
  second.code_words[0] = kSubwaySecondLabelCode;
  MakeLineLabel(labels, second, kSubwaySecondLabelFlags, names, x, y);
}

// Moves the collected points into the current batch. Fewer than two points make no line, so they
// are thrown away. The builder serves the whole chapter and must be emptied on both paths, or the
// next road would start with this road's points.
void SubwayLineExpand::EndRoad(int /*index*/) {
  if (batch_ == nullptr || !builder_ || builder_->PointCount() < 2) {
    if (builder_) builder_->Clear();
    return;
  }
  const uint8_t flag3D = builder_->Is2D() ? 0 : 1;
  const int32_t level = current_ != nullptr ? static_cast<int32_t>(current_->maxLevel) : 0;
  const std::vector<CZvRoad*> lines =
      batch_->AddWholeRoad(framework_, builder_.get(), nullptr, current_ != nullptr ? current_->kind : 0, level, flag3D,
                           false, kNoGroupTag, nullptr);
  // A label goes with the tile only when its line was made.
  if (!lines.empty()) MakeLineLabels(lines.front());
  builder_->Clear();
}

// Runs once after the last feature. The name labels are requested even without a resource; the
// batches are built only now because any later road could still have joined one of them.
void SubwayLineExpand::FinishTile() {
  CreateRoadNameLabels(nullptr);
  if (resource_ == nullptr) return;
  const LineBatchBuilder builder(kBuilderWordSubway);
  for (const auto& sub : *resource_->GetList(kSubwayLineList)) {
    if (auto* batch = dynamic_cast<LineBatchLayoutNode*>(sub.get())) builder.Build(batch, framework_);
  }
}

// ---------------------------------------------------------------------------
// SubwayLineObserver

SubwayLineObserver::SubwayLineObserver(std::unique_ptr<SubwayLineExpand> expander, uint64_t gridKey)
    : expander_(std::move(expander)), frame_(TileFrameOf(gridKey)), previousX_(kResetPointX), previousY_(kResetPointY) {
  if (expander_) expander_->SetTileSpan(frame_.span_x);
}

SubwayLineObserver::~SubwayLineObserver() = default;

// Other error codes are ignored here. The flag covers one chapter, as OnChapterBegin clears it.
void SubwayLineObserver::OnError(int /*chapter*/, int code) {
  if (code == kSubwayReaderErrorCode) failed_ = true;
}

void SubwayLineObserver::OnMultiNames(const bmd::MultiLangNamesMapVec& names) {
  if (expander_) expander_->OnMultiNames(names);
}

void SubwayLineObserver::OnChapterBegin(int chapter, const uint8_t* /*body*/, size_t /*length*/) {
  if (expander_) expander_->BeginBuilder(chapter);
  failed_ = false;
}

// Keeps the style for the features that follow it. No style is refused at this point; an unknown
// one makes SetupStyle refuse each of its roads.
bool SubwayLineObserver::OnStyleBegin(int /*chapter*/, const bmd::StyleRecord& style) {
  style_ = style;
  return true;
}

int32_t SubwayLineObserver::ToWorld(int32_t coordinate, int axis) const {
  // Tile-local coordinates run 0..bmd::kTileExtent along a tile side at every
  // style level byte. The far edge is written as extent - 1; it belongs to
  // the extent.
  constexpr int32_t kExtent = bmd::kTileExtent;
  // With an extent of E, E - 1 becomes E while E - 2 stays as it is. Without this step lines would
  // end one unit short of the tile edge and not meet those of the neighbouring tile.
  if (coordinate == kExtent - 1) coordinate = kExtent;
  return static_cast<int32_t>(frame_.ToWorld(static_cast<double>(coordinate), axis));
}

// Fills the one road record from the feature and the current style, then offers it to the
// expander.
bool SubwayLineObserver::OnFeatureBegin(int /*chapter*/, const bmd::Feature& feature) {
  if (!expander_) return false;
  BeginBmdRoadRecord(feature, style_, &road_);
  road_.featureCode = style_.word0;
  road_.kind = feature.road_class;
  // The counter also advances for a refused road. After the third feature it stands at 3, and
  // OnFeaturePoints subtracts 1 to get that road's index, 2.
  if (!expander_->BeginRoad(road_, roadIndex_++)) return false;
  // Points are stored as deltas, so a position left from the previous road would shift this one.
  previousX_ = kResetPointX;
  previousY_ = kResetPointY;
  return true;
}

// Uses the expander unchecked, relying on OnFeatureBegin having refused the feature when there is
// none. The previous point is passed by address so that it carries on from call to call.
void SubwayLineObserver::OnFeaturePoints(int /*chapter*/, const bmd::Coord* coords, size_t count) {
  AddBmdRoadPoints(expander_.get(), roadIndex_ - 1, coords, count, BmdZLevels::kNone, false, &previousX_, &previousY_,
                   [this](int32_t coordinate, int axis) { return ToWorld(coordinate, axis); });
}

void SubwayLineObserver::FinishLineBuilder(int32_t /*flag*/) {
  if (expander_) expander_->FinishTile();
}

// ---------------------------------------------------------------------------
// SubwayPointExpand

SubwayPointExpand::SubwayPointExpand(vitrel::Framework* framework, SubwayGridResource* resource,
                                     const PointTileInfo& tile)
    : CZvBmdCommonPointExpand(framework, tile), resource_(resource) {}

SubwayPointExpand::~SubwayPointExpand() = default;

int32_t SubwayPointExpand::LabelKindBase() const { return kSubwayLabelKindBase; }

// The labels of the points and those of the lines end up in the same resource.
PointLabelList* SubwayPointExpand::LabelList() { return resource_ != nullptr ? resource_->GetLabelList() : nullptr; }

// ---------------------------------------------------------------------------
// SubwayParser

SubwayParser::SubwayParser() = default;

SubwayParser::~SubwayParser() = default;

// A parameter without a subway resource gives null. Otherwise the resource is returned even when
// the parse fails, and the failure is visible only in its flag.
void* SubwayParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr) return nullptr;
  auto* resource = dynamic_cast<SubwayGridResource*>(param->resource);
  if (resource == nullptr) return nullptr;
  auto* record = dynamic_cast<CZvCommonGridData*>(param->data);
  if (record != nullptr) resource->SetDataVersion(record->GetVersion());
  // Stays null when the record is missing or has no content, so such a tile gets its version, if
  // there is a record, and is then marked as failed.
  const uint8_t* parsed = nullptr;
  if (record != nullptr && !record->HasNoData() && record->GetData() != nullptr && record->GetDataSize() > 0) {
    vitrel::Framework* framework = param->framework;
    // The source, whose flag word the expanders read, stays alive for the
    // parse.
    vitrel::SmartPtr<TileSource> source(resource->GetSource());
    const SubwayLayerFlags* layers = dynamic_cast<const SubwayLayerFlags*>(source.Get());
    // The expander receives a raw pointer to these styles, so this reference must last until the
    // line observer is gone.
    vitrel::SmartPtr<RoadLineStyleLookup> styles = RoadLineStyleLookup::Find(framework);
    const uint64_t key = resource->GetFullKey();
    // Limits the level used for the point labels to 0 up to kWorldLevelBits.
    const int32_t level = std::min(std::max(GridKeyLevel(key), 0), kWorldLevelBits);
    auto expander = std::make_unique<SubwayLineExpand>(framework, resource, layers, styles.Get());
    // With no language in the record the expander keeps its default.
    if (!record->GetLanguage().empty()) expander->SetLanguage(record->GetLanguage());
    // The line batches sit at the tile's corner in the grid of its data type.
    const TileFrame frame = TileFrameOf(key);
    expander->SetGridOrigin(frame.origin_x, frame.origin_y);
    auto line = std::make_unique<SubwayLineObserver>(std::move(expander), key);
    std::unique_ptr<CZvSubwayPolygonExpand> areas;
    // The frame's switches: the parse runs on the map worker while the
    // logic thread writes the states.
    if (FrameSwitch(framework, kSubwayBoolStationAreas)) {
      areas = std::make_unique<CZvSubwayPolygonExpand>(framework, resource, layers);
    }
    // The observer holds a raw pointer to the expander, so it is declared after it and destroyed
    // before it.
    std::unique_ptr<SubwayPointExpand> points;
    std::unique_ptr<BmdPointObserver> point_observer;
    if (FrameSwitch(framework, kSubwayBoolPointLabels)) {
      PointTileInfo tile;
      tile.resource_key = resource->GetGuid();
      tile.label_level = level;
      tile.zoom = level;
      if (!record->GetLanguage().empty()) tile.language = record->GetLanguage();
      GridRect bounds{0, 0, 0, 0};
      if (CZvCommonGrid* grid = resource->GetGrid()) bounds = grid->GetBounds();
      points = std::make_unique<SubwayPointExpand>(framework, resource, tile);
      point_observer = std::make_unique<BmdPointObserver>(framework, points.get(), key, bounds);
    }
    // These are borrowed pointers; the local owners above must outlive the parse. A slot whose
    // switch is off stays null.
    observers_.line = line.get();
    observers_.polygon = areas.get();
    observers_.point = point_observer.get();
    SubwayParseDriver driver(&observers_);
    parsed = driver.Parse(record, true);
    // No later parse may see an observer of this one.
    observers_ = bmd::ObserverList();
    areas.reset();
    point_observer.reset();
    points.reset();
    line.reset();
  }
  resource->SetParseFailed(parsed == nullptr);
  return resource;
}

}  // namespace maco
