/*
 * Builds a skinned, animated bar as a binary glTF in memory, from arithmetic and fixed strings
 * alone. MakeSkinnedGltf checks the shape, makes one list of float vertices and one of indexes,
 * and packs them into buffer views as the form asks. The accessors laid over the views give the
 * numbers that the JSON strings refer to, so they have to exist before the mesh, skin and
 * animation texts are put together, and Glb comes last. A shape out of bounds or an encoder that
 * gives nothing ends in an empty string.
 */
#include "devkit/model_fixture/skinned_gltf.h"

#include <math.h>
#include <meshoptimizer.h>
#include <stdio.h>

#include <vector>

#include "devkit/model_fixture/gltf_asset_writer.h"

namespace model_fixture {

namespace {

// Component type codes as glTF defines them. An accessor has to name the type its column was
// written with, or a reader takes the bytes for something else.
constexpr int kByte = 5120;
constexpr int kUnsignedByte = 5121;
constexpr int kShort = 5122;
constexpr int kUnsignedShort = 5123;
constexpr int kFloat = 5126;
constexpr int kCorners = 4;
constexpr float kFoot = -0.9f;
constexpr float kJointSpacing = 0.6f;
constexpr float kHalfWidth = 0.25f;
// Full scale of the normalised integer types. A reader divides by the same numbers, so -0.9 goes
// out as the short -29490 and comes back as about -0.89999.
constexpr float kShortScale = 32767.0f;
constexpr float kByteScale = 127.0f;
constexpr float kUnsignedShortScale = 65535.0f;
constexpr float kPi = 3.14159265358979f;

// One corner in floats, the common source of the three forms. At most two of the four joint slots
// are filled; the rest stay at joint 0 with weight 0, and the weights sum to 1.
struct Vertex {
  float position[3];
  float normal[3];
  float texcoord[2];
  uint8_t joints[4];
  float weights[4];
};

// The distance between `count` evenly spaced rings or joints from the foot
// to the top (the fixture's own 0.6 for its four rings and three joints).
float Spacing(int32_t count, int32_t fixture_count) {
  // The fixture's joints stand at -0.9, -0.3 and 0.3, so its last joint is below the bar's top;
  // the even division below would put it at 0.9. For four rings both ways give 0.6.
  if (count == fixture_count) return kJointSpacing;
  // Needs a count of at least 2, which MakeSkinnedGltf checks beforehand. Ten rings give 1.8 / 9 =
  // 0.2.
  return -2.0f * kFoot / static_cast<float>(count - 1);
}

// Ring r at height kFoot + r x spacing; corners counter-clockwise seen from
// +y.
std::vector<Vertex> Vertices(const SkinnedGltfShape& shape) {
  static const float kCornerX[kCorners] = {-1.0f, 1.0f, 1.0f, -1.0f};
  static const float kCornerZ[kCorners] = {1.0f, 1.0f, -1.0f, -1.0f};
  // Ring weights: the foot to joint 0, the middle rings shared, the top to
  // joint 2.
  static const uint8_t kJoints[kSkinnedRingCount][2] = {{0, 1}, {0, 1}, {1, 2}, {2, 1}};
  // Row by row with kJoints: ring 1 at height -0.3 follows joints 0 and 1 by half each, ring 2 at
  // 0.3 joints 1 and 2. The end rings name a second joint of weight 0, which moves nothing.
  static const float kWeights[kSkinnedRingCount][2] = {{1.0f, 0.0f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {1.0f, 0.0f}};
  // The tables hold only when both counts are the defaults; four rings on a chain of five joints
  // take the computed weights.
  const bool fixture = shape.rings == kSkinnedRingCount && shape.joints == kSkinnedJointCount;
  const float spacing = Spacing(shape.rings, kSkinnedRingCount);
  // Normals point out along the diagonals with length 1, because the two sides meeting at an edge
  // share its vertices. The caps share them too, and y stays 0.
  const float root_half = 0.5f * static_cast<float>(M_SQRT2);
  std::vector<Vertex> out;
  for (int r = 0; r < shape.rings; ++r) {
    for (int c = 0; c < kCorners; ++c) {
      Vertex v{};
      v.position[0] = kCornerX[c] * kHalfWidth;
      v.position[1] = kFoot + static_cast<float>(r) * spacing;
      v.position[2] = kCornerZ[c] * kHalfWidth;
      v.normal[0] = kCornerX[c] * root_half;
      v.normal[2] = kCornerZ[c] * root_half;
      // u is 0, 1/3, 2/3 and 1 over the corners. No fifth corner closes the ring, so the side from
      // corner 3 to corner 0 runs back from 1 to 0.
      v.texcoord[0] = static_cast<float>(c) / static_cast<float>(kCorners - 1);
      v.texcoord[1] = static_cast<float>(r) / static_cast<float>(shape.rings - 1);
      if (fixture) {
        v.joints[0] = kJoints[r][0];
        v.joints[1] = kJoints[r][1];
        v.weights[0] = kWeights[r][0];
        v.weights[1] = kWeights[r][1];
      } else {
        // Shared by the two joints around the ring's height.
        const float t =
            static_cast<float>(r) * static_cast<float>(shape.joints - 1) / static_cast<float>(shape.rings - 1);
        // t is the ring's place on the chain, counted in joints: r = 3 of 7 rings with 4 joints
        // gives 3 x 3 / 6 = 1.5, so joints 1 and 2 share it by half.
        int32_t below = static_cast<int32_t>(t);
        // The top ring has t = joints - 1, and without the clamp its second joint would lie past
        // the end of the chain. Clamped, its share is 1 and the last joint takes it whole.
        if (below > shape.joints - 2) below = shape.joints - 2;
        const float share = t - static_cast<float>(below);
        v.joints[0] = static_cast<uint8_t>(below);
        v.joints[1] = static_cast<uint8_t>(below + 1);
        v.weights[0] = 1.0f - share;
        v.weights[1] = share;
      }
      out.push_back(v);
    }
  }
  return out;
}

// Four sides per segment and the two caps, counter-clockwise from outside.
std::vector<uint16_t> Indexes(const SkinnedGltfShape& shape) {
  // 16 bits are enough: the largest shape has 64,000 vertexes. The default shape gets 3 x 4 x 6 +
  // 12 = 84 indexes.
  std::vector<uint16_t> out;
  for (int r = 0; r + 1 < shape.rings; ++r) {
    for (int c = 0; c < kCorners; ++c) {
      const auto a = static_cast<uint16_t>(r * kCorners + c);
      const auto b = static_cast<uint16_t>(r * kCorners + (c + 1) % kCorners);
      const auto d = static_cast<uint16_t>(a + kCorners);
      const auto e = static_cast<uint16_t>(b + kCorners);
      // d lies above a and e above b; the two triangles of a side share the diagonal from a to e.
      out.insert(out.end(), {a, b, e, a, e, d});
    }
  }
  const auto top = static_cast<uint16_t>((shape.rings - 1) * kCorners);
  // The foot is seen from below, so its corners are taken in the reverse order of the top's.
  out.insert(out.end(), {0, 3, 2, 0, 2, 1});
  out.insert(out.end(), {top, static_cast<uint16_t>(top + 1), static_cast<uint16_t>(top + 2), top,
                         static_cast<uint16_t>(top + 2), static_cast<uint16_t>(top + 3)});
  return out;
}

int16_t ToShort(float v, float scale) { return static_cast<int16_t>(lroundf(v * scale)); }

// Calls value(v, i) for each component in turn, so a lambda can pad an element by answering 0 for
// a component the vertex lacks. The view's stride has to be components x sizeof(T).
template <typename T, typename F>
std::vector<uint8_t> Column(const std::vector<Vertex>& vertices, size_t components, F&& value) {
  std::vector<T> out;
  for (const Vertex& v : vertices) {
    for (size_t i = 0; i < components; ++i) out.push_back(value(v, i));
  }
  return BytesOf(out);
}

// Writes a JSON array. Six significant digits print 0.6f as 0.6, without the tail of its binary
// value.
std::string Floats(const float* values, size_t count) {
  std::string out = "[";
  for (size_t i = 0; i < count; ++i) {
    char text[32];
    snprintf(text, sizeof text, "%s%.6g", i == 0 ? "" : ",", static_cast<double>(values[i]));
    out += text;
  }
  return out + "]";
}

// A view of `bytes`, meshopt-compressed in the meshopt form (vertex
// attributes of `stride` bytes each); -1 when the encoder fails.
int AttributeView(GltfAsset* asset, const std::vector<uint8_t>& bytes, uint32_t stride, bool meshopt) {
  if (!meshopt) return asset->View(bytes, stride);
  const size_t count = bytes.size() / stride;
  // The bound is the worst case; the encoder returns the bytes it used, and the buffer is cut to
  // them.
  std::vector<uint8_t> encoded(meshopt_encodeVertexBufferBound(count, stride));
  const size_t size = meshopt_encodeVertexBuffer(encoded.data(), encoded.size(), bytes.data(), count, stride);
  if (size == 0) return -1;
  encoded.resize(size);
  return asset->MeshoptView(encoded, static_cast<uint32_t>(count), stride, "ATTRIBUTES");
}

int IndexView(GltfAsset* asset, const std::vector<uint16_t>& indexes, size_t vertex_count, bool meshopt) {
  if (!meshopt) return asset->View(BytesOf(indexes));
  // The encoder takes 32-bit indexes, but the view declares elements of two bytes, the size a
  // decoder has to write for the unsigned short accessor.
  std::vector<uint32_t> wide(indexes.begin(), indexes.end());
  std::vector<uint8_t> encoded(meshopt_encodeIndexBufferBound(wide.size(), vertex_count));
  const size_t size = meshopt_encodeIndexBuffer(encoded.data(), encoded.size(), wide.data(), wide.size());
  if (size == 0) return -1;
  encoded.resize(size);
  return asset->MeshoptView(encoded, static_cast<uint32_t>(indexes.size()), sizeof(uint16_t), "TRIANGLES");
}

}  // namespace

std::string MakeSkinnedGltf(SkinnedGltfForm form, const SkinnedGltfShape& shape) {
  // The lower bounds keep the divisions by count - 1 valid; the upper ones keep vertex numbers
  // within 16 bits and joint numbers within a byte.
  if (shape.rings < 2 || shape.rings > kSkinnedMaxRingCount || shape.joints < 2 ||
      shape.joints > kSkinnedMaxJointCount) {
    return std::string();
  }
  const bool quantised = form == SkinnedGltfForm::kQuantised;
  const bool meshopt = form == SkinnedGltfForm::kMeshopt;
  const std::vector<Vertex> vertices = Vertices(shape);
  const std::vector<uint16_t> indexes = Indexes(shape);
  GltfAsset asset;

  int position = -1;
  int normal = -1;
  int texcoord = -1;
  const auto n = static_cast<uint32_t>(vertices.size());
  if (quantised) {
    // Normalised shorts padded to four components, bytes to four.
    const int p = asset.View(Column<int16_t>(vertices, 4,
                                             [](const Vertex& v, size_t i) -> int16_t {
                                               // The fourth short is padding that brings an element
                                               // to 8 bytes, since glTF wants vertex attributes
                                               // aligned to four; the accessor still reads three.
                                               return i < 3 ? ToShort(v.position[i], kShortScale) : 0;
                                             }),
                             8);
    position = asset.Accessor(p, kShort, n, "VEC3", true);
    const int q = asset.View(Column<int8_t>(vertices, 4,
                                            [](const Vertex& v, size_t i) -> int8_t {
                                              return i < 3 ? static_cast<int8_t>(lroundf(v.normal[i] * kByteScale)) : 0;
                                            }),
                             4);
    normal = asset.Accessor(q, kByte, n, "VEC3", true);
    const int t =
        asset.View(Column<uint16_t>(vertices, 2,
                                    [](const Vertex& v, size_t i) -> uint16_t {
                                      return static_cast<uint16_t>(lroundf(v.texcoord[i] * kUnsignedShortScale));
                                    }),
                   4);
    texcoord = asset.Accessor(t, kUnsignedShort, n, "VEC2", true);
    // Core glTF has no short positions or byte normals, so a loader without this extension has to
    // refuse the file.
    asset.required.push_back("KHR_mesh_quantization");
  } else {
    const int p = AttributeView(
        &asset, Column<float>(vertices, 3, [](const Vertex& v, size_t i) { return v.position[i]; }), 12, meshopt);
    const int q = AttributeView(
        &asset, Column<float>(vertices, 3, [](const Vertex& v, size_t i) { return v.normal[i]; }), 12, meshopt);
    const int t = AttributeView(
        &asset, Column<float>(vertices, 2, [](const Vertex& v, size_t i) { return v.texcoord[i]; }), 8, meshopt);
    if (p < 0 || q < 0 || t < 0) return std::string();
    position = asset.Accessor(p, kFloat, n, "VEC3");
    normal = asset.Accessor(q, kFloat, n, "VEC3");
    texcoord = asset.Accessor(t, kFloat, n, "VEC2");
  }
  // Joints and weights keep their types in every form; meshopt is false for the quantised one,
  // which stores them plain.
  const int j = AttributeView(
      &asset, Column<uint8_t>(vertices, 4, [](const Vertex& v, size_t i) { return v.joints[i]; }), 4, meshopt);
  const int w = AttributeView(
      &asset, Column<float>(vertices, 4, [](const Vertex& v, size_t i) { return v.weights[i]; }), 16, meshopt);
  const int i = IndexView(&asset, indexes, vertices.size(), meshopt);
  if (j < 0 || w < 0 || i < 0) return std::string();
  const int joints = asset.Accessor(j, kUnsignedByte, n, "VEC4");
  const int weights = asset.Accessor(w, kFloat, n, "VEC4");
  const int index = asset.Accessor(i, kUnsignedShort, static_cast<uint32_t>(indexes.size()), "SCALAR");

  // Inverse bind matrices: the joints' world positions undone.
  const float joint_spacing = Spacing(shape.joints, kSkinnedJointCount);
  std::vector<float> inverse_bind;
  for (int joint = 0; joint < shape.joints; ++joint) {
    const float y = kFoot + static_cast<float>(joint) * joint_spacing;
    // Column-major, so the translation stands in elements 12 to 14; the root at -0.9 gets +0.9.
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -y, 0, 1};
    inverse_bind.insert(inverse_bind.end(), m, m + 16);
  }
  const int bind =
      asset.Accessor(asset.View(BytesOf(inverse_bind)), kFloat, static_cast<uint32_t>(shape.joints), "MAT4");

  // The bend: the joints above the root turn about z, 0 -> 30 -> 0 degrees
  // (each by its share of twice that in a longer chain).
  const std::vector<float> times = {0.0f, 0.5f * kSkinnedAnimationSeconds, kSkinnedAnimationSeconds};
  // Turns add up along the chain: 3 joints give a share of 1 and two turns of 30 degrees, 5 joints
  // a share of 0.5 and four turns of 15, both 60 degrees at the top.
  const float share = 2.0f / static_cast<float>(shape.joints - 1);
  const float half = 0.5f * kSkinnedBendDegrees * share * kPi / 180.0f;
  // Quaternions in the order x, y, z, w, which hold the half angle: 30 degrees gives z = sin 15 =
  // 0.259 and w = 0.966. The first and last keys are equal, so a loop has no jump.
  const std::vector<float> rotations = {0, 0, 0, 1, 0, 0, sinf(half), cosf(half), 0, 0, 0, 1};
  const int time = asset.Accessor(asset.View(BytesOf(times)), kFloat, 3, "SCALAR");
  const int turn = asset.Accessor(asset.View(BytesOf(rotations)), kFloat, 3, "VEC4");

  asset.meshes = "[{\"name\":\"" + std::string(kSkinnedMeshName) +
                 "\",\"primitives\":[{\"attributes\":{\"POSITION\":" + std::to_string(position) +
                 ",\"NORMAL\":" + std::to_string(normal) + ",\"TEXCOORD_0\":" + std::to_string(texcoord) +
                 ",\"JOINTS_0\":" + std::to_string(joints) + ",\"WEIGHTS_0\":" + std::to_string(weights) +
                 "},\"indices\":" + std::to_string(index) + ",\"material\":0}]}]";
  // Node 0 the body, nodes 1.. the chain: "root", "middle" ("middle<k>" in
  // a longer chain), "top".
  const float root[3] = {0.0f, kFoot, 0.0f};
  // Translations are relative to the parent and add up to the heights that the inverse bind
  // matrices undo; a change to one needs the same change to the other.
  const float step[3] = {0.0f, joint_spacing, 0.0f};
  std::string nodes = "[{\"name\":\"body\",\"mesh\":0,\"skin\":0}";
  std::string joint_list;
  std::string channels;
  for (int joint = 0; joint < shape.joints; ++joint) {
    std::string name = "middle";
    if (joint == 0) {
      name = "root";
    } else if (joint == shape.joints - 1) {
      name = "top";
    } else if (shape.joints != kSkinnedJointCount) {
      name += std::to_string(joint);
    }
    const int node = joint + 1;
    nodes += ",{\"name\":\"" + name + "\",\"translation\":" + Floats(joint == 0 ? root : step, 3);
    if (joint + 1 < shape.joints) nodes += ",\"children\":[" + std::to_string(node + 1) + "]";
    nodes += "}";
    joint_list += (joint == 0 ? "" : ",") + std::to_string(node);
    // The root gets no channel and stays upright; the other joints share sampler 0.
    if (joint > 0) {
      channels += std::string(joint == 1 ? "" : ",") + "{\"sampler\":0,\"target\":{\"node\":" + std::to_string(node) +
                  ",\"path\":\"rotation\"}}";
    }
  }
  asset.nodes = nodes + "]";
  asset.scenes = "[{\"nodes\":[0,1]}]";
  asset.skins =
      "[{\"inverseBindMatrices\":" + std::to_string(bind) + ",\"joints\":[" + joint_list + "],\"skeleton\":1}]";
  asset.extra =
      ",\"scene\":0,\"materials\":[{\"name\":\"paint\",\"pbrMetallicRoughness\":{\"baseColorFactor\":"
      "[0.8,0.4,0.2,1],\"metallicFactor\":0,\"roughnessFactor\":0.8}}],\"animations\":[{\"name\":\"" +
      std::string(kSkinnedAnimationName) + "\",\"samplers\":[{\"input\":" + std::to_string(time) +
      ",\"output\":" + std::to_string(turn) + ",\"interpolation\":\"LINEAR\"}],\"channels\":[" + channels + "]}]";
  return asset.Glb();
}

const char* SkinnedGltfFileName(SkinnedGltfForm form) {
  switch (form) {
    case SkinnedGltfForm::kQuantised:
      return "skinned_quantised.glb";
    case SkinnedGltfForm::kMeshopt:
      return "skinned_meshopt.glb";
    default:
      return "skinned_plain.glb";
  }
}

}  // namespace model_fixture
