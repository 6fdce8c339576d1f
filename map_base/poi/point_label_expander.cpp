/*
 * Turns the point features of one map tile into label items. The observer receives the reader's
 * callbacks: name tables and a style record set up state, and each feature after that is drawn
 * under the latest style. For a feature it pushes the style into the expander, has CreateLabel
 * make the current item, adds icons and sub-texts, and calls PlaceLabel, which picks the names and
 * stores the finished item. The expander holds one current item at a time, so these calls must
 * stay in that order. Frame values are read from a snapshot, not from live state.
 */
#include "map_base/poi/point_label_expander.h"

#include <inttypes.h>
#include <math.h>

#include <algorithm>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/load/load_log.h"
#include "map_base/core/param/core_user_parameter.h"
#include "render/framework/framework.h"

namespace maco {

namespace {

constexpr int32_t kPointReaderErrorCode = -1;
constexpr double kPointTileSide = 4096.0;
constexpr int32_t kPointMaxLevelShift = 30;
constexpr char kPointLogTagLabel[] = "label";

bool HasTraditional(const std::string& language) { return language.find(kTraditionalChinese) != std::string::npos; }

// Returns the first entry in list order that has text and passes the filter. The pointer leads
// into the caller's vector, so it is valid only while that vector lives unchanged.
const LabelName* FirstWithText(const std::vector<LabelName>& names,
                               bool (*accept)(const LabelName&, const std::string&), const std::string& language) {
  for (const LabelName& name : names) {
    if (!name.text.empty() && accept(name, language)) return &name;
  }
  return nullptr;
}

// The language parameter goes unused in these two filters; it is there so that all three fit the
// one function pointer type.
bool IsTraditionalEntry(const LabelName& name, const std::string&) { return HasTraditional(name.language); }
bool IsNotTraditionalEntry(const LabelName& name, const std::string&) { return !HasTraditional(name.language); }
bool IsOwnLanguageEntry(const LabelName& name, const std::string& language) { return name.language == language; }

}  // namespace

// ---------------------------------------------------------------------------
// Name selection

TileNameTable::TileNameTable(const bmd::MultiLangNamesMapVec& names) {
  // Names with the same id from different languages collect in one row, in the order the languages
  // are visited. That order matters, because name selection takes the row's first entry with text.
  for (const auto& language : names) {
    for (const bmd::MultiLangName& name : language.second)
      rows_[name.id].push_back(LabelName{language.first, name.text});
  }
}

// Unlike the feature's string views, the table owns its text: each view is copied, so the rows do
// not depend on the reader's buffer.
TileNameTable::TileNameTable(const bmd::MultiLangNameViews& names) {
  for (const auto& language : names) {
    for (const bmd::MultiLangNameView& name : language.second)
      rows_[name.id].push_back(LabelName{language.first, std::string(name.text)});
  }
}

// A negative index means no tile name, which callers pass as -1. An unknown id also gives null.
const std::vector<LabelName>* TileNameTable::Row(int32_t index) const {
  if (index < 0) return nullptr;
  const auto it = rows_.find(static_cast<uint32_t>(index));
  return it != rows_.end() ? &it->second : nullptr;
}

// Collects up to two names for a label, in display order. Candidates are the feature's own names
// and the row of the tile table; either may be missing, and with neither the list stays empty and
// foreign keeps its default. The result holds copies, so the inputs may go away afterwards.
NameSelection SelectPointNames(const std::vector<LabelName>* feature_names, int32_t name_index,
                               const TileNameTable& table, const NameSelectionContext& context) {
  NameSelection out;
  out.foreign = context.default_foreign;
  const std::string& own = context.language;
  const int32_t zoom = context.zoom;
  const bool low_zoom = zoom < kPointLabelOwnNameZoom;
  bool found = false;

  // 1. The own-language name at low zooms.
  if (feature_names != nullptr && low_zoom && !context.state_flag_off) {
    if (const LabelName* name = FirstWithText(*feature_names, &IsOwnLanguageEntry, own)) {
      out.foreign = false;
      out.names.push_back(*name);
      found = true;
    }
  }
  // 2. The tile name.
  const LabelName* tile_name = nullptr;
  // Skipped once step 1 has found a name. The name is only remembered here, because step 3 decides
  // whether it is shown alone, before another name or not at all.
  if (name_index >= 0 && out.names.empty()) {
    if (const std::vector<LabelName>* row = table.Row(name_index)) {
      for (const LabelName& name : *row) {
        if (name.text.empty()) continue;
        tile_name = &name;
        out.foreign = false;
        found = true;
        break;
      }
    }
  }
  // 3. One name of the feature's map.
  bool need_more = zoom >= kPointLabelOwnNameZoom || context.state_flag_off || !found;
  // At low zooms the feature's name is only a fallback, so a label there gets a single name. From
  // the own-name zoom on, it is considered even when a tile name exists.
  if (low_zoom) need_more = need_more && out.names.empty() && tile_name == nullptr;
  if (feature_names != nullptr && !feature_names->empty() && need_more) {
    const LabelName* picked = nullptr;
    // A Traditional Chinese view prefers such an entry and falls back to the others. Any other
    // view never takes a Traditional entry, even if it is the only one.
    if (HasTraditional(own)) {
      picked = FirstWithText(*feature_names, &IsTraditionalEntry, own);
      if (picked == nullptr) picked = FirstWithText(*feature_names, &IsNotTraditionalEntry, own);
    } else {
      picked = FirstWithText(*feature_names, &IsNotTraditionalEntry, own);
    }
    // Equal texts are not shown twice: nothing is added here and step 4 supplies the tile name.
    // Otherwise, with tile name A and picked name B, the result is A then B when B is in another
    // language, and B alone when it is in the view's language.
    if (picked != nullptr && !(tile_name != nullptr && tile_name->text == picked->text)) {
      const bool other_language = picked->language != own;
      // A tile name has already cleared foreign, so it stays true only when the default was true,
      // no tile name exists and the picked name is in another language.
      out.foreign = out.foreign && other_language;
      if (other_language && tile_name != nullptr) out.names.push_back(*tile_name);
      out.names.push_back(*picked);
    }
  }
  // 4. The tile name alone.
  if (out.names.empty() && tile_name != nullptr) out.names.push_back(*tile_name);
  return out;
}

// ---------------------------------------------------------------------------
// CZvBmdCommonPointExpand

CZvBmdCommonPointExpand::CZvBmdCommonPointExpand(vitrel::Framework* framework, const PointTileInfo& tile)
    : framework_(framework), tile_(tile) {}

CZvBmdCommonPointExpand::~CZvBmdCommonPointExpand() = default;

// Looked up at each use and null when the services are absent, which is why the callers below test
// it before they touch an item.
MapCoreLabelComponent* CZvBmdCommonPointExpand::GetLabelComponent() const {
  PointLabelServices* services = GetPointLabelServices(framework_);
  return services != nullptr ? services->labels : nullptr;
}

int32_t CZvBmdCommonPointExpand::LabelKind() const {
  // Both the category byte and the first group must match; one alone still gives the base kind.
  if (style_code_.category == kPointLabelCategoryByte && style_code_.groups[0] == kPointLabelCategoryGroup) {
    return kPointLabelKindCategory;
  }
  return LabelKindBase();
}

// Makes the current item for a feature, or returns false when the zoom is outside the style's
// range, a service is missing, or the style is absent or suppressed. Go by the result and not by
// the current item: the early returns leave an earlier item in place.
bool CZvBmdCommonPointExpand::CreateLabel(uint16_t id1, uint16_t id2, const PointLabelParameters& parameters) {
  const int32_t zoom = tile_.zoom;
  // A fractional minimum counts as its whole zoom, so 12.6 admits zoom 12. A minimum at or below
  // the any-zoom level lifts the lower bound only; the maximum is inclusive and always applies.
  const double minimum = floor(static_cast<double>(style_min_));
  const bool in_range = (zoom >= minimum || minimum <= kPointLabelAnyZoomLevel) && style_max_ >= zoom;
  if (!in_range) return false;
  PointLabelServices* services = GetPointLabelServices(framework_);
  if (services == nullptr || services->styles == nullptr) return false;
  // The frame's values, not the live state machine: the expansion runs on
  // the map worker while the logic thread writes the states.
  const FrameMapState frame = LoadFrameMapState(framework_);
  const bool low_device = NeedsLowDeviceStyle() && frame.lowDeviceMode;
  const bool highlighted = frame.featureSpotIcons;
  style_ = services->styles->GetLabelStyle(id1, id2, highlighted, tile_.label_level, low_device);
  if (style_ == nullptr || style_->suppressed) return false;
  // An item can still be here from a feature that was created but never placed.
  item_.Reset();
  return MakeItem(id1, id2, parameters);
}

bool CZvBmdCommonPointExpand::MakeItem(uint16_t id1, uint16_t id2, const PointLabelParameters& parameters) {
  PointLabelServices* services = GetPointLabelServices(framework_);
  if (services == nullptr || services->labels == nullptr) return false;
  feature_priority_ = parameters.priority;
  PointLabelRequest request;
  // The style entry, code words and visibility come from members, so the setters for the coming
  // feature must have run before this point.
  request.style_entry = style_entry_;
  request.parameters = parameters;
  request.style = style_;
  request.level = tile_.label_level;
  request.kind = LabelKind();
  request.id_a = id1;
  request.id_b = id2;
  request.visibility = visibility_;
  request.priority = kPointLabelPriority;
  for (int32_t i = 0; i < 3; ++i) request.code_words[i] = style_code_.Word(i);
  item_ = services->labels->CreateLabelItem(request);
  if (item_ == nullptr) return false;
  services->labels->SetMetricCode(item_.Get(), kPointLabelMetricCode);
  return true;
}

void CZvBmdCommonPointExpand::PlaceLabel(const bmd::PointFeature& feature, const TileNameTable& table, double x,
                                         double y) {
  MapCoreLabelComponent* labels = GetLabelComponent();
  if (item_ == nullptr || labels == nullptr) return;
  labels->SetPosition(item_.Get(), x, y);
  labels->SetRotationOrScale(item_.Get(), static_cast<float>(feature.value) / kPointLabelValueScale);
  // A name id is enough to take the naming path, even if the table turns out to have no text for
  // it. Without either, the label is finished with kind 0 instead of its own kind.
  if (!FeatureNames(feature).empty() || feature.name_id != bmd::kNoNameId) {
    AddGridLabelItemsWithName(&feature, table);
  } else {
    FinishLabel(0, 0);
  }
  // Ends the life of the current item in the expander. A second call without a new CreateLabel
  // stops at the null test above and adds nothing.
  item_.Reset();
}

// Gives one name or none. It is tagged with the tile's language, not the view's, so when the two
// differ the selection treats it as a name in another language.
std::vector<LabelName> CZvBmdCommonPointExpand::FeatureNames(const bmd::PointFeature& feature) const {
  std::vector<LabelName> names;
  if (!feature.name.empty()) names.push_back(LabelName{tile_.language, std::string(feature.name)});
  return names;
}

NameSelectionContext CZvBmdCommonPointExpand::SelectionContext() const {
  NameSelectionContext context;
  context.default_foreign = default_foreign_;
  // The last frame's values, loaded whole (see CreateLabel), the view
  // language among them; the defaults without cull services.
  const FrameMapState frame = LoadFrameMapState(framework_);
  context.language.assign(frame.language.View());
  context.zoom = frame.integerZoom;
  context.state_flag_off = frame.mapCoreFlag == 0;
  return context;
}

void CZvBmdCommonPointExpand::AddGridLabelItemsWithName(const bmd::PointFeature* feature, const TileNameTable& table) {
  MapCoreLabelComponent* labels = GetLabelComponent();
  if (item_ == nullptr || feature == nullptr || labels == nullptr) return;
  const std::vector<LabelName> own = FeatureNames(*feature);
  // The marker for no name becomes -1, which the selection and the table both read as no tile
  // name.
  const int32_t index = feature->name_id == bmd::kNoNameId ? -1 : static_cast<int32_t>(feature->name_id);
  const NameSelection selection = SelectPointNames(&own, index, table, SelectionContext());
  // An empty selection is not a failure: the label is completed and added below without names.
  if (!selection.names.empty()) {
    labels->SetNames(item_.Get(), selection.names, level_word_, selection.foreign);
    const std::string& first = selection.names.front().text;
    // The limit counts bytes, so the cut can fall inside a multi-byte character. Only the log sees
    // this shortened copy; the label got the full names above.
    const std::string shown = first.substr(0, std::min(first.size(), kPointLabelLogNameBytes));
    if (!shown.empty()) {
      LoadLog(kPointLabelLogLevel, kPointLogTagLabel, __PRETTY_FUNCTION__, __LINE__,
              "[this=%p]name:%s hasForeign:%d key:[%d,%d]", static_cast<void*>(this), shown.c_str(),
              selection.foreign ? 1 : 0, style_ != nullptr ? style_->key_a : 0, style_ != nullptr ? style_->key_b : 0);
    }
  }
  FinishLabel(LabelKind(), 0);
}

void CZvBmdCommonPointExpand::FinishLabel(int32_t kind, uint32_t flags) {
  MapCoreLabelComponent* labels = GetLabelComponent();
  if (item_ == nullptr || labels == nullptr) return;
  LabelRecord record;
  record.priority = LabelPriority();
  record.kind = kind;
  record.flags = flags;
  // Complete receives the record by pointer and may fill it in, so it has to run before AddToGrid
  // stores a copy.
  labels->Complete(item_.Get(), &record);
  AddToGrid(record, item_.Get());
}

void CZvBmdCommonPointExpand::AddToGrid(const LabelRecord& record, veld::BaseLabelItem* item) {
  PointLabelList* list = LabelList();
  if (list == nullptr || item == nullptr) return;
  // Records and items grow together, so equal indexes belong to the same label. Any change to one
  // list must be made to the other.
  list->records.push_back(record);
  list->items.emplace_back(item);
}

// ---------------------------------------------------------------------------
// BmdPointObserver

BmdPointObserver::BmdPointObserver(vitrel::Framework* framework, CZvBmdCommonPointExpand* expander, uint64_t tile_key,
                                   const GridRect& bounds)
    : expander_(expander), framework_(framework), tile_key_(tile_key), bounds_(bounds) {
  tile_numbers_[0] = GridKeyLevel(tile_key);
  tile_numbers_[1] = GridKeyRawX(tile_key);
  tile_numbers_[2] = GridKeyY(tile_key);
}

BmdPointObserver::~BmdPointObserver() = default;

void BmdPointObserver::OnError(int /*chapter*/, int code) {
  // Other codes are ignored, and a failure once noted is not cleared here.
  if (code == kPointReaderErrorCode) failed_ = true;
}

void BmdPointObserver::OnMultiNames(const bmd::MultiLangNamesMapVec& names) { names_ = TileNameTable(names); }
void BmdPointObserver::OnMultiNameViews(const bmd::MultiLangNameViews& names) { names_ = TileNameTable(names); }

bool BmdPointObserver::OnStyleCount(int /*chapter*/, uint32_t /*count*/) { return true; }

bool BmdPointObserver::OnStyleEnd(int /*chapter*/) { return true; }

bool BmdPointObserver::OnStyleBegin(int /*chapter*/, const bmd::StyleRecord& style) {
  style_ = style;
  // Counts each style record, including those without features, so the number matches the record's
  // position when PrepareTextStyle gets it.
  ++style_index_;
  level_word_ = static_cast<int16_t>(style.level);
  style_code_ = StyleCode::FromId(style.style_id);
  if (expander_ != nullptr) {
    expander_->SetLevelWord(level_word_);
    expander_->SetStyleRange(style.min_level, style.max_level);
  }
  if (style.level != level_) {
    level_ = style.level;
    // Shifting a 32-bit value by 32 or more is undefined, so such levels get an empty mask.
    level_mask_ = level_ < 32 ? (1u << level_) : 0u;
    // The tile's numbers at the style level.
    const int32_t key_level = GridKeyLevel(tile_key_);
    // Positive when the style level is coarser than the tile. Example: for tile level 17 and x
    // 1000, style level 15 gives a shift of 2 and x 250, while level 18 gives -1 and x 2000.
    const int32_t shift = key_level - static_cast<int32_t>(level_);
    const int64_t x = GridKeyRawX(tile_key_);
    const int64_t y = GridKeyY(tile_key_);
    tile_numbers_[0] = key_level;
    if (shift >= 0 && shift <= kPointMaxLevelShift) {
      tile_numbers_[1] = static_cast<int32_t>(x >> shift);
      tile_numbers_[2] = static_cast<int32_t>(y >> shift);
    } else if (shift < 0 && -shift <= kPointMaxLevelShift) {
      // Multiplied in 64 bits and then capped, since the finer number may not fit an int32_t. A
      // multiplication is used because shifting a negative number left was undefined before C++20.
      tile_numbers_[1] = static_cast<int32_t>(std::min<int64_t>(x * (int64_t{1} << -shift), INT32_MAX));
      tile_numbers_[2] = static_cast<int32_t>(std::min<int64_t>(y * (int64_t{1} << -shift), INT32_MAX));
    }
  }
  return true;
}

void BmdPointObserver::WorldPosition(const bmd::PointFeature& feature, double* x, double* y) const {
  // One non-zero coordinate is enough to use the alternative pair for both axes; 0, 0 stands for
  // no alternative.
  const bool alternative = feature.alt_x != 0 || feature.alt_y != 0;
  const double lx = alternative ? feature.alt_x : feature.x;
  const double ly = alternative ? feature.alt_y : feature.y;
  // The cast comes first so that the difference is taken in double. Tile units run from 0 to 4096
  // across the bounds: with left 1000 and right 1512, a local x of 2048 lands at 1000 + 2048 * 512
  // / 4096 = 1256.
  const double width = static_cast<double>(bounds_.right) - bounds_.left;
  const double height = static_cast<double>(bounds_.bottom) - bounds_.top;
  *x = bounds_.left + lx * width / kPointTileSide;
  *y = bounds_.top + ly * height / kPointTileSide;
}

bool BmdPointObserver::OnPointFeature(int /*chapter*/, const bmd::PointFeature& feature) {
  if (expander_ == nullptr) return false;
  if (PointLabelServices* services = GetPointLabelServices(framework_)) {
    if (services->styles != nullptr) {
      // The style entry and the style code below must be set before CreateLabel, which copies both
      // into the label request.
      expander_->SetStyleEntry(services->styles->PrepareTextStyle(style_index_, style_.word0, style_.word1));
    }
  }
  expander_->SetStyleCode(style_code_);
  PointLabelParameters parameters;
  parameters.id_a = feature.id_a;
  parameters.id_b = feature.id_b;
  parameters.anchor = feature.anchor;
  parameters.priority = feature.priority;
  parameters.text_size = feature.text_size;
  parameters.text_flags = feature.text_flags;
  // False therefore also means that this feature is simply not shown at this zoom or style, not
  // only that something failed.
  if (!expander_->CreateLabel(feature.id_a, feature.id_b, parameters)) return false;
  veld::BaseLabelItem* item = expander_->GetCurrentItem();
  MapCoreLabelComponent* labels = expander_->GetLabelComponent();
  if (item != nullptr && labels != nullptr) {
    // Icons and sub-texts have to be attached before PlaceLabel, which completes the item and lets
    // go of it.
    labels->SetIcons(item, feature.icons);
    const NameSelectionContext context = expander_->SelectionContext();
    for (const std::string_view& sub_text : feature.sub_texts) {
      // Each sub-text is run through the name selection alone, with -1 so that the tile name
      // cannot replace it. An empty one yields an empty name list.
      const std::vector<LabelName> own{LabelName{expander_->GetTile().language, std::string(sub_text)}};
      labels->AddSubText(item, SelectPointNames(&own, -1, names_, context).names);
    }
  }
  double x = 0.0;
  double y = 0.0;
  WorldPosition(feature, &x, &y);
  // A feature with neither a name nor a name id is not placed; its item stays current until a
  // later CreateLabel drops it.
  if (!expander_->FeatureNames(feature).empty() || feature.name_id != bmd::kNoNameId) {
    expander_->PlaceLabel(feature, names_, x, y);
  }
  return true;
}

}  // namespace maco
