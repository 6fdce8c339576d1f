// Writes junction data blobs and buffers for tests and fixtures: chunks
// appended in order (each padded to 4 bytes), compressed behind the
// 108-byte header, and wrapped in the one- or several-blob envelope.
#pragma once

#include <stdint.h>
#include <string.h>
#include <zlib.h>

#include <array>
#include <string>
#include <vector>

#include "junction/junction_blob.h"
#include "junction/junction_buffer.h"

namespace junction_test {

class Bytes {
 public:
  Bytes& U8(uint8_t v) {
    b_.push_back(v);
    return *this;
  }
  Bytes& U16(uint16_t v) { return U8(v & 0xFF).U8(v >> 8); }
  Bytes& U32(uint32_t v) { return U16(v & 0xFFFF).U16(v >> 16); }
  Bytes& U64(uint64_t v) { return U32(static_cast<uint32_t>(v)).U32(static_cast<uint32_t>(v >> 32)); }
  Bytes& F32(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return U32(v);
  }
  Bytes& F64(double d) {
    uint64_t v;
    memcpy(&v, &d, 8);
    return U64(v);
  }
  Bytes& Tag(const char (&t)[5]) { return U32(svc::JunctionTag(t)); }
  Bytes& Raw(const std::vector<uint8_t>& more) {
    b_.insert(b_.end(), more.begin(), more.end());
    return *this;
  }
  Bytes& Text(const std::string& s) {
    b_.insert(b_.end(), s.begin(), s.end());
    return *this;
  }
  Bytes& Pad4() {
    while (b_.size() % 4 != 0) b_.push_back(0);
    return *this;
  }
  const std::vector<uint8_t>& data() const { return b_; }
  size_t size() const { return b_.size(); }

 private:
  std::vector<uint8_t> b_;
};

// A top-level chunk: header with `length` (the payload's size unless given)
// and the payload, padded to 4.
inline std::vector<uint8_t> Chunk(const char (&tag)[5], const Bytes& payload, int64_t length = -1) {
  Bytes c;
  c.Tag(tag).U32(1).U32(length >= 0 ? static_cast<uint32_t>(length) : static_cast<uint32_t>(payload.size()));
  c.Raw(payload.data()).Pad4();
  return c.data();
}

// Quantisation frame and bounds of a written blob.
struct BlobFrame {
  double bboxMin[3] = {0, 0, 0};
  double bboxMax[3] = {100, 100, 10};
  double quantMin[3] = {0, 0, 0};
  double quantMax[3] = {65535, 65535, 65535};  // one unit per step
};

// Header, then `body` compressed. `rawLength` overrides the stored size.
inline std::vector<uint8_t> Blob(const std::vector<uint8_t>& body, const BlobFrame& frame = BlobFrame(),
                                 int64_t rawLength = -1) {
  uLongf bound = compressBound(static_cast<uLong>(body.size()));
  std::vector<uint8_t> packed(bound);
  compress(packed.data(), &bound, body.data(), static_cast<uLong>(body.size()));
  packed.resize(bound);
  Bytes b;
  b.U32(rawLength >= 0 ? static_cast<uint32_t>(rawLength) : static_cast<uint32_t>(body.size())).U32(1).U32(0);
  for (const double* v : {frame.bboxMin, frame.bboxMax, frame.quantMin, frame.quantMax}) {
    for (int i = 0; i < 3; ++i) b.F64(v[i]);
  }
  b.Raw(packed);
  return b.data();
}

inline std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// One-blob envelope with version tag `version` and flag byte `flags`.
inline std::vector<uint8_t> SingleBuffer(const std::vector<uint8_t>& blob, uint8_t version = 0,
                                         uint8_t flags = svc::kJunctionFlagVector) {
  Bytes b;
  b.U32(0xDEADBEEF).U8(version).U8(flags).Raw(blob);
  return b.data();
}

// Several-blob envelope; `count` overrides the stored count.
inline std::vector<uint8_t> SeveralBuffer(const std::vector<std::vector<uint8_t>>& blobs, int64_t count = -1) {
  Bytes b;
  b.U32(0).U8(svc::kJunctionVersionSeveral).U8(svc::kJunctionFlagVector);
  b.U32(count >= 0 ? static_cast<uint32_t>(count) : static_cast<uint32_t>(blobs.size()));
  for (const auto& blob : blobs) b.U32(static_cast<uint32_t>(blob.size()));
  for (const auto& blob : blobs) b.Raw(blob);
  return b.data();
}

// Payloads of common chunks.
inline Bytes CommonCamera(float fov, float pitch, float height, float angle) {
  Bytes b;
  b.F32(fov).F32(pitch).F32(height).F32(angle);
  return b;
}

inline Bytes CommonData(const std::string& json, uint8_t format = svc::kSvcCommonDataJson) {
  Bytes b;
  b.U8(format).Text(json);
  return b;
}

// Camera keys: (crossIndex, arrowIndex, fov, pitch, height, angle), bounds
// around the origin.
struct KeySpec {
  uint16_t crossIndex;
  uint16_t arrowIndex;
  float fov, pitch, height, angle;
};

// Every key frames the same box (world metres: x, y, z low, then high).
inline Bytes CameraKeys(const std::vector<KeySpec>& keys,
                        const std::array<double, 6>& box = {-10.0, -10.0, 0.0, 10.0, 10.0, 5.0}) {
  Bytes b;
  b.U32(static_cast<uint32_t>(keys.size()));
  for (const KeySpec& k : keys) {
    b.U32(k.crossIndex | (static_cast<uint32_t>(k.arrowIndex) << 16))
        .F32(k.fov)
        .F32(k.pitch)
        .F32(k.height)
        .F32(k.angle);
    for (double d : box) b.F64(d);
  }
  return b;
}

// Navigation line of quantised points (size code 16), of style code
// `styleCode` with the record words `words`.
inline Bytes Line(float width, float value, const std::vector<std::array<uint16_t, 3>>& points, uint32_t styleCode = 0,
                  const std::vector<uint32_t>& words = {}) {
  Bytes b;
  uint32_t w0, w1;
  memcpy(&w0, &width, 4);
  memcpy(&w1, &value, 4);
  b.U32(w0).U32(w1).U32(styleCode).U32(svc::kJunctionSizeCode6).U32(static_cast<uint32_t>(points.size()));
  for (const auto& p : points) b.U16(p[0]).U16(p[1]).U16(p[2]);
  b.U32(static_cast<uint32_t>(words.size()));
  for (uint32_t w : words) b.U32(w);
  return b;
}

// Point pairs (size code 16) with their records.
inline Bytes PointPairs(const std::vector<std::array<uint16_t, 6>>& pairs,
                        const std::vector<std::pair<uint64_t, uint8_t>>& records) {
  Bytes b;
  b.U32(svc::kJunctionSizeCode6).U32(static_cast<uint32_t>(pairs.size()));
  for (const auto& p : pairs) {
    for (uint16_t v : p) b.U16(v);
  }
  b.U32(static_cast<uint32_t>(records.size()));
  for (const auto& r : records) b.U64(r.first).U8(r.second);
  return b;
}

// A model chunk's sub-chunks: a vertex list of `vertices`, positions by
// index deltas, optional normals and indexes, class codes.
struct ModelSpec {
  std::vector<std::array<uint16_t, 3>> vertices;
  std::vector<uint16_t> positionDeltas;
  std::vector<uint16_t> normals;
  std::vector<uint16_t> indexDeltas;
  uint32_t classCode = 0;
  uint32_t subCode = 0;
  uint32_t triangles = 0;
};

inline Bytes ModelBody(const ModelSpec& m) {
  Bytes b;
  b.Tag("@CGG").U32(static_cast<uint32_t>(m.vertices.size())).U32(m.triangles).F32(0).F32(0).F32(1).F32(1);
  b.Tag("BCGG").U32(1).U32(0).U32(0).U32(m.classCode).U32(m.subCode);
  b.Tag("DCGG").U16(svc::kJunctionSizeCode6).U32(static_cast<uint32_t>(m.vertices.size()));
  for (const auto& v : m.vertices) b.U16(v[0]).U16(v[1]).U16(v[2]);
  b.Tag("ECGG").U32(static_cast<uint32_t>(2 * m.positionDeltas.size()));
  for (uint16_t d : m.positionDeltas) b.U16(d);
  if (!m.normals.empty()) {
    b.Tag("FCGG").U32(static_cast<uint32_t>(2 * m.normals.size()));
    for (uint16_t n : m.normals) b.U16(n);
  }
  if (!m.indexDeltas.empty()) {
    b.Tag("HCGG").U32(static_cast<uint32_t>(2 * m.indexDeltas.size()));
    for (uint16_t d : m.indexDeltas) b.U16(d);
  }
  return b;
}

}  // namespace junction_test
