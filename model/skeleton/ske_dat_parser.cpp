/*
 * Loads skeleton model data into a SceneInfo and derives the root matrix and the bounding box from
 * it. parseData picks the form by file suffix or lead word, then hands the bytes to parseOldDat or
 * to SceneInfo::read, which walks the tagged chunks through ReadCurrentForm. The chunk readers
 * work on a ChunkCursor limited to their chunk, and a false from one of them travels up to
 * SceneInfo::read, which then drops the segments. getRootNodeSRT and getModelBound work on the
 * filled scene, so they come after parsing.
 */
#include "model/skeleton/ske_dat_parser.h"

#include <math.h>

#include <vector>

#include "model/chunk_reader.h"
#include "model/skeleton/skeleton_log.h"

namespace Skeleton {

namespace {

using md::ChunkAt;
using md::ChunkBytes;
using md::ChunkCursor;
using md::RoundUpChunk;

constexpr float kRootDegreesToRadians = 0.017453292519943f;
// Smallest stored sizes, used to refuse counts the chunk cannot hold.
constexpr size_t kMinImageContentBytes = 12;
// The length word of the name and the counts of the three key lists, 4 bytes each.
constexpr size_t kMinChannelBytes = 16;
constexpr size_t kMinClipBytes = 12;
constexpr size_t kVec3KeyBytes = 16;
constexpr size_t kQuatKeyBytes = 20;
// Position 12, normal 12, tangent 16, texture set count 1 and bone count 4.
constexpr size_t kMinVertexBytes = 45;
constexpr size_t kTexcoordBytes = 8;
constexpr size_t kBoneRefBytes = 6;
constexpr size_t kMatrixFloats = 16;
constexpr size_t kFileHeaderAt = 4;

bool ReadVec3(ChunkCursor* c, Vec3* v) { return c->F32(&v->x) && c->F32(&v->y) && c->F32(&v->z); }

bool ReadMatrix(ChunkCursor* c, vitrel::Matrix4x4f* m) { return c->F32s(m->m, kMatrixFloats); }

bool ReadContent(ChunkCursor* c, DataImageContent* content) {
  if (!c->String(&content->name) || !c->I32(&content->id) || !c->I32(&content->byte_count)) return false;
  // An entry without bytes is valid: it keeps its name and id, and has_bytes stays as it was.
  if (content->byte_count <= 0) return true;
  if (!c->Bytes(static_cast<size_t>(content->byte_count), &content->bytes)) return false;
  content->has_bytes = 1;
  return true;
}

// The chunk may end before any of the groups below, whose fields then keep their defaults; a group
// that has begun must be complete.
bool ReadSegmentHeader(ChunkCursor* c, DataSegmentHeader* h) {
  if (c->More() && !(ReadVec3(c, &h->vector_a) && ReadVec3(c, &h->vector_b) && c->U32(&h->word_c))) return false;
  if (c->More() && !c->String(&h->source_format)) return false;
  if (c->More() && !(ReadVec3(c, &h->box_min) && ReadVec3(c, &h->box_max))) return false;
  if (c->More()) {
    uint16_t index = 0;
    if (!c->U16(&index)) return false;
    h->current_animation = static_cast<int16_t>(index);
  }
  if (c->More()) {
    RootNodeInfo& r = h->root;
    if (!c->String(&r.name) || !c->I32(&r.order) || !ReadVec3(c, &r.scale) || !ReadVec3(c, &r.rotation) ||
        !ReadVec3(c, &r.translation)) {
      return false;
    }
  }
  return true;
}

bool ReadImage(ChunkCursor* c, DataImage* image) {
  if (c->More() && !(c->String(&image->name) && c->I32(&image->id))) return false;
  if (c->More()) {
    size_t count = 0;
    if (!c->Count(kMinImageContentBytes, &count)) return false;
    image->contents.resize(count);
    for (DataImageContent& content : image->contents) {
      if (!ReadContent(c, &content)) return false;
    }
  }
  if (c->More() && !c->Byte(&image->pbr)) return false;
  // The fields after this belong to one kind of image. For the others, bytes that may follow in
  // the chunk are skipped, as ReadCurrentForm steps on by the chunk's length and not by what was
  // read.
  if (image->pbr != kImagePbrBlock) return true;
  if (c->More()) {
    uint8_t alpha_mode = 0;
    MetallicRoughnessInfo& mr = image->metallic_roughness;
    if (!c->F32(&image->normal_scale) || !c->F32(&image->occlusion_strength) || !ReadVec3(c, &image->emissive) ||
        !c->Byte(&alpha_mode) || !c->F32(&image->alpha_cutoff) || !c->Byte(&image->double_sided) ||
        !c->F32s(mr.base_color, 4) || !c->F32(&mr.metallic) || !c->F32(&mr.roughness) ||
        !ReadContent(c, &mr.base_color_texture) || !ReadContent(c, &mr.metallic_roughness_texture)) {
      return false;
    }
    image->alpha_mode = alpha_mode;
  }
  if (c->More()) {
    uint8_t count = 0;
    if (!c->Byte(&count) || !c->Bytes(count, &image->texture_flags)) return false;
  }
  return true;
}

bool ReadVec3Keys(ChunkCursor* c, std::vector<DataKeyVec3>* keys) {
  size_t count = 0;
  if (!c->Count(kVec3KeyBytes, &count)) return false;
  keys->resize(count);
  for (DataKeyVec3& key : *keys) {
    if (!c->F32(&key.time) || !ReadVec3(c, &key.value)) return false;
  }
  return true;
}

bool ReadAnimation(ChunkCursor* c, DataAnimation* animation) {
  if (c->More() && !(c->String(&animation->name) && c->F32(&animation->fps) && c->F32(&animation->frame_count))) {
    return false;
  }
  // A chunk may stop after the frame count, but channels and clips come as a pair: once the
  // channel count is there, the clip count is required, even if it is 0.
  if (!c->More()) return true;
  size_t count = 0;
  if (!c->Count(kMinChannelBytes, &count)) return false;
  animation->channels.resize(count);
  for (DataAnimationChannel& channel : animation->channels) {
    if (!c->String(&channel.node_name) || !ReadVec3Keys(c, &channel.scale_keys) ||
        !ReadVec3Keys(c, &channel.translation_keys)) {
      return false;
    }
    size_t rotations = 0;
    if (!c->Count(kQuatKeyBytes, &rotations)) return false;
    channel.rotation_keys.resize(rotations);
    for (DataKeyQuat& key : channel.rotation_keys) {
      if (!c->F32(&key.time) || !c->F32s(key.value, 4)) return false;
    }
  }
  if (!c->Count(kMinClipBytes, &count)) return false;
  animation->clips.resize(count);
  for (DataActionClip& clip : animation->clips) {
    if (!c->String(&clip.name) || !c->I32(&clip.start) || !c->I32(&clip.end)) return false;
  }
  return true;
}

// The caller must have checked count against the bytes left, since resize allocates before the
// first value is read.
bool ReadPositions(ChunkCursor* c, size_t count, std::vector<int32_t>* out) {
  out->resize(count);
  for (int32_t& value : *out) {
    if (!c->I32(&value)) return false;
  }
  return true;
}

bool ReadNode(ChunkCursor* c, DataNode* node) {
  if (c->More()) {
    size_t count = 0;
    if (!c->String(&node->name) || !c->I32(&node->id) || !ReadMatrix(c, &node->local) ||
        !c->Count(sizeof(int32_t), &count) || !ReadPositions(c, count, &node->children)) {
      return false;
    }
    if (!c->I32(&node->mesh_count)) return false;
    // A negative count stays in mesh_count as read and stands for an empty list; it must not reach
    // the cast, where -1 would become a huge size.
    const size_t meshes = node->mesh_count > 0 ? static_cast<size_t>(node->mesh_count) : 0;
    if (meshes > c->Left() / sizeof(int32_t) || !ReadPositions(c, meshes, &node->meshes)) return false;
  }
  if (c->More()) {
    uint32_t flag = 0;
    if (!c->I32(&node->channel_index) || !c->U32(&flag)) return false;
    node->has_offset_matrix = flag != 0 ? 1 : 0;
    if (flag != 0 && !ReadMatrix(c, &node->offset_matrix)) return false;
  }
  return true;
}

bool ReadVertex(ChunkCursor* c, DataVertex* v) {
  uint8_t sets = 0;
  if (!ReadVec3(c, &v->position) || !ReadVec3(c, &v->normal) || !c->F32s(v->tangent, 4) || !c->Byte(&sets)) {
    return false;
  }
  if (sets > c->Left() / kTexcoordBytes) return false;
  v->texcoords.resize(sets);
  for (auto& uv : v->texcoords) {
    if (!c->F32(&uv.first) || !c->F32(&uv.second)) return false;
  }
  // One count serves both lists, and they are not interleaved: two bones are stored as u16, u16,
  // float, float, which is 2 x 6 = 12 bytes.
  size_t bones = 0;
  if (!c->Count(kBoneRefBytes, &bones)) return false;
  v->bones.resize(bones);
  v->weights.resize(bones);
  for (uint16_t& bone : v->bones) {
    if (!c->U16(&bone)) return false;
  }
  for (float& weight : v->weights) {
    if (!c->F32(&weight)) return false;
  }
  return true;
}

bool ReadMesh(ChunkCursor* c, DataMesh* mesh) {
  // An empty mesh chunk still counts as a mesh and keeps its place, so that the mesh numbers
  // stored in nodes stay right.
  if (!c->More()) return true;
  uint8_t kind = 0;
  size_t count = 0;
  if (!c->Byte(&kind) || !c->String(&mesh->name) || !c->I32(&mesh->material) || !c->Count(2, &count)) return false;
  mesh->kind = kind;
  mesh->bone_list.resize(count);
  for (uint16_t& bone : mesh->bone_list) {
    if (!c->U16(&bone)) return false;
  }
  if (!c->Count(kMinVertexBytes, &count)) return false;
  mesh->vertices.resize(count);
  for (DataVertex& vertex : mesh->vertices) {
    if (!ReadVertex(c, &vertex)) return false;
  }
  return c->Count(sizeof(int32_t), &count) && ReadPositions(c, count, &mesh->indexes);
}

// One content chunk at `at` into the segment; `*next` after it.
bool ReadContentChunk(const ChunkBytes& reader, size_t at, uint32_t tag, DataSegment* segment) {
  uint32_t read_tag = 0;
  uint32_t length = 0;
  if (!ChunkAt(reader, at, &read_tag, &length)) return false;
  // Bounds the reader to this chunk, so a bad count cannot reach into the next one.
  ChunkCursor c{reader, at, length};
  switch (tag) {
    case kTagImage:
      // The element is appended before it is read; after a failure it stays half filled until
      // SceneInfo::read clears the segments.
      segment->images.emplace_back();
      segment->images.back().length = length;
      return ReadImage(&c, &segment->images.back());
    case kTagAnimation:
      segment->animations.emplace_back();
      segment->animations.back().length = length;
      return ReadAnimation(&c, &segment->animations.back());
    case kTagNode:
      segment->nodes.emplace_back();
      segment->nodes.back().length = length;
      return ReadNode(&c, &segment->nodes.back());
    case kTagMesh:
      segment->meshes.emplace_back();
      segment->meshes.back().length = length;
      return ReadMesh(&c, &segment->meshes.back());
    default:
      return false;
  }
}

// Tells where a segment's run of chunks ends: the first tag that is not one of these four is left
// for the next segment's header.
bool IsContentTag(uint32_t tag) {
  return tag == kTagImage || tag == kTagAnimation || tag == kTagNode || tag == kTagMesh;
}

// Takes the lead word at 0, the header chunk at 4, the segment count behind it, then per segment
// one header chunk and its content chunks. The offset is set on success alone.
bool ReadCurrentForm(SceneInfo* scene, const uint8_t* data, size_t length, size_t* offset) {
  const ChunkBytes reader(data, length);
  uint32_t lead = 0;
  if (!reader.U32(0, &lead)) return false;
  scene->lead_word = static_cast<int32_t>(lead);
  uint32_t header_length = 0;
  if (!ChunkAt(reader, kFileHeaderAt, &scene->header_tag, &header_length)) return false;
  scene->header_length = header_length;
  ChunkCursor header{reader, kFileHeaderAt, header_length};
  if (header.More() && !header.U32(&scene->total_size)) return false;
  if (header.More() && !header.U32(&scene->header_words[0])) return false;
  if (header.More() && !header.U32(&scene->header_words[1])) return false;
  // The header's length includes its own tag and length words, and the count word follows it
  // without rounding, unlike the chunks further on.
  size_t at = kFileHeaderAt + header_length;
  uint32_t count_word = 0;
  if (!reader.U32(at, &count_word)) return false;
  // The read above succeeded, so at is now at most length and length - at below cannot wrap.
  at += 4;
  const int32_t count = static_cast<int32_t>(count_word);
  // Every segment starts with a chunk header.
  if (count < 0 || static_cast<size_t>(count) > (length - at) / md::kChunkHeaderBytes) return false;
  scene->segments.resize(static_cast<size_t>(count));
  // A total beyond the buffer is a cut file: its missing chunks would
  // leave a model that looks whole.
  if (scene->total_size > length) return false;
  const size_t end = scene->total_size;
  for (DataSegment& segment : scene->segments) {
    uint32_t tag = 0;
    uint32_t chunk_length = 0;
    if (!ChunkAt(reader, at, &tag, &chunk_length)) return false;
    segment.header = DataSegmentHeader();
    segment.header.length = chunk_length;
    ChunkCursor c{reader, at, chunk_length};
    if (!ReadSegmentHeader(&c, &segment.header)) return false;
    at += RoundUpChunk(chunk_length);
    while (at < end) {
      if (!reader.U32(at, &tag) || !IsContentTag(tag)) break;
      if (!ReadContentChunk(reader, at, tag, &segment)) return false;
      uint32_t content_length = 0;
      reader.U32(at + 4, &content_length);
      // Rounding can carry at past the buffer if the last chunk has no padding; the loop then ends
      // and the offset is capped at length.
      at += RoundUpChunk(content_length);
    }
  }
  *offset = at < length ? at : length;
  return true;
}

// Column-major rotations about the axes (right-handed, column vectors).
vitrel::Matrix4x4f Rotation(int axis, float radians) {
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Identity();
  const float c = cosf(radians);
  const float s = sinf(radians);
  // The two axes that turn, in cyclic order, which keeps the sign of s right. About y (axis 1), a
  // is z and b is x: m[10] and m[0] get c, m[8] gets s and m[2] gets -s.
  const int a = (axis + 1) % 3;
  const int b = (axis + 2) % 3;
  m.m[a * 4 + a] = c;
  m.m[a * 4 + b] = s;
  m.m[b * 4 + a] = -s;
  m.m[b * 4 + b] = c;
  return m;
}

}  // namespace

// On failure the scene has no segments and the offset is 0, but header fields already read stay.
bool SceneInfo::read(const uint8_t* data, size_t length, size_t* offset) {
  *offset = 0;
  if (data != nullptr && ReadCurrentForm(this, data, length, offset)) return true;
  // Data that reaches past its chunks or the buffer is not a model at all.
  for (DataSegment& segment : segments) segment.clear();
  segments.clear();
  return false;
}

SKEDatParser::SKEDatParser(SceneInfo* scene) : scene_(scene) {
  if (scene_ != nullptr) scene_->reset();
}

DatVersionEnum SKEDatParser::checkDatVersion(const uint8_t* data, size_t length) {
  // A file name outranks the content: "pack.v2.ske" counts as the current form whatever its lead
  // word, while "pack" without a dot ends in the error. version_ is not touched on this path.
  if (!file_name_.empty()) {
    const size_t dot = file_name_.rfind('.');
    const std::string suffix = "." + (dot == std::string::npos ? std::string() : file_name_.substr(dot + 1));
    if (suffix == ".dat") return kDatVersionOld;
    if (suffix == ".ske") return kDatVersionCurrent;
    SKELETON_LOGE("无法解析此文件,后缀名错误 ");
    return kDatVersionUnknownSuffix;
  }
  uint32_t lead = 0;
  if (data != nullptr && ChunkBytes(data, length).U32(0, &lead) && static_cast<int32_t>(lead) == kCurrentFormLeadWord) {
    version_ = kCurrentFormLeadWord;
    return kDatVersionCurrent;
  }
  version_ = 0;
  return kDatVersionOld;
}

// The result says nothing about success: failures of the two readers are not passed on, so the
// caller has to look at the scene. A file with an unknown suffix also goes to the current-form
// reader.
bool SKEDatParser::parseData(const uint8_t* data, size_t length) {
  if (scene_ == nullptr) return true;
  scene_->reset();
  if (checkDatVersion(data, length) != kDatVersionOld) {
    size_t offset = 0;
    scene_->read(data, length, &offset);
  } else {
    parseOldDat(data, length);
  }
  return true;
}

vitrel::Matrix4x4f SKEDatParser::getRootNodeSRT(const SceneInfo* scene) {
  const DataSegment* segment = scene != nullptr ? scene->first() : nullptr;
  if (segment == nullptr) return vitrel::Matrix4x4f::Identity();
  if (segment->nodes.empty()) SKELETON_LOGE("dat文件不正确");
  const RootNodeInfo& root = segment->header.root;
  const vitrel::Matrix4x4f rx = Rotation(0, root.rotation.x * kRootDegreesToRadians);
  const vitrel::Matrix4x4f ry = Rotation(1, root.rotation.y * kRootDegreesToRadians);
  const vitrel::Matrix4x4f rz = Rotation(2, root.rotation.z * kRootDegreesToRadians);
  vitrel::Matrix4x4f r;
  // Multiply(out, a, b) yields b x a, so a point is turned about x first, then y, then z.
  vitrel::Matrix4x4f::Multiply(r, rx, ry);  // Ry x Rx
  vitrel::Matrix4x4f::Multiply(r, r, rz);   // Rz x Ry x Rx
  vitrel::Matrix4x4f s = vitrel::Matrix4x4f::Identity();
  s.m[0] = root.scale.x;
  s.m[5] = root.scale.y;
  s.m[10] = root.scale.z;
  const vitrel::Matrix4x4f t =
      vitrel::Matrix4x4f::Translation(root.translation.x, root.translation.y, root.translation.z);
  vitrel::Matrix4x4f m;
  // The order shows as soon as scale and translation are both set: with scale 2, x translation 1
  // and no rotation, x = 1 goes to 3 here and to 4 in the branch below.
  if (root.order == kRootOrderTRS) {
    vitrel::Matrix4x4f::Multiply(m, s, r);  // R x S
    vitrel::Matrix4x4f::Multiply(m, m, t);  // T x R x S
  } else if (root.order == kRootOrderRST) {
    vitrel::Matrix4x4f::Multiply(m, t, s);  // S x T
    vitrel::Matrix4x4f::Multiply(m, m, r);  // R x S x T
  } else {
    // Another order value leaves out the root's scale, rotation and translation altogether.
    m = vitrel::Matrix4x4f::Identity();
  }
  return m;
}

// Measures the vertices under the nodes' local matrices as stored, without animation or bone
// weights. On false, min and max are not written.
bool SKEDatParser::getModelBound(const SceneInfo* scene, Vec3* min, Vec3* max) {
  const DataSegment* segment = scene != nullptr ? scene->first() : nullptr;
  if (segment == nullptr || segment->nodes.empty()) return false;
  Vec3 lo{kHeaderBoxMin, kHeaderBoxMin, kHeaderBoxMin};
  Vec3 hi{kHeaderBoxMax, kHeaderBoxMax, kHeaderBoxMax};
  bool any = false;
  // Depth first from node 0; each node once, so a cycle in the child lists
  // ends instead of recursing for ever.
  std::vector<uint8_t> seen(segment->nodes.size(), 0);
  std::vector<std::pair<size_t, vitrel::Matrix4x4f>> stack;
  // Nodes that cannot be reached from node 0 do not count towards the box.
  stack.emplace_back(0, getRootNodeSRT(scene));
  while (!stack.empty()) {
    const size_t index = stack.back().first;
    // Copied, not referenced: pop_back destroys the element.
    const vitrel::Matrix4x4f parent = stack.back().second;
    stack.pop_back();
    // A node listed by two parents is placed once, under the parent whose entry is popped first.
    if (seen[index] != 0) continue;
    seen[index] = 1;
    const DataNode& node = segment->nodes[index];
    vitrel::Matrix4x4f world;
    vitrel::Matrix4x4f::Multiply(world, node.local, parent);
    for (int32_t m : node.meshes) {
      if (m < 0 || static_cast<size_t>(m) >= segment->meshes.size()) continue;
      for (const DataVertex& v : segment->meshes[static_cast<size_t>(m)].vertices) {
        const float p[4] = {v.position.x, v.position.y, v.position.z, 1.0f};
        const vitrel::Vector4f q = vitrel::Matrix4x4f::TransformVector4(p, world);
        if (q.w == 0.0f) continue;
        const float x = q.x / q.w, y = q.y / q.w, z = q.z / q.w;
        lo = Vec3{fminf(lo.x, x), fminf(lo.y, y), fminf(lo.z, z)};
        hi = Vec3{fmaxf(hi.x, x), fmaxf(hi.y, y), fmaxf(hi.z, z)};
        any = true;
      }
    }
    // Pushed in reverse so that the first child is taken from the stack first.
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
      if (*it >= 0 && static_cast<size_t>(*it) < segment->nodes.size())
        stack.emplace_back(static_cast<size_t>(*it), world);
    }
  }
  if (!any) return false;
  *min = lo;
  *max = hi;
  return true;
}

}  // namespace Skeleton
