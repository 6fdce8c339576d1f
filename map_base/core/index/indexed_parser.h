// The parser of index tiles. The data record of an index tile holds one
// IndexProtocol message (index_protocol.proto): occupancy blocks that say
// which tiles of a level hold data, and boxes of indexed objects. The
// parser turns the first layer of the message into index nodes of the
// tile's IndexResource.
//
// Occupancy block: rows x columns tiles anchored at the grid key (level, x,
// y); it covers rows y - rows + 1 .. y and columns x .. x + columns - 1. Bit
// b = (column - x) + r x columns, r counting rows from y - rows + 1, is bit
// b % 8 of byte b / 8 (least significant first); bits past the bitmap are
// clear.
//
// Box: the centre is a Morton code (even bits the 32-bit longitude integer,
// odd bits the latitude integer, a 31-bit two's-complement value), with a
// width and height in the same units and heights in metres.
//
// The bytes come from outside: every count, length and level is checked; a
// block that describes more tiles than its bitmap has bits (rows x columns
// above 8 x the bitmap length), or one with a level or size outside the
// key's fields, is refused.
//
// Runs on the worker of the indexed load task.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/core/index/index_node.h"
#include "map_base/core/index/index_resource.h"
#include "render/framework/layout/visitor.h"

namespace maco {

// The decoded messages (the fields the parser reads; absent optional
// fields are 0 with their presence flag clear).
struct IndexProtocol_LayerBox {
  int64_t center = 0;
  int32_t width = 0;
  int32_t height = 0;
  float bottom = 0.0f;
  float top = 0.0f;
  int64_t child_index_id = 0;
  bool has_child_index_id = false;
  std::string node_id;
  bool has_node_id = false;
};

struct IndexProtocol_TileIndex {
  int32_t rows = 0;
  int32_t columns = 0;
  int64_t grid_key = 0;
  std::vector<uint8_t> bitmap;
  bool has_bitmap = false;
  int64_t child_index_id = 0;
  bool has_child_index_id = false;
  std::vector<std::string> node_ids;
};

struct IndexProtocol_LayerMetadata {
  bool flag = false;
  bool has_flag = false;
  std::vector<IndexProtocol_LayerBox> boxes;
  std::vector<IndexProtocol_TileIndex> tiles;
};

struct IndexProtocol {
  // Only the first layer is decoded; the count of all of them is kept.
  std::vector<IndexProtocol_LayerMetadata> layers;
  size_t layer_count = 0;
};

// Decodes `length` bytes at `data` into `out`; false when the bytes are not
// a well-formed message (required fields included).
bool DecodeIndexProtocol(const uint8_t* data, size_t length, IndexProtocol* out);

// The tile (x, y) of a block is marked in its bitmap.
bool IsTileIndexBitSet(const IndexProtocol_TileIndex& block, int64_t bit);
// The block's anchor, size and bitmap are usable: level within the key's
// range, rows and columns positive and within a level's tiles, and rows x
// columns at most 8 x the bitmap length when it has one.
bool IsTileIndexBlockUsable(const IndexProtocol_TileIndex& block);

// One node with the block's box (the block's rectangle of tiles, z 0 to 5
// metres) and, with a bitmap, its level map; added to the resource.
void ParseTileIndex(IndexResource* resource, const std::vector<uint8_t>& levels, const IndexProtocol_TileIndex& block);
// The node's level is the anchor's; every marked tile's key goes under that
// level and, for every level of `levels` below it, its ancestor's key
// under that level.
void GenerateTileLevelMap(IndexNode* node, const std::vector<uint8_t>& levels, const IndexProtocol_TileIndex& block);
// One node per marked tile, in bit order, with the n-th node id (decimal);
// stops at the first marked tile without an id. Nothing without a bitmap.
void GenerateTileIndexNode(IndexResource* resource, const std::vector<uint8_t>& levels,
                           const IndexProtocol_TileIndex& block);
// One node per box of the layer, in order.
void ParseLayerBoxIndex(IndexResource* resource, const IndexProtocol_LayerMetadata& layer);

// The world box of the tile (level, x, y) of `data_type`'s grid with z from
// `bottom` to `top` metres; false when the tile lies outside the world
// units.
bool IndexTileWorldBox(int32_t data_type, int32_t level, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       vitrel::AABBox3d* box);
// Longitude and latitude integers of a box centre.
void DecodeIndexMorton(int64_t code, int32_t* longitude, int32_t* latitude);
// The integers as degrees.
double IndexLongitudeDegrees(int64_t longitude);
double IndexLatitudeDegrees(int64_t latitude);

class IndexedParser : public vitrel::Parser {
 public:
  IndexedParser() = default;
  ~IndexedParser() override = default;

  // `param->resource` the IndexResource, `param->data` the record
  // (CZvCommonGridData), `param->source` the source whose data levels are
  // the levels list. Answers the resource (also when the data was empty or
  // bad: it then has no nodes); null without a resource.
  void* DoParse(vitrel::ParserParameter* param) override;

  // The parse itself, from bytes.
  static void ParseInto(IndexResource* resource, const std::vector<uint8_t>& levels, const uint8_t* data,
                        int32_t length);
};

}  // namespace maco
