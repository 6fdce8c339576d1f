// The byte range the data layer passes between its stores, accessors and
// decoders, and the ordered map of named ranges that a blob decoder fills.
// A buffer never owns its bytes: the operation that produced them says who
// frees them (the store operations hand out malloc'd bytes, freed with free).
#pragma once

#include <stdint.h>

#include <map>
#include <string>

class BinaryDataBuffer {
 public:
  BinaryDataBuffer() = default;
  // Copies share the bytes: only the pointer and the length are copied.
  BinaryDataBuffer(const BinaryDataBuffer&) = default;
  BinaryDataBuffer& operator=(const BinaryDataBuffer&) = default;

  // Stores `data` and `length` when data is not null and length is positive
  // and returns true; otherwise makes the buffer empty and returns false.
  // (Defined here: a buffer is filled once per stored row read, and a call
  // that writes the two fields apart from its caller's use of them costs
  // more than the fields.)
  bool setData(char* data, int length) {
    if (data == nullptr || length <= 0) {
      clear();
      return false;
    }
    data_ = data;
    length_ = static_cast<uint32_t>(length);
    return true;
  }
  char* getData() const { return data_; }
  uint32_t getLength() const { return length_; }
  bool empty() const { return data_ == nullptr; }
  // Makes the buffer empty without freeing anything.
  void clear() {
    data_ = nullptr;
    length_ = 0;
  }

 private:
  char* data_ = nullptr;
  uint32_t length_ = 0;
};

// Part name -> bytes, in name order. Holders of a map decide who frees the
// bytes of its entries (see the operation that filled it).
using BinaryDataMap = std::map<std::string, BinaryDataBuffer>;

// free()s the bytes of every entry and empties the map.
void freeBinaryDataMapBuffers(BinaryDataMap* map);
