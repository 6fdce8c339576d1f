// Payload builders: MessagePack arrays and maps that business code fills
// element by element (through msgpack-c's packer) and then moves into a
// record or nests into another builder.
//
// A builder's storage starts with a 5-byte placeholder header (array 32 or
// map 32 of count 131,072); the finished document gets the smallest header
// for the real count, written so that it ends where the elements begin, so
// the elements are never moved. Storage is a 128-byte inline area, then a
// heap block whose capacity doubles until the bytes fit. When storage cannot
// grow the builder reports no document until it is reset.
#pragma once

#include <stdint.h>

#include <string>

#include "telemetry/opt/opt_record.h"

namespace opt {

// The storage and the header handling both builders own.
class OptPackStorage {
 public:
  explicit OptPackStorage(bool isMap);
  OptPackStorage(const OptPackStorage&) = delete;
  OptPackStorage& operator=(const OptPackStorage&) = delete;

  // Size 0, then the placeholder header; the storage is kept.
  void reset();
  // Appends bytes, growing the storage; false (and the builder failed) when
  // it cannot grow.
  bool append(const void* bytes, size_t length);
  // The finished document of `count` elements: its first byte and length,
  // and its offset in the storage. False for a failed builder.
  bool document(uint32_t count, const uint8_t** data, uint32_t* length, uint32_t* offset);
  // The finished document's first byte and its length in *length (when
  // given); null and length 0 for a failed builder.
  const uint8_t* documentData(uint32_t count, uint32_t* length);
  // Becomes a copy of `other`'s bytes.
  bool copyFrom(const OptPackStorage& other);
  // Gives the finished document of `count` elements to `buffer`; the
  // storage is the empty inline area afterwards. False for a failed builder.
  bool moveTo(uint32_t count, IOptRecordBuffer* buffer);
  bool failed() const { return failed_; }

 private:
  uint8_t* bytes() { return heap_ != nullptr ? heap_.get() : inline_; }
  const uint8_t* bytes() const { return heap_ != nullptr ? heap_.get() : inline_; }
  bool grow(size_t needed);

  bool isMap_;
  bool failed_ = false;
  uint8_t inline_[kInlineStorageSize];
  OptHeapBlock heap_;
  size_t capacity_ = kInlineStorageSize;
  size_t size_ = 0;
};

class IOptRecordMap;

class IOptRecordArray {
 public:
  IOptRecordArray();
  ~IOptRecordArray() = default;
  IOptRecordArray(const IOptRecordArray&) = delete;
  IOptRecordArray& operator=(const IOptRecordArray&) = delete;

  // Each adds one element; false when nothing was added.
  bool addInt8(int8_t value);
  bool addUInt8(uint8_t value);
  bool addInt16(int16_t value);
  bool addUInt16(uint16_t value);
  bool addInt32(int32_t value);
  bool addUInt32(uint32_t value);
  bool addInt64(int64_t value);
  bool addUInt64(uint64_t value);
  bool addBool(bool value);
  bool addFloat(float value);
  bool addDouble(double value);
  bool addString(const std::string& text);
  // Null adds an empty string.
  bool addCString(const char* text);
  // Zero-terminated UTF-16, written as UTF-8; null adds an empty string.
  bool addWString(const char16_t* text);
  bool addStringN(const char* text, uint32_t length);
  // Copies of the other builder's finished document; it stays unchanged.
  bool addArray(IOptRecordArray& array);
  bool addMap(IOptRecordMap& map);
  bool addBinary(const void* bytes, uint32_t length);
  // Bytes that already encode one value, copied as they are.
  bool addRaw(const void* bytes, uint32_t length);
  void reset();
  // The finished document (valid until the builder changes); null and 0
  // when it has none.
  const uint8_t* getData(uint32_t* length);
  uint32_t count() const { return count_; }

 private:
  bool added(bool ok);

  OptPackStorage storage_;
  uint32_t count_ = 0;
};

class IOptRecordMap {
 public:
  IOptRecordMap();
  ~IOptRecordMap() = default;
  IOptRecordMap(const IOptRecordMap&) = delete;
  IOptRecordMap& operator=(const IOptRecordMap&) = delete;

  // Each puts one pair, the key a zero-terminated text (null: empty);
  // false when nothing was put.
  bool putInt8(const char* key, int8_t value);
  bool putUInt8(const char* key, uint8_t value);
  bool putInt16(const char* key, int16_t value);
  bool putUInt16(const char* key, uint16_t value);
  bool putInt32(const char* key, int32_t value);
  bool putUInt32(const char* key, uint32_t value);
  bool putInt64(const char* key, int64_t value);
  bool putUInt64(const char* key, uint64_t value);
  bool putFloat(const char* key, float value);
  bool putDouble(const char* key, double value);
  bool putBool(const char* key, bool value);
  bool putString(const char* key, const std::string& text);
  bool putCString(const char* key, const char* text);
  bool putWString(const char* key, const char16_t* text);
  bool putStringN(const char* key, const char* text, uint32_t length);
  bool putArray(const char* key, IOptRecordArray& array);
  bool putMap(const char* key, IOptRecordMap& map);
  // This builder becomes a copy of `other`'s storage and count.
  bool assign(const IOptRecordMap& other);
  bool putBinary(const char* key, const void* bytes, uint32_t length);
  bool putRaw(const char* key, const void* bytes, uint32_t length);
  void reset();
  const uint8_t* getData(uint32_t* length);
  // Hands the finished document to `buffer` (a record's payload) and
  // starts this builder afresh. False when it has no document.
  bool moveTo(IOptRecordBuffer* buffer);
  uint32_t count() const { return count_; }

 private:
  bool key(const char* text);
  bool added(bool ok);

  OptPackStorage storage_;
  uint32_t count_ = 0;
};

}  // namespace opt
