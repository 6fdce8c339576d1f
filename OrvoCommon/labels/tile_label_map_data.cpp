/*
 * Fills a collector with one tile's point labels, trying the sources in turn. Packed tile reads
 * come first, as decoded label lists or as blobs, and the blob service follows when they leave the
 * collector empty. Both blob routes end in the same parse, where an observer turns style records
 * and points into collector calls. The final true or false tells the loader whether to store the
 * collected list, even an empty one, or to drop it and read again on a later request.
 */
#include "OrvoCommon/labels/tile_label_map_data.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>

#include "map_data/bmd/bmd_constants.h"
#include "map_data/bmd/bmd_reader.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_data/tile/tile_constants.h"
#include "qtk/tile_math.h"

namespace orvo_common {
namespace {

// Reads one tile's points chapter into a collector: the names first (from
// either buffer), then each style as a chapter header and its points.
class PointsObserver final : public bmd::BmdChapterObserver {
 public:
  // Each read chapter's features one after another, the calls bound to
  // this class.
  void OnChapterFeatures(const bmd::ChapterFeatures& chapter) override { bmd::HandOverFeatures(this, chapter); }
  explicit PointsObserver(TileLabelCollector* collector) : collector_(collector) {}

  // Copies each text, so that names_ does not depend on the names buffer. A repeated id and
  // language keeps the last text.
  void OnMultiNameViews(const bmd::MultiLangNameViews& names) override {
    for (const auto& language : names) {
      for (const bmd::MultiLangNameView& name : language.second) {
        names_[name.id][language.first] = std::string(name.text);
      }
    }
  }

  // The header goes out before the style's points, because the collector applies it to the
  // features that follow. displayLevel_ likewise holds until the next points style.
  bool OnStyleBegin(int chapter, const bmd::StyleRecord& style) override {
    if (chapter != bmd::kChapterPoints) return true;
    displayLevel_ = style.min_level;
    TileLabelChapterHeader header;
    header.styleTag = style.style_id;
    header.precision = kTileBlobPrecision;
    collector_->onChapterHeader(kTileLabelPointChapter, header);
    return true;
  }

  bool OnPointFeature(int chapter, const bmd::PointFeature& point) override {
    if (chapter != bmd::kChapterPoints) return true;
    TileLabelFeature feature;
    // Ids 1 and 2 give 65538. The shift is unsigned, so a high id_a does not turn the result
    // negative; two zero ids give 0, the value of a POI without an id.
    feature.poiId = static_cast<int64_t>((uint32_t{point.id_a} << 16) | point.id_b);
    // Capped before the cast: 40000 becomes 32767 instead of wrapping to -25536.
    feature.weight = static_cast<int16_t>(std::min<uint32_t>(point.priority, std::numeric_limits<int16_t>::max()));
    feature.displayLevel = displayLevel_;
    feature.carriedWord = point.value;
    if (point.name_id != bmd::kNoNameId) {
      auto found = names_.find(point.name_id);
      if (found != names_.end()) feature.names = found->second;
    }
    // Set after the table's names, so the inline name wins over a table name in the same language.
    if (!point.name.empty()) feature.names[kTileLabelLanguage] = std::string(point.name);
    // North-west origin, y down, in the tile; the collector counts from
    // the south-west corner, y up.
    // A point whose coordinates do not fit the collector's units is left
    // out.
    const int64_t x = int64_t{point.x} * kTileBlobXScale;
    // With an extent of 4096, a point at (1000, 0) on the north edge goes out as (2000, 4096). The
    // 64-bit arithmetic lets the range check see the true values.
    const int64_t y = int64_t{bmd::kTileExtent} - point.y;
    if (x < std::numeric_limits<int32_t>::min() || x > std::numeric_limits<int32_t>::max() ||
        y < std::numeric_limits<int32_t>::min() || y > std::numeric_limits<int32_t>::max()) {
      return true;
    }
    feature.x = static_cast<int32_t>(x);
    feature.y = static_cast<int32_t>(y);
    collector_->onFeature(kTileLabelPointChapter, feature);
    return true;
  }

 private:
  TileLabelCollector* collector_;
  float displayLevel_ = 0.0f;
  std::unordered_map<uint32_t, std::map<std::string, std::string>> names_;
};

}  // namespace

veld::DataQueryParam tileLabelQuery(qtk::GridKey key, float zoom) {
  veld::DataQueryParam query;
  query.dataType = veld::mapdata::kDataQueryTileLabels;
  query.priority = kTileLabelQueryPriority;
  query.datakeys.push_back(key);
  query.extI18n = kTileLabelLanguage;
  veld::DataQueryExtra extra;
  extra.levelHint = 0;
  extra.reservedWord = 0;
  // NaN and infinities become 0; 15.7 becomes 15.
  extra.zoom = std::isfinite(zoom) ? std::trunc(zoom) : 0.0f;
  query.extra = extra;
  return query;
}

bool collectTileBlobLabels(const uint8_t* main, size_t mainSize, const uint8_t* names, size_t namesSize,
                           TileLabelCollector* collector) {
  if (main == nullptr || mainSize == 0) return false;
  PointsObserver observer(collector);
  bmd::ObserverList observers;
  observers.point = &observer;
  // Names are parsed first, since a point looks up its name id as it arrives. If they do not
  // parse, the call ends before any point is handed over.
  if (names != nullptr && namesSize != 0 &&
      bmd::DataParse(names, namesSize, &observers, bmd::kKindMultiNames) != bmd::kResultOk) {
    return false;
  }
  return bmd::DataParse(main, mainSize, &observers, bmd::kKindPoints) == bmd::kResultOk;
}

TileLabelMapData::TileLabelMapData(std::shared_ptr<TileLabelTileReader> tiles,
                                   std::shared_ptr<TileLabelBlobReader> reader, TileLabelAdminCodes* adminCodes)
    : tiles_(std::move(tiles)), reader_(std::move(reader)), adminCodes_(adminCodes) {}

// kStop is returned before anything of this read reaches the collector. A valid set whose items
// are all skipped counts as kNothing.
TileLabelMapData::Read TileLabelMapData::readKind(uint32_t tileId, int32_t kind, bool withSearch, int32_t mode,
                                                  bool lists, TileLabelCollector* collector) {
  veld::TileDataSet set;
  const int32_t state = tiles_->readTile(tileId, kind, withSearch, &set, mode);
  if (state == veld::kTileDataFlagIncomplete || state == veld::kTileDataFlagUpdating) return Read::kStop;
  if (state != veld::kTileDataFlagValid) return Read::kNothing;
  bool delivered = false;
  for (int32_t i = 0; i < set.getCount(); ++i) {
    const veld::TileData* item = set.getTileData(static_cast<uint32_t>(i));
    if (item == nullptr || !item->isValid()) continue;
    if (lists) {
      // A flagged item is no label list.
      if (item->flag() != 0) continue;
      const TileLabelListData* list = tiles_->labelListOf(*item);
      if (list == nullptr) continue;
      delivered = true;
      collector->collectLabelList(*list);
      continue;
    }
    const auto* data = static_cast<const uint8_t*>(item->getData());
    size_t size = static_cast<size_t>(item->getSize());
    if (item->flag() != 0) {
      // An item of 20 bytes has nothing after its prefix; one of 21 leaves a single byte to parse.
      if (size <= static_cast<size_t>(kTileLabelItemPrefixBytes)) continue;
      data += kTileLabelItemPrefixBytes;
      size -= static_cast<size_t>(kTileLabelItemPrefixBytes);
    }
    delivered = true;
    collectTileBlobLabels(data, size, nullptr, 0, collector);
  }
  return delivered ? Read::kDelivered : Read::kNothing;
}

bool TileLabelMapData::readService(qtk::GridKey key, float zoom, TileLabelCollector* collector) {
  if (reader_ == nullptr) return false;
  std::vector<veld::mapdata::MapDataBlob> blobs;
  if (!reader_->getMapDataBlobs(tileLabelQuery(key, zoom), &blobs)) return false;
  bool present = false;
  for (const veld::mapdata::MapDataBlob& blob : blobs) {
    if (blob.status >= veld::mapdata::kBlobStatusMissing || blob.data == nullptr || blob.size == 0) continue;
    present = true;
    collectTileBlobLabels(blob.data, blob.size, blob.extraData, blob.extraSize, collector);
  }
  // Released after the loop, which still reads the blob pointers.
  reader_->releaseMapDataBlobs(&blobs);
  return present;
}

bool TileLabelMapData::readTileLabels(qtk::GridKey key, float zoom, TileLabelCollector* collector) {
  bool delivered = false;
  if (tiles_ != nullptr) {
    const uint32_t tileId = ::mortonTileId(collector->tileX(), collector->tileY(), collector->tileLevel());
    if (collector->tileLevel() == kTileLabelListLevel) {
      // Without a list the tile goes on to the blob read below, like other levels. A stop in the
      // second read answers false although lists were collected: the loader then stores nothing
      // and a later request reads the whole tile again.
      const Read lists = readKind(tileId, kTileLabelListKind, true, kTileLabelFilesMode, true, collector);
      if (lists == Read::kStop) return false;
      if (lists == Read::kDelivered) {
        // The tile's blobs complete its label lists; what the lists gave is
        // the tile's answer.
        return readKind(tileId, kTileLabelBlobKind, true, kTileLabelFilesMode, false, collector) != Read::kStop;
      }
    }
    const Read blobs =
        readKind(tileId, kTileLabelOtherBlobKind, false, kTileLabelMemoryThenFilesMode, false, collector);
    if (blobs == Read::kStop) return false;
    delivered = blobs == Read::kDelivered;
    // Tests for labels, not data: the points may all have been filtered out, and the service is
    // then still asked.
    if (!collector->labels().empty()) return true;
  }
  // The service call stands first so that delivered cannot short-circuit it. A tile that was read
  // but gave no labels still answers true and is cached as empty.
  return readService(key, zoom, collector) || delivered;
}

}  // namespace orvo_common
