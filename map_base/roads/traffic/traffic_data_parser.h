// The traffic data of a traffic tile and its parser. Beside its bmd payload
// (the road tile of the same key) a traffic tile carries small blobs: the
// layer mapping (which stretches of which road carry traffic, in which
// direction, from which level on; the bmd payload's traffic-mapping
// chapter), the traffic states of road stretches, extra states and depth
// information (distance, duration and speed texts of congested stretches).
//
// TMCDataParser decodes the blobs into hash maps and, while the tile's roads
// are expanded, resolves the traffic segments of each road, cuts the road's
// polyline into one piece per segment and adds each piece to a traffic line
// of the traffic grid resource. A parser is made for one tile on the
// tile's expansion task and used by that thread alone.
//
// Road ids (tpid) are 32-bit; directions are 0 or 1; positions along a road
// are bytes 0..255 in units of 1/255 of the road's length.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/roads/road/road_line_expand.h"
#include "map_base/roads/traffic/traffic_records.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

class TMCGridData;
class TMCGridResource;

namespace maco {

class CZvRoad;
class CZvTMCLine;
class LineGeometry;
class TrafficDepthLabel;
struct CZvPointListSegment;

// The name of a depth-info entry.
std::string DepthInfoKey(int32_t tpid, uint32_t direction, uint32_t start, uint32_t end);

class TMCDataParser : public TrafficRoadSink {
 public:
  // `framework` may be null (tests); it is only handed to the label maker.
  explicit TMCDataParser(vitrel::Framework* framework);
  virtual ~TMCDataParser();
  TMCDataParser(const TMCDataParser&) = delete;
  TMCDataParser& operator=(const TMCDataParser&) = delete;

  // Parses one traffic tile into `resource`: false without a record or
  // without the resource's grid. Otherwise stores the grid key's style level
  // in the grid, sets the grid's data version to the record's, runs the bmd
  // reader (request kind 2) over the record's bmd payload with a road
  // observer that drives a traffic line expander bound to this parser,
  // releases the resource's pending messages and answers true.
  virtual bool Parse(vitrel::Framework* framework, TMCGridResource* resource, TMCGridData* record);

  // Binds the resource and the record without parsing (the expander and
  // tests use it). Either may be null.
  void Bind(TMCGridResource* resource, TMCGridData* record);

  // Stores the layer-mapping blob (when pointer and length are both set)
  // and runs ParseAll.
  void TakeLayerMapping(const uint8_t* bytes, uint32_t length) override;
  // The depth-info, layer-mapping (at the grid's level), state and state-ex
  // blobs of the bound record, each regardless of the others.
  void ParseAll();

  // Blob parsers: true when the whole blob was read. A null blob or a zero
  // length (4 bytes or fewer for the state blob) answers false and leaves
  // the map as it was; a blob that ends inside a record keeps what was
  // inserted before it and answers false.
  bool ParseStateData(const uint8_t* data, uint32_t length, TpidStateInfoHashmap& out);
  bool ParseStateExData(const uint8_t* data, uint32_t length, TpidStateInfoHashmap& out);
  bool ParseTrafficDepthInfoData(const uint8_t* data, uint32_t length, TpidDepthInfoHashmap& out);
  // Instance form: ranges whose minimum level is above `level` are skipped.
  bool ParseLayerMappingData(uint32_t level, const uint8_t* data, uint32_t length,
                             TpidTrLayerMappingInfoHashmap& mapping, TpidHasMappingHashmap& hasMapping);
  // Static form: every range's (tpid, minimum level); a tpid's first range
  // decides its level. The parameter and the last value are not used.
  static bool ParseLayerMappingData(const uint8_t* data, uint32_t length, TpidHasMappingHashmap& hasMapping,
                                    void* unusedParameter = nullptr, uint32_t unusedValue = 0);

  // Resolves the segments of road `tpid` at `level` into Segments(); true
  // when at least one mapping range applied.
  bool CollectTpidStates(int32_t tpid, uint32_t level) override;

  // Sets the road of the next EmitPointList calls.
  void SetRoad(const TrafficRoadContext& road) override { road_ = road; }
  // The z-level of the next EmitPointList (-1: the whole road).
  void SetZLevel(int32_t zLevel) override { zLevel_ = zLevel; }
  // Cuts `points` (its first contour) along the resolved segments and emits
  // each piece of at least 2 points whose segment state is at most 6.
  // `stretch` limits the walk to the points first..last (null: the whole
  // road).
  void EmitPointList(const LineGeometry* points, const CZvPointListSegment* stretch,
                     const TrafficLineValues& values) override;

  // A depth label for a segment of state 3 or 4 whose depth info exists,
  // halfway along `piece` (tile-relative; null: at the tile's origin);
  // null otherwise.
  vitrel::SmartPtr<TrafficDepthLabel> GenDepthInfoLabel(const CZvTmcStateInfo& segment, float value,
                                                        const LineGeometry* piece = nullptr);

  // The piece goes into the line: appended to a matching road when `merge`
  // allows it, else as a new road. Returns the road that received it (null
  // when no road could be made).
  CZvRoad* AddRoadWithPointList2D(CZvTMCLine* line, const TpidRoadInfo& info, const CZvTmcStateInfo* segment,
                                  bool reversed, const LineGeometry* piece, const CZvPointListSegment* run, float width,
                                  float width2, uint8_t type, bool merge);

  const TpidHasMappingHashmap& HasMapping() const override { return hasMapping_; }
  TpidHasMappingHashmap& HasMapping() { return hasMapping_; }
  const TpidTrLayerMappingInfoHashmap& LayerMapping() const { return layerMapping_; }
  TpidTrLayerMappingInfoHashmap& LayerMapping() { return layerMapping_; }
  const TpidStateInfoHashmap& States() const { return states_; }
  TpidStateInfoHashmap& States() { return states_; }
  const TpidDepthInfoHashmap& DepthInfo() const { return depthInfo_; }
  TpidDepthInfoHashmap& DepthInfo() { return depthInfo_; }
  const std::vector<CZvTmcStateInfo>& Segments() const { return segments_; }
  TMCGridResource* Resource() const { return resource_; }
  TMCGridData* Record() const { return record_; }
  int32_t CurrentTpid() const { return tpid_; }

 private:
  // Appends the records of range `range` merged with the state entry
  // `entry`.
  void MergeRange(const TrLayerRange& range, TpidStateInfo& entry);
  // Emits one cut piece.
  void EmitPiece(const LineGeometry* piece, const TpidRoadInfo& info, const CZvTmcStateInfo& segment);
  // Reads a blob of more than `minLength` bytes through `read` (called with
  // a reader on its bytes). False for a blob that is missing or no longer
  // than that, and for one that does not read, which is logged under `what`.
  template <class Read>
  bool ReadBlob(const char* what, const uint8_t* data, uint32_t length, uint32_t minLength, Read read) const;
  // Logs a blob that ended inside a record.
  void LogBlobError(const char* what, const uint8_t* data, uint32_t length) const;
  // The grid's level (its float level as an unsigned integer).
  uint32_t GridLevel() const;

  TpidHasMappingHashmap hasMapping_;
  TpidTrLayerMappingInfoHashmap layerMapping_;
  TpidStateInfoHashmap states_;
  std::vector<CZvTmcStateInfo> segments_;
  TpidDepthInfoHashmap depthInfo_;
  int32_t tpid_ = 0;
  vitrel::Framework* framework_;
  TrafficLineValues values_;
  int32_t zLevel_ = -1;
  TrafficRoadContext road_;
  TMCGridResource* resource_ = nullptr;
  TMCGridData* record_ = nullptr;
  // The tile's top-left corner in world units (the pieces are relative to it).
  double tileOrigin_[2] = {0.0, 0.0};
  // The layer-mapping blob (points into the bmd payload).
  const uint8_t* layerMapping_bytes_ = nullptr;
  uint32_t layerMapping_length_ = 0;
};

}  // namespace maco
