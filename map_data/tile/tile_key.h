// Tile key forms of the data layer and the layouts of the values it stores.
//
// Key forms:
//  - quadtree tile id (32-bit): level n (0..15) marked by bit n + 16, the
//    column's bits at the even and the row's bits at the odd positions below
//    the marker (mortonTileId / qtk::geo::MortonDecode);
//  - GridKey (64-bit, qtk/grid_key.h): the helpers here use column, row and
//    level; the other bits are 0 in keys built here;
//  - a 64-bit store key is a GridKey when it is 2^32 or more, else a quadtree
//    tile id in its low 32 bits;
//  - packed tile record (8 bytes p0..p7): column = p0 | p1 << 8 | p2 << 16 |
//    (p3 & 0x0f) << 24, row = p3 >> 4 | p4 << 4 | p5 << 12 | p6 << 20,
//    level = p7.
//
// Stored value layouts (all read from files and the network: every reader
// here stays inside the bytes it is given):
//  - CRC-prefixed blob: bytes 0-3 hold, little-endian, the CRC-32 (zlib's
//    crc32 from 0) of the bytes from 4 to the end;
//  - four-part blob: the value of a level-14 tile holding its four level-15
//    children. Byte 0 is a flag set (0x80 part 0 present, 0x40 part 1, 0x20
//    part 2, 0x10 part 3), then one little-endian 32-bit start offset per
//    present part, in part order. A part ends where the next present part
//    starts; the last one at the blob's end. Part i belongs to the child at
//    i = (row bit 0 << 1) | column bit 0. A part whose offset does not lie
//    behind the header and inside the blob, or is not above the offset of
//    the present part before it, is treated as absent;
//  - named-blob list: a protobuf message whose field 1 repeats {1: name,
//    2: data}; a reader takes the first entry whose name matches.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "map_data/sqlite/binary_data_buffer.h"
#include "map_data/tile/tile_constants.h"
#include "qtk/grid_key.h"

namespace veld {

// One part of a four-part blob header.
struct MultiPartEntry {
  bool present = false;
  uint32_t offset = 0;
  uint32_t length = 0;
};

struct MultiPartHeader {
  MultiPartEntry parts[kMultiPartCount];
};

// Four bytes little-endian; advances the cursor by 4. The caller makes sure
// that four bytes are there.
uint32_t readU32LE(const uint8_t*& cursor);

// True when `data` is null or `len` is below 5; else whether the first four
// bytes (little-endian) equal the CRC-32 of the `len` - 4 bytes behind them.
bool checkBlobCrc(const uint8_t* data, uint32_t len);

// Reads the four-part header of a blob of `blobSize` bytes that starts at
// `blob`. Returns the number of present parts (0 for a null or empty blob).
int32_t parseMultiPartHeader(const uint8_t* blob, int32_t blobSize, MultiPartHeader& header);
// The same from the first `headBytes` bytes of a blob of `blobSize` bytes
// (a head read through an incremental blob handle): offsets are read only
// from the head and checked against the whole blob.
int32_t parseMultiPartHeader(const uint8_t* head, int32_t headBytes, int64_t blobSize, MultiPartHeader& header);

// Copies part `part` of a four-part blob into a new malloc block handed to
// `data` and `size` (the caller frees it). False, leaving both untouched,
// when `blobSize` is at most 4, `part` is above 3, the part is absent or
// its length is 0, or the allocation fails.
bool extractBlobPartBytes(const uint8_t* blob, int32_t blobSize, uint32_t part, uint8_t*& data, uint32_t& size);
// The same, handing the new block to `buffer` (which does not own it: the
// caller frees buffer.getData() with free).
bool extractBlobPart(const uint8_t* blob, int32_t blobSize, BinaryDataBuffer& buffer, uint32_t part);

// Decodes `key` (a quadtree tile id when `quadtree`, else a GridKey), halves
// column and row, lowers the level by 1 and encodes the parent in the same
// form into `parent`. Returns the child's index in its parent,
// (row bit 0 << 1) | column bit 0, or -1 (parent untouched) for a key that
// does not decode or a tile at level 0.
int32_t parentTileKey(uint64_t key, uint64_t& parent, bool quadtree);

// Level, row and the column wrapped into 0 .. 2^level - 1
// (qtk::DecodeGridKey).
inline void decodeGridKey(uint64_t key, int32_t& level, int32_t& column, int32_t& row) {
  qtk::DecodeGridKey(key, level, column, row);
}
// The bare key of the tile (qtk::MakeGridKey).
inline uint64_t encodeGridKey(int32_t level, int32_t column, int32_t row) {
  return qtk::MakeGridKey(level, column, row);
}

// Quadtree id to GridKey at most at level 15 (14): a deeper tile becomes its
// ancestor at that level. 0 for an id without a level marker.
uint64_t gridKeyFromQuadtree15(int32_t tileId);
uint64_t gridKeyFromQuadtree14(int32_t tileId);
// GridKey to quadtree id at most at level 15 (14).
int32_t quadtreeFromGridKey15(uint64_t key);
int32_t quadtreeFromGridKey14(uint64_t key);

// Fills level, row and column from a packed tile record; answers whether the
// level is at most 20.
bool decodePackedTile(const uint8_t p[kPackedTileBytes], int32_t& level, int32_t& row, int32_t& column);

// The tile's text (qtk::FormatGridKeyText): "%X-%X-%X" (column, row,
// level), or with `quadDigits` one digit (row bit << 1) | column bit per
// level, in the `len` bytes of `buf`; nothing happens for a null buffer or
// `len` below 1.
void tileKeyText(char* buf, int32_t len, uint32_t level, uint32_t column, uint32_t row, bool quadDigits);

// Finds the first entry named `name` (of `nameLen` bytes) in a named-blob
// list of `size` bytes and points `out`/`outSize` into `data` at its bytes.
// False for a message that is cut short or malformed before the entry is
// found, and when no entry has that name.
bool findNamedBlob(const uint8_t* data, size_t size, const char* name, size_t nameLen, const uint8_t*& out,
                   size_t& outSize);

}  // namespace veld

namespace fsdata {
// The grid-key decoding under the name the stores use (qtk::DecodeGridKey).
inline void unpackGridKey(uint64_t key, int32_t& level, int32_t& column, int32_t& row) {
  qtk::DecodeGridKey(key, level, column, row);
}
}  // namespace fsdata
