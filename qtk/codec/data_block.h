// A byte block with an ownership mode.
//
// Mode 0 borrows the bytes (the block never frees them), mode 1 has taken
// them over from another owner (a C-allocator block that the block frees),
// mode 2 holds its own private copy. Owned storage is allocated with room for
// one extra byte behind the data, which is always 0.
#pragma once

#include <stdint.h>

namespace vitrel {

inline constexpr int32_t kDataBlockBorrow = 0;
inline constexpr int32_t kDataBlockTakeOver = 1;
inline constexpr int32_t kDataBlockCopy = 2;

class DataBlock {
 public:
  // An empty block (no data, size 0) with the given ownership mode.
  explicit DataBlock(int32_t mode = kDataBlockCopy) : mode_(mode) {}
  // An owning copy (mode 2) of `other`'s bytes; an empty source gives an
  // empty block.
  DataBlock(const DataBlock& other);
  // Blocks are not assigned to one another: an assignment would leave two
  // owners of one allocation.
  DataBlock& operator=(const DataBlock&) = delete;
  ~DataBlock() { Release(); }

  // Frees the bytes when the block owns them (modes 1 and 2) and forgets a
  // borrowed pointer; the size becomes 0. The mode is kept.
  void Release();

  // Assigns `source` and `length` according to the mode:
  //  mode 0 points at the source bytes;
  //  mode 1 takes the source bytes over, then clears `source` and sets
  //    `length` to 0;
  //  mode 2 resizes the block to `length` and copies the bytes.
  // In mode 1, bytes the block took over before are freed first (unless they
  // are the very pointer being assigned). False for any other mode, and in mode 2
  // for null source bytes, a length of 0 or a failed resize; a failing call
  // leaves the block and the arguments unchanged.
  bool Assign(void*& source, uint32_t& length);

  // Resizes an owning block to `n` bytes, keeping the bytes it has: the
  // allocation is (n rounded down to a multiple of 4) + 4 bytes and the byte
  // at index n is 0. False for a block that does not own its storage (mode 0
  // or an unknown mode), for n = 0 and for a size whose allocation is not
  // representable. A failed allocation stops the process.
  bool Resize(uint32_t n);

  // Releases the current storage, then assigns `data` and `length` by the
  // block's mode (as Assign). In mode 2 the bytes may lie inside the block's
  // own storage: they are copied before the old storage is freed.
  bool Attach(void* data, uint32_t length);

  // Releases the current storage, sets the ownership mode and assigns `data`
  // and `length` by the new mode (as Attach).
  bool SetData(void* data, uint32_t length, int32_t mode);

  void* data() const { return data_; }
  uint32_t size() const { return size_; }
  int32_t mode() const { return mode_; }

 private:
  static bool OwnsStorage(int32_t mode) { return mode == kDataBlockTakeOver || mode == kDataBlockCopy; }
  // A fresh copy of `length` bytes of `source` into new storage (mode 2 of
  // Attach and SetData).
  bool AttachCopy(const void* source, uint32_t length);

  void* data_ = nullptr;
  uint32_t size_ = 0;
  int32_t mode_ = kDataBlockCopy;
};

}  // namespace vitrel
