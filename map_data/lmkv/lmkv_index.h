// The persisted key index of an index-mode store: a ring of `capacity`
// slots written into rows 0 and 1 of the store file and read back when the
// store opens. All integers are little-endian.
//
//   row 0, 20 bytes: version (u64), used slots (i32), ring position (i32),
//                    next row (i32)
//   row 1, capacity x 16 bytes: per slot key (i64), row (i32), size (i32)
//
// Slots at or beyond the used count have never been written. A slot of size
// 0 names no value (its key was deleted or written again later). The bytes
// come from a file and are checked in full before any of them is used.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <vector>

#include "map_data/lmkv/lmkv_constants.h"

namespace lmkv {

struct IndexHeader {
  uint64_t version = 0;
  int32_t usedSlots = 0;
  int32_t ringPosition = 0;
  int32_t nextRow = kFirstValueRowIndexed;
};

struct IndexSlot {
  int64_t key = 0;
  int32_t row = 0;
  int32_t size = 0;
};

// Why a read-back index was refused.
enum class IndexError {
  kNone = 0,
  kHeaderLength,  // row 0 is not exactly 20 bytes
  kSlotsLength,   // row 1 is not exactly capacity x 16 bytes
  kVersion,       // the header's version is not the store's
  kShape,         // used slots / ring position / next row impossible for the capacity
  kSlot,          // a written slot names a row outside 2 .. next row - 1, or a negative size
};

void encodeIndexHeader(const IndexHeader& header, uint8_t out[kIndexHeaderBytes]);
std::vector<uint8_t> encodeIndexSlots(const std::vector<IndexSlot>& slots);

// Decodes and checks a read-back index against the store's version and ring
// capacity (1 .. kMaxIndexCapacity). On kNone `header` and `slots`
// (capacity entries) hold it.
IndexError decodeIndex(const uint8_t* headerBytes, size_t headerSize, const uint8_t* slotBytes, size_t slotSize,
                       uint64_t version, int32_t capacity, IndexHeader* header, std::vector<IndexSlot>* slots);

// Visits the written slots that name a value, oldest first: when the ring has
// wrapped (used slots != ring position) positions ring position .. capacity-1
// then 0 .. ring position-1, otherwise 0 .. ring position-1. A later slot of
// the same key supersedes an earlier one.
void forEachLiveSlot(const IndexHeader& header, const std::vector<IndexSlot>& slots,
                     const std::function<void(int32_t position, const IndexSlot& slot)>& visit);

}  // namespace lmkv
