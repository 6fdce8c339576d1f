// The glTF parser: decodes a glTF asset (JSON with embedded data URIs, or
// binary GLB) into a GLTFResource: one render batch per triangle primitive of
// every mesh node, with the node's world matrix. Images are decoded by the
// application layer's image decoder. External files are never read: buffers
// and images must be embedded.
#pragma once

#include <stdint.h>

#include "render/framework/layout/visitor.h"

namespace md {

// Deepest node hierarchy the parser walks; deeper nodes fail the parse.
inline constexpr int32_t kGltfMaxNodeDepth = 64;

class GLTFParser : public vitrel::Parser {
 public:
  // `decode_threads` 0: images are decoded on the parsing thread.
  explicit GLTFParser(int32_t decode_threads = 0) : decode_threads_(decode_threads) {}
  ~GLTFParser() override;

  // The parameter's bytes are the asset, its resource a GLTFResource. The
  // resource on success, null on failure (bad asset, a node cycle or a too
  // deep hierarchy, an accessor out of range, a target of another kind).
  void* DoParse(vitrel::ParserParameter* param) override;

  int32_t GetDecodeThreads() const { return decode_threads_; }

 private:
  int32_t decode_threads_;
};

}  // namespace md
