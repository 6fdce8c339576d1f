// The parsed form of a skeletal-animation model: a SceneInfo holds what the
// skeleton model file carries (a header and segments of images, animations,
// nodes and meshes) as plain records with value semantics. The file reader
// fills it; the skeleton parser then rewrites bone references into bone
// palette positions and assembles draw data from segment 0, the only
// segment the engine draws.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "render/math/math.h"

namespace Skeleton {

// Chunk tags of the skeleton model file.
inline constexpr uint32_t kTagSegmentHeader = 1;
inline constexpr uint32_t kTagImage = 4;
inline constexpr uint32_t kTagAnimation = 6;
inline constexpr uint32_t kTagNode = 7;
inline constexpr uint32_t kTagMesh = 8;

// The lead word of the current form.
inline constexpr int32_t kCurrentFormLeadWord = -1;
// The complete file header chunk.
inline constexpr uint32_t kFileHeaderLength = 20;
// The preset bounding box of a segment header.
inline constexpr float kHeaderBoxMin = 1.0e10f;
inline constexpr float kHeaderBoxMax = -1.0e10f;
// Alpha mode of a blended material.
inline constexpr int32_t kAlphaModeBlend = 2;
// The PBR flag of a material whose physically based block follows.
inline constexpr uint8_t kImagePbrBlock = 1;
// Root transform orders: T x R x S and R x S x T (column vectors).
inline constexpr int32_t kRootOrderTRS = 0;
inline constexpr int32_t kRootOrderRST = 1;
// Source format names and the root node name of converted old data.
inline constexpr char kSourceFbx[] = "fbx";
inline constexpr char kSourceGltf2[] = "gltf2";
inline constexpr char kConvertedRootName[] = "RootNode(oldDat2This)";

struct Vec3 {
  float x = 0.0f, y = 0.0f, z = 0.0f;
};

struct RootNodeInfo {
  std::string name;
  int32_t order = kRootOrderRST;
  Vec3 scale{1.0f, 1.0f, 1.0f};
  Vec3 rotation;  // degrees about x, y, z
  Vec3 translation;
};

struct DataSegmentHeader {
  uint32_t tag = kTagSegmentHeader;
  uint32_t length = 0;
  Vec3 vector_a;
  Vec3 vector_b;
  uint32_t word_c = 0;
  std::string source_format = kSourceFbx;
  Vec3 box_min{kHeaderBoxMin, kHeaderBoxMin, kHeaderBoxMin};
  Vec3 box_max{kHeaderBoxMax, kHeaderBoxMax, kHeaderBoxMax};
  int16_t current_animation = 0;
  RootNodeInfo root;
};

// A stored image: its bytes (an encoded picture) owned by the record.
struct DataImageContent {
  std::string name;
  int32_t id = -1;
  int32_t byte_count = 0;
  std::vector<uint8_t> bytes;
  uint8_t has_bytes = 0;

  // Resizes the owned bytes to `n` zero bytes (nothing when `n` is the
  // count already); a count of 0 or less holds no bytes and is logged.
  void setImgSize(int32_t n);
  void clear();
};

struct MetallicRoughnessInfo {
  float base_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float metallic = 1.0f;
  float roughness = 1.0f;
  DataImageContent base_color_texture;
  DataImageContent metallic_roughness_texture;
};

// A material with its stored images.
struct DataImage {
  uint32_t tag = kTagImage;
  uint32_t length = 0;
  std::string name;
  int32_t id = -1;
  std::vector<DataImageContent> contents;
  uint8_t pbr = 0;
  float normal_scale = 1.0f;
  float occlusion_strength = 1.0f;
  Vec3 emissive;
  int32_t alpha_mode = 0;
  float alpha_cutoff = 0.5f;
  uint8_t double_sided = 0;
  MetallicRoughnessInfo metallic_roughness;
  std::vector<uint8_t> texture_flags;
};

struct DataKeyVec3 {
  float time = 0.0f;
  Vec3 value;
};

struct DataKeyQuat {
  float time = 0.0f;
  float value[4] = {0.0f, 0.0f, 0.0f, 1.0f};  // x, y, z, w
};

struct DataAnimationChannel {
  std::string node_name;
  std::vector<DataKeyVec3> scale_keys;
  std::vector<DataKeyVec3> translation_keys;
  std::vector<DataKeyQuat> rotation_keys;
  bool HasKeys() const { return !scale_keys.empty() || !translation_keys.empty() || !rotation_keys.empty(); }
};

// A named frame range of an animation.
struct DataActionClip {
  std::string name;
  int32_t start = 0;
  int32_t end = 0;
};
using ActionClipData = DataActionClip;

struct DataAnimation {
  uint32_t tag = kTagAnimation;
  uint32_t length = 0;
  std::string name;
  float fps = 25.0f;
  float frame_count = 1.0f;
  std::vector<DataAnimationChannel> channels;
  std::vector<DataActionClip> clips;
};

struct DataNode {
  uint32_t tag = kTagNode;
  uint32_t length = 0;
  std::string name;
  int32_t id = -1;
  vitrel::Matrix4x4f local = vitrel::Matrix4x4f::Identity();
  std::vector<int32_t> children;
  int32_t mesh_count = 0;
  std::vector<int32_t> meshes;
  uint8_t has_offset_matrix = 0;
  vitrel::Matrix4x4f offset_matrix = vitrel::Matrix4x4f::Identity();
  int32_t channel_index = -1;
  std::map<std::string, int32_t> channel_per_animation;

  // The first channel of `animation` with this node's name, or -1.
  int32_t findChannelIndex(const DataAnimation& animation) const;
};

struct DataVertex {
  Vec3 position;
  Vec3 normal;
  float tangent[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  std::vector<std::pair<float, float>> texcoords;
  std::vector<uint16_t> bones;
  std::vector<float> weights;
};

struct DataMesh {
  uint32_t tag = kTagMesh;
  uint32_t length = 0;
  int32_t kind = 0;
  std::string name;
  int32_t material = -1;
  std::vector<uint16_t> bone_list;
  std::vector<DataVertex> vertices;
  std::vector<int32_t> indexes;
};

class DataSegment {
 public:
  std::vector<DataImage> images;
  std::vector<DataAnimation> animations;
  std::vector<DataNode> nodes;
  std::vector<DataMesh> meshes;
  DataSegmentHeader header;

  // The header's tag, source name, box and animation index back to their
  // defaults, every list emptied.
  void clear();
  size_t animationCount() const { return animations.size(); }
  size_t nodeCount() const { return nodes.size(); }
  // The current animation, or null when the index is outside the list.
  const DataAnimation* currentAnimation() const;
  DataAnimation* currentAnimation();
  // Makes the first animation of that name current; false (index kept)
  // when none has it.
  bool selectAnimationByName(const std::string& name);
  // The current animation's clips replaced by `clips`; nothing without
  // animations.
  void setCurrentClips(const std::vector<DataActionClip>& clips);
  const DataMesh* findMeshByName(const std::string& name) const;
  const DataImage* findImageByName(const std::string& name) const;
  // Every node's channel per animation name (a later animation of the same
  // name overwrites); logs when fewer than two animations exist. True.
  bool updateNodeInfoMultiActionAnimNodeId();
  // The material of a mesh, or null for a position outside the list.
  const DataImage* materialOf(const DataMesh& mesh) const;
};

class SceneInfo {
 public:
  int32_t lead_word = kCurrentFormLeadWord;
  uint32_t header_tag = 0;
  uint32_t header_length = kFileHeaderLength;
  uint32_t total_size = 0;
  uint32_t header_words[2] = {0, 0};
  std::vector<DataSegment> segments;

  void reset();
  // Reads the current form from offset 0; `*offset` ends after the last
  // byte read. False, with no segments, for data whose chunks, strings,
  // counts or images reach past their chunk or the buffer.
  bool read(const uint8_t* data, size_t length, size_t* offset);
  // Every chunk's length recomputed from its records (the exact size; the
  // next chunk starts at it rounded up to 4) and the total size of the
  // current form; sizes beyond 32 bits saturate.
  void updateSizes();
  DataSegment* first() { return segments.empty() ? nullptr : &segments[0]; }
  const DataSegment* first() const { return segments.empty() ? nullptr : &segments[0]; }
};

}  // namespace Skeleton
