// The glTF parser: decodes a glTF asset (JSON with embedded data URIs, or
// binary GLB) into a GLTFResource: one render batch per triangle primitive of
// every mesh node, with the node's world matrix under its scene's root (the
// axis change of the parse options), its material's five texture slots and
// its tangents (the asset's, or generated); then the resource's memory
// figures. Images are decoded by the render engine's image decoder (PNG,
// JPEG, texture containers with ETC2 data kept compressed or expanded).
// External files are never read: buffers and images must be embedded.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "render/framework/layout/visitor.h"

namespace md {

// Deepest node hierarchy the parser walks; deeper nodes fail the parse.
inline constexpr int32_t kGltfMaxNodeDepth = 64;
// Decode threads a parser may have, and their name (followed by their
// number).
inline constexpr int32_t kGltfMaxDecodeThreads = 5;
inline constexpr char kGltfDecodeThreadName[] = "GLTFParserThread";
// Buffer views compressed with meshoptimizer: the extension's name, the cap
// on all bytes one asset may decode to, and the largest vertex the vertex
// decoder takes.
inline constexpr char kGltfExtMeshopt[] = "EXT_meshopt_compression";
// The material extension that marks a material unlit.
inline constexpr char kGltfExtUnlit[] = "KHR_materials_unlit";
inline constexpr char kGltfExtQuantization[] = "KHR_mesh_quantization";
// Texture and material extensions read: a basisu texture is not decoded
// (its slot has no image); the base-colour texture's transform, the
// emissive strength and the clearcoat factor reach the batch.
inline constexpr char kGltfExtBasisu[] = "KHR_texture_basisu";
inline constexpr char kGltfExtTextureTransform[] = "KHR_texture_transform";
inline constexpr char kGltfExtEmissiveStrength[] = "KHR_materials_emissive_strength";
inline constexpr char kGltfExtClearcoat[] = "KHR_materials_clearcoat";
inline constexpr size_t kGltfMaxMeshoptBytes = size_t{64} << 20;
inline constexpr uint64_t kGltfMaxMeshoptVertexStride = 256;
// Stored (quantised) attribute elements are padded to this many bytes.
inline constexpr size_t kGltfStoredAlignment = 4;
// Results of decoding the meshopt views.
inline constexpr int kMeshoptOk = 0;
inline constexpr int kMeshoptBadExtension = 1;
inline constexpr int kMeshoptBadRange = 2;
inline constexpr int kMeshoptBadMode = 3;
inline constexpr int kMeshoptNoSource = 4;
inline constexpr int kMeshoptBadFilter = 5;
inline constexpr int kMeshoptBadSize = 6;
inline constexpr int kMeshoptDecodeFailed = 7;

class GLTFParser : public vitrel::Parser {
 public:
  // `decode_threads` 0: images are decoded on the parsing thread (kept
  // within 0..kGltfMaxDecodeThreads).
  explicit GLTFParser(int32_t decode_threads = 0)
      : decode_threads_(decode_threads < 0
                            ? 0
                            : (decode_threads > kGltfMaxDecodeThreads ? kGltfMaxDecodeThreads : decode_threads)) {}
  ~GLTFParser() override;

  // The parameter's bytes are the asset, its resource a GLTFResource, its
  // auxiliary pointer the ModelParserParam (may be null: the defaults). The
  // resource on success, null on failure (bad asset, a node cycle or a too
  // deep hierarchy, an accessor or inverse-bind-matrix accessor out of its
  // view, a meshopt view that does not decode within its bounds, a joint
  // beyond its skin, a target of another kind).
  void* DoParse(vitrel::ParserParameter* param) override;

  int32_t GetDecodeThreads() const { return decode_threads_; }

 private:
  int32_t decode_threads_;
};

}  // namespace md
