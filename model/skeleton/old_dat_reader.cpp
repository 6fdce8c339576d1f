// The old flat form of skeleton model files and its conversion into the
// current data model (SKEDatParser::parseOldDat).
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "model/chunk_reader.h"
#include "model/skeleton/ske_dat_parser.h"
#include "model/skeleton/skeleton_log.h"

namespace Skeleton {

namespace {

constexpr size_t kOldClipNameBytes = 20;
// A float time and a u16 index.
constexpr size_t kOldKeyBytes = 6;
constexpr size_t kOldVec3Bytes = 12;
constexpr size_t kOldQuatBytes = 16;
// Position 12, texture coordinate 8, normal 12 and the two u32 counts of bones and weights, with
// both lists empty.
constexpr size_t kOldVertexMinBytes = 40;
// u32 bone count, u16 material, u32 vertex count and u32 index count.
constexpr size_t kOldMeshMinBytes = 14;
constexpr size_t kOldNodeMinBytes = 142;
constexpr size_t kOldClipBytes = 28;
constexpr char kOldAnimationName[] = "noAnimationName(oldDat)";
constexpr char kOldMaterialPrefix[] = "mat";

// A key holds no value itself: index picks one from the node's scale, translation or rotation
// table, so several keys can share a value.
struct AnmKey {
  float time = 0.0f;
  uint16_t index = 0;
};

struct AnmNode {
  vitrel::Matrix4x4f offset = vitrel::Matrix4x4f::Identity();
  vitrel::Matrix4x4f local = vitrel::Matrix4x4f::Identity();
  uint16_t word = 0;
  std::vector<AnmKey> keys[3];  // scale, translation, rotation
  std::vector<Vec3> scales;
  std::vector<Vec3> translations;
  std::vector<std::array<float, 4>> rotations;
  std::vector<uint16_t> children;
};

struct AnmVertex {
  Vec3 position;
  float uv[2] = {0.0f, 0.0f};
  Vec3 normal;
  std::vector<uint16_t> bones;
  std::vector<float> weights;
};

struct AnmMesh {
  std::vector<uint16_t> bones;
  int16_t material = -1;
  std::vector<AnmVertex> vertices;
  std::vector<uint16_t> indexes;
};

struct SkeletonAnmInfo {
  float fps = 25.0f;
  // Kept as raw bytes; Convert copies the bits into the animation's frame_count without a numeric
  // conversion.
  uint8_t frame_count[4] = {1, 0, 0, 0};
  Vec3 box_min;
  Vec3 box_max;
  std::vector<AnmNode> nodes;
  std::vector<AnmMesh> meshes;
  std::vector<std::vector<uint8_t>> images;
  std::vector<DataActionClip> clips;
};

// The whole buffer as one group of fields.
struct OldReader {
  // The old form has no chunk header, so reading starts at byte 0 and the limit is the whole
  // buffer.
  explicit OldReader(const md::ChunkBytes& bytes) : c{bytes, 0, bytes.Length()} { c.consumed = 0; }
  bool Vec(Vec3* v) { return c.F32(&v->x) && c.F32(&v->y) && c.F32(&v->z); }
  // Row-major on file: transposed into the engine's order (translation to
  // elements 12 to 14).
  bool RowMajor(vitrel::Matrix4x4f* m) {
    float rows[16];
    if (!c.F32s(rows, 16)) return false;
    for (int r = 0; r < 4; ++r) {
      // The fourth number on file, rows[3], is the x translation and lands in m[12].
      for (int k = 0; k < 4; ++k) m->m[k * 4 + r] = rows[r * 4 + k];
    }
    return true;
  }
  // A u16 count whose elements of `bytes` each must fit what is left.
  bool Count16(size_t bytes, size_t* out) {
    uint16_t n = 0;
    // Dividing what is left avoids the overflow a product could have, and a bad count is refused
    // before the caller allocates for it: with 20 bytes left and 6-byte keys, 3 passes and 4
    // fails.
    if (!c.U16(&n) || n > c.Left() / bytes) return false;
    *out = n;
    return true;
  }
  bool Count32(size_t bytes, size_t* out) {
    uint32_t n = 0;
    if (!c.U32(&n) || n > c.Left() / bytes) return false;
    *out = n;
    return true;
  }
  md::ChunkCursor c;
};

// Takes two matrices, a word, three key lists, three value tables and the child list, in file
// order. A false return leaves the node partly filled; parseOldDat then throws the whole result
// away.
bool ReadNode(OldReader* r, AnmNode* node) {
  if (!r->RowMajor(&node->offset) || !r->RowMajor(&node->local) || !r->c.U16(&node->word)) return false;
  for (std::vector<AnmKey>& keys : node->keys) {
    size_t n = 0;
    if (!r->Count16(kOldKeyBytes, &n)) return false;
    keys.resize(n);
    for (AnmKey& key : keys) {
      if (!r->c.F32(&key.time) || !r->c.U16(&key.index)) return false;
    }
  }
  size_t n = 0;
  if (!r->Count16(kOldVec3Bytes, &n)) return false;
  node->scales.resize(n);
  for (Vec3& v : node->scales) {
    if (!r->Vec(&v)) return false;
  }
  if (!r->Count16(kOldVec3Bytes, &n)) return false;
  node->translations.resize(n);
  for (Vec3& v : node->translations) {
    if (!r->Vec(&v)) return false;
  }
  if (!r->Count16(kOldQuatBytes, &n)) return false;
  node->rotations.resize(n);
  for (auto& q : node->rotations) {
    if (!r->c.F32s(q.data(), 4)) return false;
  }
  if (!r->Count16(2, &n)) return false;
  node->children.resize(n);
  for (uint16_t& child : node->children) {
    if (!r->c.U16(&child)) return false;
  }
  return true;
}

bool ReadMesh(OldReader* r, AnmMesh* mesh) {
  size_t n = 0;
  if (!r->Count32(2, &n)) return false;
  mesh->bones.resize(n);
  for (uint16_t& bone : mesh->bones) {
    if (!r->c.U16(&bone)) return false;
  }
  uint16_t material = 0;
  if (!r->c.U16(&material)) return false;
  // 0xFFFF becomes -1, the value the field also has by default.
  mesh->material = static_cast<int16_t>(material);
  if (!r->Count32(kOldVertexMinBytes, &n)) return false;
  mesh->vertices.resize(n);
  for (AnmVertex& v : mesh->vertices) {
    size_t bones = 0;
    size_t weights = 0;
    if (!r->Vec(&v.position) || !r->c.F32s(v.uv, 2) || !r->Vec(&v.normal) || !r->Count32(2, &bones)) return false;
    v.bones.resize(bones);
    for (uint16_t& bone : v.bones) {
      if (!r->c.U16(&bone)) return false;
    }
    // Weights have a count of their own that may differ from the bone count; Convert evens them
    // out.
    if (!r->Count32(4, &weights)) return false;
    v.weights.resize(weights);
    for (float& w : v.weights) {
      if (!r->c.F32(&w)) return false;
    }
  }
  if (!r->Count32(2, &n)) return false;
  mesh->indexes.resize(n);
  for (uint16_t& index : mesh->indexes) {
    if (!r->c.U16(&index)) return false;
  }
  return true;
}

// Reads the sections in their fixed order; there are no tags to search by, so one wrong count
// shifts everything after it. Stops with false at the first field that does not fit.
bool ReadOld(const uint8_t* data, size_t length, SkeletonAnmInfo* info) {
  const md::ChunkBytes bytes(data, length);
  OldReader r(bytes);
  std::vector<uint8_t> frames;
  if (!r.c.F32(&info->fps) || !r.c.Bytes(4, &frames) || !r.Vec(&info->box_min) || !r.Vec(&info->box_max)) return false;
  memcpy(info->frame_count, frames.data(), 4);
  size_t n = 0;
  if (!r.Count32(kOldNodeMinBytes, &n)) return false;
  info->nodes.resize(n);
  for (AnmNode& node : info->nodes) {
    if (!ReadNode(&r, &node)) return false;
  }
  if (!r.Count32(kOldMeshMinBytes, &n)) return false;
  info->meshes.resize(n);
  for (AnmMesh& mesh : info->meshes) {
    if (!ReadMesh(&r, &mesh)) return false;
  }
  // Four bytes is the size word, the least an image can take.
  if (!r.Count32(4, &n)) return false;
  info->images.resize(n);
  for (std::vector<uint8_t>& image : info->images) {
    uint32_t size = 0;
    if (!r.c.U32(&size) || !r.c.Bytes(size, &image)) return false;
  }
  if (!r.Count32(kOldClipBytes, &n)) return false;
  info->clips.resize(n);
  for (DataActionClip& clip : info->clips) {
    std::vector<uint8_t> name;
    if (!r.c.I32(&clip.start) || !r.c.I32(&clip.end) || !r.c.Bytes(kOldClipNameBytes, &name)) return false;
    // The name field is 20 bytes wide whatever the name's length: the name ends at the first zero,
    // or takes up all 20 bytes if there is none.
    const auto end = std::find(name.begin(), name.end(), 0);
    clip.name.assign(name.begin(), end);
  }
  // The trailing name list is read and not used.
  if (r.c.More()) {
    // A file may end before this list, but once the list begins it has to be complete.
    if (!r.Count32(4, &n)) return false;
    for (size_t i = 0; i < n; ++i) {
      std::string ignored;
      if (!r.c.String(&ignored)) return false;
    }
  }
  return true;
}

// ReadNode gets no names, so a node's position serves as one: node 12 is named "12", and so is the
// node its animation channel refers to.
std::string Decimal(size_t i) {
  char text[24];
  snprintf(text, sizeof text, "%d", static_cast<int>(i));
  return text;
}

// Keys whose value index leaves the value table are dropped.
template <typename Value, typename Key, typename Fill>
void ConvertKeys(const std::vector<AnmKey>& keys, const std::vector<Value>& values, std::vector<Key>* out, Fill fill) {
  for (const AnmKey& key : keys) {
    // A table of 5 values takes indexes 0 to 4; a key with index 5 goes, and its neighbours keep
    // their order.
    if (key.index >= values.size()) continue;
    Key converted;
    converted.time = key.time;
    fill(values[key.index], &converted);
    out->push_back(converted);
  }
}

// Rebuilds the scene as one segment: images first, then the animation, nodes and meshes. The
// animation has to come before the nodes, which look up their channel in it.
bool Convert(const SkeletonAnmInfo& info, SceneInfo* scene) {
  scene->reset();
  scene->segments.resize(1);
  DataSegment& s = scene->segments[0];
  s.clear();
  s.header.box_min = info.box_min;
  s.header.box_max = info.box_max;
  // This name is the mark by which MeshDrawOrderController recognises a converted model and leaves
  // its blended meshes unsorted.
  s.header.root.name = kConvertedRootName;
  for (size_t i = 0; i < info.images.size(); ++i) {
    DataImage image;
    image.name = kOldMaterialPrefix + Decimal(i);
    image.id = static_cast<int32_t>(i);
    DataImageContent content;
    content.id = static_cast<int32_t>(i);
    content.byte_count = static_cast<int32_t>(info.images[i].size());
    content.bytes = info.images[i];
    content.has_bytes = 1;
    image.contents.push_back(std::move(content));
    s.images.push_back(std::move(image));
  }
  DataAnimation animation;
  animation.name = kOldAnimationName;
  animation.fps = info.fps;
  memcpy(&animation.frame_count, info.frame_count, sizeof animation.frame_count);
  animation.clips = info.clips;
  for (size_t i = 0; i < info.nodes.size(); ++i) {
    const AnmNode& node = info.nodes[i];
    // Nodes without keys get no channel, so channel and node positions drift apart: if node 2
    // alone has keys, its channel is number 0.
    if (node.keys[0].empty() && node.keys[1].empty() && node.keys[2].empty()) continue;
    DataAnimationChannel channel;
    channel.node_name = Decimal(i);
    auto vec = [](const Vec3& v, DataKeyVec3* k) { k->value = v; };
    ConvertKeys(node.keys[0], node.scales, &channel.scale_keys, vec);
    ConvertKeys(node.keys[1], node.translations, &channel.translation_keys, vec);
    ConvertKeys(node.keys[2], node.rotations, &channel.rotation_keys,
                [](const std::array<float, 4>& q, DataKeyQuat* k) { memcpy(k->value, q.data(), sizeof k->value); });
    animation.channels.push_back(std::move(channel));
  }
  // With no channel there is no animation at all: the frame rate and the clips are then dropped
  // too.
  if (!animation.channels.empty()) s.animations.push_back(std::move(animation));
  for (size_t i = 0; i < info.nodes.size(); ++i) {
    const AnmNode& old = info.nodes[i];
    DataNode node;
    node.name = Decimal(i);
    node.id = static_cast<int32_t>(i);
    node.local = old.local;
    node.children.assign(old.children.begin(), old.children.end());
    // The old form ties no meshes to nodes, so the node's mesh list stays empty and getModelBound
    // finds no vertex to measure in a converted model.
    node.mesh_count = -1;
    node.channel_index = s.animations.empty() ? -1 : node.findChannelIndex(s.animations[0]);
    node.has_offset_matrix = 1;
    node.offset_matrix = old.offset;
    s.nodes.push_back(std::move(node));
  }
  s.meshes.resize(info.meshes.size());
  for (size_t m = 0; m < info.meshes.size(); ++m) {
    const AnmMesh& old = info.meshes[m];
    DataMesh& mesh = s.meshes[m];
    mesh.material = old.material;
    mesh.bone_list = old.bones;
    if (old.vertices.empty()) {
      SKELETON_LOGE("该旧版dat格式中mesh中无顶点信息 ");
      return false;
    }
    for (const AnmVertex& v : old.vertices) {
      DataVertex vertex;
      vertex.position = v.position;
      vertex.normal = v.normal;
      vertex.texcoords = {{v.uv[0], v.uv[1]}};
      vertex.bones = v.bones;
      // Three bones with two weights gain a third weight of 0 below; two bones with three weights
      // lose the last.
      vertex.weights = v.weights;
      // A vertex has as many weights as bone references.
      vertex.weights.resize(vertex.bones.size(), 0.0f);
      mesh.vertices.push_back(std::move(vertex));
    }
    mesh.indexes.assign(old.indexes.begin(), old.indexes.end());
  }
  scene->updateSizes();
  return true;
}

}  // namespace

// Reads into a local structure first, so that nothing of a half-read file reaches the scene.
bool SKEDatParser::parseOldDat(const uint8_t* data, size_t length) {
  if (scene_ == nullptr) return false;
  SkeletonAnmInfo info;
  if (data == nullptr || !ReadOld(data, length, &info)) {
    // A file that ends early is no model.
    scene_->reset();
    return false;
  }
  return Convert(info, scene_);
}

}  // namespace Skeleton
