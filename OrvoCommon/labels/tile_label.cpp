/*
 * Turns the point features and label lists of one map tile into finished labels placed in P20
 * world units. A collector is bound to one tile key and keeps the current precision and the
 * default category as state, so a chapter's header has to arrive before its features. Features and
 * list items both go through positionOf for their place and append for the position key and the
 * region rules, so the same point gets the same key by either path.
 */
#include "OrvoCommon/labels/tile_label.h"

#include <algorithm>
#include <array>
#include <mutex>

#include "OrvoCommon/style/sdk_map_state.h"
#include "OrvoCommon/style/sdk_style_data.h"
#include "OrvoCommon/style/style_rule_cards.h"
#include "app/geo_conversions.h"
#include "platform/log.h"
#include "qtk/tile_math.h"

namespace orvo_common {
namespace {

constexpr uint64_t kPositionMask = (uint64_t{1} << kTileLabelPositionBits) - 1;
constexpr double kMicroDegrees = 1000000.0;
// The grid shift of a point, (33 - level - precision), must stay in 0..31.
constexpr int32_t kGridShiftBase = 33;
// For level 15 and precision 8 the shift is 33 - 15 - 8 = 10, which fits; precision 19 gives -1
// and is refused.
constexpr int32_t kGridShiftMax = 31;
constexpr uint32_t kKeptCountries[] = {veld::kCountryChina, veld::kCountryTaiwan, veld::kCountryHongKong,
                                       veld::kCountryMacao};

// The area's vertices, copied once into a table of their own.
const std::array<double, kJurisdictionVertexCount * 2>& jurisdictionPolygon() {
  static std::once_flag once;
  static std::array<double, kJurisdictionVertexCount * 2> table;
  // Concurrent first callers wait here until the copy is done, so none sees a half-filled table.
  std::call_once(once,
                 [] { std::copy(std::begin(kJurisdictionPolygon), std::end(kJurisdictionPolygon), table.begin()); });
  return table;
}

}  // namespace

// Packs the whole-number parts of x and y into one key, x in the high bits. With 28 bits per axis,
// (3.9, 5.0) gives (3 << 28) | 5, so points within the same unit share a key.
uint64_t tileLabelPositionKey(double x, double y) {
  // The step through int64_t keeps negative values defined, as converting a negative double
  // straight to an unsigned type is not; -1.0 becomes 28 set bits.
  const uint64_t ux = static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int64_t>(x))) & kPositionMask;
  const uint64_t uy = static_cast<uint64_t>(static_cast<uint32_t>(static_cast<int64_t>(y))) & kPositionMask;
  return (ux << kTileLabelPositionBits) | uy;
}

// The first matching rule ends the search, so the order decides: the two level rules leave the
// name alone even inside the area, and the area rule wins over the fixed names. Applying the rules
// twice changes nothing more.
void applyRegionNameRules(TileLabel* label) {
  if (label->poiId == kRegionPoiLevel12) {
    label->displayLevel = kRegionPoiLevel12Value;
    return;
  }
  if (label->poiId == kRegionPoiLevel15) {
    label->displayLevel = kRegionPoiLevel15Value;
    return;
  }
  const auto& polygon = jurisdictionPolygon();
  if (pointInPolygon(polygon.data(), kJurisdictionVertexCount, label->x, label->y)) {
    if (label->name.find(kJurisdictionNote) == std::string::npos) label->name += kJurisdictionNoteAppended;
    return;
  }
  if (label->poiId == kRegionPoiMacao) {
    label->name = kRegionNameMacao;
  } else if (label->poiId == kRegionPoiHongKong) {
    label->name = kRegionNameHongKong;
  }
}

TileLabelCollector::TileLabelCollector(qtk::GridKey key, const StyleRuleFile& rules, TileLabelAdminCodes* adminCodes)
    : tileX_(qtk::WrapGridKeyX(key)),
      tileY_(qtk::GridKeyY(key)),
      tileLevel_(qtk::GridKeyLevel(key)),
      key_(key),
      rules_(rules),
      adminCodes_(adminCodes) {
  // Checks the initial precision against the level, so precisionFits_ is set even if no chapter
  // header ever comes.
  setPrecision(precision_);
}

void TileLabelCollector::onChapterHeader(int32_t chapter, const TileLabelChapterHeader& header) {
  if (chapter != kTileLabelPointChapter) return;
  int32_t mainKey = 0;
  int32_t subKey = 0;
  // Without a matching card rule the defaults stay as they were.
  if (findCardRule(rules_, kStyleRuleKindCard, header.styleTag, &mainKey, &subKey)) {
    defaultMainKey_ = mainKey;
    defaultSubKey_ = subKey;
  }
  setPrecision(header.precision);
}

void TileLabelCollector::setPrecision(int32_t precision) {
  precision_ = precision;
  const int32_t shift = kGridShiftBase - tileLevel_ - precision_;
  precisionFits_ = shift >= 0 && shift <= kGridShiftMax;
  if (!precisionFits_) {
    platform::LogPrint(platform::kLogWarn, platform::kMapcoreLogTag,
                       "tile labels: precision %d does not fit level %d, labels skipped", precision_, tileLevel_);
  }
}

// Returns false and leaves out untouched when the precision does not fit. Tile units count north
// from the south-west corner, while P20 y grows southwards.
bool TileLabelCollector::positionOf(int32_t px, int32_t py, Position* out) const {
  if (!precisionFits_) return false;
  int32_t originX = 0;
  int32_t originY = 0;
  qtk::geo::TileSouthWestUnits(tileLevel_, precision_, tileX_, tileY_, originX, originY);
  qtk::geo::UnitsToDegrees(tileLevel_, precision_, originX, originY, px, py, out->lon, out->lat);
  const orvo_app::P20Point p20 = orvo_app::LonLatToP20(out->lat, out->lon);
  out->x = p20.x;
  out->y = p20.y;
  return true;
}

// Without a look-up nothing is kept. One matching country among the entries read is enough.
bool TileLabelCollector::keptByAdminCodes(double lon, double lat) const {
  if (adminCodes_ == nullptr) return false;
  veld::AdMapPoint point;
  point.x = static_cast<int32_t>(lon * kMicroDegrees);
  point.y = static_cast<int32_t>(lat * kMicroDegrees);
  veld::AdminCodeArray array;
  adminCodes_->getAdmincodes(point, array);
  // The record holds four entries whatever count the look-up reports.
  const int32_t count = std::min(array.count, veld::kAdminCodeArrayCapacity);
  for (int32_t i = 0; i < count; ++i) {
    const uint32_t country = array.entries[i].country;
    if (std::find(std::begin(kKeptCountries), std::end(kKeptCountries), country) != std::end(kKeptCountries)) {
      return true;
    }
  }
  return false;
}

void TileLabelCollector::append(TileLabel label) {
  // The label becomes const and shared below, so every change has to happen before that.
  label.positionKey = tileLabelPositionKey(label.x, label.y);
  applyRegionNameRules(&label);
  labels_.push_back(std::make_shared<const TileLabel>(std::move(label)));
}

void TileLabelCollector::onFeature(int32_t chapter, const TileLabelFeature& feature) {
  if (chapter != kTileLabelPointChapter || feature.names.empty()) return;
  Position at;
  if (!positionOf(feature.x, feature.y, &at)) return;
  // Only points without an id need the country check.
  if (feature.poiId == 0 && !keptByAdminCodes(at.lon, at.lat)) return;
  TileLabel label;
  label.x = at.x;
  label.y = at.y;
  label.poiId = feature.poiId;
  auto name = feature.names.find(kTileLabelLanguage);
  // A feature named only in other languages still becomes a label, with an empty name.
  if (name != feature.names.end()) label.name = name->second;
  // Zero means the feature has no key of its own, and each key falls back separately.
  label.mainKey = feature.mainKey != 0 ? feature.mainKey : defaultMainKey_;
  label.subKey = feature.subKey != 0 ? feature.subKey : defaultSubKey_;
  label.displayLevel = feature.displayLevel;
  label.carriedWord = feature.carriedWord;
  label.carriedValue = feature.carriedValue;
  label.weight = static_cast<float>(feature.weight);
  append(std::move(label));
}

void TileLabelCollector::collectLabelList(const TileLabelListData& list) {
  for (const std::unique_ptr<TileLabelListGroup>& group : list.groups) {
    if (group == nullptr || group->items.empty()) continue;
    // An unchanged precision is not checked again, which also avoids repeating the warning. The
    // new value stays in force after the list.
    if (group->precision != precision_) setPrecision(group->precision);
    if (!precisionFits_) continue;
    for (const TileLabelListItem& item : group->items) {
      if (item.name.empty()) continue;
      Position at;
      if (!positionOf(item.x, item.y, &at)) continue;
      TileLabel label;
      label.x = at.x;
      label.y = at.y;
      // The pair with the smallest first value; of equal first values the
      // first one read.
      const std::pair<int32_t, int32_t>* smallest = nullptr;
      for (const auto& pair : item.pairs) {
        // The strict comparison keeps the earlier of equals: {5,1}, {2,7}, {2,9} gives 2 and 7.
        if (smallest == nullptr || pair.first < smallest->first) smallest = &pair;
      }
      if (smallest != nullptr) {
        label.pairFirst = smallest->first;
        label.pairSecond = smallest->second;
      }
      label.poiId = item.poiId;
      label.name = item.name;
      label.mainKey = group->mainKey;
      label.subKey = group->subKey;
      label.displayLevel = item.displayLevel;
      label.carriedWord = item.carriedWord;
      label.carriedValue = item.carriedValue;
      label.weight = static_cast<float>(item.weight);
      append(std::move(label));
    }
  }
}

}  // namespace orvo_common
