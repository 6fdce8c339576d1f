/*
 * Decodes the traffic blobs of a tile and cuts its roads into pieces by traffic state. Parse binds
 * the resource and record, sets the levels and runs the tile payload through a line expander,
 * which calls back into this parser. The mapping chapter triggers ParseAll, which fills the state,
 * mapping and depth-info maps. For each accepted road CollectTpidStates joins mapping ranges with
 * states into segments_, and EmitPointList cuts the road's points at those segments. EmitPiece
 * then files each piece in a traffic line, with a depth label where one matches. segments_, tpid_
 * and the values set for a road hold for one road at a time, so roads cannot be interleaved.
 */
#include "map_base/roads/traffic/traffic_data_parser.h"

#include <inttypes.h>
#include <stdio.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/traffic_data.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/keys/tile_frame.h"
#include "map_base/core/load/load_log.h"
#include "map_base/core/util/byte_reader.h"
#include "map_base/geometry/contour/line_geometry.h"
#include "map_base/geometry/contour/road_line.h"
#include "map_base/roads/road/road_bmd_observer.h"
#include "map_base/roads/road/road_visibility.h"
#include "map_base/roads/traffic/tmc_grid.h"
#include "map_base/roads/traffic/tmc_line.h"
#include "map_base/roads/traffic/tmc_line_expand.h"
#include "map_base/roads/traffic/traffic_constants.h"
#include "map_data/bmd/bmd_reader.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace maco {
namespace {

// (tpid << 1) | direction read from a blob: tpid by an arithmetic shift of
// the 32-bit value.
int32_t TrafficKeyTpid(uint32_t key) { return static_cast<int32_t>(key) >> 1; }

// Reads a count (a variable-length number), then calls `readOne` that many
// times; false at the first entry that fails. The count comes from the
// blob: what is stored grows with what is read, never by the count itself.
template <class ReadOne>
bool ReadCounted(ByteReader* reader, ReadOne readOne) {
  uint32_t count = 0;
  if (!reader->ReadVarUInt(&count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    // Entries read before the failing one have already been stored by the callback and stay there.
    // A count of 0 succeeds without a call.
    if (!readOne()) return false;
  }
  return true;
}

// A 3-byte range of a blob: start, end (at least start) and a code byte.
struct ByteRange {
  uint8_t start = 0;
  uint8_t end = 0;
  uint8_t code = 0;
};

bool ReadByteRange(ByteReader* reader, ByteRange* range) {
  if (!reader->ReadByte(&range->start) || !reader->ReadByte(&range->end) || !reader->ReadByte(&range->code)) {
    return false;
  }
  // A range whose end lies before its start is not an error: 200 to 100 becomes the empty range
  // 200 to 200.
  range->end = std::max(range->start, range->end);
  return true;
}

// An entry of a key (a variable-length number) and its counted 3-byte
// ranges, each handed to `take`.
template <class Take>
bool ReadKeyedRanges(ByteReader* reader, uint32_t* key, Take take) {
  if (!reader->ReadVarUInt(key)) return false;
  return ReadCounted(reader, [reader, &take] {
    ByteRange range;
    if (!ReadByteRange(reader, &range)) return false;
    take(range);
    return true;
  });
}

// One entry of a state or state-ex blob: its key and segments (start, end,
// state).
bool ReadStateEntry(ByteReader* reader, uint32_t* key, TpidStateInfo* entry) {
  const bool ok = ReadKeyedRanges(reader, key, [entry](const ByteRange& range) {
    CZvTmcStateInfo segment;
    segment.start = range.start;
    segment.end = range.end;
    segment.state = range.code;
    entry->segments.push_back(segment);
  });
  // The key holds the direction in bit 0 and the tpid above it: key 11 is tpid 5, direction 1.
  // These fields are filled even after a failed read, which works because the caller starts the
  // key at 0.
  entry->tpid = TrafficKeyTpid(*key);
  entry->direction = static_cast<int32_t>(*key & 1u);
  return ok;
}

// Reads the counted entries of a state or state-ex blob, handing each read
// one to `take(key, entry)`.
template <class Take>
bool ReadStateEntries(ByteReader* reader, Take take) {
  return ReadCounted(reader, [reader, &take] {
    uint32_t key = 0;
    TpidStateInfo entry;
    // An entry cut off in the middle is dropped whole, while the complete entries before it have
    // already gone to `take`.
    if (!ReadStateEntry(reader, &key, &entry)) return false;
    take(key, entry);
    return true;
  });
}

// One layer-mapping entry: tpid and its ranges (start, end, code).
struct MappingEntry {
  uint32_t tpid = 0;
  std::vector<TrLayerRange> ranges;
};

bool ReadMappingEntry(ByteReader* reader, MappingEntry* entry) {
  return ReadKeyedRanges(reader, &entry->tpid, [entry](const ByteRange& read) {
    TrLayerRange range;
    range.start = read.start;
    range.end = read.end;
    // The code byte packs two fields: the direction code in the masked low bits and the lowest
    // level of the range above them.
    range.directionCode = read.code & kTrafficDirectionCodeMask;
    range.minLevel = static_cast<uint32_t>(read.code) >> kTrafficMinLevelShift;
    entry->ranges.push_back(range);
  });
}

CZvTmcStateInfo Filler(uint32_t start, uint32_t end, uint32_t layerCode, uint32_t direction) {
  CZvTmcStateInfo filler;
  filler.start = start;
  filler.end = end;
  // MergeRange uses fillers for the parts of a mapped range without traffic data, so these parts
  // are still drawn, with the no-data state.
  filler.state = kTrafficStateFiller;
  filler.layerCode = layerCode;
  filler.direction = direction;
  return filler;
}

// The frame's switch: the traffic tile is parsed on the map worker while
// the logic thread writes the states.
bool EngineBoolOf(vitrel::Framework* framework, int32_t id) { return FrameSwitch(framework, id); }

// A point of a road's point list as three floats (z = 0 in 2D).
struct CutPoint {
  float v[3] = {0.0f, 0.0f, 0.0f};
};

// The point halfway along the first contour of `line` (its first point
// when the contour has no length).
vitrel::Vector3f MiddleOf(const LineGeometry& line) {
  const uint32_t n = line.ContourPointCount(0);
  if (n == 0) return vitrel::Vector3f();
  auto length = [](const vitrel::Vector3f& d) { return std::sqrt(static_cast<double>(vitrel::Vector3f::Dot(d, d))); };
  double total = 0.0;
  for (uint32_t i = 1; i < n; ++i) total += length(line.Point(i) - line.Point(i - 1));
  // A second walk uses up half the length edge by edge. With edges of 3, 4 and 5 the half is 6:
  // the first edge leaves 3, so the middle lies 3/4 along the second edge.
  double left = total * 0.5;
  for (uint32_t i = 1; i < n; ++i) {
    const vitrel::Vector3f a = line.Point(i - 1);
    const vitrel::Vector3f b = line.Point(i);
    const double edge = length(b - a);
    // Edges of zero length, from repeated points, are passed over, as they would divide by zero.
    if (edge > 0.0 && left <= edge) return a + (b - a) * static_cast<float>(left / edge);
    left -= edge;
  }
  return line.Point(0);
}

CutPoint PointOf(const LineGeometry* points, uint32_t index) {
  const vitrel::Vector3f p = points->Point(index);
  CutPoint out;
  out.v[0] = p.x;
  out.v[1] = p.y;
  out.v[2] = p.z;
  return out;
}

CutPoint Lerp(const CutPoint& a, const CutPoint& b, double t) {
  CutPoint out;
  for (int i = 0; i < 3; ++i) out.v[i] = static_cast<float>(a.v[i] + (b.v[i] - a.v[i]) * t);
  return out;
}

void AddCutPoint(LineGeometry* piece, const CutPoint& p) {
  // The first point has to open the contour; AddPoint extends one that is already open.
  if (piece->ContourCount() == 0) {
    piece->BeginContour(p.v[0], p.v[1], p.v[2]);
  } else {
    piece->AddPoint(p.v[0], p.v[1], p.v[2]);
  }
}

// Where a distance falls on the walk: a vertex, or a point on the edge
// from vertex `edge` to the next.
struct CutPosition {
  // At a vertex this equals `vertex`; otherwise it is the vertex at the start of the cut edge, so
  // the next whole vertex is edge + 1.
  uint32_t edge = 0;
  bool atVertex = true;
  // With atVertex, the vertex; else the interpolated point.
  uint32_t vertex = 0;
  CutPoint point;
};

// The position of distance `d` among the vertices first..last (of the
// contour starting at point `offset`) whose distances from the road's start
// are `along`: at a vertex when d lies
// within kTrafficCutSnap of it, else interpolated on its edge; d before the
// first vertex or past the last gives that vertex.
CutPosition Locate(const LineGeometry* points, uint32_t offset, const std::vector<double>& along, uint32_t first,
                   uint32_t last, double d) {
  CutPosition position;
  // A distance before the first vertex lands here too, which clips a segment to the start of a
  // z-level stretch.
  if (d <= along[first] + kTrafficCutSnap) {
    position.vertex = first;
    position.edge = first;
    return position;
  }
  for (uint32_t i = first; i < last; ++i) {
    if (d > along[i + 1]) continue;
    // With vertices at 0, 10 and 20, distance 10.4 falls on the second edge and snaps back to
    // vertex 1, 9.5 snaps forward to vertex 1, and 5 is interpolated halfway along the first edge.
    // On a very short edge where both tests would match, the start vertex wins.
    if (d - along[i] <= kTrafficCutSnap) {
      position.vertex = i;
      position.edge = i;
      return position;
    }
    if (along[i + 1] - d <= kTrafficCutSnap) {
      position.vertex = i + 1;
      position.edge = i + 1;
      return position;
    }
    // Both snap tests have failed here, so the cut lies more than 0.9 from either end and the edge
    // is longer than 1.8.
    const double span = along[i + 1] - along[i];
    position.atVertex = false;
    position.edge = i;
    position.point =
        Lerp(PointOf(points, offset + i), PointOf(points, offset + i + 1), span > 0.0 ? (d - along[i]) / span : 0.0);
    return position;
  }
  position.vertex = last;
  position.edge = last;
  return position;
}

}  // namespace

// The depth-info parser stores under this text and GenDepthInfoLabel looks it up, so both have to
// build it here. Tpid 7, direction 1, range 0 to 128 gives "7-1-0-128". The longest possible text
// has 44 characters, so the buffer does not cut it.
std::string DepthInfoKey(int32_t tpid, uint32_t direction, uint32_t start, uint32_t end) {
  char text[kDepthKeyTextMax + 1];
  snprintf(text, sizeof(text), "%d-%u-%u-%u", tpid, direction, start, end);
  return text;
}

// The start value differs from 1, so EmitPiece adds no extra line until SetRoad has supplied a
// context.
TMCDataParser::TMCDataParser(vitrel::Framework* framework) : framework_(framework) { road_.extraSwitch = UINT8_MAX; }

TMCDataParser::~TMCDataParser() = default;

// Both pointers are kept without ownership and are read throughout the parse, so the two objects
// must outlive it.
void TMCDataParser::Bind(TMCGridResource* resource, TMCGridData* record) {
  resource_ = resource;
  record_ = record;
}

uint32_t TMCDataParser::GridLevel() const {
  CZvCommonGrid* grid = resource_ != nullptr ? resource_->GetGrid() : nullptr;
  if (grid != nullptr) {
    const float level = grid->GetLevelValue();
    // Fractions are cut off, so 15.7 gives 15. The test for values above 0 matters because
    // converting a negative float to an unsigned integer is undefined.
    return level > 0.0f ? static_cast<uint32_t>(level) : 0u;
  }
  return resource_ != nullptr && resource_->GetLookupLevel() > 0 ? static_cast<uint32_t>(resource_->GetLookupLevel())
                                                                 : 0u;
}

void TMCDataParser::LogBlobError(const char* what, const uint8_t* data, uint32_t length) const {
  int32_t level = 0;
  int32_t x = 0;
  int32_t y = 0;
  if (resource_ != nullptr) DecodeGridKey(resource_->GetGuid(), level, x, y);
  MACO_LOAD_LOGI(kTrafficLogTagMaps, "[this=%p]%s ERROR : Data[%p, %u] GridKey[%u, %u, %u]",
                 static_cast<const void*>(this), what, static_cast<const void*>(data), length,
                 static_cast<uint32_t>(level), static_cast<uint32_t>(x), static_cast<uint32_t>(y));
}

// Shared frame of the blob readers: it checks the length, attaches a reader and logs a failed
// read. A null blob, or one not longer than minLength, returns false without a log line, so an
// absent payload stays quiet.
template <class Read>
bool TMCDataParser::ReadBlob(const char* what, const uint8_t* data, uint32_t length, uint32_t minLength,
                             Read read) const {
  if (data == nullptr || length <= minLength) return false;
  ByteReader reader;
  reader.Attach(data, length);
  const bool ok = read(&reader);
  if (!ok) LogBlobError(what, data, length);
  return ok;
}

bool TMCDataParser::ParseStateData(const uint8_t* data, uint32_t length, TpidStateInfoHashmap& out) {
  return ReadBlob("TMCDataParser::ParseStateData", data, length, kTrafficStateHeaderBytes, [&](ByteReader* reader) {
    uint32_t header = 0;
    // The header is read to move past it and its value is dropped. For a repeated key emplace
    // keeps the first entry.
    return reader->ReadUInt32(&header) &&
           ReadStateEntries(reader, [&out](uint32_t key, TpidStateInfo& entry) { out.emplace(key, std::move(entry)); });
  });
}

// Adds to the entries that ParseStateData left in the same map: an unknown key becomes a new
// entry, a known one gains the segments.
bool TMCDataParser::ParseStateExData(const uint8_t* data, uint32_t length, TpidStateInfoHashmap& out) {
  return ReadBlob("CZvTMCParser::ParseStateExData", data, length, 0, [&](ByteReader* reader) {
    return ReadStateEntries(reader, [&out](uint32_t key, TpidStateInfo& entry) {
      auto found = out.find(key);
      if (found == out.end()) {
        out.emplace(key, std::move(entry));
        return;
      }
      std::vector<CZvTmcStateInfo>& segments = found->second.segments;
      segments.insert(segments.end(), entry.segments.begin(), entry.segments.end());
      // MergeRange walks the segments in list order and fills the gaps between neighbours, so a
      // joined list has to run along the road. Comparing start + end orders by midpoint: 0 to 100
      // (sum 100) comes before 50 to 60 (sum 110). Equal sums keep the earlier blob's segment
      // first.
      std::stable_sort(segments.begin(), segments.end(), [](const CZvTmcStateInfo& a, const CZvTmcStateInfo& b) {
        return a.start + a.end < b.start + b.end;
      });
    });
  });
}

bool TMCDataParser::ParseTrafficDepthInfoData(const uint8_t* data, uint32_t length, TpidDepthInfoHashmap& out) {
  return ReadBlob("TMCDataParser::ParseTrafficDepthInfoData", data, length, 0, [&](ByteReader* reader) {
    return ReadCounted(reader, [this, reader, &out] {
      uint32_t id = 0;
      uint32_t header = 0;
      if (!reader->ReadVarUInt(&id) || !reader->ReadUInt32(&header)) return false;
      // A header of 0x02000010 means 2 items with base index 16.
      const uint32_t itemCount = header >> kDepthItemCountShift;
      const uint32_t baseIndex = header & kDepthBaseIndexMask;
      std::vector<TpidDepthInfoItem> items;
      for (uint32_t i = 0; i < itemCount; ++i) {
        uint32_t word = 0;
        uint8_t offset = 0;
        uint8_t second = 0;
        uint8_t lineBreak = 0;
        uint8_t unused = 0;
        // An item takes 8 bytes: a 32-bit word and four single bytes. The last byte is not used
        // but has to be read, or the next item would start one byte early.
        if (!reader->ReadUInt32(&word) || !reader->ReadByte(&offset) || !reader->ReadByte(&second) ||
            !reader->ReadByte(&lineBreak) || !reader->ReadByte(&unused)) {
          return false;
        }
        TpidDepthInfoItem item;
        // The word 0x20000064 splits into value 100 and type 1, a distance.
        item.value = word & kDepthValueMask;
        item.type = static_cast<uint8_t>(word >> kDepthTypeShift);
        item.index = baseIndex + offset;
        item.secondValue = second;
        item.lineBreak = lineBreak != 0 ? 1 : 0;
        items.push_back(item);
      }
      return ReadCounted(reader, [this, reader, &out, &items, id] {
        uint32_t key = 0;
        uint8_t start = 0;
        uint8_t end = 0;
        if (!reader->ReadVarUInt(&key) || !reader->ReadByte(&start) || !reader->ReadByte(&end)) return false;
        CZvTpidDepthInfo info;
        info.tpid = TrafficKeyTpid(key);
        info.direction = key & 1u;
        info.start = start;
        // The same correction as ReadByteRange makes for state segments, so equal input ranges
        // give equal key texts.
        info.end = std::max(start, end);
        info.depthInfoId = id;
        // The items are copied, not moved, because every range of this block carries the same
        // list.
        info.items = items;
        const std::string name = DepthInfoKey(info.tpid, info.direction, info.start, info.end);
        MACO_LOAD_LOGI(kTrafficLogTagDepth,
                       "[this=%p]===========ParseTrafficDepthInfoData===============szDepthInfoKey:[%s]=nDepthInfoId:"
                       "[%d]====\n",
                       static_cast<void*>(this), name.c_str(), static_cast<int32_t>(id));
        // A later entry with the same key text replaces the earlier one, unlike in ParseStateData,
        // where the first stays. The name is built beforehand because info is moved from here.
        out[name] = std::move(info);
        return true;
      });
    });
  });
}

// Files the ranges by tpid and direction code for CollectTpidStates and notes each tpid that kept
// at least one range. BeginRoad refuses roads that are missing from that second map.
bool TMCDataParser::ParseLayerMappingData(uint32_t level, const uint8_t* data, uint32_t length,
                                          TpidTrLayerMappingInfoHashmap& mapping, TpidHasMappingHashmap& hasMapping) {
  return ReadBlob("TMCDataParser::ParseLayerMappingData", data, length, 0, [&](ByteReader* reader) {
    uint16_t header = 0;
    return reader->ReadUInt16(&header) && ReadCounted(reader, [&] {
             MappingEntry entry;
             if (!ReadMappingEntry(reader, &entry)) return false;
             bool kept = false;
             for (const TrLayerRange& range : entry.ranges) {
               // Ranges that start above the tile's level are dropped now, so a road with no
               // others counts as unmapped.
               if (range.minLevel > level) continue;
               // CollectTpidStates builds the same key, so the two expressions have to change
               // together. Ranges with an equal key are appended in blob order.
               TpidTrLayerMappingInfo& info = mapping[(entry.tpid << kTrafficMinLevelShift) | range.directionCode];
               info.tpid = entry.tpid;
               info.ranges.push_back(range);
               kept = true;
             }
             if (kept) hasMapping.emplace(entry.tpid, 1);
             return true;
           });
  });
}

// This overload answers just which tpids are mapped; it keeps no ranges, so it cannot prepare
// CollectTpidStates.
bool TMCDataParser::ParseLayerMappingData(const uint8_t* data, uint32_t length, TpidHasMappingHashmap& hasMapping,
                                          void* /*unusedParameter*/, uint32_t /*unusedValue*/) {
  if (data == nullptr || length == 0) return false;
  const bool ok = ParseTrafficLayerLevels(data, length, &hasMapping);
  if (!ok) {
    MACO_LOAD_LOGI(kTrafficLogTagMaps, "TMCDataParser::ParseLayerMappingData ERROR : Data[%p, %u]",
                   static_cast<const void*>(data), length);
  }
  return ok;
}

void TMCDataParser::TakeLayerMapping(const uint8_t* bytes, uint32_t length) {
  if (bytes != nullptr && length != 0) {
    // Only the address is kept, so the bytes must stay alive while ParseAll can still read them.
    layerMapping_bytes_ = bytes;
    layerMapping_length_ = length;
  }
  // Runs even for an empty chapter, so that the record's states and depth infos are still read.
  ParseAll();
}

void TMCDataParser::ParseAll() {
  if (record_ != nullptr) {
    const std::vector<uint8_t>& depth = record_->GetPayload(kTrafficPayloadDepthInfo);
    // The results of the blob readers are ignored here: a missing or damaged blob does not keep
    // the others from being read.
    ParseTrafficDepthInfoData(depth.data(), static_cast<uint32_t>(depth.size()), depthInfo_);
  }
  // The ranges are filtered by the level in force at this moment, which is why Parse sets the
  // grid's level before it starts the payload.
  ParseLayerMappingData(GridLevel(), layerMapping_bytes_, layerMapping_length_, layerMapping_, hasMapping_);
  if (record_ != nullptr) {
    const std::vector<uint8_t>& state = record_->GetPayload(kTrafficPayloadState);
    ParseStateData(state.data(), static_cast<uint32_t>(state.size()), states_);
    const std::vector<uint8_t>& stateEx = record_->GetPayload(kTrafficPayloadStateEx);
    // Has to follow ParseStateData. In the other order, emplace there would find the key taken and
    // drop the plain state segments of that road.
    ParseStateExData(stateEx.data(), static_cast<uint32_t>(stateEx.size()), states_);
  }
}

// Builds the segment list for one road from its ranges of each direction code: forward, backward,
// then both. It returns true once a range applies at the level, even if that range yields nothing
// but a filler.
bool TMCDataParser::CollectTpidStates(int32_t tpid, uint32_t level) {
  segments_.clear();
  tpid_ = tpid;
  // The shifts below work on the unsigned form of the tpid and so match the keys read from the
  // blobs: tpid 5 has state keys 10 (forward) and 11 (backward).
  const uint32_t base = static_cast<uint32_t>(tpid);
  bool applied = false;
  for (uint32_t code = 0; code <= kTrafficDirectionBoth; ++code) {
    const TpidTrLayerMappingInfo& mapping = layerMapping_[(base << kTrafficMinLevelShift) | code];
    for (const TrLayerRange& range : mapping.ranges) {
      // The parse filtered by the grid's level; this test uses the level the caller passes in.
      if (range.minLevel > level) continue;
      if (range.directionCode == kTrafficDirectionBoth) {
        TpidStateInfo& backward = states_[(base << 1) | 1u];
        // The entry may have just been created by the look-up, without a direction from a blob,
        // and MergeRange copies the direction from the entry into its segments.
        backward.direction = 1;
        MergeRange(range, backward);
        MergeRange(range, states_[base << 1]);
      } else {
        TpidStateInfo& entry = states_[(base << 1) | (range.directionCode & 1u)];
        // An entry with segments keeps the direction decoded from its key; an empty one takes the
        // direction of the range.
        if (entry.segments.empty()) entry.direction = static_cast<int32_t>(range.directionCode);
        MergeRange(range, entry);
      }
      applied = true;
    }
  }
  return applied;
}

// Covers one mapped range with the entry's segments and puts fillers into the gaps. Range 0 to 255
// with segments 50 to 100 and 150 to 200 gives filler 0 to 50, the first segment, filler 100 to
// 150, the second segment and filler 200 to 255. An entry without segments gives one filler for
// the whole range.
void TMCDataParser::MergeRange(const TrLayerRange& range, TpidStateInfo& entry) {
  const uint32_t direction = static_cast<uint32_t>(entry.direction);
  if (entry.segments.empty()) {
    segments_.push_back(Filler(range.start, range.end, range.directionCode, direction));
    return;
  }
  if (range.directionCode != kTrafficDirectionBoth && range.directionCode != direction) return;
  bool hasPrevious = false;
  uint32_t previous = 0;
  int32_t count = 0;
  std::vector<CZvTmcStateInfo>& segments = entry.segments;
  for (size_t i = 0; i < segments.size(); ++i) {
    CZvTmcStateInfo& segment = segments[i];
    // Segments count only when they lie wholly inside the range; one that crosses a border is
    // skipped, not clipped.
    if (segment.start < range.start || segment.end > range.end) continue;
    if (!hasPrevious && count == 0 && segment.start > range.start) {
      segments_.push_back(Filler(range.start, segment.start, range.directionCode, direction));
      count = 1;
    }
    if (hasPrevious && segment.start > previous) {
      segments_.push_back(Filler(previous, segment.start, range.directionCode, direction));
      ++count;
    }
    // `segment` refers to the stored state, so the layer code and direction are written into
    // states_ as well as into the copy pushed next.
    segment.layerCode = range.directionCode;
    segment.direction = direction;
    segments_.push_back(segment);
    ++count;
    // The tail filler waits for the last segment in the range: either none follows, or the next
    // starts at or after the range's end.
    const bool last = i + 1 == segments.size() || segments[i + 1].start >= range.end;
    if (segment.end != range.end && last) {
      segments_.push_back(Filler(segment.end, range.end, range.directionCode, direction));
      ++count;
    }
    hasPrevious = true;
    previous = segment.end;
  }
  // Segments exist, but none lay inside the range, so the whole range is drawn as without data.
  if (count == 0) segments_.push_back(Filler(range.start, range.end, range.directionCode, direction));
}

// Cuts the road, or one z-level stretch of it, at the collected segments and emits a piece for
// each. It needs the SetRoad context and the segments of the same road to be in place.
void TMCDataParser::EmitPointList(const LineGeometry* points, const CZvPointListSegment* stretch,
                                  const TrafficLineValues& values) {
  values_ = values;
  if (points == nullptr || points->ContourCount() == 0) return;
  const uint32_t n = points->ContourPointCount(0);
  if (n < 2) return;
  const uint32_t offset = points->ContourFirstPoint(0);
  // Distances of the vertices from the road's start, in double precision.
  std::vector<double> along(n, 0.0);
  for (uint32_t i = 1; i < n; ++i) {
    const vitrel::Vector3f a = points->Point(offset + i - 1);
    const vitrel::Vector3f b = points->Point(offset + i);
    const double dx = static_cast<double>(b.x) - a.x;
    const double dy = static_cast<double>(b.y) - a.y;
    // In 2D the height is left out, so positions are measured on the flat length.
    const double dz = points->Is2D() ? 0.0 : static_cast<double>(b.z) - a.z;
    along[i] = along[i - 1] + std::sqrt(dx * dx + dy * dy + dz * dz);
  }
  const double total = along[n - 1];
  uint32_t first = 0;
  uint32_t last = n - 1;
  if (stretch != nullptr) {
    if (stretch->first >= n) return;
    first = stretch->first;
    const uint32_t stretchLast = stretch->last < 0 ? n - 1 : static_cast<uint32_t>(stretch->last);
    // The walk reaches one vertex past the stretch, so that neighbours meet: with 8 points,
    // stretch 0 to 3 walks to vertex 4, where stretch 4 to 7 begins. The last stretch stops at the
    // final vertex.
    last = std::min(stretchLast + 1, n - 1);
    if (last <= first) return;
  }
  // Point indexes below are relative to the contour.
  for (const CZvTmcStateInfo& segment : segments_) {
    // Positions are parts of 255 of the full road length, also for a stretch: position 51 on a
    // road 1000 long lies at 200.
    const float rangeStart = static_cast<float>(static_cast<double>(segment.start) / kTrafficPositionScale * total);
    const float rangeEnd = static_cast<float>(static_cast<double>(segment.end) / kTrafficPositionScale * total);
    if (stretch != nullptr && (along[first] > rangeEnd || along[last] < rangeStart)) continue;
    if (segment.state > kTrafficStateMaxDrawn) continue;
    // Both searches stay within first..last, so a segment that reaches beyond the stretch is
    // clipped to it.
    const CutPosition from = Locate(points, offset, along, first, last, rangeStart);
    const CutPosition to = Locate(points, offset, along, first, last, rangeEnd);
    // Room for every vertex of the road plus the two cut points.
    LineGeometry piece(1, n + 2, points->Is2D());
    TpidRoadInfo info;
    // The start.
    uint32_t nextVertex = 0;
    if (from.atVertex) {
      AddCutPoint(&piece, PointOf(points, offset + from.vertex));
      // The neighbour comes from the whole road, not from the stretch, so a piece that starts at a
      // stretch border still knows the point before it.
      if (from.vertex > 0) {
        info.hasPrevious = true;
        const CutPoint p = PointOf(points, offset + from.vertex - 1);
        std::copy(p.v, p.v + 3, info.previous);
      }
      nextVertex = from.vertex + 1;
    } else {
      AddCutPoint(&piece, from.point);
      info.hasPrevious = true;
      const CutPoint p = PointOf(points, offset + from.edge);
      std::copy(p.v, p.v + 3, info.previous);
      nextVertex = from.edge + 1;
    }
    // The vertices between, then the end.
    const uint32_t endVertex = to.atVertex ? to.vertex : to.edge;
    // On a road with vertices at 0, 100 and 200, a cut from 50 to 150 gives the points 50, 100 and
    // 150, with vertex 0 as previous and vertex 2 as next point. When both cuts fall on one edge,
    // nextVertex is already past endVertex and no vertex is added.
    for (uint32_t v = nextVertex; v <= endVertex && v < n; ++v) AddCutPoint(&piece, PointOf(points, offset + v));
    if (!to.atVertex) AddCutPoint(&piece, to.point);
    const uint32_t after = to.atVertex ? to.vertex + 1 : to.edge + 1;
    if (after < n) {
      info.hasNext = true;
      const CutPoint p = PointOf(points, offset + after);
      std::copy(p.v, p.v + 3, info.next);
    }
    // A segment that merely touches the stretch, or whose two ends snap to one vertex, leaves a
    // single point and draws nothing.
    if (piece.ContourCount() == 0 || piece.ContourPointCount(0) < 2) continue;
    EmitPiece(&piece, info, segment);
  }
}

void TMCDataParser::EmitPiece(const LineGeometry* piece, const TpidRoadInfo& info, const CZvTmcStateInfo& segment) {
  if (resource_ == nullptr) return;
  // From z-level 1 up the piece goes to the line of that level, whatever its state; below that,
  // the segment and the road's feature code choose the category line.
  CZvTMCLine* line = zLevel_ >= 1 ? resource_->GetZLevelLine(zLevel_, road_.style, road_.sortValue)
                                  : resource_->GetCategoryLine(segment, road_.featureCode, road_.kindTwo, road_.style,
                                                               road_.sortValue);
  const bool clearFlag = EngineBoolOf(framework_, kTrafficBoolClearRoadFlag);
  if (line != nullptr) {
    // The label is made before the road because it decides about merging: a labelled piece has to
    // become a road of its own.
    vitrel::SmartPtr<TrafficDepthLabel> label = GenDepthInfoLabel(segment, road_.depthLabelArgument, piece);
    const uint8_t type = segment.direction != 0 || road_.reversed ? kTrafficPieceBackward : kTrafficPieceForward;
    if (CZvRoad* road = AddRoadWithPointList2D(line, info, &segment, road_.reversed, piece, nullptr, values_.width,
                                               values_.width2, type, label == nullptr)) {
      // AddRoadWithPointList2D returns just the road, so its record is found again by address.
      // After a merge this is the older record, which then takes the current values.
      for (TmcRoad& candidate : line->Roads()) {
        if (candidate.road.Get() == road) {
          candidate.value3 = values_.value3;
          candidate.value4 = values_.value4;
          // Stops later pieces from being joined to this road.
          if (label != nullptr) candidate.labelled = true;
        }
      }
      if (clearFlag) road->ClearFirstFlag();
    }
  }
  const int32_t level = static_cast<int32_t>(GridLevel());
  // Both level limits are inclusive. Extra pieces are added with merging off, so each one stays a
  // separate road.
  if (road_.extraSwitch == 1 && level >= road_.extraMinLevel && level <= road_.extraMaxLevel) {
    CZvTMCLine* extra = resource_->GetExtraLine(road_.sortValue);
    CZvRoad* road = extra != nullptr ? AddRoadWithPointList2D(extra, info, &segment, road_.reversed, piece, nullptr,
                                                              values_.width, values_.width2, kTrafficPieceExtra, false)
                                     : nullptr;
    if (road != nullptr) {
      for (TmcRoad& candidate : extra->Roads()) {
        if (candidate.road.Get() == road) {
          candidate.value3 = values_.value3;
          candidate.value4 = values_.value4;
        }
      }
      if (clearFlag) road->ClearFirstFlag();
    }
  }
  resource_->SetEmpty(false);
}

vitrel::SmartPtr<TrafficDepthLabel> TMCDataParser::GenDepthInfoLabel(const CZvTmcStateInfo& segment, float value,
                                                                     const LineGeometry* piece) {
  if (segment.state < kTrafficStateDepthFirst || segment.state > kTrafficStateDepthLast) return nullptr;
  // The match is exact: a label appears only if the depth info names the same tpid, direction,
  // start and end as the segment.
  const std::string name = DepthInfoKey(tpid_, segment.direction, segment.start, segment.end);
  auto found = depthInfo_.find(name);
  if (found == depthInfo_.end() || resource_ == nullptr) return nullptr;
  // The label stands halfway along the stretch.
  double position[2] = {tileOrigin_[0], tileOrigin_[1]};
  if (piece != nullptr) {
    const vitrel::Vector3f middle = MiddleOf(*piece);
    // The piece's points are relative to the tile, so the tile origin set in Parse is added to get
    // the label's position.
    position[0] += middle.x;
    position[1] += middle.y;
  }
  vitrel::SmartPtr<TrafficDepthLabel> label =
      resource_->AddTrafficDepthInfoLabel(framework_, found->second, value, position[0], position[1]);
  MACO_LOAD_LOGI(kTrafficLogTagDepth,
                 "[this=%p]===========GenDepthInfoLabel==========szDepthInfoKey:=[%s],pDepthInfoLabel:[%p]\n",
                 static_cast<void*>(this), name.c_str(), static_cast<void*>(label.Get()));
  return label;
}

// Adds the piece to the line, either by lengthening a matching road or as a new one. The returned
// pointer is borrowed, as the line's record holds the reference; null means nothing was added.
CZvRoad* TMCDataParser::AddRoadWithPointList2D(CZvTMCLine* line, const TpidRoadInfo& info,
                                               const CZvTmcStateInfo* segment, bool reversed, const LineGeometry* piece,
                                               const CZvPointListSegment* run, float width, float width2, uint8_t type,
                                               bool merge) {
  if (line == nullptr || segment == nullptr || piece == nullptr) return nullptr;
  std::vector<TmcRoad>& roads = line->Roads();
  if (merge) {
    // Searches from the newest road back, so the piece emitted just before, the likeliest one to
    // join, is tried first.
    for (size_t i = roads.size(); i-- > 0;) {
      TmcRoad& candidate = roads[i];
      if (candidate.road == nullptr) {
        MACO_LOAD_LOGE(kTrafficLogTagTmc,
                       "[this=%p]pRoad==nullptr, tmcline=%p, count=%d/%d, kv=[%d,%d], m_resource=%p, gridRes=%p, "
                       "gridguid=%" PRIu64,
                       static_cast<void*>(this), static_cast<void*>(line), static_cast<int32_t>(i),
                       static_cast<int32_t>(roads.size()), tpid_, static_cast<int32_t>(segment->direction),
                       static_cast<void*>(resource_), static_cast<void*>(resource_),
                       resource_ != nullptr ? resource_->GetGuid() : uint64_t{0});
        continue;
      }
      // Joined pieces are drawn as one road, so the type and the traffic values have to match.
      if (candidate.labelled || candidate.type != type ||
          !candidate.traffic.Matches(tpid_, *segment, reversed, width, width2)) {
        continue;
      }
      const float* firstPoint = nullptr;
      uint32_t count = 0;
      // Accepts only a join at the candidate's end. CheckJoin also reports which points still have
      // to be appended.
      if (candidate.road->CheckJoin(type, piece, run, &firstPoint, &count, false) != kRoadJoinAfter) continue;
      if (candidate.road->AppendPoints(firstPoint, count, kRoadJoinAfter)) return candidate.road.Get();
    }
  }
  vitrel::SmartPtr<CZvRoad> road = CZvRoad::Create(piece, run);
  if (road == nullptr) return nullptr;
  road->SetKind(type, 0);
  road->SetWidth(width);
  CZvCommonGrid* grid = resource_ != nullptr ? resource_->GetGrid() : nullptr;
  if (grid != nullptr) {
    const GridRect& bounds = grid->GetBounds();
    // The points are relative to the tile, so the road gets the corner of the grid's bounds as its
    // origin.
    road->SetOrigin(bounds.left, bounds.top, static_cast<double>(bounds.left), static_cast<double>(bounds.top));
  }
  TmcRoad entry;
  entry.road = road;
  entry.info = info;
  entry.type = type;
  entry.traffic.tpid = tpid_;
  entry.traffic.direction = segment->direction;
  entry.traffic.state = segment->state;
  entry.traffic.reversed = reversed;
  entry.traffic.width = width;
  entry.traffic.width2 = width2;
  TmcRoad* added = line->AddRoad(std::move(entry));
  return added != nullptr ? added->road.Get() : nullptr;
}

// Parses one tile into the resource. It returns false when the record, resource or grid is
// missing, and true otherwise, even if the tile has no payload or the payload adds no road.
bool TMCDataParser::Parse(vitrel::Framework* framework, TMCGridResource* resource, TMCGridData* record) {
  if (framework != nullptr) framework_ = framework;
  if (record == nullptr || resource == nullptr) return false;
  CZvCommonGrid* grid = resource->GetGrid();
  if (grid == nullptr) return false;
  Bind(resource, record);
  const uint64_t key = resource->GetFullKey();
  // A style level in the key takes precedence over the key's own level; 0 means that none is
  // given.
  grid->SetLevelValue(static_cast<float>(GridKeyStyleLevel(key) != 0 ? GridKeyStyleLevel(key) : GridKeyLevel(key)));
  grid->SetDataVersion(record->GetVersion());
  // The expander tests road level ranges against this value, so it must be set before the payload
  // is parsed.
  resource->SetLookupLevel(static_cast<int32_t>(grid->GetLevelValue()));
  const uint8_t* payload = record->GetExtraData();
  const int32_t size = record->GetExtraDataSize();
  if (payload != nullptr && size > 0) {
    // The expander gets a bare pointer, so this reference has to outlive it. It does, because the
    // observer that owns the expander is declared later and destroyed first.
    vitrel::SmartPtr<RoadLineStyleLookup> styles = RoadLineStyleLookup::Find(framework_);
    auto expander = std::make_unique<CZvTmcLineExpand>(framework_, this, resource, styles.Get());
    // Traffic tiles lie in the longitude/latitude grid, as their road tiles.
    const TileFrame frame = TileFrameOf(key);
    // The origin has to be set before the expander is moved into the observer below, which leaves
    // this pointer empty.
    expander->SetGridOrigin(frame.origin_x, frame.origin_y);
    tileOrigin_[0] = frame.origin_x;
    tileOrigin_[1] = frame.origin_y;
    CZvRoadBmdObserver observer(framework_, std::move(expander), nullptr, key, resource->Is3DRoad());
    bmd::ObserverList observers;
    observers.line = &observer;
    bmd::DataParse(payload, static_cast<size_t>(size), &observers, bmd::kKindTraffic);
    // Ends the tile after the whole payload has been read, because batches can be built only once
    // all pieces are in their lines.
    observer.FinishTile();
  }
  resource->ReleasePendingMessages();
  return true;
}

}  // namespace maco
