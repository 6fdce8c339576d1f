// Tagged values and value lists of the render engine.
//
// A Value is 12 bytes on 4-byte boundaries: an 8-byte payload (two 32-bit
// halves) and a 32-bit tag whose bits 0..25 hold the size in bytes and bits
// 26..31 the kind code. Up to 8 bytes live in the payload itself; larger
// values live in a heap block (MemAlloc) whose pointer is the payload.
// Readers check the kind before they read.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "qtk/refcount.h"

namespace vitrel {

// Kind codes used by the engine itself; subsystems define further codes.
enum ValueKind : uint32_t {
  kValueInt32 = 5,
  kValueInt64 = 7,
  kValuePointer = 8,
  kValueUint64 = 8,  // the parameter dump prints the pointer code as uint64
  kValueFloat = 9,
  kValueBytes = 13,   // a plain byte block
  kValueString = 14,  // the text without terminator
  kValueVec3d = 20,   // three doubles
  kValueVec4f = 22,   // four floats
  kValueRecti = 24,   // four 32-bit integers
  kValueEmpty = 27,
};

inline constexpr uint32_t kValueSizeBits = 26;
inline constexpr uint32_t kValueSizeMask = (1u << kValueSizeBits) - 1;  // largest size: 67,108,863
inline constexpr uint32_t kValueKindMax = 63;
inline constexpr uint32_t kValueEmptyTag = uint32_t{kValueEmpty} << kValueSizeBits;  // 0x6C000000
inline constexpr uint32_t kValueInlineSize = 8;

class Value {
 public:
  // An empty value: kind 27, size 0.
  Value() : payload_{0, 0}, tag_(kValueEmptyTag) {}
  Value(const Value& other);
  Value& operator=(const Value& other);
  // Frees the heap block of a value larger than 8 bytes.
  ~Value() { Clear(); }

  uint32_t GetTag() const { return tag_; }
  uint32_t GetSize() const { return tag_ & kValueSizeMask; }
  uint32_t GetKind() const { return tag_ >> kValueSizeBits; }
  bool IsEmpty() const { return GetKind() == kValueEmpty; }

  // Frees the heap block when the size in the tag is 9 or more, then zeroes
  // the 8 payload bytes. The tag is left as it was.
  void Clear();
  // Frees the heap block held in the payload (a value of 9 bytes or more)
  // and sets the payload pointer to null. The tag is left as it was.
  void FreePayload();

  // Stores `size` bytes from `src` as a value of `kind`. A heap block that
  // is at least as large is reused (old bytes zeroed first); otherwise a
  // block of exactly `size` bytes is made; 8 bytes or fewer go inline. With a
  // null `src` the bytes read as zero. Returns false, changing nothing, when
  // the size does not fit the tag's 26 bits or the kind its 6 bits.
  bool SetBytes(const void* src, uint32_t size, uint32_t kind);

  // The value's bytes (inline or heap), GetSize() of them; null for a
  // cleared value larger than 8 bytes.
  const void* Data() const;

  // Typed producers.
  void SetInt32(int32_t v) { SetBytes(&v, sizeof v, kValueInt32); }
  void SetInt64(int64_t v) { SetBytes(&v, sizeof v, kValueInt64); }
  void SetPointer(const void* p);
  void SetFloat(float v) { SetBytes(&v, sizeof v, kValueFloat); }
  // Returns false for text too long for the tag.
  bool SetString(const char* text, size_t length);
  bool SetString(const std::string& text) { return SetString(text.data(), text.size()); }

  // Typed readers: each yields 0 (or null, or "") unless the kind and size
  // match.
  int32_t AsInt32() const;
  int64_t AsInt64() const;
  void* AsPointer() const;
  float AsFloat() const;
  // The text of a kind-14 value; empty for any other value.
  std::string ToString() const;

  // Same kind, size and bytes.
  bool Equals(const Value& other) const;

 private:
  void* HeapBlock() const;
  void SetHeapBlock(void* block);

  uint32_t payload_[2];
  uint32_t tag_;
};

static_assert(sizeof(Value) == 12, "Value is packed into 12 bytes");
static_assert(alignof(Value) == 4, "Value lives on 4-byte boundaries");

// A list of values: the first three inline, the rest in a heap vector made
// on first need. A list belongs to one thread at a time; it is handed
// between subsystems behind a shared pointer (MakeShared).
class Variants {
 public:
  static constexpr int kInlineCount = 3;
  static constexpr int kMaxCount = 32767;

  Variants();
  // Frees the heap values, zeroes the count field and clears the inline
  // values.
  virtual ~Variants();
  Variants(const Variants&) = delete;
  Variants& operator=(const Variants&) = delete;

  // Appends a copy. Returns false, changing nothing, once the list holds
  // kMaxCount values (the count is 16-bit).
  bool Add(const Value& value);

  int Count() const { return count_; }
  // Value `index`, or null for an index out of range.
  const Value* Get(int index) const;
  Value* Get(int index);

  // The leading 16-bit field (-1 unless set); its meaning is the user's.
  int16_t GetId() const { return id_; }
  void SetId(int16_t id) { id_ = id; }

  // Wraps a heap list in a shared pointer that deletes it. Null gives an
  // empty pointer.
  static qtk::shared_ptr<Variants> MakeShared(Variants* list);

  // The four floats of a kind-22 value (its own bytes, inline or heap);
  // any other value, or one of fewer than 16 bytes, answers a process-wide
  // zeroed value instead, so a reader always gets four readable floats.
  static const float* GetType22Payload(const Value& value);
  // The float of a kind-9 value of 4 bytes; 0 for any other value.
  static float GetFloatPayload(const Value& value);

 private:
  int16_t id_;
  int16_t count_;
  Value inline_[kInlineCount];
  int32_t ref_count_;
  std::unique_ptr<std::vector<Value>> heap_;  // entries past the inline ones
};

}  // namespace vitrel
