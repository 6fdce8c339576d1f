#include "map_data/tile/tile_key.h"

#include <stdlib.h>
#include <string.h>

#include "qtk/checksum.h"
#include "qtk/tile_math.h"

namespace veld {

namespace {

constexpr uint32_t kCrcByteShift[kBlobCrcBytes] = {0, 8, 16, 24};

// Decodes a quadtree id; false without a level marker.
bool decodeQuadtree(uint32_t tileId, int32_t& level, int32_t& column, int32_t& row) {
  return qtk::geo::MortonDecode(tileId, column, row, level);
}

uint32_t encodeQuadtree(int32_t level, int32_t column, int32_t row) { return mortonTileId(column, row, level); }

// Scales a tile to at most `maxLevel`.
void clampLevel(int32_t maxLevel, int32_t& level, int32_t& column, int32_t& row) {
  if (level <= maxLevel) return;
  const int32_t shift = level - maxLevel;
  column >>= shift;
  row >>= shift;
  level = maxLevel;
}

uint64_t gridKeyFromQuadtree(int32_t tileId, int32_t maxLevel) {
  int32_t level = 0;
  int32_t column = 0;
  int32_t row = 0;
  if (!decodeQuadtree(static_cast<uint32_t>(tileId), level, column, row)) return 0;
  clampLevel(maxLevel, level, column, row);
  return encodeGridKey(level, column, row);
}

int32_t quadtreeFromGridKey(uint64_t key, int32_t maxLevel) {
  int32_t level = 0;
  int32_t column = 0;
  int32_t row = 0;
  decodeGridKey(key, level, column, row);
  clampLevel(maxLevel, level, column, row);
  return static_cast<int32_t>(encodeQuadtree(level, column, row));
}

// Reads a protobuf varint from [p, end); false when it is cut short or too
// long.
bool readVarint(const uint8_t*& p, const uint8_t* end, uint64_t& value) {
  value = 0;
  for (uint32_t i = 0; i < kProtoMaxVarintBytes; ++i) {
    if (p >= end) return false;
    const uint8_t b = *p++;
    value |= static_cast<uint64_t>(b & 0x7f) << (7 * i);
    if ((b & 0x80) == 0) return true;
  }
  return false;
}

// Skips one field of wire type `wire`; false when it does not fit.
bool skipField(const uint8_t*& p, const uint8_t* end, uint32_t wire) {
  uint64_t v = 0;
  switch (wire) {
    case kProtoWireVarint:
      return readVarint(p, end, v);
    case kProtoWireFixed64:
      if (end - p < 8) return false;
      p += 8;
      return true;
    case kProtoWireFixed32:
      if (end - p < 4) return false;
      p += 4;
      return true;
    case kProtoWireLengthDelimited:
      if (!readVarint(p, end, v)) return false;
      if (v > static_cast<uint64_t>(end - p)) return false;
      p += v;
      return true;
    default:
      return false;
  }
}

// Reads one tag and, for a length-delimited field, its bounds.
struct ProtoField {
  uint32_t number = 0;
  uint32_t wire = 0;
  const uint8_t* bytes = nullptr;  // length-delimited fields only
  size_t length = 0;
};

bool nextField(const uint8_t*& p, const uint8_t* end, ProtoField& field) {
  uint64_t tag = 0;
  if (!readVarint(p, end, tag)) return false;
  field.number = static_cast<uint32_t>(tag >> 3);
  field.wire = static_cast<uint32_t>(tag & 7);
  if (field.wire != kProtoWireLengthDelimited) {
    field.bytes = nullptr;
    field.length = 0;
    return skipField(p, end, field.wire);
  }
  uint64_t len = 0;
  if (!readVarint(p, end, len)) return false;
  if (len > static_cast<uint64_t>(end - p)) return false;
  field.bytes = p;
  field.length = static_cast<size_t>(len);
  p += len;
  return true;
}

}  // namespace

uint32_t readU32LE(const uint8_t*& cursor) {
  uint32_t v = 0;
  for (uint32_t i = 0; i < kBlobCrcBytes; ++i) v |= static_cast<uint32_t>(cursor[i]) << kCrcByteShift[i];
  cursor += kBlobCrcBytes;
  return v;
}

bool checkBlobCrc(const uint8_t* data, uint32_t len) {
  if (data == nullptr || len <= kBlobCrcBytes) return true;
  const uint8_t* cursor = data;
  const uint32_t stored = readU32LE(cursor);
  return stored == qtk::Crc32(data + kBlobCrcBytes, len - kBlobCrcBytes);
}

int32_t parseMultiPartHeader(const uint8_t* blob, int32_t blobSize, MultiPartHeader& header) {
  return parseMultiPartHeader(blob, blobSize, blobSize, header);
}

int32_t parseMultiPartHeader(const uint8_t* head, int32_t headBytes, int64_t blobSize, MultiPartHeader& header) {
  header = MultiPartHeader();
  if (head == nullptr || headBytes < static_cast<int32_t>(kMultiPartFlagBytes) || blobSize < headBytes) return 0;
  const uint8_t flags = head[0];
  uint32_t flagged = 0;
  for (uint8_t f : kMultiPartFlags) flagged += (flags & f) ? 1 : 0;
  // Offsets must lie behind the whole header that the flags announce.
  const int64_t headerEnd = kMultiPartFlagBytes + static_cast<int64_t>(flagged) * kMultiPartOffsetBytes;
  const uint8_t* cursor = head + kMultiPartFlagBytes;
  const uint8_t* const headEnd = head + headBytes;
  int32_t present = 0;
  int32_t previous = -1;
  for (uint32_t i = 0; i < kMultiPartCount; ++i) {
    if ((flags & kMultiPartFlags[i]) == 0) continue;
    if (headEnd - cursor < static_cast<ptrdiff_t>(kMultiPartOffsetBytes)) break;  // header cut short
    const uint32_t offset = readU32LE(cursor);
    if (offset < headerEnd || offset >= blobSize) continue;
    if (previous >= 0 && offset <= header.parts[previous].offset) continue;
    if (previous >= 0) header.parts[previous].length = offset - header.parts[previous].offset;
    header.parts[i].present = true;
    header.parts[i].offset = offset;
    previous = static_cast<int32_t>(i);
    ++present;
  }
  if (previous >= 0) {
    header.parts[previous].length = static_cast<uint32_t>(blobSize - header.parts[previous].offset);
  }
  return present;
}

bool extractBlobPartBytes(const uint8_t* blob, int32_t blobSize, uint32_t part, uint8_t*& data, uint32_t& size) {
  if (blob == nullptr || blobSize <= static_cast<int32_t>(kBlobCrcBytes) || part >= kMultiPartCount) return false;
  MultiPartHeader header;
  parseMultiPartHeader(blob, blobSize, header);
  const MultiPartEntry& entry = header.parts[part];
  if (!entry.present || entry.length == 0) return false;
  auto* copy = static_cast<uint8_t*>(malloc(entry.length));
  if (copy == nullptr) return false;
  memcpy(copy, blob + entry.offset, entry.length);
  data = copy;
  size = entry.length;
  return true;
}

bool extractBlobPart(const uint8_t* blob, int32_t blobSize, BinaryDataBuffer& buffer, uint32_t part) {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  if (!extractBlobPartBytes(blob, blobSize, part, data, size)) return false;
  // A part is shorter than its blob, whose size fits int32.
  buffer.setData(reinterpret_cast<char*>(data), static_cast<int>(size));
  return true;
}

int32_t parentTileKey(uint64_t key, uint64_t& parent, bool quadtree) {
  int32_t level = 0;
  int32_t column = 0;
  int32_t row = 0;
  if (quadtree) {
    if (!decodeQuadtree(static_cast<uint32_t>(key), level, column, row)) return -1;
  } else {
    decodeGridKey(key, level, column, row);
  }
  if (level <= 0) return -1;
  const int32_t child = ((row & 1) << 1) | (column & 1);
  const int32_t parentLevel = level - 1;
  const int32_t parentColumn = column >> 1;
  const int32_t parentRow = row >> 1;
  parent = quadtree ? encodeQuadtree(parentLevel, parentColumn, parentRow)
                    : encodeGridKey(parentLevel, parentColumn, parentRow);
  return child;
}

uint64_t gridKeyFromQuadtree15(int32_t tileId) { return gridKeyFromQuadtree(tileId, kQuadtreeMaxLevel); }
uint64_t gridKeyFromQuadtree14(int32_t tileId) { return gridKeyFromQuadtree(tileId, kMultiPartParentLevel); }
int32_t quadtreeFromGridKey15(uint64_t key) { return quadtreeFromGridKey(key, kQuadtreeMaxLevel); }
int32_t quadtreeFromGridKey14(uint64_t key) { return quadtreeFromGridKey(key, kMultiPartParentLevel); }

bool decodePackedTile(const uint8_t p[kPackedTileBytes], int32_t& level, int32_t& row, int32_t& column) {
  column = static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3] & 0x0f) << 24);
  row = static_cast<int32_t>(p[3] >> 4 | p[4] << 4 | p[5] << 12 | static_cast<uint32_t>(p[6]) << 20);
  level = p[7];
  return level <= kPackedTileMaxLevel;
}

void tileKeyText(char* buf, int32_t len, uint32_t level, uint32_t column, uint32_t row, bool quadDigits) {
  if (len < 1) return;
  qtk::FormatGridKeyText(buf, static_cast<size_t>(len), level, column, row, quadDigits);
}

bool findNamedBlob(const uint8_t* data, size_t size, const char* name, size_t nameLen, const uint8_t*& out,
                   size_t& outSize) {
  if (data == nullptr || (name == nullptr && nameLen > 0)) return false;
  const uint8_t* p = data;
  const uint8_t* const end = data + size;
  while (p < end) {
    ProtoField entry;
    if (!nextField(p, end, entry)) return false;
    if (entry.number != kNamedBlobListField || entry.wire != kProtoWireLengthDelimited) continue;
    const uint8_t* q = entry.bytes;
    const uint8_t* const qend = entry.bytes + entry.length;
    bool named = nameLen == 0;  // a missing name reads as the empty text
    bool hasData = false;
    const uint8_t* blob = nullptr;
    size_t blobLen = 0;
    while (q < qend) {
      ProtoField f;
      if (!nextField(q, qend, f)) return false;
      if (f.wire != kProtoWireLengthDelimited) continue;
      // The last occurrence of a field wins, as in protobuf.
      if (f.number == kNamedBlobNameField) {
        named = f.length == nameLen && (nameLen == 0 || memcmp(f.bytes, name, nameLen) == 0);
      } else if (f.number == kNamedBlobDataField) {
        blob = f.bytes;
        blobLen = f.length;
        hasData = true;
      }
    }
    if (named) {
      out = hasData ? blob : entry.bytes + entry.length;
      outSize = hasData ? blobLen : 0;
      return true;
    }
  }
  return false;
}

}  // namespace veld
