/*
 * Builds a small skinned bar model in memory and writes it as a binary skeleton file.
 * MakeSkeletonFixtureScene makes the base scene, and the PBR, lit and two-animation variants are
 * changed copies of it. WriteSkeletonFile turns such a scene into tagged chunks, and DeflateBytes
 * compresses the finished bytes. MakeOldSkeletonFile stands apart: it writes a different, untagged
 * layout straight from constants, without a scene. In both layouts the order of the Put calls is
 * the format, so moving one changes what a reader gets.
 */
#include "devkit/model_fixture/skeleton_model.h"

#include <math.h>
#include <string.h>
#include <zlib.h>

#include <algorithm>

#include "devkit/egl/png_writer.h"
#include "devkit/model_fixture/gltf_asset_writer.h"

namespace model_fixture {

namespace {

using Skeleton::DataAnimation;
using Skeleton::DataImage;
using Skeleton::DataImageContent;
using Skeleton::DataMesh;
using Skeleton::DataNode;
using Skeleton::DataSegment;
using Skeleton::DataVertex;
using Skeleton::Vec3;

void PutI32(std::vector<uint8_t>* out, int32_t v) { PutU32(out, static_cast<uint32_t>(v)); }
// Low byte first, independent of the host: 258 becomes 02 01.
void PutU16(std::vector<uint8_t>* out, uint16_t v) {
  out->push_back(static_cast<uint8_t>(v));
  out->push_back(static_cast<uint8_t>(v >> 8));
}
// The length goes first and no terminator is added, so an empty string is four zero bytes.
void PutString(std::vector<uint8_t>* out, const std::string& s) {
  PutU32(out, static_cast<uint32_t>(s.size()));
  PutBytes(out, s);
}
void PutVec3(std::vector<uint8_t>* out, const Vec3& v) {
  PutF32(out, v.x);
  PutF32(out, v.y);
  PutF32(out, v.z);
}
// Written in storage order, which puts a translation in elements 12 to 14 (see Translated); the
// old layout below is row-major instead.
void PutMatrix(std::vector<uint8_t>* out, const vitrel::Matrix4x4f& m) {
  for (float v : m.m) PutF32(out, v);
}
// The length comes from the bytes themselves, not from byte_count, so a stale byte_count cannot
// put the file out of step.
void PutContent(std::vector<uint8_t>* out, const DataImageContent& c) {
  PutString(out, c.name);
  PutI32(out, c.id);
  PutI32(out, static_cast<int32_t>(c.bytes.size()));
  out->insert(out->end(), c.bytes.begin(), c.bytes.end());
}

// Starts a chunk; EndChunk patches its length and pads.
size_t BeginChunk(std::vector<uint8_t>* out, uint32_t tag) {
  const size_t at = out->size();
  PutU32(out, tag);
  PutU32(out, 0);
  return at;
}
// The length counts the tag and the length field but not the padding, so it has to be patched
// before Pad4 runs: a payload of 5 bytes gives 13.
void EndChunk(std::vector<uint8_t>* out, size_t at) {
  PatchU32(out, at + 4, static_cast<uint32_t>(out->size() - at));
  Pad4(out);
}

void WriteHeader(std::vector<uint8_t>* out, const Skeleton::DataSegmentHeader& h) {
  const size_t at = BeginChunk(out, Skeleton::kTagSegmentHeader);
  PutVec3(out, h.vector_a);
  PutVec3(out, h.vector_b);
  PutU32(out, h.word_c);
  PutString(out, h.source_format);
  PutVec3(out, h.box_min);
  PutVec3(out, h.box_max);
  PutU16(out, static_cast<uint16_t>(h.current_animation));
  PutString(out, h.root.name);
  PutI32(out, h.root.order);
  PutVec3(out, h.root.scale);
  PutVec3(out, h.root.rotation);
  PutVec3(out, h.root.translation);
  EndChunk(out, at);
}

void WriteImage(std::vector<uint8_t>* out, const DataImage& image) {
  const size_t at = BeginChunk(out, Skeleton::kTagImage);
  PutString(out, image.name);
  PutI32(out, image.id);
  PutI32(out, static_cast<int32_t>(image.contents.size()));
  for (const DataImageContent& c : image.contents) PutContent(out, c);
  out->push_back(image.pbr);
  // The block is present only for this one value of the byte just written; any other value ends
  // the chunk here, so a reader has to branch on the same value.
  if (image.pbr == Skeleton::kImagePbrBlock) {
    PutF32(out, image.normal_scale);
    PutF32(out, image.occlusion_strength);
    PutVec3(out, image.emissive);
    out->push_back(static_cast<uint8_t>(image.alpha_mode));
    PutF32(out, image.alpha_cutoff);
    out->push_back(image.double_sided);
    for (float v : image.metallic_roughness.base_color) PutF32(out, v);
    PutF32(out, image.metallic_roughness.metallic);
    PutF32(out, image.metallic_roughness.roughness);
    PutContent(out, image.metallic_roughness.base_color_texture);
    PutContent(out, image.metallic_roughness.metallic_roughness_texture);
    // The count is a single byte, so at most 255 flags can be written correctly.
    out->push_back(static_cast<uint8_t>(image.texture_flags.size()));
    out->insert(out->end(), image.texture_flags.begin(), image.texture_flags.end());
  }
  EndChunk(out, at);
}

void WriteAnimation(std::vector<uint8_t>* out, const DataAnimation& animation) {
  const size_t at = BeginChunk(out, Skeleton::kTagAnimation);
  PutString(out, animation.name);
  PutF32(out, animation.fps);
  PutF32(out, animation.frame_count);
  PutI32(out, static_cast<int32_t>(animation.channels.size()));
  for (const Skeleton::DataAnimationChannel& c : animation.channels) {
    PutString(out, c.node_name);
    // Scale and translation keys share one layout and are told apart by their order alone: scale
    // first.
    for (const auto* keys : {&c.scale_keys, &c.translation_keys}) {
      PutI32(out, static_cast<int32_t>(keys->size()));
      for (const Skeleton::DataKeyVec3& k : *keys) {
        PutF32(out, k.time);
        PutVec3(out, k.value);
      }
    }
    // Rotation keys follow on their own because their value is a quaternion of four floats, not a
    // vector of three.
    PutI32(out, static_cast<int32_t>(c.rotation_keys.size()));
    for (const Skeleton::DataKeyQuat& k : c.rotation_keys) {
      PutF32(out, k.time);
      for (float v : k.value) PutF32(out, v);
    }
  }
  PutI32(out, static_cast<int32_t>(animation.clips.size()));
  for (const Skeleton::DataActionClip& clip : animation.clips) {
    PutString(out, clip.name);
    PutI32(out, clip.start);
    PutI32(out, clip.end);
  }
  EndChunk(out, at);
}

void WriteNode(std::vector<uint8_t>* out, const DataNode& node) {
  const size_t at = BeginChunk(out, Skeleton::kTagNode);
  PutString(out, node.name);
  PutI32(out, node.id);
  PutMatrix(out, node.local);
  PutU32(out, static_cast<uint32_t>(node.children.size()));
  for (int32_t c : node.children) PutI32(out, c);
  PutI32(out, static_cast<int32_t>(node.meshes.size()));
  for (int32_t m : node.meshes) PutI32(out, m);
  PutI32(out, node.channel_index);
  PutU32(out, node.has_offset_matrix);
  // The matrix is left out when the flag is 0, so such a node is 64 bytes shorter and the flag
  // must be read first.
  if (node.has_offset_matrix != 0) PutMatrix(out, node.offset_matrix);
  EndChunk(out, at);
}

// Vertices vary in size, as each carries its own counts of texture coordinates and bones; a reader
// has to walk them in order and cannot jump to the nth.
void WriteMesh(std::vector<uint8_t>* out, const DataMesh& mesh) {
  const size_t at = BeginChunk(out, Skeleton::kTagMesh);
  out->push_back(static_cast<uint8_t>(mesh.kind));
  PutString(out, mesh.name);
  PutI32(out, mesh.material);
  PutI32(out, static_cast<int32_t>(mesh.bone_list.size()));
  for (uint16_t b : mesh.bone_list) PutU16(out, b);
  PutI32(out, static_cast<int32_t>(mesh.vertices.size()));
  for (const DataVertex& v : mesh.vertices) {
    PutVec3(out, v.position);
    PutVec3(out, v.normal);
    for (float t : v.tangent) PutF32(out, t);
    out->push_back(static_cast<uint8_t>(v.texcoords.size()));
    for (const auto& uv : v.texcoords) {
      PutF32(out, uv.first);
      PutF32(out, uv.second);
    }
    PutI32(out, static_cast<int32_t>(v.bones.size()));
    for (uint16_t b : v.bones) PutU16(out, b);
    // No count is written for the weights: a reader can only take the bone count for them, so both
    // lists of a vertex must have the same length.
    for (float w : v.weights) PutF32(out, w);
  }
  PutI32(out, static_cast<int32_t>(mesh.indexes.size()));
  for (int32_t i : mesh.indexes) PutI32(out, i);
  EndChunk(out, at);
}

// The translation sits in the last four elements, that is, the matrix is column-major.
vitrel::Matrix4x4f Translated(float x, float y, float z) {
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Identity();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

// Places the node y above its parent, without turn or scale. Children are given by id, and the
// fixture keeps each id equal to the node's place in the list.
DataNode Node(const std::string& name, int32_t id, float y, std::vector<int32_t> children) {
  DataNode node;
  node.name = name;
  node.id = id;
  node.local = Translated(0.0f, y, 0.0f);
  node.children = std::move(children);
  return node;
}

}  // namespace

// The fixed part is seven 4-byte words: the total size is the fourth, at offset 12, and the
// segment count the last, at 24. Chunks follow segment by segment with no count for each kind, so
// the tags tell them apart, and the header chunk comes first in each segment.
std::vector<uint8_t> WriteSkeletonFile(const Skeleton::SceneInfo& scene) {
  std::vector<uint8_t> out;
  PutI32(&out, scene.lead_word);
  PutU32(&out, scene.header_tag);
  PutU32(&out, Skeleton::kFileHeaderLength);
  PutU32(&out, 0);  // total size, patched below
  PutU32(&out, scene.header_words[0]);
  PutU32(&out, scene.header_words[1]);
  PutI32(&out, static_cast<int32_t>(scene.segments.size()));
  for (const DataSegment& segment : scene.segments) {
    WriteHeader(&out, segment.header);
    for (const DataImage& image : segment.images) WriteImage(&out, image);
    for (const DataAnimation& animation : segment.animations) WriteAnimation(&out, animation);
    for (const DataNode& node : segment.nodes) WriteNode(&out, node);
    for (const DataMesh& mesh : segment.meshes) WriteMesh(&out, mesh);
  }
  // Only now is the size known; it covers the whole file, the fixed words and the padding
  // included.
  PatchU32(&out, 12, static_cast<uint32_t>(out.size()));
  return out;
}

// Allocates zlib's worst-case size, then cuts the buffer to what compress2 reports through size. A
// failure gives an empty vector, which callers here pass on unchanged.
std::vector<uint8_t> DeflateBytes(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> out(size);
  if (compress2(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()), Z_BEST_COMPRESSION) != Z_OK) {
    return {};
  }
  out.resize(size);
  return out;
}

DataVertex FixtureVertex(float x, float y, std::vector<uint16_t> bones, std::vector<float> weights) {
  DataVertex v;
  v.position = Vec3{x, y, 0.0f};
  // Edge vertices lean outwards, so that a border shell shows a rim.
  v.normal = Vec3{x > 0.0f ? 0.6f : (x < 0.0f ? -0.6f : 0.0f), 0.0f, x != 0.0f ? 0.8f : 1.0f};
  // Maps the bar, 1 wide and 3 high, onto the whole texture: x -0.5 to 0.5 becomes u 0 to 1, and y
  // 1.5 becomes v 0.5.
  v.texcoords = {{x + 0.5f, y / 3.0f}};
  v.bones = std::move(bones);
  v.weights = std::move(weights);
  return v;
}

// The bar stands on y 0 and reaches y 3 in the plane z 0. The variants below rely on its shape:
// one segment with one image, one content in that image, and one animation with one channel.
Skeleton::SceneInfo MakeSkeletonFixtureScene() {
  Skeleton::SceneInfo scene;
  scene.segments.resize(1);
  DataSegment& s = scene.segments[0];
  s.header.box_min = Vec3{-0.5f, 0.0f, 0.0f};
  s.header.box_max = Vec3{0.5f, 3.0f, 0.0f};
  s.header.root.name = "root";

  DataImage material;
  material.name = "bar";
  material.id = 0;
  std::string png;
  std::vector<uint8_t> texels;
  // Four equal texels make a 2 by 2 image of one colour, 8 bytes a row.
  for (int i = 0; i < 4; ++i) texels.insert(texels.end(), kSkeletonFixtureTexel, kSkeletonFixtureTexel + 4);
  devkit::EncodePngRgba(texels.data(), 2, 2, 8, devkit::PngRowOrder::kTopDown, &png);
  DataImageContent content;
  content.name = "bar.png";
  content.id = 0;
  content.bytes.assign(png.begin(), png.end());
  content.byte_count = static_cast<int32_t>(content.bytes.size());
  material.contents.push_back(content);
  s.images.push_back(material);

  // Three bones one unit apart; the bind pose is the rest pose.
  s.nodes.push_back(Node("root", 0, 0.0f, {1}));
  // The mesh hangs on the root, while the vertices name the bones that move them.
  s.nodes[0].meshes = {0};
  s.nodes.push_back(Node("bone_a", 1, 0.0f, {2}));
  s.nodes.push_back(Node("bone_b", 2, 1.0f, {3}));
  s.nodes.push_back(Node("bone_c", 3, 1.0f, {}));
  for (int b = 1; b <= 3; ++b) {
    s.nodes[static_cast<size_t>(b)].has_offset_matrix = 1;
    // The offset undoes the bone's rest position, so the two cancel at rest: bone_c stands at 0 +
    // 1 + 1 = 2 and its offset is -2. A change to a node's y above needs the matching change here.
    s.nodes[static_cast<size_t>(b)].offset_matrix = Translated(0.0f, -static_cast<float>(b - 1), 0.0f);
  }

  DataMesh mesh;
  mesh.name = "bar_mesh";
  mesh.material = 0;
  // One entry per row of vertices. Rows 1 and 2 lie on the joints at y 1 and 2 and are shared half
  // and half by the bones that meet there, so the bar bends smoothly; the weights of a row add up
  // to 1.
  const std::vector<std::vector<uint16_t>> bones = {{1}, {1, 2}, {2, 3}, {3}};
  const std::vector<std::vector<float>> weights = {{1.0f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1.0f}};
  for (int row = 0; row < 4; ++row) {
    for (float x : {-0.5f, 0.5f}) {
      mesh.vertices.push_back(FixtureVertex(x, static_cast<float>(row), bones[static_cast<size_t>(row)],
                                            weights[static_cast<size_t>(row)]));
    }
  }
  for (int32_t row = 0; row < 3; ++row) {
    // Each row has a left and a right vertex, so row 1 starts at 2 and its quad is 2, 3, 4 and 3,
    // 5, 4, counter-clockwise seen from +z.
    const int32_t a = row * 2;
    mesh.indexes.insert(mesh.indexes.end(), {a, a + 1, a + 2, a + 1, a + 3, a + 2});
  }
  s.meshes.push_back(mesh);

  // bone_b turns 90 degrees about z over "bend" and back over "back".
  DataAnimation animation;
  animation.name = kSkeletonFixtureAnimation;
  animation.fps = 25.0f;
  animation.frame_count = 50.0f;
  Skeleton::DataAnimationChannel channel;
  channel.node_name = "bone_b";
  // Sine and cosine of 45 degrees, half the turn, as a quaternion takes them: z and w of about
  // 0.707 make a turn of 90 degrees about z.
  const float half = sqrtf(0.5f);
  Skeleton::DataKeyQuat straight;
  straight.time = 0.0f;
  Skeleton::DataKeyQuat bent;
  // Key times are in frames, not seconds: at 25 frames a second the bend is full after one second
  // and undone after two.
  bent.time = 25.0f;
  bent.value[2] = half;
  bent.value[3] = half;
  Skeleton::DataKeyQuat back = straight;
  back.time = 50.0f;
  channel.rotation_keys = {straight, bent, back};
  Skeleton::DataKeyVec3 at;
  // The same offset bone_b has in its node, so the animation turns the bone without moving it off
  // its joint.
  at.value = Vec3{0.0f, 1.0f, 0.0f};
  channel.translation_keys = {at};
  animation.channels.push_back(channel);
  // The clips split the 50 frames without sharing one: 0 to 24 and 25 to 49.
  animation.clips = {{kSkeletonClipBend, 0, 24}, {kSkeletonClipBack, 25, 49}};
  s.animations.push_back(animation);
  return scene;
}

namespace {

// The fixture scene as read from glTF 2.0: the bar's image a PBR block of
// `emissive` light without texture flags. Seen through the engine's camera
// the bar's faces wind clockwise: drawn from both sides.
Skeleton::SceneInfo PbrBarScene(const Vec3& emissive) {
  Skeleton::SceneInfo scene = MakeSkeletonFixtureScene();
  DataSegment& s = scene.segments[0];
  s.header.source_format = Skeleton::kSourceGltf2;
  DataImage& image = s.images[0];
  image.pbr = Skeleton::kImagePbrBlock;
  image.emissive = emissive;
  image.double_sided = 1;
  image.texture_flags = {0, 0, 0, 0, 0};
  return scene;
}

}  // namespace

// Moves the bar's texture from the first content to the emissive slot, with full emissive light
// and no metal, so its colour does not hang on a light source.
Skeleton::SceneInfo MakeSkeletonFixturePbrScene() {
  Skeleton::SceneInfo scene = PbrBarScene(Vec3{1.0f, 1.0f, 1.0f});
  DataImage& image = scene.segments[0].images[0];
  image.metallic_roughness.metallic = 0.0f;
  // Contents 0, 1 and 2 are the normal, occlusion and emissive maps.
  const DataImageContent texture = image.contents[0];
  image.contents.assign(3, DataImageContent());
  image.contents[2] = texture;
  return scene;
}

namespace {

constexpr uint32_t kLitTextureSide = 32;
constexpr float kTwoPi = 6.28318530718f;
// tan of 60 degrees: the ridges face the sky and the ground in turn.
constexpr float kRidgeTilt = 1.73f;

DataImageContent PngContent(const std::string& name, const std::string& png) {
  DataImageContent content;
  content.name = name;
  content.id = 0;
  content.bytes.assign(png.begin(), png.end());
  content.byte_count = static_cast<int32_t>(content.bytes.size());
  return content;
}

// Clamps to 0 to 1 first, so the cast cannot wrap, then rounds: 0.5 gives 127.5 and becomes 128.
uint8_t UnitToByte(float v) { return static_cast<uint8_t>(lroundf(std::min(1.0f, std::max(0.0f, v)) * 255.0f)); }

}  // namespace

std::string MakeSkeletonLitNormalPng() {
  // Ridges across the bar (along v): the normal tilts towards +v and -v in
  // turn, unit length, stored as (n + 1) / 2.
  std::vector<uint8_t> texels;
  for (uint32_t y = 0; y < kLitTextureSide; ++y) {
    // Sampled at the middle of the texel row, hence the half; a row has one tilt across its whole
    // width.
    const float tilt = kRidgeTilt * sinf(kTwoPi * kSkeletonLitRidges * (static_cast<float>(y) + 0.5f) /
                                         static_cast<float>(kLitTextureSide));
    const float length = sqrtf(1.0f + tilt * tilt);
    // At the full tilt of 1.73 the length is about 2, so the normal is about (0, 0.87, 0.5) and is
    // stored as 128, 238, 191.
    const float n[3] = {0.0f, tilt / length, 1.0f / length};
    for (uint32_t x = 0; x < kLitTextureSide; ++x) {
      for (float c : n) texels.push_back(UnitToByte(c * 0.5f + 0.5f));
      texels.push_back(255);
    }
  }
  std::string png;
  devkit::EncodePngRgba(texels.data(), kLitTextureSide, kLitTextureSide, kLitTextureSide * 4,
                        devkit::PngRowOrder::kTopDown, &png);
  return png;
}

std::string MakeSkeletonLitOrmPng() {
  std::vector<uint8_t> texels;
  for (uint32_t i = 0; i < 4; ++i) {
    // The channels follow glTF: occlusion in red, roughness in green, metallic in blue. Red at 255
    // means nothing is occluded, which lets the same picture serve as the occlusion map too.
    texels.insert(texels.end(), {255, UnitToByte(kSkeletonLitRoughness), UnitToByte(kSkeletonLitMetallic), 255});
  }
  std::string png;
  devkit::EncodePngRgba(texels.data(), 2, 2, 8, devkit::PngRowOrder::kTopDown, &png);
  return png;
}

// Takes the emissive light away, so what is seen comes from lighting, and adds the normal,
// occlusion and roughness maps together with the tangents the normal map needs.
Skeleton::SceneInfo MakeSkeletonFixtureLitScene() {
  Skeleton::SceneInfo scene = PbrBarScene(Vec3{0.0f, 0.0f, 0.0f});
  DataSegment& s = scene.segments[0];
  DataImage& image = s.images[0];
  // In glTF the factors multiply the texture, so 1 passes it through; 0 would wipe out the
  // metallic value.
  image.metallic_roughness.metallic = 1.0f;  // the texture's values as they are
  image.metallic_roughness.roughness = 1.0f;
  // Has to happen before contents is reassigned below, which drops the bar's picture from its
  // first slot.
  image.metallic_roughness.base_color_texture = image.contents[0];
  const std::string orm = MakeSkeletonLitOrmPng();
  image.metallic_roughness.metallic_roughness_texture = PngContent("bar_orm.png", orm);
  // Contents 0, 1 and 2 are the normal, occlusion and emissive maps.
  image.contents.assign(3, DataImageContent());
  image.contents[0] = PngContent("bar_normal.png", MakeSkeletonLitNormalPng());
  image.contents[1] = PngContent("bar_orm.png", orm);
  for (DataMesh& mesh : s.meshes) {
    for (Skeleton::DataVertex& v : mesh.vertices) {
      // With the normal towards +z and the last component 1, the bitangent points to +y, the way v
      // grows, so the ridges tilt along the bar.
      const float tangent[4] = {1.0f, 0.0f, 0.0f, 1.0f};  // u runs along +x
      memcpy(v.tangent, tangent, sizeof tangent);
    }
  }
  return scene;
}

std::vector<uint8_t> MakeSkeletonFixtureLitFile() {
  return DeflateBytes(WriteSkeletonFile(MakeSkeletonFixtureLitScene()));
}

Skeleton::SceneInfo MakeSkeletonFixtureTwoAnimationScene() {
  Skeleton::SceneInfo scene = MakeSkeletonFixtureScene();
  DataAnimation mirror = scene.segments[0].animations[0];
  mirror.name = kSkeletonMirrorAnimation;
  // Negating z alone reverses the turn: 90 degrees about z becomes -90. Key times, clips and the
  // translation key stay as in the first animation.
  for (Skeleton::DataKeyQuat& key : mirror.channels[0].rotation_keys) key.value[2] = -key.value[2];
  scene.segments[0].animations.push_back(mirror);
  return scene;
}

// Writes three bones, one mesh and one clip without tags or padding, and does not compress the
// result. The bone numbered keyed_node (0 to 2) gets rotation keys; with another number none does.
// images is the number of equal pictures, and with empty_mesh the mesh is still there but has no
// vertices or indexes.
std::vector<uint8_t> MakeOldSkeletonFile(int keyed_node, int images, bool empty_mesh) {
  std::vector<uint8_t> out;
  PutF32(&out, 25.0f);
  PutF32(&out, 50.0f);  // the frame count, carried over as its four bytes
  PutVec3(&out, Vec3{-0.5f, 0.0f, 0.0f});
  PutVec3(&out, Vec3{0.5f, 2.0f, 0.0f});
  PutU32(&out, 3);
  for (int n = 0; n < 3; ++n) {
    for (int pass = 0; pass < 2; ++pass) {  // offset matrix, then the local one, row-major
      // Bone n rests at height n: the local matrix lifts bones 1 and 2 by 1 each, and the offset
      // matrix takes the whole height back, -2 for bone 2.
      const float y = pass == 0 ? -static_cast<float>(n) : (n == 0 ? 0.0f : 1.0f);
      for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) PutF32(&out, r == c ? 1.0f : (r == 1 && c == 3 ? y : 0.0f));
      }
    }
    PutU16(&out, 0);
    const bool keyed = n == keyed_node;
    PutU16(&out, 0);              // scale keys
    PutU16(&out, 0);              // translation keys
    PutU16(&out, keyed ? 2 : 0);  // rotation keys
    // A key holds a frame and a number, not the rotation: key 0 is at frame 0 and key 1 at frame
    // 25, and the rotations follow after the next three counts.
    for (int k = 0; keyed && k < 2; ++k) {
      PutF32(&out, static_cast<float>(k * 25));
      PutU16(&out, static_cast<uint16_t>(k));
    }
    PutU16(&out, 0);
    PutU16(&out, 0);
    PutU16(&out, keyed ? 2 : 0);  // rotation values
    const float half = sqrtf(0.5f);
    for (int k = 0; keyed && k < 2; ++k) {
      // First no turn (0, 0, 0, 1), then 90 degrees about z, the same bend as in the scene above.
      for (float v : {0.0f, 0.0f, k == 0 ? 0.0f : half, k == 0 ? 1.0f : half}) PutF32(&out, v);
    }
    // The bones form a chain: 0 has child 1, 1 has child 2, and the last writes a count of 0 and
    // no child.
    PutU16(&out, n < 2 ? 1 : 0);
    if (n < 2) PutU16(&out, static_cast<uint16_t>(n + 1));
  }
  PutU32(&out, 1);
  PutU32(&out, 0);  // no bone list
  PutU16(&out, 0);  // material 0
  PutU32(&out, empty_mesh ? 0 : 3);
  for (int v = 0; !empty_mesh && v < 3; ++v) {
    // One triangle: two corners at the foot on bone 1 and the tip at y 2 on bone 2, each with full
    // weight, so a turn of bone 2 moves the tip alone.
    PutVec3(&out, Vec3{v == 1 ? 0.5f : -0.5f, v == 2 ? 2.0f : 0.0f, 0.0f});
    PutF32(&out, 0.0f);
    PutF32(&out, 0.0f);
    PutVec3(&out, Vec3{0.0f, 0.0f, 1.0f});
    PutU32(&out, 1);
    PutU16(&out, static_cast<uint16_t>(v == 2 ? 2 : 1));
    // This layout counts the weights separately from the bones, unlike WriteMesh.
    PutU32(&out, 1);
    PutF32(&out, 1.0f);
  }
  PutU32(&out, empty_mesh ? 0 : 3);
  for (int v = 0; !empty_mesh && v < 3; ++v) PutU16(&out, static_cast<uint16_t>(v));
  PutU32(&out, static_cast<uint32_t>(images));
  for (int i = 0; i < images; ++i) {
    std::string png;
    std::vector<uint8_t> texels;
    for (int t = 0; t < 4; ++t) texels.insert(texels.end(), kSkeletonFixtureTexel, kSkeletonFixtureTexel + 4);
    devkit::EncodePngRgba(texels.data(), 2, 2, 8, devkit::PngRowOrder::kTopDown, &png);
    PutU32(&out, static_cast<uint32_t>(png.size()));
    PutBytes(&out, png);
  }
  PutU32(&out, 1);
  PutI32(&out, 0);
  PutI32(&out, 24);
  std::string name(kSkeletonClipBend);
  // The name field has a fixed 20 bytes and no length in front, so a shorter name is filled with
  // zeros and a longer one would be cut.
  name.resize(20, '\0');
  PutBytes(&out, name);
  return out;
}

// The scene is written in full before it is compressed, so the total size inside the file counts
// the uncompressed bytes.
std::vector<uint8_t> MakeSkeletonFixtureFile() { return DeflateBytes(WriteSkeletonFile(MakeSkeletonFixtureScene())); }

}  // namespace model_fixture
