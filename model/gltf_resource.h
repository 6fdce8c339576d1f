// A decoded glTF model: its render batches (one per triangle primitive of a
// mesh node) with their CPU vertex and index data, materials (five texture
// slots each) and node world matrices, the tangents, and the decoded images.
// On the render thread Create packs every batch's vertex data into one
// vertex buffer and its indexes into one index buffer (each batch keeps its
// byte offsets into them) and makes one texture per distinct pair of image
// and sampler.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/framework/graphics_resource.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_states.h"
#include "render/system/texture.h"
#include "render/system/texture_desc.h"

namespace vitrel {
class IndexBuffer;
class RenderSystem;
class Texture;
class VertexBuffer;
}  // namespace vitrel

namespace md {

// Vertex-semantic bits of a batch or resource.
inline constexpr uint32_t kGltfSemanticPosition = 1;
inline constexpr uint32_t kGltfSemanticTexcoord = 256;
inline constexpr uint32_t kGltfSemanticNormal = 4096;
inline constexpr uint32_t kGltfSemanticTangent = 0x2000;
// Packed vertex format words (component count, type float, shape).
inline constexpr uint32_t kGltfFormatFloat3 = 0x200203;
inline constexpr uint32_t kGltfFormatFloat2 = 0x300202;
inline constexpr uint32_t kGltfFormatFloat4 = 0x100204;
// Bytes of one tangent (x, y, z and the handedness 1.0).
inline constexpr uint32_t kGltfTangentStride = 16;
// Alpha modes of a batch's material.
inline constexpr int32_t kGltfAlphaOpaque = 0;
inline constexpr int32_t kGltfAlphaMask = 1;
inline constexpr int32_t kGltfAlphaBlend = 2;
// Buffer usage of the GPU objects.
inline constexpr uint32_t kGltfBufferUsage = 0x200001;
// Texture index meaning "none".
inline constexpr int32_t kGltfNoTexture = -1;
// Index sizes of the GPU index buffers: 16-bit unless an index accessor of
// the decoded scenes is 32-bit (8-bit indexes are always widened).
inline constexpr uint32_t kGltfIndexSize16 = 2;
inline constexpr uint32_t kGltfIndexSize32 = 4;
// Skin joints per vertex (JOINTS_0 / WEIGHTS_0).
inline constexpr size_t kGltfJointsPerVertex = 4;
// Skin index meaning "none".
inline constexpr int32_t kGltfNoSkin = -1;

// glTF accessor component types (as the glTF document numbers them).
inline constexpr int32_t kGltfComponentByte = 5120;
inline constexpr int32_t kGltfComponentUnsignedByte = 5121;
inline constexpr int32_t kGltfComponentShort = 5122;
inline constexpr int32_t kGltfComponentUnsignedShort = 5123;
inline constexpr int32_t kGltfComponentFloat = 5126;

// A vertex attribute kept in its stored integer format for a GPU that
// dequantises it (ModelParserParam::gpu_dequant): the accessor's elements
// packed to `stride` bytes each.
struct GLTFStoredAttribute {
  int32_t component_type = 0;  // kGltfComponent*
  uint32_t components = 0;
  bool normalized = false;
  uint32_t stride = 0;
  std::vector<uint8_t> data;
  bool Empty() const { return data.empty(); }
};

// Sampler codes of a texture slot: the filter of a (magnification,
// minification) pair and the wrap of S and T.
inline constexpr int32_t kGltfFilterNearest = 8;  // NEAREST / NEAREST, and any pair not listed
// A texture without a sampler: LINEAR / LINEAR_MIPMAP_LINEAR, repeating.
inline constexpr int32_t kGltfFilterDefault = 7;
inline constexpr int32_t kGltfFilterLast = 11;
inline constexpr int32_t kGltfWrapRepeat = 1;
inline constexpr int32_t kGltfWrapMirrored = 2;
inline constexpr int32_t kGltfWrapClamp = 3;
inline constexpr int32_t kGltfWrapOther = 255;

// The five texture slots of a material, in this order.
inline constexpr size_t kGltfSlotBaseColor = 0;
inline constexpr size_t kGltfSlotMetallicRoughness = 1;
inline constexpr size_t kGltfSlotNormal = 2;
inline constexpr size_t kGltfSlotOcclusion = 3;
inline constexpr size_t kGltfSlotEmissive = 4;
inline constexpr size_t kGltfTextureSlots = 5;

// One texture slot of a batch's material: the image (index into the
// resource's images, kGltfNoTexture for none, a basisu texture or an image
// without data), the sampler as the asset gives it (wraps kGltfWrap*, 255
// for a mode the engine does not know), the texture-coordinate set, and the
// texture Create made for the pair (image, sampler).
struct GLTFTextureSlot {
  int32_t image = kGltfNoTexture;
  vitrel::SamplerDesc sampler;
  uint8_t texcoord = 0;
  vitrel::SmartPtr<vitrel::Texture> texture;
};

// One decoded glTF image (one per image the materials use, decoded once):
// RGBA pixels, or the blocks of a compressed (ETC2) image with its levels.
struct GLTFImage {
  int32_t source = -1;  // the glTF image
  // The decode thread that decoded it (-1: the parsing thread).
  int32_t decode_thread = -1;
  int32_t width = 0;
  int32_t height = 0;
  // The image's format code (RGBA8, or a block-compressed code) and the
  // levels it holds above its base level.
  uint32_t format = vitrel::TextureDesc::kDefaultFormat;
  uint16_t levels = 0;
  std::vector<uint8_t> pixels;  // emptied once the textures exist
};

// The tangents of one or more batches (four floats a vertex: x, y, z and
// the handedness), generated from positions and texture coordinates or
// taken from the asset; batches sharing the accessors share one.
struct GLTFTangents {
  std::vector<float> values;
  uint32_t vertex_count = 0;
  bool generated = false;
  // Byte offset in the resource's vertex buffer (after Create).
  uint32_t offset = 0;
};

// A texture Create made: the image and sampler it was made for.
struct GLTFTexture {
  int32_t image = kGltfNoTexture;
  vitrel::SamplerDesc sampler;
  vitrel::SmartPtr<vitrel::Texture> texture;
};

// Whether a filter code has a mipmapped minification.
bool GltfFilterIsMipmapped(int32_t filter);
// The same filter without mipmaps (0, 1 -> 8; 2, 3 -> 9; 4, 5 -> 10;
// 6, 7 -> 11); other codes as they are.
uint32_t GltfFilterWithoutMipmaps(uint32_t filter);
// Whether two slots' samplers are equal (filter and both wraps).
bool GltfSameSampler(const vitrel::SamplerDesc& a, const vitrel::SamplerDesc& b);
// The render engine's sampler of a slot: its filter code (0-11; any other
// value nearest / nearest) and its wraps (any other wrap repeats).
vitrel::SamplerDesc GltfEngineSampler(const vitrel::SamplerDesc& slot);

// One vertex element of a batch: where its values sit in the interleaved
// vertex data.
struct GLTFVertexElement {
  uint32_t semantic = 0;
  uint32_t format = 0;
  uint32_t offset = 0;
};

struct GLTFRenderBatch {
  bool visible = true;
  // The mesh it came from and its material (index into the asset's
  // materials, -1 without one) and their names.
  std::string mesh_name;
  int32_t material = -1;
  std::string material_name;
  // Centre of the primitive's box in the node's space.
  float centre[3] = {0.0f, 0.0f, 0.0f};
  // Interleaved vertex data: position (3 floats), then the normal (3 floats)
  // when the semantic word has it, then texture coordinates (2 floats).
  std::vector<uint8_t> vertex_data;
  uint32_t stride = 0;
  uint32_t vertex_count = 0;
  uint32_t semantics = 0;
  std::vector<GLTFVertexElement> elements;
  std::vector<uint32_t> indexes;
  uint32_t index_count = 0;
  // Material.
  float base_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float emissive[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool emissive_flag = false;
  float metallic = 1.0f;
  float roughness = 1.0f;
  float material_block[16] = {};
  int32_t alpha_mode = kGltfAlphaOpaque;
  float alpha_cutoff = 0.5f;
  float emissive_strength = 1.0f;
  float clearcoat = 0.0f;
  float normal_scale = 1.0f;
  float occlusion_strength = 1.0f;
  // The base-colour texture's transform (column-major, acting on (u, v, 0,
  // 1); identity without one).
  float texture_transform[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Both faces drawn (no culling).
  bool double_sided = false;
  // The material is unlit (the PBR effects lay it out with the default
  // layout).
  bool unlit = false;
  // The material's texture slots (kGltfSlot* order).
  GLTFTextureSlot textures[kGltfTextureSlots];
  // Index into the resource's tangents (-1: none); the semantic word then
  // has the tangent bit.
  int32_t tangents = -1;
  // The position as stored (quantised) when the GPU dequantises it;
  // vertex_data then holds its float copy.
  GLTFStoredAttribute stored_position;
  // Skinning: the node's skin, and per vertex four joint numbers and four
  // weights (empty without JOINTS_0 and WEIGHTS_0).
  int32_t skin = kGltfNoSkin;
  std::vector<uint16_t> joints;
  std::vector<float> weights;
  // The rest pose's joint matrices (16 floats per joint of the skin,
  // column-major): inverse(world(mesh node)) x world(joint node) x inverse
  // bind matrix.
  std::vector<float> rest_joint_matrices;
  // World matrix of the batch's node (column-major).
  float world_matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // GPU objects (render thread, after Create): the resource's one vertex
  // buffer and one index buffer, and where the batch's data lies in them
  // (bytes): its interleaved vertices, its stored positions, its joint
  // numbers and weights (four floats a vertex each, skinned batches), and
  // its first index (in indexes of the resource's index size).
  vitrel::SmartPtr<vitrel::VertexBuffer> vertex_buffer;
  vitrel::SmartPtr<vitrel::IndexBuffer> index_buffer;
  uint32_t vertex_offset = 0;
  uint32_t stored_position_offset = 0;
  uint32_t joint_offset = 0;
  uint32_t weight_offset = 0;
  uint32_t first_index = 0;
  bool has_stored_position = false;
  bool has_skin_streams = false;

  // The element of `semantic`, or null.
  const GLTFVertexElement* FindElement(uint32_t semantic) const;
};

// A node's local rest transform as the asset gives it (a node given by a
// matrix keeps the identity parts; glTF animates only nodes given by their
// parts).
struct GLTFNodeRest {
  float translation[3] = {0.0f, 0.0f, 0.0f};
  float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
  float scale[3] = {1.0f, 1.0f, 1.0f};
  // The node whose child it is; -1 for a root.
  int32_t parent = -1;
};

// A skin: its joints (node numbers) and one inverse bind matrix per joint
// (column-major; identity when the asset gives none).
struct GLTFSkin {
  std::string name;
  std::vector<int32_t> joints;
  std::vector<float> inverse_bind;  // 16 floats per joint
};

// Animation samplers' interpolation and channels' target paths.
inline constexpr int32_t kGltfInterpolationLinear = 0;
inline constexpr int32_t kGltfInterpolationStep = 1;
inline constexpr int32_t kGltfInterpolationCubic = 2;
// Output values per key of a cubic-spline sampler (in-tangent, value,
// out-tangent).
inline constexpr size_t kGltfCubicValuesPerKey = 3;
inline constexpr int32_t kGltfPathTranslation = 0;
inline constexpr int32_t kGltfPathRotation = 1;
inline constexpr int32_t kGltfPathScale = 2;
inline constexpr int32_t kGltfPathWeights = 3;

// One sampler: ascending key times (seconds) and the output values,
// `components` floats per key (three for cubic splines: in-tangent, value,
// out-tangent).
struct GLTFAnimationSampler {
  std::vector<float> times;
  std::vector<float> values;
  uint32_t components = 0;  // 3 or 4 (rotation); 1 for weights
  int32_t interpolation = kGltfInterpolationLinear;
};

struct GLTFAnimationChannel {
  uint32_t sampler = 0;
  int32_t node = 0;
  int32_t path = kGltfPathTranslation;
};

// One animation: its samplers and channels (each channel names a sampler of
// this animation and a node of the model) and its duration: the largest
// last key time of its samplers with more than one key.
struct GLTFAnimation {
  std::string name;
  std::vector<GLTFAnimationSampler> samplers;
  std::vector<GLTFAnimationChannel> channels;
  float duration = 0.0f;
};

class GLTFResource : public vitrel::GraphicsResource {
 public:
  GLTFResource();
  ~GLTFResource() override;

  // Render thread, once: logs the byte counts ("gltf %lu vbo %d ibo %d"),
  // makes the vertex buffer (the vertex bytes rounded up to a multiple of
  // 4) and, with index bytes, the index buffer, uploads every batch's data
  // at its running offset, makes one texture per distinct (image, sampler)
  // pair of the materials' slots and releases the CPU copies. False for a
  // null parameter or a model without vertex bytes (nothing is made).
  bool Create(vitrel::MemoryUsageParameter* parameter) override;
  bool Destroy(vitrel::MemoryUsageParameter* parameter) override;

  std::vector<GLTFRenderBatch>& GetBatches() { return batches_; }
  const std::vector<GLTFRenderBatch>& GetBatches() const { return batches_; }
  std::vector<GLTFImage>& GetImages() { return images_; }
  const std::vector<GLTFImage>& GetImages() const { return images_; }
  std::vector<GLTFTangents>& GetTangents() { return tangents_; }
  const std::vector<GLTFTangents>& GetTangents() const { return tangents_; }
  // The textures Create made, one per (image, sampler) pair.
  const std::vector<GLTFTexture>& GetTextures() const { return textures_; }
  // Every node of the asset, in the asset's order.
  std::vector<GLTFNodeRest>& GetNodes() { return nodes_; }
  const std::vector<GLTFNodeRest>& GetNodes() const { return nodes_; }
  std::vector<GLTFAnimation>& GetAnimations() { return animations_; }
  const std::vector<GLTFAnimation>& GetAnimations() const { return animations_; }
  std::vector<GLTFSkin>& GetSkins() { return skins_; }
  const std::vector<GLTFSkin>& GetSkins() const { return skins_; }
  // Bytes per index of every batch's index buffer (kGltfIndexSize16 or 32).
  uint32_t GetIndexSize() const { return index_size_; }
  void SetIndexSize(uint32_t size) { index_size_ = size; }
  // Semantic bits every batch has.
  uint32_t GetVertexSemantics() const { return semantics_; }
  void SetVertexSemantics(uint32_t semantics) { semantics_ = semantics; }
  // The AND of every batch's semantic word (all bits without a batch).
  void UpdateCommonAttributeMask();
  // The transform of the scene roots above every root node (column-major):
  // the axis change of the parse options.
  const float* GetRootMatrix() const { return root_matrix_; }
  void SetRootMatrix(const float matrix[16]);
  // Model bounds (object space).
  void GetBounds(float min[3], float max[3]) const;
  void SetBounds(const float min[3], const float max[3]);
  bool IsCreated() const { return created_; }

  // The three byte counts from the decoded data (the parser's last step):
  // vertex bytes (every batch's interleaved vertices, stored positions,
  // joint and weight streams, and the tangents), index bytes, and texture
  // bytes (one level of each image once per distinct (image, sampler)
  // pair of the materials); logged.
  void CalculateMemoryInfo();
  void GetBufferSizes(uint32_t* vertex_bytes, uint32_t* index_bytes) const;
  uint32_t GetTextureBytes() const { return texture_bytes_; }
  // The size of the vertex and the index buffer Create made (0 before, and
  // 0 for an index buffer not made).
  uint32_t GetVertexBufferSize() const { return vertex_buffer_size_; }
  uint32_t GetIndexBufferSize() const { return index_buffer_size_; }

 private:
  bool UploadBuffers(vitrel::RenderSystem* render_system, int32_t* freed);
  void CreateTextures(vitrel::RenderSystem* render_system, int32_t* freed);
  // One texture of `image` with `sampler`; null without pixels.
  vitrel::SmartPtr<vitrel::Texture> CreateTextureByImageData(vitrel::RenderSystem* render_system,
                                                             const GLTFImage& image,
                                                             const vitrel::SamplerDesc& sampler);

  qtk::Mutex lock_;
  std::vector<GLTFRenderBatch> batches_;
  std::vector<GLTFImage> images_;
  std::vector<GLTFTangents> tangents_;
  std::vector<GLTFTexture> textures_;
  std::vector<GLTFSkin> skins_;
  std::vector<GLTFAnimation> animations_;
  std::vector<GLTFNodeRest> nodes_;
  uint32_t index_size_ = kGltfIndexSize16;
  uint32_t semantics_ = 0;
  float root_matrix_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float min_[3] = {0.0f, 0.0f, 0.0f};
  float max_[3] = {0.0f, 0.0f, 0.0f};
  uint32_t vertex_bytes_ = 0;
  uint32_t index_bytes_ = 0;
  uint32_t texture_bytes_ = 0;
  uint32_t vertex_buffer_size_ = 0;
  uint32_t index_buffer_size_ = 0;
  bool created_ = false;
};

}  // namespace md
