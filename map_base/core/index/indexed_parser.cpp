/*
 * Turns the bytes of an index tile into IndexNode objects on an IndexResource. It works in two
 * passes: nanopb callbacks first gather the message into plain IndexProtocol structs, and only
 * after the whole message has decoded does ParseInto walk them and build nodes. A tile block
 * becomes one node for its whole rectangle, or one node per marked tile when it carries node ids;
 * a layer box becomes one node placed by its centre and size. Blocks are handled one by one, so a
 * refused block does not hold up the rest. Nothing is kept between calls except what is set on the
 * resource.
 */
#include "map_base/core/index/indexed_parser.h"

#include <errno.h>
#include <inttypes.h>
#include <pb_decode.h>
#include <stdlib.h>

#include <utility>

#include "map_base/core/grid/tile_data_record.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/index/index_protocol.pb.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/load/load_log.h"
#include "qtk/geo_converter.h"
#include "render/framework/scenes/parser_parameter.h"

namespace maco {

namespace {

constexpr int32_t kIndexMortonBits = 32;
// The largest level that fits the uint8_t entries of the levels list.
constexpr int32_t kIndexMaxLevelValue = 255;
constexpr int kIndexDecimalBase = 10;
// The two limits span a signed 24-bit column, -8388608 to 8388607.
constexpr int64_t kIndexMaxSignedColumn = (int64_t{1} << 23) - 1;
constexpr int64_t kIndexMinSignedColumn = -(int64_t{1} << 23);

// With a null destination pb_read discards the bytes instead of storing them, which uses up the
// field and lets decoding go on after it.
bool IndexSkipRest(pb_istream_t* stream) { return pb_read(stream, nullptr, stream->bytes_left); }

bool IndexReadString(pb_istream_t* stream, std::string* out) {
  // Inside a callback the stream covers just this field, so bytes_left is the string's length. An
  // empty string returns before the read, as there is no first byte to point at.
  out->resize(stream->bytes_left);
  if (out->empty()) return true;
  return pb_read(stream, reinterpret_cast<pb_byte_t*>(&(*out)[0]), out->size());
}

// Points a callback field of a message at `decode`, called with `arg`.
void IndexBind(pb_callback_t* field, bool (*decode)(pb_istream_t*, const pb_field_t*, void**), void* arg) {
  field->funcs.decode = decode;
  field->arg = arg;
}

// A record's child index id: the message's when it has one, else 0.
template <class Message, class Record>
void IndexTakeChildIndexId(const Message& message, Record* out) {
  out->has_child_index_id = message.has_child_index_id;
  out->child_index_id = message.has_child_index_id ? message.child_index_id : 0;
}

bool IndexDecodeNodeId(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  auto* box = static_cast<IndexProtocol_LayerBox*>(*arg);
  // Set even for an empty id, so the flag means the field was present, not that it holds a number.
  box->has_node_id = true;
  return IndexReadString(stream, &box->node_id);
}

bool IndexDecodeBitmap(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  auto* block = static_cast<IndexProtocol_TileIndex*>(*arg);
  // A bitmap of zero bytes still counts as present. IsTileIndexBlockUsable then refuses the block,
  // since even one tile needs a bit.
  block->has_bitmap = true;
  block->bitmap.resize(stream->bytes_left);
  if (block->bitmap.empty()) return true;
  return pb_read(stream, block->bitmap.data(), block->bitmap.size());
}

bool IndexDecodeNodeIds(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  auto* block = static_cast<IndexProtocol_TileIndex*>(*arg);
  // Called once for each id in the message. Appending keeps their order, which
  // GenerateTileIndexNode relies on to pair the n-th id with the n-th marked tile; an empty id
  // keeps its place.
  block->node_ids.emplace_back();
  return IndexReadString(stream, &block->node_ids.back());
}

bool IndexDecodeBox(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  auto* layer = static_cast<IndexProtocol_LayerMetadata*>(*arg);
  IndexProtocol_LayerBox out;
  maco_index_IndexProtocol_LayerBox message = maco_index_IndexProtocol_LayerBox_init_zero;
  // The callback writes straight into `out`, so `out` must stay where it is until pb_decode
  // returns; it is moved into the layer only after that. A failed decode returns first and adds no
  // box.
  IndexBind(&message.node_id, &IndexDecodeNodeId, &out);
  if (!pb_decode(stream, maco_index_IndexProtocol_LayerBox_fields, &message)) return false;
  out.center = message.center;
  out.width = message.width;
  out.height = message.height;
  // Absent heights become 0, so a box with neither lies flat at z 0.
  out.bottom = message.has_bottom ? message.bottom : 0.0f;
  out.top = message.has_top ? message.top : 0.0f;
  IndexTakeChildIndexId(message, &out);
  layer->boxes.push_back(std::move(out));
  return true;
}

bool IndexDecodeTile(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  auto* layer = static_cast<IndexProtocol_LayerMetadata*>(*arg);
  IndexProtocol_TileIndex out;
  maco_index_IndexProtocol_TileIndex message = maco_index_IndexProtocol_TileIndex_init_zero;
  IndexBind(&message.bitmap, &IndexDecodeBitmap, &out);
  IndexBind(&message.node_ids, &IndexDecodeNodeIds, &out);
  if (!pb_decode(stream, maco_index_IndexProtocol_TileIndex_fields, &message)) return false;
  out.rows = message.rows;
  out.columns = message.columns;
  out.grid_key = message.grid_key;
  IndexTakeChildIndexId(message, &out);
  layer->tiles.push_back(std::move(out));
  return true;
}

bool IndexDecodeLayer(pb_istream_t* stream, const pb_field_t* /*field*/, void** arg) {
  auto* protocol = static_cast<IndexProtocol*>(*arg);
  // Counted before the layer is decoded, so skipped layers and one that fails to decode are
  // included.
  ++protocol->layer_count;
  // Only the first layer is read; the others are passed over.
  if (protocol->layer_count > 1) return IndexSkipRest(stream);
  IndexProtocol_LayerMetadata layer;
  maco_index_IndexProtocol_LayerMetadata message = maco_index_IndexProtocol_LayerMetadata_init_zero;
  IndexBind(&message.boxes, &IndexDecodeBox, &layer);
  IndexBind(&message.tiles, &IndexDecodeTile, &layer);
  // A failure inside a nested box or tile block comes up through here and fails the whole message.
  if (!pb_decode(stream, maco_index_IndexProtocol_LayerMetadata_fields, &message)) return false;
  layer.has_flag = message.has_flag;
  layer.flag = message.has_flag && message.flag;
  protocol->layers.push_back(std::move(layer));
  return true;
}

// The first row of a block (rows counted upwards from it).
int64_t IndexFirstRow(const IndexProtocol_TileIndex& block) {
  // The grid key names the block's highest row. With y = 10 and 4 rows the first row is 7; with y
  // = 2 it would be -1, which IsTileIndexBlockUsable refuses. The sum is done in 64 bits, so it
  // holds for any row count in the message.
  return static_cast<int64_t>(GridKeyY(static_cast<GridKey>(block.grid_key))) - block.rows + 1;
}

// Empty text, text without leading digits and numbers beyond 64 bits all give 0, so 0 does not
// tell a real id from an unreadable one. Text after the digits is ignored: "12ab" gives 12.
int64_t IndexParseDecimal(const std::string& text) {
  if (text.empty()) return 0;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would make a
  // good number look bad.
  errno = 0;
  char* end = nullptr;
  const long long value = strtoll(text.c_str(), &end, kIndexDecimalBase);
  if (errno != 0 || end == text.c_str()) return 0;
  return static_cast<int64_t>(value);
}

int32_t IndexResourceDataType(const IndexResource* resource) {
  return resource != nullptr ? resource->GetDataType() : 0;
}

}  // namespace

bool DecodeIndexProtocol(const uint8_t* data, size_t length, IndexProtocol* out) {
  if (out == nullptr) return false;
  *out = IndexProtocol();
  // Null data with length 0 passes as an empty message: it decodes without layers, and the caller
  // has to check for that.
  if (data == nullptr && length != 0) return false;
  maco_index_IndexProtocol message = maco_index_IndexProtocol_init_zero;
  IndexBind(&message.layers, &IndexDecodeLayer, out);
  pb_istream_t stream = pb_istream_from_buffer(data, length);
  // On failure `out` may already hold a layer that was decoded before the bad bytes, so callers
  // must go by the return value and not by whether layers exist.
  return pb_decode(&stream, maco_index_IndexProtocol_fields, &message);
}

bool IsTileIndexBitSet(const IndexProtocol_TileIndex& block, int64_t bit) {
  // Negative bits have to go before the cast below, which would turn them into huge unsigned
  // positions.
  if (bit < 0 || !block.has_bitmap) return false;
  const uint64_t byte = static_cast<uint64_t>(bit) / kIndexBitsPerByte;
  if (byte >= block.bitmap.size()) return false;
  // With 8 bits to a byte, bit 10 is bit 2 of byte 1, so a bitmap of 0x00 0x04 has it set.
  return ((block.bitmap[byte] >> (bit % kIndexBitsPerByte)) & 1u) != 0;
}

// The block functions below depend on this check: it bounds their loops and makes the narrowing of
// rows and columns to 32 bits exact.
bool IsTileIndexBlockUsable(const IndexProtocol_TileIndex& block) {
  const GridKey key = static_cast<GridKey>(block.grid_key);
  const int32_t level = GridKeyLevel(key);
  if (level > kIndexMaxTileLevel) return false;
  if (block.rows <= 0 || block.columns <= 0) return false;
  if (block.rows > kIndexMaxBlockSide || block.columns > kIndexMaxBlockSide) return false;
  const int64_t x = GridKeyRawX(key);
  const int64_t last_column = x + block.columns - 1;
  // Refuses blocks whose columns leave the signed range: from x = 8388600, 8 columns end at
  // 8388607 and pass, while 9 do not.
  if (last_column > kIndexMaxSignedColumn || x < kIndexMinSignedColumn) return false;
  if (IndexFirstRow(block) < 0) return false;
  if (block.has_bitmap) {
    const int64_t tiles = static_cast<int64_t>(block.rows) * block.columns;
    // A block of 3 rows and 5 columns needs 15 bits, so 2 bytes are enough and 1 is refused. Spare
    // bits at the end are allowed.
    if (tiles > kIndexBitsPerByte * static_cast<int64_t>(block.bitmap.size())) return false;
  }
  return true;
}

bool IndexTileWorldBox(int32_t data_type, int32_t level, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                       vitrel::AABBox3d* box) {
  GridRect first{};
  GridRect second{};
  const uint32_t type = static_cast<uint32_t>(data_type);
  // Either tile failing returns before `*box` is written, so the caller's box keeps its old value.
  if (!GetGridKeyBounds(first, MakeGridKeyEx(level, x0, y0, type, 0), false)) return false;
  if (!GetGridKeyBounds(second, MakeGridKeyEx(level, x1, y1, type, 0), false)) return false;
  vitrel::AABBox3d out;
  // Both corners of both tiles go in, so the result spans the two tiles whichever comes first and
  // whichever way the y axis runs. For a single tile the caller passes the same column and row
  // twice.
  out.ExpandByPoint(vitrel::Vector3d(first.left, first.top, kIndexTileBottomMetres * kIndexWorldUnitsPerMetre));
  out.ExpandByPoint(vitrel::Vector3d(first.right, first.bottom, kIndexTileTopMetres * kIndexWorldUnitsPerMetre));
  out.ExpandByPoint(vitrel::Vector3d(second.left, second.top, kIndexTileBottomMetres * kIndexWorldUnitsPerMetre));
  out.ExpandByPoint(vitrel::Vector3d(second.right, second.bottom, kIndexTileTopMetres * kIndexWorldUnitsPerMetre));
  *box = out;
  return true;
}

void DecodeIndexMorton(int64_t code, int32_t* longitude, int32_t* latitude) {
  // Taken as unsigned so that the shifts, which go up to 63, work on plain bits without a sign.
  const uint64_t bits = static_cast<uint64_t>(code);
  uint32_t lon = 0;
  uint32_t lat = 0;
  for (int32_t i = 0; i < kIndexMortonBits; ++i) {
    // Even bits build the longitude and odd bits the latitude. Code 9 is binary 1001: bit 0 sets
    // bit 0 of the longitude and bit 3 sets bit 1 of the latitude, giving 1 and 2.
    lon |= static_cast<uint32_t>((bits >> (2 * i)) & 1u) << i;
    lat |= static_cast<uint32_t>((bits >> (2 * i + 1)) & 1u) << i;
  }
  // The latitude has 31 bits, so its sign bit must be copied upwards before the cast: -1 arrives
  // as 0x7FFFFFFF and would otherwise read as a large positive number. The longitude fills all 32
  // bits and needs no such step.
  if (lat >= kIndexLatitudeNegativeLow && lat <= kIndexLatitudeNegativeHigh) lat |= kIndexLatitudeSignExtend;
  *longitude = static_cast<int32_t>(lon);
  *latitude = static_cast<int32_t>(lat);
}

// Takes 64 bits because callers pass box edges, a centre plus or minus half a width, and these can
// lie outside the 32-bit range.
double IndexLongitudeDegrees(int64_t longitude) {
  const double scale = longitude < 0 ? kIndexLongitudeNegativeScale : kIndexLongitudePositiveScale;
  return static_cast<double>(longitude) * kIndexLongitudeDegrees * scale;
}

double IndexLatitudeDegrees(int64_t latitude) {
  const double scale = latitude < 0 ? kIndexLatitudeNegativeScale : kIndexLatitudePositiveScale;
  return static_cast<double>(latitude) * kIndexLatitudeDegrees * scale;
}

void GenerateTileLevelMap(IndexNode* node, const std::vector<uint8_t>& levels, const IndexProtocol_TileIndex& block) {
  if (node == nullptr || !IsTileIndexBlockUsable(block)) return;
  const GridKey anchor = static_cast<GridKey>(block.grid_key);
  const int32_t level = GridKeyLevel(anchor);
  const int32_t x = GridKeyRawX(anchor);
  const int32_t y = GridKeyY(anchor);
  const int32_t first_row = static_cast<int32_t>(IndexFirstRow(block));
  // The level is set only here, so a block without a bitmap yields a node on which no level was
  // set.
  node->SetLevel(level);
  MACO_LOAD_LOGI(kIndexLogTagIndex, "ParseTileIndex (%d, %d, %d), %d, %d\n", x, first_row, level, block.rows,
                 block.columns);
  for (int32_t row = first_row; row <= y; ++row) {
    for (int32_t c = 0; c < block.columns; ++c) {
      // Bits run row by row from the lowest row: with 5 columns, the third tile of the second row
      // is 2 + 1 x 5 = bit 7.
      const int64_t bit = static_cast<int64_t>(c) + static_cast<int64_t>(row - first_row) * block.columns;
      if (!IsTileIndexBitSet(block, bit)) continue;
      const int32_t column = x + c;
      node->AddKey(level, MakeGridKey(level, column, row));
      for (const uint8_t o : levels) {
        const int32_t other = o;
        // The block's own level was added just above, and finer levels have no single tile to
        // name, so only coarser ones go on.
        if (other >= level) continue;
        const int32_t shift = level - other;
        // Each level up halves the coordinates. The tile (101, 50) at level 15 has the ancestor
        // (12, 6) at level 12, a shift of 3. Neighbouring tiles share ancestors, so AddKey is
        // called with the same key more than once.
        node->AddKey(other, MakeGridKey(other, column >> shift, row >> shift));
      }
    }
  }
}

void ParseTileIndex(IndexResource* resource, const std::vector<uint8_t>& levels, const IndexProtocol_TileIndex& block) {
  if (resource == nullptr) return;
  // Checked before anything is built, because a block without a bitmap skips GenerateTileLevelMap
  // and its own check, yet its size still goes into the box.
  if (!IsTileIndexBlockUsable(block)) {
    MACO_LOAD_LOGE(kIndexLogTagIndex, "[this=%p]tile index block refused: %d rows, %d columns, %zu bitmap bytes",
                   static_cast<void*>(resource), block.rows, block.columns, block.bitmap.size());
    return;
  }
  auto node = vitrel::MakeSmart<IndexNode>();
  if (block.has_child_index_id && block.child_index_id > 0) {
    node->SetChildIndexId(block.child_index_id);
    MACO_LOAD_LOGI(kIndexLogTagIndex, "ParseTileIndex child_index_id %" PRId64 "\n", block.child_index_id);
  }
  if (block.has_bitmap) GenerateTileLevelMap(node.Get(), levels, block);
  const GridKey anchor = static_cast<GridKey>(block.grid_key);
  const int32_t level = GridKeyLevel(anchor);
  const int32_t x = GridKeyRawX(anchor);
  vitrel::AABBox3d box;
  // The two tiles are opposite corners of the block: for x = 100, y = 51, 2 rows and 5 columns
  // they are (100, 51) and (104, 50). When no box can be made, the node and its level map are
  // dropped.
  if (!IndexTileWorldBox(IndexResourceDataType(resource), level, x, GridKeyY(anchor), x + block.columns - 1,
                         static_cast<int32_t>(IndexFirstRow(block)), &box)) {
    return;
  }
  node->SetBox(box);
  resource->AddIndexNode(node.Get());
}

void GenerateTileIndexNode(IndexResource* resource, const std::vector<uint8_t>& /*levels*/,
                           const IndexProtocol_TileIndex& block) {
  if (resource == nullptr || !block.has_bitmap) return;
  if (!IsTileIndexBlockUsable(block)) {
    MACO_LOAD_LOGE(kIndexLogTagIndex, "[this=%p]tile index block refused: %d rows, %d columns, %zu bitmap bytes",
                   static_cast<void*>(resource), block.rows, block.columns, block.bitmap.size());
    return;
  }
  const GridKey anchor = static_cast<GridKey>(block.grid_key);
  const int32_t level = GridKeyLevel(anchor);
  const int32_t x = GridKeyRawX(anchor);
  const int32_t y = GridKeyY(anchor);
  const int32_t first_row = static_cast<int32_t>(IndexFirstRow(block));
  MACO_LOAD_LOGI(kIndexLogTagIndex, "GenerateTileIndexNode (%d, %d, %d), %d, %d, %d\n", x, first_row, level, block.rows,
                 block.columns, static_cast<int32_t>(block.node_ids.size()));
  size_t n = 0;
  for (int32_t row = first_row; row <= y; ++row) {
    for (int32_t c = 0; c < block.columns; ++c) {
      const int64_t bit = static_cast<int64_t>(c) + static_cast<int64_t>(row - first_row) * block.columns;
      if (!IsTileIndexBitSet(block, bit)) continue;
      // Ids ran out: the remaining marked tiles get no node, while those already added stay.
      if (n >= block.node_ids.size()) return;
      auto node = vitrel::MakeSmart<IndexNode>();
      node->SetNodeId(IndexParseDecimal(block.node_ids[n]));
      // Moves on before the box is tried, so a tile whose box fails still uses up its id. Counting
      // only finished nodes would give every later tile the wrong id. With bits 1, 0, 1 and ids
      // "7", "9", the first tile gets 7 and the third 9.
      ++n;
      vitrel::AABBox3d box;
      if (!IndexTileWorldBox(IndexResourceDataType(resource), level, x + c, row, x + c, row, &box)) continue;
      node->SetBox(box);
      resource->AddIndexNode(node.Get());
    }
  }
}

void ParseLayerBoxIndex(IndexResource* resource, const IndexProtocol_LayerMetadata& layer) {
  if (resource == nullptr) return;
  for (const IndexProtocol_LayerBox& record : layer.boxes) {
    auto node = vitrel::MakeSmart<IndexNode>();
    if (record.has_child_index_id && record.child_index_id > 0) {
      node->SetChildIndexId(record.child_index_id);
      MACO_LOAD_LOGI(kIndexLogTagIndex, "ParseLayerBoxIndex child_index_id %" PRId64 "\n", record.child_index_id);
    }
    // An id that is present but unreadable sets 0; an absent one leaves the node's id untouched.
    if (record.has_node_id) node->SetNodeId(IndexParseDecimal(record.node_id));
    int32_t longitude = 0;
    int32_t latitude = 0;
    DecodeIndexMorton(record.center, &longitude, &latitude);
    // The cast drops any fraction of the half size. Adding it to the centre in 64 bits keeps an
    // edge near the end of the 32-bit range from overflowing.
    const int64_t half_width = static_cast<int64_t>(record.width * kIndexHalf);
    const int64_t half_height = static_cast<int64_t>(record.height * kIndexHalf);
    double west = IndexLongitudeDegrees(static_cast<int64_t>(longitude) - half_width);
    double east = IndexLongitudeDegrees(static_cast<int64_t>(longitude) + half_width);
    double south = IndexLatitudeDegrees(static_cast<int64_t>(latitude) - half_height);
    double north = IndexLatitudeDegrees(static_cast<int64_t>(latitude) + half_height);
    // A negative height would put the first corner south of the second.
    if (record.height < 0) std::swap(south, north);
    double x0 = 0.0;
    double y0 = 0.0;
    double x1 = 0.0;
    double y1 = 0.0;
    veld::LonLatToPixel(kIndexWorldLevel, west, south, x0, y0);
    veld::LonLatToPixel(kIndexWorldLevel, east, north, x1, y1);
    vitrel::AABBox3d box;
    box.ExpandByPoint(vitrel::Vector3d(x0, y0, 0.0));
    box.ExpandByPoint(vitrel::Vector3d(x1, y1, 0.0));
    // The heights replace the 0.0 given with the two corner points, which only settle x and y.
    box.minimum.z = static_cast<double>(record.bottom) * kIndexWorldUnitsPerMetre;
    box.maximum.z = static_cast<double>(record.top) * kIndexWorldUnitsPerMetre;
    node->SetBox(box);
    resource->AddIndexNode(node.Get());
  }
}

void IndexedParser::ParseInto(IndexResource* resource, const std::vector<uint8_t>& levels, const uint8_t* data,
                              int32_t length) {
  if (resource == nullptr) return;
  // A negative length must stop here, since the cast to size_t below would make it enormous.
  // Nothing is returned to signal the error: it is only reported, and the resource stays as it
  // was.
  if (data == nullptr || length <= 0) {
    MACO_LOAD_REPORT(kIndexLogTagIndex, "[this=%p]index data is empty! (%d), %p, %d", static_cast<void*>(resource),
                     resource->GetDataType(), static_cast<const void*>(data), length);
    return;
  }
  IndexProtocol protocol;
  const bool decoded = DecodeIndexProtocol(data, static_cast<size_t>(length), &protocol);
  // A well-formed message without a layer is treated like a failed decode; the 1 or 0 in the
  // report tells the two apart.
  if (!decoded || protocol.layers.empty()) {
    MACO_LOAD_REPORT(kIndexLogTagIndex, "[this=%p]index data decode error!, (%d), %d, (%p, %d)",
                     static_cast<void*>(resource), resource->GetDataType(), decoded ? 1 : 0,
                     static_cast<const void*>(data), length);
    return;
  }
  const IndexProtocol_LayerMetadata& layer = protocol.layers.front();
  // An absent flag leaves the resource's value alone instead of clearing it.
  if (layer.has_flag) resource->SetIndexFlag(layer.flag);
  if (!layer.tiles.empty()) {
    MACO_LOAD_LOGI(kIndexLogTagIndex, "[this=%p]tile index %d, %" PRIu64 ", %u, %d\n", static_cast<void*>(resource),
                   resource->GetDataType(), resource->GetGridKey(), static_cast<uint32_t>(resource->GetBatchVersion()),
                   static_cast<int32_t>(layer.tiles.size()));
    for (const IndexProtocol_TileIndex& block : layer.tiles) {
      // The choice is made for each block, so one layer can mix both kinds. A block with node ids
      // but no bitmap adds no node, as nothing marks which tiles the ids belong to.
      if (!block.node_ids.empty()) {
        GenerateTileIndexNode(resource, levels, block);
      } else {
        ParseTileIndex(resource, levels, block);
      }
    }
  }
  if (!layer.boxes.empty()) {
    MACO_LOAD_LOGI(kIndexLogTagIndex, "[this=%p]box index %d, %" PRIu64 ", %u, %d\n", static_cast<void*>(resource),
                   resource->GetDataType(), resource->GetGridKey(), static_cast<uint32_t>(resource->GetBatchVersion()),
                   static_cast<int32_t>(layer.boxes.size()));
    ParseLayerBoxIndex(resource, layer);
  }
}

void* IndexedParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr) return nullptr;
  auto* resource = dynamic_cast<IndexResource*>(param->resource);
  if (resource == nullptr) return nullptr;
  auto* record = dynamic_cast<CZvCommonGridData*>(param->data);
  // Without a source the list stays empty, and the level maps then hold only the keys of each
  // block's own level.
  std::vector<uint8_t> levels;
  if (auto* source = dynamic_cast<TileSource*>(param->source)) {
    for (const int32_t level : source->GetDataLevels()) {
      // Levels outside 0 to 255 are left out, because the cast would wrap them: 256 would turn
      // into level 0.
      if (level >= 0 && level <= kIndexMaxLevelValue) levels.push_back(static_cast<uint8_t>(level));
    }
  }
  // A missing record goes in as null data with length 0, so ParseInto reports it in the same way
  // as an empty one.
  ParseInto(resource, levels, record != nullptr ? record->GetData() : nullptr,
            record != nullptr ? record->GetDataSize() : 0);
  return resource;
}

}  // namespace maco
