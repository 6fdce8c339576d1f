// The expansion of standard tiles (data type 1, or 41 in spr mode): the
// standard source's parser walks a tile's polygon chapter through the area
// expander and fills the sub-resource lists of the tile's grid resource:
// list 1 (areas, plain mode) or list 2 (areas, merge mode) with polygon
// sub-resources, list 0 with the outlines of areas whose style asks for
// them, and, for a tile that carries no chapters, one background area of
// style (30001, 6) over the whole tile. At the end the polygon sub-resources
// are merged and the outlines build their line meshes.
//
// Runs on the expand task's pool thread, one tile at a time.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/areas/polygon/polygon_constants.h"
#include "map_base/areas/polygon/polygon_sub_resource.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_data/bmd/bmd_reader.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/layout/visitor.h"

class StandardGridResource;

namespace maco {

class LineBatchLayoutNode;
class StandardSource;

// --- styles ---------------------------------------------------------------------------

// A style as the expander needs it: its kind (kPolygonStyleKind for areas),
// index, count values, group, single flag, outline pair and its records.
struct StandardStyle {
  int32_t kind = 0;
  int32_t style_index = 0;
  int32_t record_count = 0;
  int32_t order_word = 0;
  // Areas of consecutive records share a merged sub-resource while their
  // group stays the same.
  int32_t group = 0;
  bool single = false;
  uint32_t outline[2] = {0, 0};
  // Lines: the sub-resource list of the style's line kind (4, 5 or 6).
  int32_t line_list = kListOtherLinesFirst;
  vitrel::SmartPtr<LayoutStyleTable> table;

  bool HasOutline() const { return outline[0] != 0 && outline[1] != 0; }
};

// How the expander finds the styles of style pairs: a map view registers
// its look-up over the records of the style it shows (CZvStandardStyles),
// a test may register its own first; the framework's object registry holds
// it. Without one no area is expanded.
class StandardStyleLookup : public vitrel::RegistryObject {
 public:
  ~StandardStyleLookup() override {}
  // The code table: a pair with both values non-zero stays; otherwise the
  // pair of `style_id` for `kind` (false when there is none).
  virtual bool CompletePair(int32_t kind, uint32_t style_id, uint32_t* first, uint32_t* second);
  // The pair's style (first value in the high word); false for none.
  virtual bool FindStyle(uint64_t pair, StandardStyle* style) = 0;
  // The look-up of the view (under kStandardStyleLookupService), or null.
  static vitrel::SmartPtr<StandardStyleLookup> Find(vitrel::Framework* framework);
};

// The look-up's key in the view's service table.
inline constexpr vitrel::ServiceKey<StandardStyleLookup> kStandardStyleLookupService{
    vitrel::ServiceSlot::kStandardStyleLookup};

// The pair (first, second) as one 64-bit value, first in the high word.
inline uint64_t StylePairKey(uint32_t first, uint32_t second) { return (static_cast<uint64_t>(first) << 32) | second; }

// --- filters ------------------------------------------------------------------------------

// "Skip" when the source's flag word lacks the areas bit (bit 0).
class StandardAreaFilter {
 public:
  explicit StandardAreaFilter(StandardSource* source);
  ~StandardAreaFilter();
  bool Skip() const;

 private:
  vitrel::SmartPtr<vitrel::RefCounted> source_ref_;
  StandardSource* source_;
};

// --- the area expander -------------------------------------------------------------

// A feature's polygon in merge mode (all its rings), with what its record
// needs.
struct StandardPolygonItem {
  PolygonRings rings;
  PolygonFeatureStyle attributes;
};

struct StandardMergeRecord {
  bool single = false;
  int32_t order = 0;
  uint32_t style_id = 0;
  uint32_t pair[2] = {0, 0};
  float min_level = 0.0f;
  float max_level = 0.0f;
  uint32_t attributes[3] = {0, 0, 0};
  StandardStyle style;
  int32_t style_index = 0;
  std::vector<StandardPolygonItem> polygons;
};

// The area expander's polygon builder: the ring being read, the current
// feature's finished rings and where they go.
class StandardPolygonBuilder {
 public:
  StandardPolygonBuilder();
  ~StandardPolygonBuilder();

  // Back to no feature and no rings.
  void Reset();

  StandardStyle style;
  uint32_t style_id = 0;
  BmdPolygonSubResource* current = nullptr;
  bool merge_mode = false;
  bool first_point = false;
  bool ring_closed = false;
  int32_t level = 0;
  PolygonRing ring;
  // The ring's points in tile-local units (x, y pairs, the far border as
  // the extent): which of its edges lie on the tile's clip border.
  std::vector<int32_t> tile_points;
  // The feature's flushed rings: handed over together once its points are
  // read, so that its inner rings become holes of its polygon.
  PolygonRings polygon;
  int32_t last_point[3] = {0, 0, 0};
  PolygonFeatureStyle attributes;
  std::vector<StandardMergeRecord> merge_records;
};

class StandardAreaExpander final : public bmd::BmdChapterObserver {
 public:
  // Each read chapter's features one after another, the calls bound to
  // this class.
  void OnChapterFeatures(const bmd::ChapterFeatures& chapter) override { bmd::HandOverFeatures(this, chapter); }
  // `resource` receives the sub-resources; `filter` may be null (nothing
  // skipped).
  StandardAreaExpander(vitrel::Framework* framework, StandardGridResource* resource, StandardAreaFilter* filter);
  ~StandardAreaExpander() override;

  bool IsFailed() const override { return failed_; }
  // A tile without chapters: the background rectangle.
  void OnHeaderInfo(uint32_t high_nibble) override;
  void OnError(int chapter, int code) override;
  void OnChapterBegin(int chapter, const uint8_t* body, size_t length) override;
  bool OnStyleBegin(int chapter, const bmd::StyleRecord& style) override;
  bool OnFeatureBegin(int chapter, const bmd::Feature& feature) override;
  void OnFeaturePoints(int chapter, const bmd::Coord* coords, size_t count) override;

  // The after-parse step: the merge records into list 2, the merge of lists
  // 1-3, the outlines' line meshes.
  void Finish();

  // World units of a tile-local coordinate (4096 a tile side) of axis 0 (x)
  // or 1 (y), relative to the tile origin; the float is never nearer zero
  // than the exact value.
  float ToTileWorld(int32_t coordinate, int32_t axis) const;
  StandardPolygonBuilder& Builder() { return builder_; }

 private:
  // Opens a polygon for a style pair with the builder's style id; false
  // when the style is missing or not a polygon style.
  bool OpenPolygon(uint32_t first, uint32_t second, int32_t order, float min_level, float max_level,
                   const bmd::Feature* feature);
  void AddPoint(uint32_t number, int32_t x, int32_t y, float z, bool edge_visible, bool ring_end);
  void FlushRing();
  // Hands the feature's flushed rings on as one polygon.
  void FlushPolygon();
  // The ring's outline, cut into polylines at the edges that are not
  // drawn: edges the data leaves invisible when it marks any, else the
  // edges that lie on the tile's clip border (the tile's cut through a
  // larger area, not the area's own boundary).
  void AddOutline(const PolygonRing& ring, const std::vector<int32_t>& tile_points);
  BmdPolygonSubResource* FindOrCreate(int32_t list, int32_t type, const StandardStyle& style, float min_level,
                                      float max_level);
  LineBatchLayoutNode* FindOrCreateOutline(uint64_t pair, float min_level, float max_level);
  void FinishMerge();
  bool EngineBool(int32_t id) const;

  vitrel::Framework* framework_;
  vitrel::SmartPtr<StandardGridResource> resource_;
  StandardAreaFilter* filter_;
  vitrel::SmartPtr<StandardStyleLookup> styles_;
  StandardPolygonBuilder builder_;
  int32_t origin_x_ = 0;
  int32_t origin_y_ = 0;
  int32_t tile_level_ = 0;
  double tile_span_[2] = {0.0, 0.0};
  bool failed_ = false;
  uint32_t style_id_ = 0;
  uint32_t feature_pair_[2] = {0, 0};
  float style_min_level_ = 0.0f;
  float style_max_level_ = 0.0f;
  int32_t previous_[2] = {kResetPointX, kResetPointY};
  uint32_t point_number_ = 0;
  float min_level_ = 0.0f;
  float max_level_ = 0.0f;
};

// --- the other-line expander --------------------------------------------------------

// "Skip" when the source's flag word lacks the other-lines bit (bit 1).
class StandardLineFilter {
 public:
  explicit StandardLineFilter(StandardSource* source);
  ~StandardLineFilter();
  bool Skip() const;

 private:
  vitrel::SmartPtr<vitrel::RefCounted> source_ref_;
  StandardSource* source_;
};

// The lines of the other-line chapter (chapter 1): one line batch per style
// pair and level range in list 4, 5 or 6 (the style's line list), built
// into line geometry when the tile is finished.
class StandardOtherLineExpander final : public bmd::BmdChapterObserver {
 public:
  // Each read chapter's features one after another, the calls bound to
  // this class.
  void OnChapterFeatures(const bmd::ChapterFeatures& chapter) override { bmd::HandOverFeatures(this, chapter); }
  StandardOtherLineExpander(vitrel::Framework* framework, StandardGridResource* resource, StandardLineFilter* filter);
  ~StandardOtherLineExpander() override;

  bool IsFailed() const override { return failed_; }
  void OnError(int chapter, int code) override;
  void OnChapterBegin(int chapter, const uint8_t* body, size_t length) override;
  bool OnStyleBegin(int chapter, const bmd::StyleRecord& style) override;
  bool OnFeatureBegin(int chapter, const bmd::Feature& feature) override;
  void OnFeaturePoints(int chapter, const bmd::Coord* coords, size_t count) override;

  // The after-parse step: the line batches of lists 4-6 build their
  // geometry.
  void Finish();

 private:
  vitrel::Framework* framework_;
  vitrel::SmartPtr<StandardGridResource> resource_;
  StandardLineFilter* filter_;
  vitrel::SmartPtr<StandardStyleLookup> styles_;
  int32_t tile_level_ = 0;
  double tile_span_[2] = {0.0, 0.0};
  bool failed_ = false;
  uint32_t style_id_ = 0;
  uint32_t pair_[2] = {0, 0};
  float min_level_ = 0.0f;
  float max_level_ = 0.0f;
  LineBatchLayoutNode* current_ = nullptr;
};

// The line batch of a style pair and level range in `list` of `resource`,
// found or made (with the rule of `rule_type` and the style's record at
// the tile level).
LineBatchLayoutNode* FindOrCreateLineBatch(vitrel::Framework* framework, StandardGridResource* resource, int32_t list,
                                           int32_t rule_type, uint64_t pair, const StandardStyle& style,
                                           float min_level, float max_level, int32_t tile_level);

// --- the parser ---------------------------------------------------------------------

class StandardTileParser : public vitrel::Parser {
 public:
  StandardTileParser() = default;
  ~StandardTileParser() override = default;

  // The parameter's resource must be a StandardGridResource; the data a
  // tile data record. The resource's empty flag is set to whether nothing
  // was expanded; answers the resource (null for another resource).
  void* DoParse(vitrel::ParserParameter* param) override;
  // Expands one record into the resource; true when the parse read data.
  static bool Parse(vitrel::Framework* framework, StandardGridResource* resource, const uint8_t* data, size_t size);
};

}  // namespace maco
