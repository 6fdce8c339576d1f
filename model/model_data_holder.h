// The model data an entity or a parse task keeps until it is parsed.
#pragma once

#include "qtk/codec/data_block.h"
#include "render/base/ref_counted.h"

namespace maco {

// A reference-counted holder of one data block (the model data an entity or
// a parse task keeps until it is parsed).
class ModelDataHolder : public vitrel::RefCounted {
 public:
  ModelDataHolder() = default;
  ~ModelDataHolder() override = default;
  vitrel::DataBlock& Block() { return block_; }
  const vitrel::DataBlock& Block() const { return block_; }

 private:
  vitrel::DataBlock block_;
};

}  // namespace maco
