// Tile labels from the map-data service: the label request of a tile (a
// map-data read request of the tile-label data type), and the points chapter
// of a bmd tile blob handed to a TileLabelCollector.
//
// A points chapter's style record gives its features' style tag (the style
// id, looked up in the card rules); point coordinates are tile-local,
// bmd::kTileExtent a side from the tile's north-west corner, and go to the
// collector as units of kTileBlobPrecision bits from its south-west corner.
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

namespace orvo_common {

// The label request's priority and language.
inline constexpr int32_t kTileLabelQueryPriority = 3;
// Coordinates of a tile blob's points: 4096 (2^12) units a tile side.
inline constexpr int32_t kTileBlobPrecision = 12;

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

// A TileLabelDataEngine over map-data reads: a tile's labels are the points
// of its blobs whose status says they are present.
class TileLabelMapData : public TileLabelDataEngine {
 public:
  // `adminCodes` may be null (POIs without an id are then left out); it
  // outlives this source.
  TileLabelMapData(std::shared_ptr<TileLabelBlobReader> reader, TileLabelAdminCodes* adminCodes);

  TileLabelAdminCodes* adminCodes() override { return adminCodes_; }
  // True when a blob of the tile was present (even without labels or when
  // it did not parse: reading it again gives nothing new); false when the
  // service has nothing for the tile yet.
  bool readTileLabels(qtk::GridKey key, float zoom, TileLabelCollector* collector) override;

 private:
  const std::shared_ptr<TileLabelBlobReader> reader_;
  TileLabelAdminCodes* const adminCodes_;
};

}  // namespace orvo_common
