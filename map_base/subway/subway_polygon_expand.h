// The station areas of a subway tile: the polygon observer of the subway
// parse turns the polygon chapter's rings into polygon sub-resources of list
// 2 of the subway grid resource, one per style record and level range, and
// finishes them (the polygon merge) once the tile is read.
//
// Runs on the tile's expansion worker, like the rest of the parse.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_base/core/keys/tile_frame.h"
#include "map_data/bmd/bmd_reader.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {

class BmdPolygonSubResource;
class SubwayGridResource;
class SubwayLayerFlags;

class CZvSubwayPolygonExpand final : public bmd::BmdChapterObserver {
 public:
  // Each read chapter's features one after another, the calls bound to
  // this class.
  void OnChapterFeatures(const bmd::ChapterFeatures& chapter) override { bmd::HandOverFeatures(this, chapter); }
  // `resource` receives the station areas; `layers` (the source's flag word,
  // which outlives the expander) gives the layer switch (null: off). Copies
  // the tile origin and the grid key from the resource.
  CZvSubwayPolygonExpand(vitrel::Framework* framework, SubwayGridResource* resource, const SubwayLayerFlags* layers);
  ~CZvSubwayPolygonExpand() override;

  bool IsFailed() const override { return failed_; }
  // Code -1 sets the failure flag.
  void OnError(int chapter, int code) override;
  // With the polygon layer on: OnChapterBegin of chapter 2.
  void OnHeaderInfo(uint32_t high_nibble) override;
  // Clears the failure flag.
  void OnChapterBegin(int chapter, const uint8_t* body, size_t length) override;
  // Refused with the polygon layer off; a new level byte sets the level's
  // tile numbers.
  bool OnStyleBegin(int chapter, const bmd::StyleRecord& style) override;
  // The feature's station-area sub-resource (found or made); refused
  // without one.
  bool OnFeatureBegin(int chapter, const bmd::Feature& feature) override;
  // Decodes and converts the points and hands them to the ring builder.
  void OnFeaturePoints(int chapter, const bmd::Coord* coords, size_t count) override;

  // The find-or-create step of a feature's sub-resource; null without a
  // style of kind 2 with a record (the styles come from the view's area
  // style look-up, StandardStyleLookup).
  BmdPolygonSubResource* OnPolygonFeatureEnd(const bmd::Feature& feature);
  // Merges every sub-resource of list 2 (the driver's end of the parse).
  void Finish();

  // The ring builder's view for tests: the points of the current ring
  // (x, y, z triples, relative to the tile origin) and its index list.
  const std::vector<float>& RingPoints() const { return ring_points_; }
  const std::vector<uint16_t>& RingIndexes() const { return ring_indexes_; }
  size_t RingsAdded() const { return rings_added_; }

 private:
  bool IsLayerOn() const;
  // The polygon builder's add-point step.
  void AddPoint(double x, double y, double z, bool starts_ring, bool closed, bool ends_ring, int chapter);
  void FlushRing();
  void ResetRing();

  vitrel::Framework* framework_;
  SubwayGridResource* resource_;
  const SubwayLayerFlags* layers_;
  uint64_t grid_key_ = 0;
  // Where the tile lies: its origin and the spans its coordinates stretch
  // over.
  TileFrame frame_;
  bool failed_ = false;
  // The current style and its level.
  bmd::StyleRecord style_;
  uint8_t level_ = 0;
  int32_t previous_x_;
  int32_t previous_y_;
  bool previous_ended_ring_ = true;
  // The builder: current sub-resource, ring points and indexes, flags.
  BmdPolygonSubResource* current_ = nullptr;
  uint8_t style_level_ = 0;
  std::vector<float> ring_points_;
  std::vector<uint16_t> ring_indexes_;
  bool closed_ = false;
  bool have_last_ = false;
  float last_[3] = {0.0f, 0.0f, 0.0f};
  size_t rings_added_ = 0;
};

}  // namespace maco
