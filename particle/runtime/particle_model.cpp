/*
 * Turns the bytes of one model file into a model that can be sampled for emission points.
 * CreateParticleModel picks a class by the version number and returns the model only when its Read
 * accepts the bytes. The sampling methods of the base class first call Prepare, then fetch
 * vertices and faces through virtual getters, so one set of formulas serves both kinds of model.
 * Mesh models keep separate arrays for each frame, while a glTF model has a single vertex array
 * that UpdateAnimation rewrites in place for the frame asked for. That array is laid out mesh by
 * mesh in the order Collect stored them, and the faces and the skinning loop both depend on this
 * order.
 */
#include "particle/runtime/particle_model.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "model/gltf_parser.h"
#include "model/gltf_resource.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/system/gpu_buffer.h"

namespace particle {

namespace {

// Weight of each vertex in a face centre.
constexpr float kModelThird = 0.33333334f;
// Below this the slerp falls back to linear weights and a cubic rotation is
// not normalised.
constexpr float kModelQuaternionEpsilon = 1e-8f;
constexpr size_t kModelMatrixFloats = 16;

// Reads through memcpy because offsets taken from a file need not be aligned. The range test
// subtracts rather than adds, so a huge offset cannot wrap round and pass. On failure out is left
// untouched.
bool ModelReadI32(const uint8_t* bytes, size_t length, size_t offset, int32_t* out) {
  if (offset > length || length - offset < sizeof(int32_t)) return false;
  memcpy(out, bytes + offset, sizeof(int32_t));
  return true;
}

Vector3 ModelAdd(const Vector3& a, const Vector3& b) { return Vector3{a.x + b.x, a.y + b.y, a.z + b.z}; }
Vector3 ModelScale(const Vector3& a, float k) { return Vector3{a.x * k, a.y * k, a.z * k}; }

// Mirrors a point and its frame through the XY plane, which converts between right-handed and
// left-handed axes.
void ModelFlipZ(ModelPoint* p) {
  p->position.z = -p->position.z;
  p->normal.z = -p->normal.z;
  p->binormal.z = -p->binormal.z;
  p->tangent.z = -p->tangent.z;
}

// Scales r by count - 1 and cuts off the fraction: with count 5, r = 0.9 gives 3.6 and so index 3.
// The clamp keeps the result within 0 to count - 1 for count of at least 1, which callers check
// first.
int32_t ModelPickIndex(float r, int32_t count) {
  int32_t i = static_cast<int32_t>(r * static_cast<float>(count - 1));
  return std::max(0, std::min(i, count - 1));
}

// Column-major 4x4 products and inverses (points as column vectors), the
// same numbers as the row-vector form read row by row.
void ModelMultiply(const float a[16], const float b[16], float out[16]) {
  // The product is built in a local array so that out may be the same array as a or b.
  // GlobalMatrix and UpdateAnimation both multiply in place and rely on this. The result applies b
  // first, then a.
  float r[16];
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  }
  memcpy(out, r, sizeof(r));
}

// Inverse of an affine matrix; the identity for a singular one.
void ModelInverseAffine(const float m[16], float out[16]) {
  // The nine names are the upper 3x3 part read row by row, although storage is by column, so b is
  // m[4] and d is m[1].
  const float a = m[0], b = m[4], c = m[8];
  const float d = m[1], e = m[5], f = m[9];
  const float g = m[2], h = m[6], i = m[10];
  const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
  // Starts as the identity, which is what a zero, infinite or NaN determinant leaves. The bottom
  // row stays 0, 0, 0, 1 in both cases.
  float r[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (det != 0.0f && isfinite(det)) {
    const float k = 1.0f / det;
    r[0] = (e * i - f * h) * k;
    r[4] = (c * h - b * i) * k;
    r[8] = (b * f - c * e) * k;
    r[1] = (f * g - d * i) * k;
    r[5] = (a * i - c * g) * k;
    r[9] = (c * d - a * f) * k;
    r[2] = (d * h - e * g) * k;
    r[6] = (b * g - a * h) * k;
    r[10] = (a * e - b * d) * k;
    for (int row = 0; row < 3; ++row) {
      // The inverse translation is the old translation passed through the inverted 3x3 part and
      // negated, so r[0] to r[10] must be filled before this loop. A pure shift by (5, 0, 0) gives
      // (-5, 0, 0).
      r[12 + row] = -(r[row] * m[12] + r[4 + row] * m[13] + r[8 + row] * m[14]);
    }
  }
  memcpy(out, r, sizeof(r));
}

// Builds translation * rotation * scale, so a point is scaled first, then rotated, then moved. The
// rotation formula holds for a unit quaternion, and q is not normalised here.
void ModelComposeTrs(const float t[3], const float q[4], const float s[3], float out[16]) {
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  // Listed column by column: the first three values are where the x axis goes.
  const float rot[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                        2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                        2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
  for (int c = 0; c < 3; ++c) {
    for (int row = 0; row < 3; ++row) out[c * 4 + row] = rot[c * 3 + row] * s[c];
    out[c * 4 + 3] = 0.0f;
  }
  out[12] = t[0];
  out[13] = t[1];
  out[14] = t[2];
  out[15] = 1.0f;
}

// With w = 1 the translation counts, as positions need; with w = 0 it drops out, as directions
// need. There is no perspective divide, so m has to be affine.
Vector3 ModelTransform(const float m[16], const Vector3& v, float w) {
  return Vector3{m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * w,
                 m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * w};
}

// Rounding can push a cosine slightly past 1 or -1, where acosf would return NaN.
float ModelClampedAcos(float c) {
  if (c <= -1.0f) return static_cast<float>(M_PI);
  if (c >= 1.0f) return 0.0f;
  return acosf(c);
}

// The key pair around `t` of ascending `times` and the weight between them.
void ModelFindKeys(const std::vector<float>& times, float t, bool step, size_t* prev, size_t* next, float* weight) {
  // At least one key is needed, since n - 1 is used as an index; ApplyChannels demands two. For
  // times 0, 1, 3 and t = 2 the scan stops at k = 2, giving keys 1 and 2 with weight (2 - 1) / (3
  // - 1) = 0.5.
  const size_t n = times.size();
  size_t k = 0;
  while (k < n && times[k] < t) ++k;
  *weight = 0.0f;
  // Past the last key the pair collapses onto it with weight 0, so the final value is held.
  if (k == n) {
    *prev = *next = n - 1;
    return;
  }
  // At or before the first key its value is held, which also keeps k - 1 below from wrapping.
  if (k == 0) {
    *prev = *next = 0;
    return;
  }
  *prev = k - 1;
  *next = k;
  const float span = times[k] - times[k - 1];
  // Two keys with the same time would divide by zero, so their weight stays 0. Stepped sampling
  // also keeps 0, which yields the earlier key's value unblended.
  if (span > 0.0f && !step) *weight = (t - times[k - 1]) / span;
}

}  // namespace

// Blends along the shorter arc. The angle comes from the absolute dot product, and the sign is put
// back on the second weight afterwards. The result is not normalised.
Quaternion QuaternionSlerp(const Quaternion& a, const Quaternion& b, float t) {
  const float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  const double c = fabs(static_cast<double>(dot));
  float k0;
  float k1;
  // The sine of the angle is the divisor below, so quaternions that are equal or exactly opposite
  // in sign must take the linear branch.
  if (1.0 - c > static_cast<double>(kModelQuaternionEpsilon)) {
    const float theta = ModelClampedAcos(static_cast<float>(c));
    const float s = static_cast<float>(sin(static_cast<double>(theta)));
    k0 = static_cast<float>(sin(static_cast<double>((1.0f - t) * theta))) / s;
    k1 = static_cast<float>(sin(static_cast<double>(t * theta))) / s;
  } else {
    k0 = 1.0f - t;
    k1 = t;
  }
  // q and -q are the same rotation. When the dot product is negative, negating b's weight uses the
  // nearer of the two and avoids the long way round.
  if (dot < 0.0f) k1 = -k1;
  auto mix = [&](float p, float q) {
    return static_cast<float>(static_cast<double>(k0) * p + static_cast<double>(k1) * q);
  };
  return Quaternion{mix(a.x, b.x), mix(a.y, b.y), mix(a.z, b.z), mix(a.w, b.w)};
}

Quaternion QuaternionMultiply(const Quaternion& a, const Quaternion& b) {
  return Quaternion{a.w * b.x + a.x * b.w + a.z * b.y - a.y * b.z, a.w * b.y + a.y * b.w + a.x * b.z - a.z * b.x,
                    a.w * b.z + a.z * b.w + a.y * b.x - a.x * b.y, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// At t = 0 the weights leave p0 and at t = 1 they leave p1. At t = 0.5 both points weigh 0.5 and
// the tangents weigh 0.125 and -0.125.
Vector3 HermiteInterpolate(const Vector3& p0, const Vector3& m0, const Vector3& p1, const Vector3& m1, float t) {
  const float t2 = t * t;
  const float t3 = t2 * t;
  const float h01 = -2.0f * t3 + 3.0f * t2;
  // Taking h00 as the remainder makes the two point weights add up to 1.
  const float h00 = 1.0f - h01;
  const float h10 = t3 - 2.0f * t2 + t;
  const float h11 = t3 - t2;
  return ModelAdd(ModelAdd(ModelScale(p0, h00), ModelScale(m0, h10)),
                  ModelAdd(ModelScale(p1, h01), ModelScale(m1, h11)));
}

void MatrixAddAssign(float accumulator[16], const float m[16]) {
  for (size_t i = 0; i < kModelMatrixFloats; ++i) accumulator[i] += m[i];
}

// ---- base ----

const ModelVertex* ParticleModel::GetVertices(int32_t) { return nullptr; }
int32_t ParticleModel::GetVertexCount(int32_t) { return 0; }
const ModelFace* ParticleModel::GetFaces(int32_t) { return nullptr; }
int32_t ParticleModel::GetFaceCount(int32_t) { return 0; }

// Blends a face's corners with weight c on the first, a on the second and b on the third. The
// caller must have prepared the frame, checked that vertices exist and kept face in range, since
// nothing is tested here. Magnification scales the position alone, and blended directions are not
// brought back to unit length.
ModelPoint ParticleModel::FacePoint(int32_t face, int32_t frame, float a, float b, float c, bool rightHanded,
                                    float magnification) {
  const ModelVertex* v = GetVertices(frame);
  const ModelFace& f = GetFaces(frame)[face];
  const ModelVertex& v0 = v[f.index[0]];
  const ModelVertex& v1 = v[f.index[1]];
  const ModelVertex& v2 = v[f.index[2]];
  auto mix = [&](const Vector3& p, const Vector3& q, const Vector3& r) {
    return ModelAdd(ModelAdd(ModelScale(p, c), ModelScale(q, a)), ModelScale(r, b));
  };
  ModelPoint p;
  p.position = ModelScale(mix(v0.position, v1.position, v2.position), magnification);
  p.normal = mix(v0.normal, v1.normal, v2.normal);
  p.binormal = mix(v0.binormal, v1.binormal, v2.binormal);
  p.tangent = mix(v0.tangent, v1.tangent, v2.tangent);
  if (!rightHanded) ModelFlipZ(&p);
  return p;
}

ModelPoint ParticleModel::GetRandomFacePoint(ModelRandom& random, int32_t frame, bool rightHanded,
                                             float magnification) {
  // Prepare has to come before the vertices are read, because a glTF model overwrites its one
  // vertex array for the requested frame.
  Prepare(frame);
  const int32_t faces = GetFaceCount(frame);
  if (faces <= 1 || !GetVertices(frame)) return ModelPoint{};
  // The draws are taken in the order face, a, b. Changing that order, or the number of draws,
  // changes the points a given random sequence produces.
  const int32_t face = ModelPickIndex(random.Next(), faces);
  float a = random.Next();
  float b = random.Next();
  // Two free draws cover a parallelogram. Folding back the half where a + b exceeds 1 keeps the
  // point inside the triangle with even density: 0.8 and 0.6 become 0.2 and 0.4, leaving 0.4 for
  // the first corner.
  if (a + b > 1.0f) {
    a = 1.0f - a;
    b = 1.0f - b;
  }
  return FacePoint(face, frame, a, b, 1.0f - a - b, rightHanded, magnification);
}

ModelPoint ParticleModel::GetRandomFaceCenter(ModelRandom& random, int32_t frame, bool rightHanded,
                                              float magnification) {
  Prepare(frame);
  const int32_t faces = GetFaceCount(frame);
  if (faces <= 1 || !GetVertices(frame)) return ModelPoint{};
  return FacePoint(ModelPickIndex(random.Next(), faces), frame, kModelThird, kModelThird, kModelThird, rightHanded,
                   magnification);
}

ModelPoint ParticleModel::GetFaceCenter(int32_t index, int32_t frame, bool rightHanded, float magnification) {
  Prepare(frame);
  const int32_t faces = GetFaceCount(frame);
  // Besides rejecting models with nothing to sample, this keeps the divisor faces - 1 below from
  // being zero.
  if (faces <= 1 || !GetVertices(frame)) return ModelPoint{};
  // In C++ the remainder takes the sign of index, so negative results are shifted up. With 5 faces
  // the divisor is 4: index 4 gives face 0 and index -1 gives face 3.
  int32_t face = index % (faces - 1);
  if (face < 0) face += faces - 1;
  return FacePoint(face, frame, kModelThird, kModelThird, kModelThird, rightHanded, magnification);
}

ModelPoint ParticleModel::GetVertex(int32_t index, int32_t frame, bool rightHanded, float magnification) {
  Prepare(frame);
  const int32_t count = GetVertexCount(frame);
  const ModelVertex* v = GetVertices(frame);
  if (count <= 0 || !v) return ModelPoint{};
  // Out-of-range indexes wrap round, negative ones too: with 4 vertices, 5 gives 1 and -1 gives 3.
  int32_t i = index % count;
  if (i < 0) i += count;
  ModelPoint p{ModelScale(v[i].position, magnification), v[i].normal, v[i].binormal, v[i].tangent};
  if (!rightHanded) ModelFlipZ(&p);
  return p;
}

ModelPoint ParticleModel::GetRandomVertex(ModelRandom& random, int32_t frame, bool rightHanded, float magnification) {
  Prepare(frame);
  const int32_t count = GetVertexCount(frame);
  if (count <= 0 || !GetVertices(frame)) return ModelPoint{};
  // GetVertex prepares the frame again. For an animated glTF model this costs nothing, as the
  // frame then equals the last one evaluated.
  return GetVertex(ModelPickIndex(random.Next(), count), frame, rightHanded, magnification);
}

// ---- mesh models ----

MeshParticleModel::MeshParticleModel() = default;
// Defined here because the header just forward-declares the buffer types that gpu_ holds through
// smart pointers.
MeshParticleModel::~MeshParticleModel() = default;

// Maps a frame number onto a stored one: with 3 frames, 4 gives 1 and -1 gives 2. A model without
// frames yields 0, so the getters test for an empty frames_ before indexing with it.
int32_t MeshParticleModel::WrapFrame(int32_t frame) const {
  if (frameCount_ <= 0) return 0;
  int32_t f = frame % frameCount_;
  return f < 0 ? f + frameCount_ : f;
}

const ModelVertex* MeshParticleModel::GetVertices(int32_t frame) {
  if (frames_.empty()) return nullptr;
  const Frame& f = frames_[static_cast<size_t>(WrapFrame(frame))];
  return f.vertices.empty() ? nullptr : f.vertices.data();
}

int32_t MeshParticleModel::GetVertexCount(int32_t frame) {
  return frames_.empty() ? 0 : static_cast<int32_t>(frames_[static_cast<size_t>(WrapFrame(frame))].vertices.size());
}

const ModelFace* MeshParticleModel::GetFaces(int32_t frame) {
  if (frames_.empty()) return nullptr;
  const Frame& f = frames_[static_cast<size_t>(WrapFrame(frame))];
  return f.faces.empty() ? nullptr : f.faces.data();
}

int32_t MeshParticleModel::GetFaceCount(int32_t frame) {
  return frames_.empty() ? 0 : static_cast<int32_t>(frames_[static_cast<size_t>(WrapFrame(frame))].faces.size());
}

// Walks the file with a single cursor, at, which stays within length throughout; that is what lets
// the later subtractions from length go unchecked. A false return can leave the model half filled,
// so the caller must drop it.
bool MeshParticleModel::Read(const uint8_t* bytes, size_t length) {
  if (!ModelReadI32(bytes, length, 0, &version_)) return false;
  // Version 2 and versions from 5 up keep the header value at byte 8, the others at byte 4. Frame
  // data starts right after it, at byte 12 or 8, unless a stored frame count moves the start to
  // byte 16.
  const bool headerAt8 = version_ == kModelVersionHeaderAt8 || version_ >= kModelVersionFrames;
  if (!ModelReadI32(bytes, length, headerAt8 ? kModelHeaderAt8 : kModelHeaderAt4, &headerValue_)) return false;
  size_t at = headerAt8 ? kModelHeaderAt8 + sizeof(int32_t) : kModelHeaderAt4 + sizeof(int32_t);
  frameCount_ = 1;
  if (version_ >= kModelVersionFrames) {
    if (!ModelReadI32(bytes, length, kModelFrameCountAt, &frameCount_)) return false;
    at = kModelFramesAt;
  }
  // Bounds the resize below. A count of zero is accepted and gives a model whose getters return
  // null and 0.
  if (frameCount_ < 0 || frameCount_ > kModelMaxFrames) return false;
  const size_t vertexBytes = version_ == kModelVersionNoColour ? kModelFileVertexBytesNoColour : kModelFileVertexBytes;
  frames_.resize(static_cast<size_t>(frameCount_));
  for (Frame& frame : frames_) {
    int32_t vertices = 0;
    if (!ModelReadI32(bytes, length, at, &vertices) || vertices < 0) return false;
    at += sizeof(int32_t);
    // Dividing the bytes left, instead of multiplying the count, avoids overflow and rejects a
    // false count before memory is allocated for it.
    if (static_cast<size_t>(vertices) > (length - at) / vertexBytes) return false;
    frame.vertices.resize(static_cast<size_t>(vertices));
    for (ModelVertex& v : frame.vertices) {
      // Copies the stored bytes straight over the struct, so the member order of ModelVertex is
      // the file layout. Version 0 fills the first 56 bytes, and the colour, being last, keeps its
      // default of 255.
      memcpy(&v, bytes + at, vertexBytes);
      at += vertexBytes;
    }
    int32_t faces = 0;
    if (!ModelReadI32(bytes, length, at, &faces) || faces < 0) return false;
    at += sizeof(int32_t);
    if (static_cast<size_t>(faces) > (length - at) / kModelFaceBytes) return false;
    frame.faces.resize(static_cast<size_t>(faces));
    if (faces > 0) memcpy(frame.faces.data(), bytes + at, static_cast<size_t>(faces) * kModelFaceBytes);
    at += static_cast<size_t>(faces) * kModelFaceBytes;
    // Indexes are checked once here against this frame's own vertices, so FacePoint can use them
    // without a test.
    for (const ModelFace& f : frame.faces) {
      for (int32_t i : f.index) {
        if (i < 0 || i >= vertices) return false;
      }
    }
  }
  // One GPU record per frame, with counts filled in now; the buffer pointers stay empty until
  // drawing creates them.
  gpu_.resize(frames_.size());
  for (size_t i = 0; i < frames_.size(); ++i) {
    gpu_[i].vertexCount = static_cast<int32_t>(frames_[i].vertices.size());
    gpu_[i].indexCount = static_cast<int32_t>(frames_[i].faces.size() * 3);
  }
  return true;
}

// ---- glTF models ----

GltfParticleModel::GltfParticleModel() = default;
GltfParticleModel::~GltfParticleModel() = default;

// The frame argument is ignored: the getters return whatever pose was evaluated last, or the rest
// pose before that.
const ModelVertex* GltfParticleModel::GetVertices(int32_t) { return vertices_.empty() ? nullptr : vertices_.data(); }
int32_t GltfParticleModel::GetVertexCount(int32_t) { return vertexTotal_; }
const ModelFace* GltfParticleModel::GetFaces(int32_t) { return faces_.empty() ? nullptr : faces_.data(); }
int32_t GltfParticleModel::GetFaceCount(int32_t) { return static_cast<int32_t>(faces_.size()); }

// Returns false when the fixed fields or the body range do not fit the file. A body that is empty,
// unparsable or refused by Collect still returns true, but with nothing to sample.
bool GltfParticleModel::Read(const uint8_t* bytes, size_t length) {
  if (!ModelReadI32(bytes, length, 0, &version_) || !ModelReadI32(bytes, length, kModelHeaderAt8, &headerValue_) ||
      !ModelReadI32(bytes, length, kModelFrameCountAt, &frameCount_)) {
    return false;
  }
  if (frameCount_ < 0 || frameCount_ > kModelMaxFrames) return false;
  int32_t offset = 0;
  int32_t size = 0;
  // The stored offset shifts both the length field and the body: an offset of 100 puts the length
  // at byte 320 and the body at byte 324.
  if (!ModelReadI32(bytes, length, kModelGltfOffsetAt, &offset) || offset < 0 ||
      !ModelReadI32(bytes, length, kModelGltfValueAt, &gltfValue_) ||
      !ModelReadI32(bytes, length, kModelGltfLengthBase + static_cast<size_t>(offset), &size) || size < 0) {
    return false;
  }
  const size_t body = kModelGltfBodyBase + static_cast<size_t>(offset);
  if (body > length || static_cast<size_t>(size) > length - body) return false;

  resource_ = vitrel::MakeSmart<md::GLTFResource>();
  auto parser = vitrel::MakeSmart<md::GLTFParser>(0);
  vitrel::ParserParameter param;
  param.resource = resource_.Get();
  param.bytes = bytes + body;
  param.byte_count = size;
  // The tests run in order and stop at the first failure, so Collect sees nothing but a resource
  // that parsed.
  if (size == 0 || parser->Parse(&param) != resource_.Get() || !Collect()) {
    // An unloaded model: every emission point is zero.
    resource_ = nullptr;
    // Collect may have failed after storing some meshes and faces, so these are emptied to keep
    // the getters consistent. vertices_ is still empty at this point.
    meshes_.clear();
    faces_.clear();
    vertexTotal_ = 0;
    return true;
  }
  loaded_ = true;
  // Animation acts on vertices through skins alone, so a file with animations but no skin keeps
  // its rest pose.
  animated_ = !resource_->GetSkins().empty() && !resource_->GetAnimations().empty();
  BuildRestVertices();
  return true;
}

// Copies what sampling and skinning need out of the parsed batches, and checks every index that
// later code uses unchecked. It may return false with members partly filled; Read then clears
// them.
bool GltfParticleModel::Collect() {
  const std::vector<md::GLTFSkin>& skins = resource_->GetSkins();
  size_t total = 0;
  for (const md::GLTFRenderBatch& batch : resource_->GetBatches()) {
    const md::GLTFVertexElement* position = batch.FindElement(md::kGltfSemanticPosition);
    const md::GLTFVertexElement* normal = batch.FindElement(md::kGltfSemanticNormal);
    const size_t n = batch.vertex_count;
    // total never exceeds the cap, so the subtraction cannot wrap. The stride test must come
    // before fits, which divides by the stride.
    if (!position || batch.stride == 0 || n > kModelMaxGltfVertices - total) return false;
    const auto fits = [&](const md::GLTFVertexElement* e) {
      return !e || (e->offset + 3 * sizeof(float) <= batch.stride && batch.vertex_data.size() / batch.stride >= n);
    };
    if (!fits(position) || !fits(normal) || batch.index_count % 3 != 0 || batch.indexes.size() < batch.index_count) {
      return false;
    }
    MeshNode node;
    node.positions.resize(n);
    node.normals.resize(n);
    for (size_t v = 0; v < n; ++v) {
      const uint8_t* at = batch.vertex_data.data() + v * batch.stride;
      memcpy(&node.positions[v], at + position->offset, sizeof(Vector3));
      if (normal) memcpy(&node.normals[v], at + normal->offset, sizeof(Vector3));
    }
    // A batch that names a skin but lacks a full set of joints and weights for its vertices is
    // kept as an unskinned mesh, with skin left at -1.
    const bool skinned = batch.skin >= 0 && static_cast<size_t>(batch.skin) < skins.size() &&
                         batch.joints.size() == n * md::kGltfJointsPerVertex &&
                         batch.weights.size() == n * md::kGltfJointsPerVertex;
    if (skinned) {
      node.skin = batch.skin;
      const size_t jointCount = skins[static_cast<size_t>(batch.skin)].joints.size();
      node.joints.assign(batch.joints.begin(), batch.joints.end());
      for (int32_t j : node.joints) {
        // The cast turns a negative joint into a huge number, so one comparison rejects both ends
        // of the range.
        if (static_cast<size_t>(j) >= jointCount) return false;
      }
      node.weights = batch.weights;
    }
    memcpy(node.world, batch.world_matrix, sizeof(node.world));
    // A primitive without indexes is its vertices three by three.
    const bool indexed = batch.index_count != 0;
    // Leftover vertices that do not fill a triangle are dropped: 8 vertices give 6 corners.
    const size_t corners = indexed ? batch.index_count : n - n % 3;
    for (size_t i = 0; i < corners; i += 3) {
      ModelFace f;
      for (size_t k = 0; k < 3; ++k) {
        const uint32_t index = indexed ? batch.indexes[i + k] : static_cast<uint32_t>(i + k);
        if (index >= n) return false;
        // Batch indexes start from zero, while all meshes share one vertex array, so the vertices
        // counted so far are added. After a first mesh of 100 vertices, index 5 becomes 105.
        f.index[k] = static_cast<int32_t>(total + index);
      }
      faces_.push_back(f);
    }
    total += n;
    meshes_.push_back(std::move(node));
  }
  vertexTotal_ = static_cast<int32_t>(total);
  const std::vector<md::GLTFNodeRest>& nodes = resource_->GetNodes();
  // The poses are a working copy that animation overwrites; the nodes in the resource keep their
  // rest values.
  poses_.resize(nodes.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    memcpy(poses_[i].translation, nodes[i].translation, sizeof(poses_[i].translation));
    memcpy(poses_[i].rotation, nodes[i].rotation, sizeof(poses_[i].rotation));
    memcpy(poses_[i].scale, nodes[i].scale, sizeof(poses_[i].scale));
    poses_[i].parent = nodes[i].parent;
  }
  for (const md::GLTFSkin& skin : skins) {
    // UpdateAnimation reads 16 floats per joint and looks up each joint's node, so both are
    // verified here.
    if (skin.inverse_bind.size() != skin.joints.size() * kModelMatrixFloats) return false;
    for (int32_t j : skin.joints) {
      if (j < 0 || static_cast<size_t>(j) >= nodes.size()) return false;
    }
  }
  return true;
}

// Lays out the full vertex array in mesh order. It has to run before any animation, because
// UpdateAnimation writes into these elements and does not resize the array.
void GltfParticleModel::BuildRestVertices() {
  vertices_.assign(static_cast<size_t>(vertexTotal_), ModelVertex{});
  size_t at = 0;
  for (const MeshNode& node : meshes_) {
    for (size_t v = 0; v < node.positions.size(); ++v, ++at) {
      vertices_[at] = ModelVertex{};
      vertices_[at].position = node.positions[v];
      vertices_[at].normal = node.normals[v];
      // The default colour is 255 in all channels, so zero has to be set explicitly.
      memset(vertices_[at].colour, 0, sizeof(vertices_[at].colour));
    }
  }
}

// Multiplies the node's local matrix by those of its ancestors, found by recursion. The depth
// limit ends the walk when parent links are too long or form a loop. If an ancestor fails the
// checks, the result is false and out holds the node's local matrix alone.
bool GltfParticleModel::GlobalMatrix(int32_t node, float out[16], int32_t depth) const {
  if (node < 0 || static_cast<size_t>(node) >= poses_.size() || depth > md::kGltfMaxNodeDepth) return false;
  const NodePose& p = poses_[static_cast<size_t>(node)];
  ModelComposeTrs(p.translation, p.rotation, p.scale, out);
  if (p.parent < 0) return true;
  float parent[16];
  if (!GlobalMatrix(p.parent, parent, depth + 1)) return false;
  ModelMultiply(parent, out, out);
  return true;
}

// Writes the sampled values into poses_. They are absolute, not increments, so evaluating frames
// in any order builds up no error. All animations of the file are applied in turn, and where two
// drive the same property of a node the later one wins.
void GltfParticleModel::ApplyChannels(float seconds) {
  for (const md::GLTFAnimation& animation : resource_->GetAnimations()) {
    float t = seconds;
    const float d = animation.duration;
    // Loops the animation: with a duration of 2, second 5 becomes 1. A time equal to the duration
    // is kept, so the last key can be reached.
    if (d > 0.0f && t > d) t = t - d * truncf(t / d);
    for (const md::GLTFAnimationChannel& channel : animation.channels) {
      if (channel.sampler >= animation.samplers.size() || channel.node < 0 ||
          static_cast<size_t>(channel.node) >= poses_.size()) {
        continue;
      }
      const md::GLTFAnimationSampler& s = animation.samplers[channel.sampler];
      const size_t keys = s.times.size();
      const bool cubic = s.interpolation == md::kGltfInterpolationCubic;
      const size_t perKey = cubic ? md::kGltfCubicValuesPerKey : 1;
      const size_t width = channel.path == md::kGltfPathRotation ? 4 : 3;
      // The size test lets the key lookups below index without checks: 3 linear rotation keys need
      // 3 * 1 * 4 = 12 floats.
      if (keys < 2 || s.components != width || s.values.size() < keys * perKey * width) continue;
      size_t prev = 0;
      size_t next = 0;
      float w = 0.0f;
      ModelFindKeys(s.times, t, s.interpolation == md::kGltfInterpolationStep, &prev, &next, &w);
      // Value, in-tangent and out-tangent of a key.
      const auto value = [&](size_t key) { return &s.values[(key * perKey + (cubic ? 1 : 0)) * width]; };
      // A cubic key stores its in-tangent first, then the value, then the out-tangent, hence the
      // added slots 0, 1 and 2.
      const auto inTangent = [&](size_t key) { return &s.values[(key * perKey) * width]; };
      const auto outTangent = [&](size_t key) { return &s.values[(key * perKey + 2) * width]; };
      NodePose& pose = poses_[static_cast<size_t>(channel.node)];
      if (channel.path == md::kGltfPathTranslation || channel.path == md::kGltfPathScale) {
        float* target = channel.path == md::kGltfPathTranslation ? pose.translation : pose.scale;
        const float* a = value(prev);
        const float* b = value(next);
        if (cubic) {
          // The segment leaves the earlier key along its out-tangent and arrives at the later key
          // along its in-tangent.
          const float* ma = outTangent(prev);
          const float* mb = inTangent(next);
          const Vector3 r = HermiteInterpolate(Vector3{a[0], a[1], a[2]}, Vector3{ma[0], ma[1], ma[2]},
                                               Vector3{b[0], b[1], b[2]}, Vector3{mb[0], mb[1], mb[2]}, w);
          target[0] = r.x;
          target[1] = r.y;
          target[2] = r.z;
        } else {
          for (int k = 0; k < 3; ++k) target[k] = a[k] + w * (b[k] - a[k]);
        }
      } else if (channel.path == md::kGltfPathRotation) {
        const float* a = value(prev);
        const float* b = value(next);
        Quaternion q;
        if (cubic) {
          const float t2 = w * w;
          const float t3 = t2 * w;
          const float h01 = -2.0f * t3 + 3.0f * t2;
          const float h00 = 1.0f - h01;
          const float h10 = t3 - 2.0f * t2 + w;
          const float h11 = t3 - t2;
          const float* ma = outTangent(prev);
          const float* mb = inTangent(next);
          float r[4];
          // The same weights as HermiteInterpolate, applied to four components.
          for (int k = 0; k < 4; ++k) r[k] = h00 * a[k] + h10 * ma[k] + h01 * b[k] + h11 * mb[k];
          const float len2 = r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3];
          // Blending components separately loses unit length, which ModelComposeTrs needs. A
          // result too close to zero is left alone, to avoid dividing by almost nothing.
          if (len2 > kModelQuaternionEpsilon) {
            const float k = 1.0f / sqrtf(len2);
            for (float& c : r) c *= k;
          }
          q = Quaternion{r[0], r[1], r[2], r[3]};
        } else {
          q = QuaternionSlerp(Quaternion{a[0], a[1], a[2], a[3]}, Quaternion{b[0], b[1], b[2], b[3]}, w);
        }
        pose.rotation[0] = q.x;
        pose.rotation[1] = q.y;
        pose.rotation[2] = q.z;
        pose.rotation[3] = q.w;
      }
    }
  }
}

void GltfParticleModel::UpdateAnimation(int32_t frame) {
  // Many points are usually sampled from one frame, so the skinning is done once and reused until
  // the frame number changes.
  if (!animated_ || frame == lastFrame_) return;
  lastFrame_ = frame;
  // Frame 90 is 1.5 seconds. The poses must be updated before GlobalMatrix reads them below.
  ApplyChannels(static_cast<float>(frame) / kModelAnimationFps);
  const std::vector<md::GLTFSkin>& skins = resource_->GetSkins();
  size_t at = 0;
  for (MeshNode& node : meshes_) {
    const size_t n = node.positions.size();
    if (node.skin < 0) {
      // Unskinned meshes keep their rest vertices, but the cursor must still pass over them or the
      // next mesh would write into their place.
      at += n;
      continue;
    }
    const md::GLTFSkin& skin = skins[static_cast<size_t>(node.skin)];
    float worldInverse[16];
    ModelInverseAffine(node.world, worldInverse);
    node.jointMatrices.resize(skin.joints.size() * kModelMatrixFloats);
    for (size_t j = 0; j < skin.joints.size(); ++j) {
      float global[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      GlobalMatrix(skin.joints[j], global, 0);
      float* out = &node.jointMatrices[j * kModelMatrixFloats];
      // The inverse bind matrix takes a vertex into the joint's space and the joint's global
      // matrix takes it to the world. The inverse of the mesh's world matrix then brings it back
      // to mesh space, where the rest vertices are.
      ModelMultiply(global, &skin.inverse_bind[j * kModelMatrixFloats], out);
      ModelMultiply(worldInverse, out, out);
    }
    for (size_t v = 0; v < n; ++v, ++at) {
      // Blends the four joint matrices by weight and transforms once with the sum.
      float s[16] = {};
      for (size_t k = 0; k < md::kGltfJointsPerVertex; ++k) {
        const size_t j = static_cast<size_t>(node.joints[v * md::kGltfJointsPerVertex + k]);
        float weighted[16];
        const float weight = node.weights[v * md::kGltfJointsPerVertex + k];
        for (size_t e = 0; e < kModelMatrixFloats; ++e)
          weighted[e] = weight * node.jointMatrices[j * kModelMatrixFloats + e];
        MatrixAddAssign(s, weighted);
      }
      // Always starts from the stored rest positions, not from the previous result, so no drift
      // builds up between frames. Normals use w = 0 to ignore translation and are not brought back
      // to unit length.
      vertices_[at].position = ModelTransform(s, node.positions[v], 1.0f);
      vertices_[at].normal = ModelTransform(s, node.normals[v], 0.0f);
    }
  }
}

ParticleModelRef CreateParticleModel(const void* bytes, int32_t length) {
  // The length is tested for sign before the cast to size_t, which would turn a negative value
  // into a huge one.
  if (!bytes || length <= 0 || static_cast<size_t>(length) > kModelMaxFileBytes) return ParticleModelRef();
  const uint8_t* data = static_cast<const uint8_t*>(bytes);
  int32_t version = 0;
  // The version chooses the reader, so it is checked first; each reader then reads it again into
  // its own model.
  if (!ModelReadI32(data, static_cast<size_t>(length), 0, &version) || version < 0 || version > kModelVersionGltf) {
    return ParticleModelRef();
  }
  if (version == kModelVersionGltf) {
    auto model = vitrel::MakeSmart<GltfParticleModel>();
    // A refused model is released as the smart pointer goes out of scope, so callers get either a
    // fully read model or null.
    if (!model->Read(data, static_cast<size_t>(length))) return ParticleModelRef();
    return model;
  }
  auto model = vitrel::MakeSmart<MeshParticleModel>();
  if (!model->Read(data, static_cast<size_t>(length))) return ParticleModelRef();
  return model;
}

}  // namespace particle
