#include "map_base/subway/subway_parser.h"

#include <algorithm>
#include <string>

#include "map_base/batch/engine_values.h"
#include "map_base/batch/line_batch_builder.h"
#include "map_base/batch/line_batch_constants.h"
#include "map_base/batch/line_batch_layout_node.h"
#include "map_base/batch/line_build_effect.h"
#include "map_base/grid/grid_key.h"
#include "map_base/grid/tile_data_record.h"
#include "map_base/layout/layout_rule_factory.h"
#include "map_base/road/road_expand_constants.h"
#include "map_base/subway/subway_constants.h"
#include "map_base/subway/subway_grid.h"
#include "map_base/subway/subway_polygon_expand.h"
#include "map_base/subway/subway_source.h"
#include "render/framework/parser_parameter.h"

namespace maco {

namespace {

// The parse driver of subway tiles: request kind 7 over the parser's
// observer list; the multi-name pass before the body; the line expander's
// end of tile and the station areas' merge after it.
class SubwayParseDriver : public CZvBmdCommonDataParser {
 public:
  explicit SubwayParseDriver(bmd::ObserverList* observers) : CZvBmdCommonDataParser(observers, bmd::kKindStandard) {}

  void BeforeBody(CZvCommonGridData* record) override {
    CZvBmdMultiNameDataParser::ParseMultiName(GetObservers(), record);
  }

  void OnParsed() override {
    bmd::ObserverList* observers = GetObservers();
    if (observers == nullptr) return;
    if (auto* host = dynamic_cast<BmdLineBuilderHost*>(observers->line)) host->FinishLineBuilder(0);
    if (auto* areas = dynamic_cast<CZvSubwayPolygonExpand*>(observers->polygon)) areas->Finish();
  }
};

// The name of a feature in the tile's names: its own text, else the first
// language's text of its name id.
std::string SubwayFeatureName(const bmd::Feature* feature, const bmd::MultiLangNamesMapVec& names) {
  if (feature == nullptr) return std::string();
  if (!feature->name.empty()) return std::string(feature->name);
  if (feature->name_id == bmd::kNoNameId) return std::string();
  for (const auto& language : names) {
    for (const bmd::MultiLangName& name : language.second) {
      if (name.id == feature->name_id) return name.text;
    }
  }
  return std::string();
}

}  // namespace

// ---------------------------------------------------------------------------
// SubwayLineExpand

SubwayLineExpand::SubwayLineExpand(vitrel::Framework* framework, SubwayGridResource* resource, SubwaySource* source,
                                   RoadLineStyleLookup* styles)
    : CZvBmdLineExpand(framework), resource_(resource), source_(source), styles_(styles) {
  SetResource(resource);
}

SubwayLineExpand::~SubwayLineExpand() { source_ = nullptr; }

bool SubwayLineExpand::IsChapterOn(int chapter) const { return source_ != nullptr && source_->IsChapterOn(chapter); }

void SubwayLineExpand::BeginBuilder(int /*chapter*/) { NewBuilder(false); }

void SubwayLineExpand::OnMultiNames(const bmd::MultiLangNamesMapVec& names) { names_ = names; }

vitrel::SmartPtr<LayoutRule> SubwayLineExpand::CreateLayoutRule() {
  vitrel::SmartPtr<LayoutRuleFactory> factory = FindLayoutRuleFactory(framework_);
  return factory != nullptr ? factory->Create(kRuleEntrySubway, kRuleTypeDualStyleLine) : nullptr;
}

bool SubwayLineExpand::SetupStyle(const BmdRoadRecord& road, int /*index*/) {
  batch_ = nullptr;
  RoadExpandStyle style;
  if (styles_ == nullptr || !styles_->FindLineStyle(road.styleWord0, road.styleWord1, &style) ||
      style.record == nullptr || resource_ == nullptr) {
    return false;
  }
  style_ = style;
  style_index_ = style.styleId;
  SubwayGridResource::SubResourceList* list = resource_->GetList(kSubwayLineList);
  for (const auto& sub : *list) {
    auto* batch = dynamic_cast<LineBatchLayoutNode*>(sub.get());
    if (batch != nullptr && batch->StyleRecord() == style.record &&
        batch->SameLevelRange(road.minLevel, road.maxLevel)) {
      batch_ = batch;
      return true;
    }
  }
  auto batch = std::make_unique<LineBatchLayoutNode>(originX_, originY_);
  batch->SetStyleValues(style.firstCount, style.secondCount, style.styleId);
  batch->SetLevelRange(road.minLevel, road.maxLevel);
  batch->SetGridResource(resource_);
  batch->SetStyleKey((static_cast<uint64_t>(road.styleWord0) << 32) | road.styleWord1);
  batch->SetAttributeWords(road.featureCode, 0, 0);
  auto state = vitrel::MakeSmart<BatchRenderState>();
  state->SetStyle(style.table.Get(), style.record);
  vitrel::SmartPtr<LayoutRule> rule = CreateLayoutRule();
  if (rule) state->SetLayoutRule(rule.Get());
  batch->SetRenderState(state.Get());
  batch_ = batch.get();
  if (!resource_->AddSubResource(kSubwayLineList, std::move(batch))) batch_ = nullptr;
  return batch_ != nullptr;
}

bool SubwayLineExpand::BeginRoad(const BmdRoadRecord& road, int index) {
  if (!IsChapterOn(kSubwayChapterLines) && !EngineBool(framework_, kSubwayBoolAllClasses)) return false;
  if (!SetupStyle(road, index)) return false;
  batch_->SetSortValue(road.sortValue);
  batch_->SetFeatureCode(road.featureCode);
  current_ = &road;
  ResetRoad(&road);
  return true;
}

void SubwayLineExpand::MakeLineLabels(SubwayLabelRecord** first, SubwayLabelRecord** second) {
  *first = nullptr;
  *second = nullptr;
  if (current_ == nullptr || current_->feature == nullptr) return;
  const std::string name = SubwayFeatureName(current_->feature, names_);
  if (name.empty()) return;
  // Placeholder: the label component of the label milestone makes the label
  // objects; until then the record keeps the label's flags, code words,
  // value, name and metric code. The second label of a feature code whose
  // label flags ask for one is not made, as the feature codes' label flags
  // are not read yet.
  auto label = vitrel::MakeSmart<SubwayLabelRecord>();
  label->flags = kSubwayLineLabelFlags;
  label->code_words[0] = current_->featureCode;
  label->code_words[1] = current_->styleWord0;
  label->code_words[2] = current_->styleWord1;
  label->value = kSubwayLabelValue;
  label->name = name;
  label->metric_code = kSubwayLabelMetricCode;
  label->AddRef();
  *first = label.Get();
}

void SubwayLineExpand::EndRoad(int /*index*/) {
  if (batch_ == nullptr || !builder_ || builder_->PointCount() < 2) {
    if (builder_) builder_->Clear();
    return;
  }
  SubwayLabelRecord* first = nullptr;
  SubwayLabelRecord* second = nullptr;
  MakeLineLabels(&first, &second);
  const uint8_t flag3D = builder_->Is2D() ? 0 : 1;
  const int32_t level = current_ != nullptr ? static_cast<int32_t>(current_->maxLevel) : 0;
  const std::vector<CZvRoad*> lines = batch_->AddWholeRoad(framework_, builder_.get(), nullptr,
                                                           current_ != nullptr ? current_->kind : 0, level, flag3D,
                                                           false, kNoGroupTag, nullptr);
  for (SubwayLabelRecord* label : {first, second}) {
    if (label == nullptr) continue;
    // A label goes with the tile only when its line was made.
    if (!lines.empty() && resource_ != nullptr) {
      resource_->AddLabel(label);
      ++label_count_;
    }
    label->Release();
  }
  builder_->Clear();
}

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
    : expander_(std::move(expander)),
      gridKey_(gridKey),
      extent_(kDefaultCoordinateExtent),
      previousX_(kResetPointX),
      previousY_(kResetPointY) {
  const int32_t level = std::min(std::max(GridKeyLevel(gridKey_), 0), kWorldLevelBits);
  tileSpan_ = static_cast<double>(1u << (kWorldLevelBits - level));
  if (expander_) expander_->SetTileSpan(tileSpan_);
}

SubwayLineObserver::~SubwayLineObserver() = default;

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

bool SubwayLineObserver::OnStyleBegin(int /*chapter*/, const bmd::StyleRecord& style) {
  style_ = style;
  if (style.level != level_) {
    level_ = style.level;
    extent_ = level_ > 0 && level_ <= kMaxCoordinateLevel ? (1u << level_) : kDefaultCoordinateExtent;
  }
  return true;
}

int32_t SubwayLineObserver::ToWorld(int32_t coordinate) const {
  // The far edge is written as extent - 1; it belongs to the extent.
  if (static_cast<int64_t>(coordinate) == static_cast<int64_t>(extent_) - 1) coordinate = static_cast<int32_t>(extent_);
  return static_cast<int32_t>(static_cast<double>(coordinate) * tileSpan_ / extent_);
}

bool SubwayLineObserver::OnFeatureBegin(int /*chapter*/, const bmd::Feature& feature) {
  if (!expander_) return false;
  road_ = BmdRoadRecord();
  road_.feature = &feature;
  road_.style = &style_;
  road_.featureCode = style_.word0;
  road_.sortValue = feature.order;
  road_.kind = feature.road_class;
  road_.minLevel = style_.min_level;
  road_.maxLevel = style_.max_level;
  road_.level = feature.level;
  road_.tpid = feature.tpid;
  road_.styleWord0 = style_.word0;
  road_.styleWord1 = style_.word1;
  if (!expander_->BeginRoad(road_, roadIndex_++)) return false;
  previousX_ = kResetPointX;
  previousY_ = kResetPointY;
  return true;
}

void SubwayLineObserver::OnFeaturePoints(int /*chapter*/, const bmd::Coord* coords, size_t count) {
  if (!expander_ || coords == nullptr || count < 2) return;
  const int index = roadIndex_ - 1;
  expander_->SetPointTotal(static_cast<uint32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    const bmd::Coord& c = coords[i];
    int32_t x = c.x;
    int32_t y = c.y;
    if ((c.flags & bmd::kCoordDelta) != 0) {
      x += previousX_;
      y += previousY_;
    }
    previousX_ = x;
    previousY_ = y;
    const int32_t height = static_cast<int32_t>(c.height / kDecimetresPerMetre * kWorldUnitsPerMetre);
    const int32_t cont = i == 0 ? 0 : 1;
    expander_->AddPoint(index, cont, ToWorld(x), ToWorld(y), height, (c.flags & kPointCurveFlag) != 0, kNoZLevel,
                        false);
  }
  expander_->EndRoad(index);
}

void SubwayLineObserver::FinishLineBuilder(int32_t /*flag*/) {
  if (expander_) expander_->FinishTile();
}

// ---------------------------------------------------------------------------
// SubwayParser

SubwayParser::SubwayParser() = default;

SubwayParser::~SubwayParser() = default;

void* SubwayParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr) return nullptr;
  auto* resource = dynamic_cast<SubwayGridResource*>(param->resource);
  if (resource == nullptr) return nullptr;
  auto* record = dynamic_cast<CZvCommonGridData*>(param->data);
  if (record != nullptr) resource->SetDataVersion(record->GetVersion());
  const uint8_t* parsed = nullptr;
  if (record != nullptr && !record->HasNoData() && record->GetData() != nullptr && record->GetDataSize() > 0) {
    vitrel::Framework* framework = param->framework;
    // The source stays alive for the parse.
    vitrel::SmartPtr<SubwaySource> source(dynamic_cast<SubwaySource*>(resource->GetSource()));
    vitrel::SmartPtr<RoadLineStyleLookup> styles = RoadLineStyleLookup::Find(framework);
    const uint64_t key = resource->GetFullKey();
    const int32_t level = std::min(std::max(GridKeyLevel(key), 0), kWorldLevelBits);
    const int32_t shift = kWorldLevelBits - level;
    auto expander = std::make_unique<SubwayLineExpand>(framework, resource, source.Get(), styles.Get());
    expander->SetGridOrigin(static_cast<double>(GridKeyRawX(key)) * static_cast<double>(int64_t{1} << shift),
                            static_cast<double>(GridKeyY(key)) * static_cast<double>(int64_t{1} << shift));
    auto line = std::make_unique<SubwayLineObserver>(std::move(expander), key);
    std::unique_ptr<CZvSubwayPolygonExpand> areas;
    if (EngineBool(framework, kSubwayBoolStationAreas)) {
      areas = std::make_unique<CZvSubwayPolygonExpand>(framework, resource, source.Get());
    }
    // Placeholder: the subway point expander of the station labels is not
    // wired in yet; the point slot stays empty whatever engine boolean 107
    // says.
    observers_.line = line.get();
    observers_.polygon = areas.get();
    observers_.point = nullptr;
    SubwayParseDriver driver(&observers_);
    parsed = driver.Parse(record, true);
    // No later parse may see an observer of this one.
    observers_ = bmd::ObserverList();
    areas.reset();
    line.reset();
  }
  resource->SetParseFailed(parsed == nullptr);
  return resource;
}

}  // namespace maco
