/*
 * Holds the lookups and resets of the in-memory skeleton scene and works out how many bytes each
 * of its records takes in the current form. The helpers at the top add a record's fixed part to
 * its variable parts, and SceneInfo::updateSizes runs them over every segment to fill in the
 * record lengths and the total. Animations, meshes and images are found by name or by a
 * range-checked index, and a miss is reported as null, false or -1. The sizes are not kept up to
 * date by the other methods, so updateSizes has to run again after a change.
 */
#include "model/skeleton/skeleton_data.h"

#include <algorithm>

#include "model/skeleton/skeleton_log.h"

namespace Skeleton {

namespace {

// Fixed parts of the current form's records, in bytes.
constexpr uint64_t kSizeChunkHead = 8;             // tag, length
constexpr uint64_t kSizeFileHead = 28;             // lead word, header chunk, segment count
constexpr uint64_t kSizeSegmentHeaderFixed = 102;  // vectors, word, box, animation index, root node
constexpr uint64_t kSizeImageFixed = 12;           // name length, id, content count
constexpr uint64_t kSizeContentFixed = 12;         // name length, id, byte count
constexpr uint64_t kSizePbrBlockFixed = 28;        // flag, factors, modes, flag count
constexpr uint64_t kSizeMetallicRoughnessFixed = 24;
constexpr uint64_t kSizeAnimationFixed = 16;  // name length, fps, frame count, channel count
constexpr uint64_t kSizeChannelFixed = 16;    // name length, three key counts
constexpr uint64_t kSizeVec3KeyBytes = 16;
constexpr uint64_t kSizeQuatKeyBytes = 20;
constexpr uint64_t kSizeClipCountBytes = 4;
constexpr uint64_t kSizeClipFixed = 12;   // name length, start, end
// Adds up as 4 + 4 for name length and id, 128 for two matrices, 8 for the two counts, 4 for the
// channel and 4 for the flag.
constexpr uint64_t kSizeNodeFixed = 152;  // name length, id, two matrices, counts, channel, flag
constexpr uint64_t kSizeMatrixBytes = 64;
constexpr uint64_t kSizeMeshFixed = 21;    // kind, name length, material, three counts
constexpr uint64_t kSizeVertexFixed = 45;  // position, normal, tangent, set count, bone count
constexpr uint64_t kSizeTexcoordBytes = 8;
constexpr uint64_t kSizeBoneWeightBytes = 6;  // a 16-bit bone and its weight

// Clamps to the largest 32-bit value, so an oversized record does not wrap round to a small
// length.
uint32_t Saturated(uint64_t v) { return static_cast<uint32_t>(std::min<uint64_t>(v, UINT32_MAX)); }
// Rounds up to a multiple of 4: 5 becomes 8 and 8 stays 8. Widening first keeps the + 3 from
// overflowing near the 32-bit limit.
uint64_t Rounded(uint32_t v) { return (static_cast<uint64_t>(v) + 3) & ~static_cast<uint64_t>(3); }
// Goes by byte_count, not by the size of the buffer, and counts a negative value as 0.
uint64_t ContentBytes(const DataImageContent& c) {
  return kSizeContentFixed + c.name.size() + static_cast<uint64_t>(std::max(c.byte_count, 0));
}

uint64_t ImageBytes(const DataImage& image) {
  uint64_t n = kSizeChunkHead + kSizeImageFixed + image.name.size();
  for (const DataImageContent& c : image.contents) n += ContentBytes(c);
  // Without a PBR block only a single flag byte follows the contents; with one, the flag is
  // already part of kSizePbrBlockFixed.
  if (image.pbr != kImagePbrBlock) return n + 1;
  const MetallicRoughnessInfo& mr = image.metallic_roughness;
  return n + kSizePbrBlockFixed + image.texture_flags.size() + kSizeMetallicRoughnessFixed +
         ContentBytes(mr.base_color_texture) + ContentBytes(mr.metallic_roughness_texture);
}

uint64_t AnimationBytes(const DataAnimation& animation) {
  uint64_t n = kSizeChunkHead + kSizeAnimationFixed + animation.name.size();
  for (const DataAnimationChannel& c : animation.channels) {
    n += kSizeChannelFixed + c.node_name.size() +
         kSizeVec3KeyBytes * (c.scale_keys.size() + c.translation_keys.size()) +
         kSizeQuatKeyBytes * c.rotation_keys.size();
  }
  // The clip count is written even when there are no clips, so its 4 bytes are added
  // unconditionally.
  n += kSizeClipCountBytes;
  for (const DataActionClip& clip : animation.clips) n += kSizeClipFixed + clip.name.size();
  return n;
}

uint64_t NodeBytes(const DataNode& node) {
  const uint64_t n =
      kSizeChunkHead + kSizeNodeFixed + node.name.size() + 4 * node.children.size() + 4 * node.meshes.size();
  // The fixed size assumes both matrices; a node without an offset matrix stores one fewer. With a
  // 5-letter name, 2 children and 1 mesh that is 8 + 152 + 5 + 8 + 4 = 177 bytes, or 113 without
  // the matrix.
  return node.has_offset_matrix != 0 ? n : n - kSizeMatrixBytes;
}

uint64_t MeshBytes(const DataMesh& mesh) {
  uint64_t n = kSizeChunkHead + kSizeMeshFixed + mesh.name.size() + 2 * mesh.bone_list.size() + 4 * mesh.indexes.size();
  for (const DataVertex& v : mesh.vertices) {
    // Vertices differ in size, so each is added up by itself: one texture coordinate set and two
    // bones make 45 + 8 + 12 = 65 bytes.
    n += kSizeVertexFixed + kSizeTexcoordBytes * v.texcoords.size() + kSizeBoneWeightBytes * v.bones.size();
  }
  return n;
}

}  // namespace

// An unchanged size returns early and keeps the present bytes; a new positive size gives a
// zero-filled buffer, and the old contents are lost.
void DataImageContent::setImgSize(int32_t n) {
  if (n == byte_count) return;
  byte_count = n;
  // Swapping with an empty vector gives the memory back, which clear() alone need not do.
  std::vector<uint8_t>().swap(bytes);
  if (n > 0) {
    bytes.assign(static_cast<size_t>(n), 0);
  } else {
    SKELETON_LOGE("DataImageContent分配内存失败");
  }
}

void DataImageContent::clear() {
  name.clear();
  id = -1;
  std::vector<uint8_t>().swap(bytes);
  byte_count = 0;
  has_bytes = 0;
}

int32_t DataNode::findChannelIndex(const DataAnimation& animation) const {
  for (size_t i = 0; i < animation.channels.size(); ++i) {
    if (animation.channels[i].node_name == name) return static_cast<int32_t>(i);
  }
  return -1;
}

void DataSegment::clear() {
  header.tag = kTagSegmentHeader;
  header.source_format = kSourceFbx;
  header.box_min = Vec3{kHeaderBoxMin, kHeaderBoxMin, kHeaderBoxMin};
  header.box_max = Vec3{kHeaderBoxMax, kHeaderBoxMax, kHeaderBoxMax};
  header.current_animation = 0;
  images.clear();
  animations.clear();
  nodes.clear();
  meshes.clear();
}

// The index is checked on every call, because it can be 0 while there are no animations; null then
// means no current animation.
const DataAnimation* DataSegment::currentAnimation() const {
  const int32_t at = header.current_animation;
  if (at < 0 || static_cast<size_t>(at) >= animations.size()) return nullptr;
  return &animations[static_cast<size_t>(at)];
}

DataAnimation* DataSegment::currentAnimation() {
  return const_cast<DataAnimation*>(static_cast<const DataSegment*>(this)->currentAnimation());
}

// The first animation of that name wins. Without a match the current index stays as it was, which
// SetSequence relies on when it returns early.
bool DataSegment::selectAnimationByName(const std::string& name) {
  for (size_t i = 0; i < animations.size(); ++i) {
    if (animations[i].name == name) {
      header.current_animation = static_cast<int16_t>(i);
      return true;
    }
  }
  return false;
}

void DataSegment::setCurrentClips(const std::vector<DataActionClip>& clips) {
  DataAnimation* animation = currentAnimation();
  if (animation != nullptr) animation->clips = clips;
}

const DataMesh* DataSegment::findMeshByName(const std::string& name) const {
  for (const DataMesh& mesh : meshes) {
    if (mesh.name == name) return &mesh;
  }
  return nullptr;
}

const DataImage* DataSegment::findImageByName(const std::string& name) const {
  for (const DataImage& image : images) {
    if (image.name == name) return &image;
  }
  return nullptr;
}

// Caches, per node, the channel index for each animation name, with -1 where the animation does
// not move the node. Having fewer than two animations is only logged and the table is still built.
// Clearing first removes names of animations that are gone.
bool DataSegment::updateNodeInfoMultiActionAnimNodeId() {
  if (animations.size() < 2) SKELETON_LOGI("动画数量不足,不支持多动画播放");
  for (DataNode& node : nodes) {
    node.channel_per_animation.clear();
    for (const DataAnimation& animation : animations) {
      node.channel_per_animation[animation.name] = node.findChannelIndex(animation);
    }
  }
  return true;
}

// The mesh's material is an index into images; a negative or too large one means no material and
// gives null.
const DataImage* DataSegment::materialOf(const DataMesh& mesh) const {
  if (mesh.material < 0 || static_cast<size_t>(mesh.material) >= images.size()) return nullptr;
  return &images[static_cast<size_t>(mesh.material)];
}

void SceneInfo::reset() {
  lead_word = kCurrentFormLeadWord;
  header_tag = 0;
  header_length = kFileHeaderLength;
  total_size = 0;
  header_words[0] = header_words[1] = 0;
  for (DataSegment& segment : segments) segment.clear();
  segments.clear();
}

// Each record keeps its exact length, while the total adds the length rounded up to 4. A lone
// segment header with a 3-letter format and a 5-letter root name has length 8 + 102 + 3 + 5 = 118,
// adds 120, and gives a total of 148.
void SceneInfo::updateSizes() {
  uint64_t total = kSizeFileHead;
  for (DataSegment& segment : segments) {
    DataSegmentHeader& h = segment.header;
    h.length = Saturated(kSizeChunkHead + kSizeSegmentHeaderFixed + h.source_format.size() + h.root.name.size());
    total += Rounded(h.length);
    for (DataImage& image : segment.images) total += Rounded(image.length = Saturated(ImageBytes(image)));
    for (DataAnimation& a : segment.animations) total += Rounded(a.length = Saturated(AnimationBytes(a)));
    for (DataNode& node : segment.nodes) total += Rounded(node.length = Saturated(NodeBytes(node)));
    for (DataMesh& mesh : segment.meshes) total += Rounded(mesh.length = Saturated(MeshBytes(mesh)));
  }
  // The sum is kept in 64 bits and clamped only here, so many large records cannot wrap it on the
  // way.
  total_size = Saturated(total);
  SKELETON_LOGI("allsize: %u", total_size);
}

}  // namespace Skeleton
