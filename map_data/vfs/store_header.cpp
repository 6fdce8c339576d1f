/*
 * Translates the first 100 bytes of a database file between the stores' field order and masks and
 * SQLite's standard header, in both directions, and reads the page size and page count straight
 * from the stored form. Both translators clear their output before reading their input, so the two
 * buffers must not overlap. Reading sorts a header into empty, store or foreign, while writing
 * takes the input for a standard header without looking at its magic. No state is kept between
 * calls.
 */
#include "map_data/vfs/store_header.h"

#include <string.h>

#include "map_data/vfs/byte_order.h"
#include "map_data/vfs/vfs_constants.h"

namespace fsdata {

using namespace vfsk;
using namespace bytes;

const uint8_t kStoreMagic[kStoreMagicSize] = {'V', 'E', 'L', 'D', '-', 'J', 'Q', 0};

namespace header_bytes {

const uint8_t kStdMagic[kStdMagicSize] = {'S', 'Q', 'L', 'i', 't', 'e', ' ', 'f', 'o', 'r', 'm', 'a', 't', ' ', '3', 0};
// What SQLite is shown for a file that is not ours: not its magic, so the
// file is refused as not a database.
const uint8_t kForeignMagic[kStdMagicSize] = {'n', 'o', 't', ' ', 'a', ' ', 's', 't',
                                              'o', 'r', 'e', ' ', 'f', 'i', 'l', 'e'};

// Listed in the order of bytes 92..99, not in field order. The copy in the file is not consulted
// when unmasking, which uses the constants, so a changed mask would make existing files decode
// wrongly.
const uint8_t kMasks[8] = {kMaskPageSizeLow, kMaskPageSizeHigh, kMaskWriteVersion, kMaskReadVersion,
                           kMaskReserved,    kMaskFraction1,    kMaskFraction2,    kMaskFraction3};
// Indexed together with kFractionMasks: entry i of both belongs to stored byte kOurFractions + i.
const uint8_t kFractions[3] = {kFractionMax, kFractionMin, kFractionLeaf};
const uint8_t kFractionMasks[3] = {kMaskFraction1, kMaskFraction2, kMaskFraction3};

// A page-size byte of 0 stands for 0 (an unset header), never unmasked.
uint8_t unmaskSize(uint8_t stored, uint8_t mask) { return stored == 0 ? 0 : static_cast<uint8_t>(stored ^ mask); }

bool allZero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (p[i] != 0) return false;
  }
  return true;
}

}  // namespace header_bytes

using namespace header_bytes;

StoreHeaderKind storeHeaderToStandard(const uint8_t* stored, uint8_t* standard) {
  memset(standard, 0, kStoreHeaderSize);
  // Has to come before the magic test, or a new file, whose header reads as zeros, would be
  // classed as foreign and refused.
  if (allZero(stored, kStoreHeaderSize)) return StoreHeaderKind::kEmpty;
  if (memcmp(stored, kStoreMagic, kStoreMagicSize) != 0) {
    memcpy(standard, kForeignMagic, kStdMagicSize);
    return StoreHeaderKind::kForeign;
  }
  memcpy(standard, kStdMagic, kStdMagicSize);
  standard[kStdPageSize] = unmaskSize(stored[kOurPageSizeLow], kMaskPageSizeLow);
  standard[kStdPageSize + 1] = unmaskSize(stored[kOurPageSizeHigh], kMaskPageSizeHigh);
  standard[kStdWriteVersion] = stored[kOurWriteVersion] ^ kMaskWriteVersion;
  standard[kStdReadVersion] = stored[kOurReadVersion] ^ kMaskReadVersion;
  standard[kStdReserved] = stored[kOurReserved] ^ kMaskReserved;
  // The flags cover all three bytes together, so a header masked in one byte and plain in another
  // counts as neither form.
  bool masked = true;
  bool plain = true;
  for (size_t i = 0; i < 3; ++i) {
    masked = masked && stored[kOurFractions + i] == (kFractions[i] ^ kFractionMasks[i]);
    plain = plain && stored[kOurFractions + i] == kFractions[i];
  }
  for (size_t i = 0; i < 3; ++i) {
    // Fractions that are neither form reach SQLite as they are and fail its
    // check (the file is not a database).
    standard[kStdFractions + i] =
        (masked || plain) ? kFractions[i] : static_cast<uint8_t>(stored[kOurFractions + i] ^ 0xFF);
  }
  memcpy(standard + kStdChangeCounter, stored + kOurChangeCounter, 4);
  memcpy(standard + kStdPageCount, stored + kOurPageCount, 4);
  memcpy(standard + kStdFreelistTrunk, stored + kOurFreelistTrunk, 4);
  memcpy(standard + kStdMeta, stored + kOurMeta, kMetaBytes);
  memcpy(standard + kStdVersionValidFor, stored + kOurVersionValidFor, 4);
  memcpy(standard + kStdWriterVersion, stored + kOurWriterVersion, 4);
  return StoreHeaderKind::kStore;
}

void standardHeaderToStore(const uint8_t* standard, uint8_t* stored) {
  memset(stored, 0, kStoreHeaderSize);
  memcpy(stored, kStoreMagic, kStoreMagicSize);
  stored[kOurWriteVersion] = standard[kStdWriteVersion] ^ kMaskWriteVersion;
  stored[kOurReadVersion] = standard[kStdReadVersion] ^ kMaskReadVersion;
  stored[kOurReserved] = standard[kStdReserved] ^ kMaskReserved;
  for (size_t i = 0; i < 3; ++i) stored[kOurFractions + i] = standard[kStdFractions + i] ^ kFractionMasks[i];
  memcpy(stored + kOurChangeCounter, standard + kStdChangeCounter, 4);
  memcpy(stored + kOurPageCount, standard + kStdPageCount, 4);
  memcpy(stored + kOurFreelistTrunk, standard + kStdFreelistTrunk, 4);
  // A zero size byte is stored as the mask itself and unmasks to 0 again: for 4096 the standard
  // bytes are 0x10 and 0x00, so the second is written as kMaskPageSizeHigh.
  stored[kOurPageSizeLow] = standard[kStdPageSize] ^ kMaskPageSizeLow;
  stored[kOurPageSizeHigh] = standard[kStdPageSize + 1] ^ kMaskPageSizeHigh;
  memcpy(stored + kOurMeta, standard + kStdMeta, kMetaBytes);
  memcpy(stored + kOurVersionValidFor, standard + kStdVersionValidFor, 4);
  put32(stored + kOurWriterVersion, kStoreWriterVersion);
  memcpy(stored + kOurMasks, kMasks, sizeof(kMasks));
}

uint32_t storeHeaderPageSize(const uint8_t* stored) {
  if (memcmp(stored, kStoreMagic, kStoreMagicSize) != 0) return 0;
  // High byte 0x00 with low byte 0x10 gives 4096; 0x01 with 0x00 gives 65536. Bits 0-7 have no
  // stored byte and stay 0.
  uint32_t size = (uint32_t(unmaskSize(stored[kOurPageSizeHigh], kMaskPageSizeHigh)) << 16) |
                  (uint32_t(unmaskSize(stored[kOurPageSizeLow], kMaskPageSizeLow)) << 8);
  // A power of two shares no bit with its predecessor; 6144 & 6143 is 4096, so 6144 yields 0.
  if (size < kMinPageSize || size > kMaxPageSize || (size & (size - 1)) != 0) return 0;
  return size;
}

// Does not check the magic, unlike storeHeaderPageSize, so the result has a meaning only for a
// header already known to be a store's.
uint32_t storeHeaderPageCount(const uint8_t* stored) { return get32(stored + kOurPageCount); }

}  // namespace fsdata
