// Models of model nodes and of emission from model points, read from the
// bytes of one model file: mesh models (versions 0 to 5: frames of 60-byte
// vertices and triangles) and glTF models (version 6: a glTF body, skinned
// and animated on the CPU). The reader takes outside bytes: every count and
// offset is checked against the file, sizes are capped, and a file that does
// not hold what it says makes no model.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "particle/runtime/affine43.h"
#include "render/base/ref_counted.h"

namespace md {
class GLTFResource;
}  // namespace md

namespace vitrel {
class IndexBuffer;
class VertexBuffer;
}  // namespace vitrel

namespace particle {

// File layout (little-endian int32 and IEEE single floats).
inline constexpr int32_t kModelVersionNoColour = 0;
inline constexpr int32_t kModelVersionHeaderAt8 = 2;
inline constexpr int32_t kModelVersionFrames = 5;
inline constexpr int32_t kModelVersionGltf = 6;
inline constexpr size_t kModelHeaderAt4 = 4;
inline constexpr size_t kModelHeaderAt8 = 8;
inline constexpr size_t kModelFrameCountAt = 12;
inline constexpr size_t kModelFramesAt = 16;
inline constexpr size_t kModelGltfOffsetAt = 216;
inline constexpr size_t kModelGltfValueAt = 220;
inline constexpr size_t kModelGltfLengthBase = 220;
inline constexpr size_t kModelGltfBodyBase = 224;
// Bytes of one stored vertex (56 without the colour in version 0) and of
// one face.
inline constexpr size_t kModelFileVertexBytes = 60;
inline constexpr size_t kModelFileVertexBytesNoColour = 56;
inline constexpr size_t kModelFaceBytes = 12;
// Caps on what one file may hold.
inline constexpr size_t kModelMaxFileBytes = size_t{64} << 20;
inline constexpr int32_t kModelMaxFrames = 4096;
inline constexpr size_t kModelMaxGltfVertices = size_t{1} << 20;
// Animation frames per second of glTF models.
inline constexpr float kModelAnimationFps = 60.0f;

struct ModelVertex {
  Vector3 position;
  Vector3 normal;
  Vector3 binormal;
  Vector3 tangent;
  float uv[2] = {0.0f, 0.0f};
  uint8_t colour[4] = {255, 255, 255, 255};
};
static_assert(sizeof(ModelVertex) == kModelFileVertexBytes, "model vertices are 60 bytes");

struct ModelFace {
  int32_t index[3] = {0, 0, 0};
};
static_assert(sizeof(ModelFace) == kModelFaceBytes, "model faces are 12 bytes");

// An emission point of a model.
struct ModelPoint {
  Vector3 position;
  Vector3 normal;
  Vector3 binormal;
  Vector3 tangent;
};

// Draws of the caller's random generator, each in [0, 1).
class ModelRandom {
 public:
  virtual ~ModelRandom() = default;
  virtual float Next() = 0;
};

class MeshParticleModel;

// The base answers as a model with no vertices and no faces.
class ParticleModel : public vitrel::RefCounted {
 public:
  ~ParticleModel() override = default;

  virtual const ModelVertex* GetVertices(int32_t frame);
  virtual int32_t GetVertexCount(int32_t frame);
  virtual const ModelFace* GetFaces(int32_t frame);
  virtual int32_t GetFaceCount(int32_t frame);
  int32_t GetFrameCount() const { return frameCount_; }
  int32_t GetHeaderValue() const { return headerValue_; }
  int32_t GetVersion() const { return version_; }
  // The mesh model this is, or null (glTF models are not drawn).
  virtual MeshParticleModel* AsMesh() { return nullptr; }

  // Emission points; all zero for a model with nothing to sample. Vertex
  // modes need a vertex, face modes at least two faces (the face by index
  // is taken modulo the face count less one).
  ModelPoint GetRandomFacePoint(ModelRandom& random, int32_t frame, bool rightHanded, float magnification);
  ModelPoint GetRandomVertex(ModelRandom& random, int32_t frame, bool rightHanded, float magnification);
  ModelPoint GetVertex(int32_t index, int32_t frame, bool rightHanded, float magnification);
  ModelPoint GetRandomFaceCenter(ModelRandom& random, int32_t frame, bool rightHanded, float magnification);
  ModelPoint GetFaceCenter(int32_t index, int32_t frame, bool rightHanded, float magnification);

 protected:
  // Brings the model to `frame` before it is sampled (glTF animation).
  virtual void Prepare(int32_t frame) { (void)frame; }

  int32_t version_ = 0;
  int32_t headerValue_ = 0;
  int32_t frameCount_ = 0;

 private:
  ModelPoint FacePoint(int32_t face, int32_t frame, float a, float b, float c, bool rightHanded, float magnification);
};

using ParticleModelRef = vitrel::SmartPtr<ParticleModel>;

// One frame's GPU buffers (made by the drawing side on the first draw).
struct ModelGpuFrame {
  vitrel::SmartPtr<vitrel::VertexBuffer> vertexBuffer;
  vitrel::SmartPtr<vitrel::IndexBuffer> indexBuffer;
  int32_t vertexCount = 0;
  int32_t indexCount = 0;
};

class MeshParticleModel : public ParticleModel {
 public:
  struct Frame {
    std::vector<ModelVertex> vertices;
    std::vector<ModelFace> faces;
  };

  MeshParticleModel();
  ~MeshParticleModel() override;
  MeshParticleModel* AsMesh() override { return this; }

  // The file's bytes; false when they do not hold what their counts say.
  bool Read(const uint8_t* bytes, size_t length);

  const ModelVertex* GetVertices(int32_t frame) override;
  int32_t GetVertexCount(int32_t frame) override;
  const ModelFace* GetFaces(int32_t frame) override;
  int32_t GetFaceCount(int32_t frame) override;

  const Frame& GetFrame(int32_t i) const { return frames_[static_cast<size_t>(i)]; }
  // The GPU record of frame i (frame count entries).
  ModelGpuFrame& GetGpuFrame(int32_t i) { return gpu_[static_cast<size_t>(i)]; }
  // Frame i taken modulo the frame count.
  int32_t WrapFrame(int32_t frame) const;

 private:
  std::vector<Frame> frames_;
  std::vector<ModelGpuFrame> gpu_;
};

class GltfParticleModel : public ParticleModel {
 public:
  GltfParticleModel();
  ~GltfParticleModel() override;

  // The file's bytes; false when its layout does not fit the file. A glTF
  // body that does not parse leaves an unloaded model (true).
  bool Read(const uint8_t* bytes, size_t length);

  const ModelVertex* GetVertices(int32_t frame) override;
  int32_t GetVertexCount(int32_t frame) override;
  const ModelFace* GetFaces(int32_t frame) override;
  int32_t GetFaceCount(int32_t frame) override;

  bool IsLoaded() const { return loaded_; }
  bool IsAnimated() const { return animated_; }
  int32_t GetGltfValue() const { return gltfValue_; }
  // Evaluates the animation at `frame` (60 per second) and skins the
  // vertices, when animated and `frame` differs from the last one.
  void UpdateAnimation(int32_t frame);

 protected:
  void Prepare(int32_t frame) override { UpdateAnimation(frame); }

 private:
  struct MeshNode {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;
    std::vector<int32_t> joints;  // 4 per vertex
    std::vector<float> weights;   // 4 per vertex
    int32_t skin = -1;
    float world[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<float> jointMatrices;  // 16 per joint
  };
  struct NodePose {
    float translation[3] = {0.0f, 0.0f, 0.0f};
    float rotation[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    float scale[3] = {1.0f, 1.0f, 1.0f};
    int32_t parent = -1;
  };

  bool Collect();
  void BuildRestVertices();
  void ApplyChannels(float seconds);
  bool GlobalMatrix(int32_t node, float out[16], int32_t depth) const;

  vitrel::SmartPtr<md::GLTFResource> resource_;
  bool loaded_ = false;
  bool animated_ = false;
  int32_t gltfValue_ = 0;
  std::vector<MeshNode> meshes_;
  std::vector<NodePose> poses_;
  std::vector<ModelFace> faces_;
  std::vector<ModelVertex> vertices_;
  int32_t vertexTotal_ = 0;
  int32_t lastFrame_ = -1;
};

// A model from the bytes of one model file, or null (null or empty bytes,
// an unknown version, counts or offsets beyond the file).
ParticleModelRef CreateParticleModel(const void* bytes, int32_t length);

// Quaternions (x, y, z, w).
struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;
};
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t);
// The Hamilton product b * a (a first, then b).
Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b);
Vector3 HermiteInterpolate(const Vector3& p0, const Vector3& m0, const Vector3& p1, const Vector3& m1, float t);
// accumulator += m, element by element (16 floats).
void MatrixAddAssign(float accumulator[16], const float m[16]);

}  // namespace particle
