// The stored-tile blob codec: one block holds a header, its check and two
// payload parts (the bmd main buffer and the secondary buffer).
//
// Block layout (little-endian):
//   word 0  first version   u32
//   word 1  second version  u32
//   word 2  time            u32
//   word 3  first part size u32
//   byte 16 status, 17 online flag, 18 status-6 flag, 19 codec version (2)
//   word 5  check           u32: the CRC-32 (zlib's) of bytes 0-19 and of
//                           every byte after the check
//   then the first part, then the second part (the rest of the block).
// Blocks of codec version 1, written before blocks carried a check, have
// no check word: their parts follow byte 19. They are still read (marked
// unchecked); every block written is of version 2.
//
// The codec is stateless. Unpacking reads bytes from the store, which are
// outside input: every size is checked against the block, and a checked
// block must match its check.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>

namespace veld {
namespace mapdata {

struct BlobHeader {
  uint32_t firstVersion = 0;
  uint32_t secondVersion = 0;
  uint32_t time = 0;
  uint8_t status = 0;
  uint8_t online = 0;
  uint8_t status6Flag = 0;
};

struct FreeDeleter {
  void operator()(void* p) const { free(p); }
};
// A block from malloc, freed with free.
using BlobBlock = std::unique_ptr<uint8_t[], FreeDeleter>;

// The two parts of an unpacked block; they point into the block.
struct BlobParts {
  BlobHeader header;
  const uint8_t* first = nullptr;
  uint32_t firstSize = 0;
  const uint8_t* second = nullptr;
  uint32_t secondSize = 0;
  // The block carried a check and matched it (version 2); false for a
  // block of version 1, whose bytes nothing vouches for.
  bool checked = false;
};

class BlobHeaderCodec {
 public:
  // Packs the header and both parts into one block of *blockSize bytes.
  // Null when the block would exceed kMaxBlobBlockBytes, a part pointer is
  // null with a non-zero size, or allocation fails.
  BlobBlock pack(const BlobHeader& header, const uint8_t* first, uint32_t firstSize, const uint8_t* second,
                 uint32_t secondSize, size_t* blockSize) const;
  // Reads a block. False (parts cleared) for a block shorter than its
  // header, larger than kMaxBlobBlockBytes, of another codec version, whose
  // first part runs past its end, or whose bytes do not match its check.
  bool unpack(const uint8_t* block, size_t blockSize, BlobParts* parts) const;
};

}  // namespace mapdata
}  // namespace veld
