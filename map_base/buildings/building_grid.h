// The grid of one building tile (data type 19), its grid resource and the
// parser that its expansion task runs.
//
// BuildingGrid takes a freshly loaded tile record out of the loader's data
// cache and entrusts its expansion to a tile expansion task. The task runs
// BuildingTileParser, which reads the record's building chapter into the
// tile's building data, with the tile's own extent in world units, and
// expands it (ExpandBuildingTile) into the resource's building layer tile.
// On the render thread the resource's Create builds the tile's GPU buffers
// (BuildBuildingTileBuffers); from then on the building layers of the
// scene draw the tile.
//
// Threads: the grid runs on the logic thread; the parser fills the resource
// on an expansion worker while it holds it (states 5 and 6); Create runs on
// the render thread; the layers read the tile once the resource is complete
// (state 9).
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <optional>

#include "map_base/buildings/building_creators.h"
#include "map_base/buildings/building_layer_tile.h"
#include "map_base/buildings/chapter/building_chapter_parser.h"
#include "map_base/buildings/chapter/building_chapter_reader.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"

class CZvCommonGridData;

namespace vitrel {
class StateMachine;
}  // namespace vitrel

namespace maco {

struct GridRect;

class BuildingGridResource : public CZvCommonGridResource {
 public:
  explicit BuildingGridResource(Clock clock = nullptr);
  ~BuildingGridResource() override;

  uint64_t GetGuid() const override { return GetFullKey() & qtk::kBareGridKeyMask; }
  // Render thread: the tile's GPU buffers, written at once. A resource
  // without a tile has nothing to create (true). False (tried again from
  // state 7) when a buffer cannot be made; on success the creation
  // parameter's GPU counter gains the tile's bytes.
  bool Create(vitrel::MemoryUsageParameter* parameter) override;
  // Expansion worker, after the parser: nothing more to do. 1.
  int32_t FinishExpansion(ExpansionParameter* parameter) override;

  // The parser hands the expanded tile over (null: the tile has no
  // building); the resource then holds data.
  void SetTile(std::unique_ptr<BuildingLayerTile> tile);
  // The tile once its GPU buffers exist, else null.
  BuildingLayerTile* GetTile() const;
  // The expanded tile whatever its state (tests, the parser).
  BuildingLayerTile* GetExpandedTile() const { return tile_.get(); }

  bool IsParseFailed() const { return parse_failed_; }
  void SetParseFailed(bool failed);

 private:
  std::unique_ptr<BuildingLayerTile> tile_;
  bool parse_failed_ = false;
};

class BuildingGrid : public CZvCommonGrid {
 public:
  explicit BuildingGrid(TileSource* source);
  ~BuildingGrid() override;

  // Expired when the grid was built from a data version (non-zero), the
  // source has a version of the type (at least 1) and the two differ. The
  // first answer that finds it expired logs one line.
  bool IsDataExpired() override;

  // Set when a style or state change needs the tile laid out again; the
  // per-frame tile step clears it once the resource is ready.
  void MarkRelayout() { relayout_ = true; }
  void ClearRelayout() { relayout_ = false; }
  bool IsRelayoutMarked() const { return relayout_; }

 protected:
  vitrel::SmartPtr<CZvCommonGridResource> CreateGridResource() override;
  // State 4: takes the tile's record from the data cache and entrusts its
  // expansion (state 5), or sends the resource back to 0 or on to 10. Then
  // the common grid's step.
  void UpdateImp(vitrel::VisitorParameter* param, vitrel::GraphicsResource* resource) override;

 private:
  void TakeFromCache(CZvCommonGridResource* resource);
  // Entrusts the expansion to task proxy 0; false (the resource back at
  // state 0) when no task proxy takes it.
  bool Entrust(CZvCommonGridResource* resource, CZvCommonGridData* record);

  bool relayout_ = false;
  bool expiry_logged_ = false;
};

// The chapter reader's options for a tile whose rectangle in world units is
// `rect`: the tile-local units scaled to the rectangle's width and height.
BuildingChapterOptions BuildingChapterOptionsForTile(const GridRect& rect);

// The parser of building tiles (data type 19).
class BuildingTileParser : public vitrel::Parser {
 public:
  // `options`: the parse job's switches; `allow_32bit_indexes` as for
  // ExpandBuildingTile.
  BuildingTileParser(const BuildingTileParseOptions& options, bool allow_32bit_indexes);
  ~BuildingTileParser() override;

  // The parameter's resource (a building grid resource) and data (the
  // tile's record): reads the building chapter of the record's bytes with
  // the tile's extent, expands it and hands the tile to the resource; an
  // unreadable record sets the parse-failed flag, a tile without buildings
  // leaves the resource empty. Answers the resource, or null when it is not
  // a building grid resource.
  //
  // A record with a building model chapter takes its buildings from that
  // chapter (the building chapter parser and the building model node);
  // others from the bmd building chapter.
  void* DoParse(vitrel::ParserParameter* param) override;

  // The style look-up of chapter buildings (unset: the parse job's style
  // for every building, ChapterStyleOfParseJob).
  using ChapterStyle =
      std::function<std::optional<BuildingChapterStyle>(int32_t, uint32_t, const BuildingFeatureAttrs*)>;
  void SetChapterStyle(ChapterStyle style) { chapter_style_ = std::move(style); }

 private:
  // Reads a building model chapter of tile `key` into `out`. False only
  // when the block cannot be read at all.
  bool ReadModelChapter(const vitrel::StateMachine* states, uint64_t key, const GridRect& rect, const uint8_t* block,
                        size_t size, BuildingVectorData* out) const;

  BuildingTileParseOptions options_;
  bool allow_32bit_;
  ChapterStyle chapter_style_;
};

}  // namespace maco
