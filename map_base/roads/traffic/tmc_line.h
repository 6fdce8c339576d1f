// A traffic line: the road pieces of one traffic category (or of one
// z-level, or the extra line) of a traffic tile, each with its traffic
// record, and the mesh they are tessellated into. The road layout nodes lay
// the line out through RoadTrafficLine.
//
// Threads: filled and meshed on the tile's expansion task while the
// resource is its only user; laid out on the layout threads once the
// resource is ready (then it is only read).
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/layout/layout_rule.h"
#include "map_base/geometry/contour/road_line.h"
#include "map_base/roads/effect/traffic_batch_mesh.h"
#include "map_base/roads/road/road_layout_items.h"
#include "map_base/roads/traffic/traffic_records.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class StateMachine;
class Texture;
}  // namespace vitrel

namespace maco {

// The width parameter of a traffic band: a road piece's style width in the
// line effects' width unit (style width x 0.1 x the view's line scale, on
// either side of the line, in pixels) times the world units per pixel. The
// band is thus as wide as the line effects draw the road's record width,
// which the fill rule keeps at most the fill: it lies inside the road's
// casing. 0 when the pixel unit or the line scale is not above 0 (the roads
// draw nothing then either).
float TrafficBandWidthScale(float pixel_unit, vitrel::StateMachine* states);

// How much wider than its tessellated width a traffic band is drawn so that
// it is as wide as its road's fill at style level `level`: the fill the line
// effects plan for the level's record of `table` (a fill narrower than its
// casing), in style widths, over `style_width`, the width the band's roads
// were tessellated at (the look-up record's width). 1 (the tessellated
// width) without a table, a record of the level, a fill or a style width
// above 0.
float TrafficBandLevelRatio(const LayoutStyleTable* table, int32_t level, float style_width);

class EffectParamBufferBase;
class RenderBatchSet;

// What a traffic line draws with, from the traffic grid resource that holds
// it: the tile's key, the batch set and band texture made on the render
// thread, and the tile's per-view traffic parameter block.
class TrafficLineOwner {
 public:
  virtual uint64_t LineTileGuid() const = 0;
  virtual RenderBatchSet* GetBatchSet() const = 0;
  virtual vitrel::Texture* GetBandTexture() const = 0;
  virtual EffectParamBufferBase* FrameParamBuffer(vitrel::Framework* framework) = 0;

 protected:
  ~TrafficLineOwner() = default;
};

// The traffic record of a road piece.
struct TmcTrafficRecord {
  int32_t tpid = 0;
  uint32_t direction = 0;
  uint32_t state = 0;
  bool reversed = false;
  float width = 0.0f;
  float width2 = 0.0f;

  // Whether a piece of `segment` (of road `tpid`) with these flags and
  // widths may join a road of this record.
  bool Matches(int32_t tpid, const CZvTmcStateInfo& segment, bool reversed, float width, float width2) const;
};

// A road of a traffic line.
struct TmcRoad {
  vitrel::SmartPtr<CZvRoad> road;
  TmcTrafficRecord traffic;
  TpidRoadInfo info;
  uint8_t type = 0;
  // A labelled road takes no further pieces.
  bool labelled = false;
  float value3 = 0.0f;
  float value4 = 0.0f;
};

class CZvTMCLine : public vitrel::RefCounted, public RoadTrafficLine {
 public:
  // `resource` owns the line (not counted). `zLevel` is -1 for category and
  // extra lines.
  CZvTMCLine(TrafficLineOwner* resource, uint16_t sortValue, uint64_t styleKey, int32_t zLevel = -1);
  ~CZvTMCLine() override;

  uint16_t SortValue() const { return sort_value_; }
  uint64_t StyleKey() const { return style_key_; }
  int32_t ZLevel() const { return z_level_; }

  // The style of the line's roads: the table whose record of the current
  // level the band follows at layout, and the width the roads are
  // tessellated at (their look-up record's). No table: the band keeps that
  // width.
  void SetStyle(vitrel::SmartPtr<LayoutStyleTable> table, float style_width);
  const LayoutStyleTable* StyleTable() const { return style_table_.Get(); }
  float StyleWidth() const { return style_width_; }

  // Roads in the order they were added.
  std::vector<TmcRoad>& Roads() { return roads_; }
  const std::vector<TmcRoad>& Roads() const { return roads_; }
  TmcRoad* AddRoad(TmcRoad road);

  // Tessellates every road with points into the mesh's parts (each part
  // below 65,536 vertices; a new part starts before a road would reach it),
  // at the road's width times `widthScale`, joined to the points outside
  // the piece; grows the bounds by the parts' points and the origin. The
  // vertices are the traffic technique's: position, extrusion (z the
  // band-to-road ratio), texture coordinates on the row of the road's band
  // (its segment state) and the end scale. Roads whose first flag byte is
  // set are released afterwards. Answers the number of vertices made.
  uint32_t BuildMesh(float widthScale, double originX, double originY);
  // Vertex and index counts of the mesh's parts.
  void CountVertices(uint32_t* vertices, uint32_t* indexes) const;
  TrafficBatchMesh* Mesh() const { return mesh_.Get(); }

  // The traffic mesh's layout with the fields' committer, pass and
  // parameter buffer, the resource's buffers and band texture, and `style`
  // (the traffic style: a new one rebuilds the items). The band widths are
  // the road widths times `width_scale`, or times the line-scale state when
  // it is 0, times `level_ratio` (a new width rebuilds the items). Returns
  // the number of items queued (0 until the resource has buffers and a band
  // texture).
  size_t LayoutFields(const EffectLayoutFields& fields, const void* style, float width_scale = 0.0f,
                      float level_ratio = 1.0f);
  // RoadTrafficLine: LayoutFields with the effect layout fields of the
  // parameter and its style entry. A parameter without fields (the road
  // node of a view) lays the items straight into the frame's layout with
  // the tile's traffic parameter block, the road widths (style pixels)
  // scaled by the camera's world units per pixel. Either way the band
  // follows the fill of the view's style level (TrafficBandLevelRatio).
  void Layout(RoadLayoutParameter* parameter) override;

 private:
  TrafficLineOwner* resource_;
  uint16_t sort_value_;
  uint64_t style_key_;
  int32_t z_level_;
  std::vector<TmcRoad> roads_;
  vitrel::SmartPtr<LayoutStyleTable> style_table_;
  float style_width_ = 0.0f;
  vitrel::SmartPtr<TrafficBatchMesh> mesh_;
};

}  // namespace maco
