// Tile labels from the map data: the data engine's tile reads first (at
// level 15 the decoded label list of data kind 4, completed with the tile
// blobs of kind 1; else the tile blobs of kind 5), then, for a tile these
// gave no labels, the map-data service's label request (a map-data read
// request of the tile-label data type). A tile blob's points chapter goes
// to a TileLabelCollector.
//
// A points chapter's style record gives its features' style tag (the style
// id, looked up in the card rules); point coordinates are tile-local,
// bmd::kTileExtent a side from the tile's north-west corner, and go to the
// collector as units of kTileBlobPrecision bits from its south-west corner
// (x scaled by kTileBlobXScale), so that they cover the tile's own span on
// both axes.
// A point's POI id is its two 16-bit ids (id a high), its weight its
// priority, its display level its style's lowest level; its names are the
// tile's names of its name id under their language codes, and its inline
// name under kTileLabelLanguage: a tile's own names are in the language of
// the request that read it, and the label request asks for that one.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "OrvoCommon/labels/tile_label_loader.h"
#include "map_data/online_data/map_data_records.h"
#include "map_data/tile/tile_data.h"

namespace orvo_common {

// The label request's priority and language.
inline constexpr int32_t kTileLabelQueryPriority = 3;
// Coordinates of a tile blob's points: bmd::kTileExtent (2^12) a tile side.
// In the geographic units of precision p a tile is 2^(p-1) units wide and
// 2^(p-2) high (its span in degrees is twice as wide as high), so the
// points go to the collector at precision 14, x doubled and y as it is.
inline constexpr int32_t kTileBlobPrecision = 14;
inline constexpr int32_t kTileBlobXScale = 2;

// The data engine's tile reads and their kinds, flags and modes.
inline constexpr int32_t kTileLabelListKind = 4;
inline constexpr int32_t kTileLabelBlobKind = 1;
inline constexpr int32_t kTileLabelOtherBlobKind = 5;
inline constexpr int32_t kTileLabelFilesMode = 2;
inline constexpr int32_t kTileLabelMemoryThenFilesMode = 3;
// The level whose tiles have label lists.
inline constexpr int32_t kTileLabelListLevel = 15;
// An item flagged in its byte flag begins with a prefix of this many bytes.
inline constexpr int32_t kTileLabelItemPrefixBytes = 20;

// The data engine's tile reads a TileLabelMapData makes (the standard map's
// data accessor in the engine). Called on the loader's worker thread.
class TileLabelTileReader {
 public:
  virtual ~TileLabelTileReader() = default;
  // Reads data `kind` of the packed tile `tileId` into `set`; the read state
  // (veld::kTileDataFlag...): valid means the set holds the data; incomplete
  // or updating make the loader give up on the tile for now.
  virtual int32_t readTile(uint32_t tileId, int32_t kind, bool withSearch, veld::TileDataSet* set, int32_t mode) = 0;
  // The decoded label list an item of kind kTileLabelListKind holds; null
  // when it holds none.
  virtual const TileLabelListData* labelListOf(const veld::TileData& item) = 0;
};

// The map-data reads a TileLabelMapData makes (the view's data access in
// the engine). Called on the loader's worker thread.
class TileLabelBlobReader {
 public:
  virtual ~TileLabelBlobReader() = default;
  virtual bool getMapDataBlobs(const veld::DataQueryParam& query, std::vector<veld::mapdata::MapDataBlob>* blobs) = 0;
  virtual void releaseMapDataBlobs(std::vector<veld::mapdata::MapDataBlob>* blobs) = 0;
};

// The label request of tile `key`: the tile-label data type, priority
// kTileLabelQueryPriority, the key, language kTileLabelLanguage, level hint
// and reserved word 0 and the zoom truncated to a whole number.
veld::DataQueryParam tileLabelQuery(qtk::GridKey key, float zoom);

// Hands the points chapter of a bmd main buffer (and the names of its names
// buffer, which may be empty) to `collector`. False when a buffer does not
// parse; the points read before the fault have been handed over.
bool collectTileBlobLabels(const uint8_t* main, size_t mainSize, const uint8_t* names, size_t namesSize,
                           TileLabelCollector* collector);

// A TileLabelDataEngine over the data engine's tile reads and the map-data
// service's blobs.
class TileLabelMapData : public TileLabelDataEngine {
 public:
  // `tiles` or `reader` may be null (that source is then not read);
  // `adminCodes` may be null (POIs without an id are then left out); it
  // outlives this source.
  TileLabelMapData(std::shared_ptr<TileLabelTileReader> tiles, std::shared_ptr<TileLabelBlobReader> reader,
                   TileLabelAdminCodes* adminCodes);

  TileLabelAdminCodes* adminCodes() override { return adminCodes_; }
  // True when a source delivered the tile's data (even without labels or
  // when it did not parse: reading it again gives nothing new); false when
  // no source has it yet, or a tile read said to give up for now.
  bool readTileLabels(qtk::GridKey key, float zoom, TileLabelCollector* collector) override;

 private:
  enum class Read { kNothing, kDelivered, kStop };
  // One tile read; every valid item handed to the collector as a label list
  // (`lists`) or as a tile blob.
  Read readKind(uint32_t tileId, int32_t kind, bool withSearch, int32_t mode, bool lists,
                TileLabelCollector* collector);
  bool readService(qtk::GridKey key, float zoom, TileLabelCollector* collector);

  const std::shared_ptr<TileLabelTileReader> tiles_;
  const std::shared_ptr<TileLabelBlobReader> reader_;
  TileLabelAdminCodes* const adminCodes_;
};

}  // namespace orvo_common
