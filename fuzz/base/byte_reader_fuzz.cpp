// Compact binary records as the tiles and overlays deliver them, read
// through the map core's byte reader: the input is the record, and its bytes
// also choose the reads (integers, variable-length numbers, skips and bit
// fields of any width), so that every read meets every kind of bad length.
#include <stddef.h>
#include <stdint.h>

#include "map_base/core/util/byte_reader.h"

namespace {

// The reader's position may never pass its end.
void Check(const maco::ByteReader& reader) {
  if (reader.GetPosition() < 0 || static_cast<uint32_t>(reader.GetPosition()) > reader.GetSize()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > maco::ByteReader::kMaxSize) return 0;
  maco::ByteReader record;
  record.Attach(data, static_cast<uint32_t>(size));
  // The script: one byte per read, from the end of the input backwards; a
  // bit read takes the byte after it as its width.
  for (size_t next = size; next > 0;) {
    const uint8_t op = data[--next];
    const int32_t before = record.GetPosition();
    bool ok = true;
    uint8_t u8 = 0;
    uint16_t u16 = 0;
    uint32_t u32 = 0;
    uint64_t u64 = 0;
    int32_t s32 = 0;
    // Bit widths -2 to 35: the valid ones and a few on either side.
    int32_t width = 0;
    if (op % 10 == 7 || op % 10 == 8) width = next > 0 ? data[--next] % 38 - 2 : 0;
    switch (op % 10) {
      case 0:
        ok = record.ReadByte(&u8);
        break;
      case 1:
        ok = record.ReadUInt16(&u16);
        break;
      case 2:
        ok = record.ReadUInt32(&u32);
        break;
      case 3:
        ok = record.ReadUInt64(&u64);
        break;
      case 4:
        ok = record.Skip(op / 10u);
        break;
      case 5:
        record.ReadVarUInt(&u32);
        break;
      case 6:
        record.BeginBits();
        break;
      case 7:
        ok = record.ReadBits(width, &u32);
        break;
      case 8:
        ok = record.ReadSignedBits(width, &s32);
        break;
      default:
        record.EndBits();
        break;
    }
    // A failed read leaves the position where it was.
    if (!ok && record.GetPosition() != before) __builtin_trap();
    Check(record);
  }
  record.EndBits();
  Check(record);
  return 0;
}
