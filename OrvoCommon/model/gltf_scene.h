// The drawable records of a glTF model (primitives, materials, nodes, skins,
// animations) and the operations on them: node-local and global transforms,
// the transforms of each mesh's primitives, skin joint matrices and keyframe
// playback (LINEAR and STEP; rotations by spherical interpolation).
//
// Matrices are 4 x 4 single-precision, column-major (GLMatrixArray's
// layout), operations post-multiplying.
//
// Threads: a scene is filled by its load worker while queued and then only
// used by the GL thread (transforms and playback); the state is the
// hand-over and is atomic. Not guarded otherwise.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvoCommon/gl_image.h"

class GLTexture;
namespace tinygltf {
class Model;
}
namespace md {
struct GLTFDocument;
}

// Load states of a scene.
inline constexpr int32_t kGltfSceneNew = 0;
inline constexpr int32_t kGltfSceneQueued = 1;
inline constexpr int32_t kGltfSceneLoaded = 2;
inline constexpr int32_t kGltfSceneFailed = 3;

// Interpolation of a sampler.
inline constexpr int32_t kGltfInterpolationLinear = 0;
inline constexpr int32_t kGltfInterpolationStep = 1;
inline constexpr int32_t kGltfInterpolationCubicSpline = 2;
inline constexpr int32_t kGltfInterpolationOther = 3;

// Target path of a channel.
inline constexpr int32_t kGltfPathRotation = 0;
inline constexpr int32_t kGltfPathTranslation = 1;
inline constexpr int32_t kGltfPathScale = 2;
inline constexpr int32_t kGltfPathWeights = 3;
inline constexpr int32_t kGltfPathOther = 4;

// Joints of one skin are counted modulo this.
inline constexpr uint32_t kGltfJointCountModulus = 65536;
// Quaternions closer than this (their dot product) blend linearly.
inline constexpr float kGltfSlerpLinearDot = 0.9995f;

// The line an unsupported interpolation or path logs (system log, error).
inline constexpr char kGltfMsgChannelType[] = "GLTF channel 数据类型异常";
// The outcome lines of a load (standard output), after the library's
// warning and error texts.
inline constexpr char kGltfMsgLoaded[] = "Loaded GlTF: ";
inline constexpr char kGltfMsgLoadFailed[] = "Failed to load GlTF: ";
inline constexpr char kGltfMsgWarnPrefix[] = "WARN: ";
inline constexpr char kGltfMsgErrorPrefix[] = "ERR: ";
// What the conversion logs (system log, error): an attribute or index
// component type it does not take, key times or values of a type it does
// not take, an inverse-bind-matrix accessor of another form, a primitive
// whose arrays do not fit together (dropped).
inline constexpr char kGltfMsgAttributeType[] = "GlTF元数据Type=%d";
inline constexpr char kGltfMsgIndexType[] = "GlTF index 元数据Type=%d";
inline constexpr char kGltfMsgInputType[] = "GLTF inputs 数据类型异常";
inline constexpr char kGltfMsgSamplerType[] = "GLTF Sampler 数据类型异常";
inline constexpr char kGltfMsgSkinType[] = "GlTF skin数据解析异常，type=%d";
inline constexpr char kGltfMsgSkinComponent[] = "GlTF skin数据解析异常，componentType=%d";
inline constexpr char kGltfMsgPrimitiveDropped[] = "GlTF primitive %s dropped: %s";

// glTF component types the conversion reads.
inline constexpr int32_t kGltfComponentUnsignedByte = 5121;
inline constexpr int32_t kGltfComponentUnsignedShort = 5123;
inline constexpr int32_t kGltfComponentUnsignedInt = 5125;
inline constexpr int32_t kGltfComponentFloat = 5126;

using GLTFMatrix = std::array<float, 16>;
using GLTFQuat = std::array<float, 4>;  // x, y, z, w

struct GLTFMaterialRecord {
  int32_t baseColorTexture = -1;
  int32_t emissiveTexture = -1;
  int32_t normalTexture = -1;
  int32_t occlusionTexture = -1;
  double emissiveFactor[3] = {0.0, 0.0, 0.0};
  double baseColorFactor[4] = {1.0, 1.0, 1.0, 1.0};
  float metallicFactor = 1.0f;
  float roughnessFactor = 1.0f;
  bool doubleSided = false;
  int32_t notBlend = 1;
};

// A vertex array of 32-bit floats: either values of its own or a view of
// packed, aligned floats in a buffer that it keeps alive (the library's
// model, whose buffers hold the vertexes as the file stores them). Read only
// once filled; copies share a view and copy own values.
class GLTFFloatArray {
 public:
  GLTFFloatArray() = default;
  GLTFFloatArray(std::vector<float> values) : own_(std::move(values)) {}  // NOLINT: vectors convert
  GLTFFloatArray(std::initializer_list<float> values) : own_(values) {}
  GLTFFloatArray& operator=(std::vector<float> values) {
    Reset();
    own_ = std::move(values);
    return *this;
  }
  GLTFFloatArray& operator=(std::initializer_list<float> values) { return *this = std::vector<float>(values); }

  // `count` floats at `data`, which `keeper` keeps alive.
  void View(std::shared_ptr<const void> keeper, const float* data, size_t count) {
    own_.clear();
    keeper_ = std::move(keeper);
    view_ = data;
    viewCount_ = count;
  }
  // Own storage of `count` floats for the caller to fill.
  float* Fill(size_t count) {
    Reset();
    own_.resize(count);
    return own_.data();
  }
  // Own values converted from [first, last).
  template <typename T>
  void Assign(const T* first, const T* last) {
    Reset();
    own_.assign(first, last);
  }
  bool IsView() const { return view_ != nullptr; }

  const float* data() const { return view_ != nullptr ? view_ : own_.data(); }
  size_t size() const { return view_ != nullptr ? viewCount_ : own_.size(); }
  bool empty() const { return size() == 0; }
  const float* begin() const { return data(); }
  const float* end() const { return data() + size(); }
  float operator[](size_t i) const { return data()[i]; }
  bool operator==(const std::vector<float>& other) const {
    return size() == other.size() && std::equal(begin(), end(), other.begin());
  }

 private:
  void Reset() {
    keeper_.reset();
    view_ = nullptr;
    viewCount_ = 0;
  }
  std::shared_ptr<const void> keeper_;
  const float* view_ = nullptr;
  size_t viewCount_ = 0;
  std::vector<float> own_;
};

struct GLTFPrimitiveRecord {
  std::string meshName;
  // The glTF mesh this primitive belongs to: every primitive of a mesh gets
  // the transforms of the node that holds the mesh.
  int32_t meshIndex = -1;
  GLTFFloatArray positions;  // 3 per vertex
  GLTFFloatArray texCoords;  // 2
  GLTFFloatArray normals;    // 3
  GLTFFloatArray tangents;   // 4
  GLTFFloatArray joints;     // 4
  GLTFFloatArray weights;    // 4
  std::shared_ptr<std::vector<uint32_t>> indexes;
  // Empty until a node holding the mesh sets it.
  std::vector<float> nodeTransform;
  std::vector<GLTFMatrix> jointMatrices;
  GLTFMaterialRecord material;
  float maximum[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  float minimum[3] = {3.4028235e38f, 3.4028235e38f, 3.4028235e38f};
};

// A texture of the model: its decoded image, and the GPU texture the drawing
// thread makes on first use; the sampler's filters and wraps (0 without a
// sampler).
struct GLTFTextureEntry {
  orvo_common::ImageRef image;
  std::shared_ptr<GLTexture> texture;
  int32_t minFilter = 0;
  int32_t magFilter = 0;
  int32_t wrapS = 0;
  int32_t wrapT = 0;
};

struct GLTFNodeRecord {
  std::vector<int32_t> children;
  std::vector<double> matrix;       // 16 values or empty
  std::vector<double> rotation;     // 4 or empty
  std::vector<double> scale;        // 3 or empty
  std::vector<double> translation;  // 3 or empty
  int32_t index = -1;
  int32_t parent = -1;
  int32_t mesh = -1;
  int32_t skin = -1;
};

struct GLTFSkinRecord {
  std::vector<int32_t> joints;
  std::vector<GLTFMatrix> inverseBindMatrices;
  int32_t skeleton = -1;
};

struct GLTFSamplerRecord {
  std::vector<float> keyTimes;
  std::vector<std::array<float, 4>> keyValues;
  int32_t interpolation = kGltfInterpolationLinear;
};

struct GLTFChannelRecord {
  int32_t sampler = -1;
  int32_t targetNode = -1;
  int32_t path = kGltfPathOther;
};

struct GLTFAnimationRecord {
  std::vector<GLTFSamplerRecord> samplers;
  std::vector<GLTFChannelRecord> channels;
  float startTime = 0.0f;
  float endTime = 0.0f;
};

// The node's own matrix: its 16 values (when it has them), then translation,
// rotation and scale post-multiplied in that order.
GLTFMatrix NodeLocalMatrix(const GLTFNodeRecord& node);
// The rotation of the quaternion after dividing it by its length.
GLTFMatrix QuatToMatrix(float x, float y, float z, float w);
float QuatDot(const GLTFQuat& a, const GLTFQuat& b);
// The unit quaternion; the input unchanged when its length is 0.
GLTFQuat QuatNormalize(const GLTFQuat& q);
// From q0 (f = 0) to q1 (f = 1) along the shorter arc.
GLTFQuat QuatSlerp(const GLTFQuat& q0, GLTFQuat q1, float f);
GLTFMatrix IdentityMatrix();

class GLTFScene {
 public:
  int32_t GetState() const { return state_.load(); }
  void SetState(int32_t state) { state_.store(state); }
  void MarkQueued() { state_.store(kGltfSceneQueued); }
  void SetBinary(bool binary) { binary_ = binary; }
  bool IsBinary() const { return binary_; }
  void SetAnimationIndex(int32_t index) { animationIndex_ = index; }
  int32_t AnimationIndex() const { return animationIndex_; }

  // The load worker's step: empty bytes leave the scene queued (never
  // drawn); otherwise the records are reset, the bytes read by the shared
  // glTF reader (GLB when the binary flag is set, glTF text otherwise; the
  // URIs served from `uriResources`) and converted, and the state becomes
  // loaded or failed once that is done.
  void Load(const std::string& modelBytes, const std::map<std::string, std::string>& uriResources);
  // Fills the records from a document the reader read (Load's second half):
  // every primitive of every mesh, the nodes of the default scene (scene 0
  // without one) with their mesh transforms, the animations and the skins.
  // Packed, aligned float attributes are views of the document's buffers,
  // which they keep alive; the rest is copied.
  // A primitive whose indexes are not below its vertex count, whose
  // attributes differ in count, or whose joints are not below the joint
  // count of the skin drawn with it is dropped.
  void Convert(const md::GLTFDocument& document);

  // The records, written by the conversion.
  std::map<int32_t, GLTFNodeRecord>& nodes() { return nodes_; }
  std::vector<GLTFPrimitiveRecord>& primitives() { return primitives_; }
  std::vector<GLTFAnimationRecord>& animations() { return animations_; }
  std::vector<GLTFSkinRecord>& skins() { return skins_; }
  // By glTF texture index.
  std::map<int32_t, GLTFTextureEntry>& textures() { return textures_; }
  // The root nodes of the scene that is drawn.
  std::vector<int32_t>& roots() { return roots_; }
  const std::vector<GLTFPrimitiveRecord>& primitives() const { return primitives_; }

  // The node of the index; a default record (identity, no parent) is added
  // for an index the map does not hold.
  GLTFNodeRecord& Node(int32_t index);
  // The node's local matrix times those of its ancestors; a parent chain
  // that comes back to a node it passed ends there.
  GLTFMatrix GlobalTransform(int32_t index);
  // Every primitive of each mesh held in the node's subtree gets the
  // holding node's global transform.
  void UpdateMeshTransforms(int32_t index);
  // Every primitive of each skinned mesh held in the subtree gets the joint
  // matrices: global transform of joint j x inverse bind matrix j.
  void UpdateJointMatrices(int32_t index);

  // GL thread: the texture of the index; empty for an index without an
  // entry. An entry without its texture yet is first handed to `upload`,
  // which makes it.
  std::shared_ptr<GLTexture> GetTexture(int32_t index, const std::function<void(GLTFTextureEntry&)>& upload);

  bool HasPlayableAnimation() const;
  // Advances this scene's clock by the elapsed milliseconds and samples the
  // current animation; nothing (the clock stays) without a playable one.
  void Animate(double elapsedMs);
  double Clock() const { return clock_; }

 private:
  template <typename Visit>
  void WalkSubtree(int32_t index, Visit visit);
  // GlobalTransform with the globals found on the way kept in `known` (one
  // pass over the joints or meshes walks each parent chain once).
  GLTFMatrix KnownGlobalTransform(int32_t index, std::map<int32_t, GLTFMatrix>* known);
  void ApplyChannel(const GLTFChannelRecord& channel, const GLTFSamplerRecord& sampler, float t);
  void ConvertMesh(const md::GLTFDocument& document, int32_t mesh, int32_t primitive);
  void ConvertMaterial(const md::GLTFDocument& document, int32_t material, GLTFMaterialRecord* record);
  void ConvertNodes(const tinygltf::Model& model, int32_t root);
  void ConvertAnimation(const tinygltf::Model& model, int32_t animation);
  void ConvertSkin(const tinygltf::Model& model, int32_t skin);
  void DropUnfitJoints();

  std::map<int32_t, GLTFNodeRecord> nodes_;
  std::vector<GLTFPrimitiveRecord> primitives_;
  std::vector<GLTFAnimationRecord> animations_;
  std::vector<GLTFSkinRecord> skins_;
  std::map<int32_t, GLTFTextureEntry> textures_;
  std::vector<int32_t> roots_;
  // During a conversion: the largest joint index of each primitive record.
  std::vector<float> largestJoints_;
  std::atomic<int32_t> state_{kGltfSceneNew};
  int32_t animationIndex_ = 0;
  bool binary_ = false;
  double clock_ = 0.0;
};

// A drawer's frame steps over a loaded scene: the skins' rest pose once,
// then each frame the animation advanced by the time since the drawer's
// previous frame (none at its first).
struct GltfFrameStepper {
  void Step(GLTFScene& scene, int32_t animationIndex, int64_t nowMs);
  int64_t lastFrameMs = 0;
  bool posed = false;
};
