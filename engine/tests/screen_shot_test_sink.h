// A screen-shot sink for tests: memory of a set size that counts the calls
// and remembers the size it was asked for.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "engine/orvo_engine_interfaces.h"

class VectorShotSink : public IOrvoScreenShotSink {
 public:
  explicit VectorShotSink(size_t room, bool refuse = false) : refuse_(refuse), bytes(room, 0xEE) {}
  uint8_t* reserve(int32_t width, int32_t height, size_t* capacity) override {
    ++calls;
    askedWidth = width;
    askedHeight = height;
    if (refuse_) return nullptr;
    *capacity = bytes.size();
    return bytes.data();
  }

  bool refuse_;
  std::vector<uint8_t> bytes;
  int calls = 0;
  int32_t askedWidth = 0;
  int32_t askedHeight = 0;
};
