// One junction data blob: a 108-byte header (extent and quantisation frame)
// followed by a zlib stream whose body is a sequence of tagged chunks. The
// chunks decode into the sections of svc::SvcModel: point pairs, polylines,
// the common camera, the navigation line, the mesh models, the camera keys
// along the guided route, ranges, label icons and the common-data text.
//
// The bytes come from outside: every count, length and index is read
// through one bounded cursor and checked against the decompressed body and
// the decoded arrays; the decompressed size is capped.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

#include "render/math/math.h"

namespace svc {

// Header bytes before the zlib stream.
inline constexpr uint32_t kJunctionBlobHeaderSize = 108;
// Shortest blob that can be parsed.
inline constexpr uint32_t kJunctionBlobMinSize = 112;
// Largest decompressed body accepted.
inline constexpr uint32_t kJunctionBlobMaxRawLength = 16u << 20;
// Every chunk's header: tag, version, length.
inline constexpr uint32_t kJunctionChunkHeaderSize = 12;
// Chunks start at multiples of this.
inline constexpr uint32_t kJunctionChunkAlignment = 4;
// Quantisation step: the single-precision value of 1/65535.
inline constexpr double kJunctionQuantStep = 1.5259021893143654e-05;
inline constexpr float kJunctionQuantStepF = 1.5259022e-05f;
// Bytes of one quantised point as decoded (three u16).
inline constexpr uint32_t kJunctionQuantPointSize = 6;
// Bytes of one camera key on file.
inline constexpr uint32_t kJunctionCameraKeySize = 68;
// Default value of a model.
inline constexpr float kJunctionModelDefaultValue = 50.0f;
// Model flags set by the sub-chunks.
inline constexpr uint32_t kJunctionModelFlagPositions = 0x13;
inline constexpr uint32_t kJunctionModelFlagNormals = 0x100000;
inline constexpr uint32_t kJunctionModelFlagUv = (1u << 8) | 0x1002;

// A chunk tag as the u32 its four ASCII bytes read little-endian.
constexpr uint32_t JunctionTag(const char (&t)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(t[0])) | (static_cast<uint32_t>(static_cast<uint8_t>(t[1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(t[2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(t[3])) << 24);
}

// Top-level chunks.
inline constexpr uint32_t kTagAux = JunctionTag("@CFF");
inline constexpr uint32_t kTagPointPairs = JunctionTag("ACFF");
inline constexpr uint32_t kTagPolylines = JunctionTag("BCFF");
inline constexpr uint32_t kTagCommonCamera = JunctionTag("CCFF");
inline constexpr uint32_t kTagLine = JunctionTag("DCFF");
inline constexpr uint32_t kTagModel = JunctionTag("ECFF");
inline constexpr uint32_t kTagCameraKeys = JunctionTag("FCFF");
inline constexpr uint32_t kTagRanges = JunctionTag("GCFF");
inline constexpr uint32_t kTagLabelIcons = JunctionTag("HCFF");
inline constexpr uint32_t kTagCommonData = JunctionTag("ICFF");
// Sub-chunks of a model chunk.
inline constexpr uint32_t kTagModelCounts = JunctionTag("@CGG");
inline constexpr uint32_t kTagSecondary = JunctionTag("ACGG");
inline constexpr uint32_t kTagClassCodes = JunctionTag("BCGG");
inline constexpr uint32_t kTagSkipped = JunctionTag("CCGG");
inline constexpr uint32_t kTagVertexList = JunctionTag("DCGG");
inline constexpr uint32_t kTagPositions = JunctionTag("ECGG");
inline constexpr uint32_t kTagNormals = JunctionTag("FCGG");
inline constexpr uint32_t kTagUvSet = JunctionTag("GCGG");
inline constexpr uint32_t kTagIndexes = JunctionTag("HCGG");
inline constexpr uint32_t kTagSecondaryPositions = JunctionTag("ICGG");
inline constexpr uint32_t kTagSecondaryNormals = JunctionTag("JCGG");
inline constexpr uint32_t kTagSecondaryIndexes = JunctionTag("LCGG");

// Element-size codes of the point chunks.
inline constexpr uint32_t kJunctionSizeCode4 = 1;
inline constexpr uint32_t kJunctionSizeCode6 = 16;
inline constexpr uint32_t kJunctionSizeCode8 = 256;
// Bytes per element of a size code (0 for an unknown code).
uint32_t JunctionElementSize(uint32_t sizeCode);

struct BlobAuxSection {
  const uint8_t* data = nullptr;  // inside the model's body
  uint32_t length = 0;
};

struct BlobPointPair {
  vitrel::Vector3f first;
  vitrel::Vector3f second;
};

struct BlobPointPairRecord {
  uint64_t id = 0;
  uint8_t type = 0;
};

struct BlobPointPairs {
  uint32_t sizeCode = 0;
  std::vector<BlobPointPair> pairs;
  std::vector<BlobPointPairRecord> records;
};

struct BlobPolylineRecord {
  // Words 0 and 1: first and last point index (inclusive).
  uint32_t words[7] = {};
  uint8_t flag = 0;
};

struct BlobPolylines {
  uint32_t sizeCode = 0;
  std::vector<vitrel::Vector3f> points;
  std::vector<BlobPolylineRecord> records;
};

struct BlobCommonCamera {
  float fov = 0.0f;
  float pitch = 0.0f;
  float cameraHeight = 0.0f;
  float angle = 0.0f;
};

struct BlobLine {
  uint32_t w0 = 0;
  uint32_t w1 = 0;
  uint32_t w2 = 0;
  uint32_t sizeCode = 0;
  std::vector<vitrel::Vector3f> points;
  std::vector<uint32_t> words;
};

struct BlobRange {
  uint16_t start = 0;
  uint16_t end = 0;
};

struct BlobRanges {
  uint32_t w0 = 0;
  uint32_t w1 = 0;
  uint32_t w2 = 0;
  std::vector<uint32_t> words;
  std::vector<BlobRange> ranges;
};

struct SvcLabelIconItem {
  uint32_t words[3] = {};
  uint16_t value = 0;
};

struct SvcLabelIcon {
  // Byte 0: record kind; byte 1: card flags.
  uint32_t type = 0;
  vitrel::Vector3f point;
  std::vector<SvcLabelIconItem> items;
  uint8_t reserved = 0;
  std::vector<uint8_t> text;
};

// Format byte of JSON common data.
inline constexpr uint8_t kSvcCommonDataJson = 1;

struct SvcCommonData {
  uint8_t format = 0;
  std::vector<uint8_t> data;
};

// A camera key along the guided route.
struct CrossViewKey {
  uint16_t crossIndex = 0;
  uint16_t arrowIndex = 0;
  float fov = 0.0f;
  float pitch = 0.0f;
  float cameraHeight = 0.0f;
  float angle = 0.0f;
  double boundMin[3] = {};
  double boundMax[3] = {};
};

// One mesh model of a junction, with an optional secondary model.
struct JunctionBlobModel {
  uint32_t flags = 0;
  int32_t vertexCount = 0;
  std::vector<vitrel::Vector3f> positions;
  std::vector<vitrel::Vector3f> normals;
  std::vector<std::vector<vitrel::Vector2f>> uvSets;
  int32_t triangleCount = 0;
  std::vector<uint16_t> indexes;
  float value = kJunctionModelDefaultValue;
  std::unique_ptr<JunctionBlobModel> secondary;
  uint32_t classCode = 0;
  uint32_t subCode = 0;
};

// An allocator whose new elements are left unset, for buffers that are
// written whole before they are read (the inflated body).
template <typename T>
struct UnsetAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <typename U>
  UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// One parsed blob.
struct SvcModel {
  double bboxMin[3] = {};
  double bboxMax[3] = {};
  double quantMin[3] = {};
  double quantMax[3] = {};
  float scale[3] = {};
  std::unique_ptr<BlobAuxSection> aux;
  std::unique_ptr<BlobPolylines> polylines;
  std::unique_ptr<BlobPointPairs> pointPairs;
  std::unique_ptr<BlobCommonCamera> commonCamera;
  std::unique_ptr<BlobLine> line;
  std::unique_ptr<std::vector<CrossViewKey>> cameraKeys;
  std::unique_ptr<BlobRanges> ranges;
  std::unique_ptr<SvcCommonData> commonData;
  std::unique_ptr<std::vector<SvcLabelIcon>> labelIcons;
  std::vector<std::unique_ptr<JunctionBlobModel>> models;
  // The inflated body (the aux section points into it); its bytes are not
  // zeroed first, the inflater writes them all.
  std::vector<uint8_t, UnsetAllocator<uint8_t>> body;
};

// Parses one blob into `model`, replacing what it held. False for a null or
// short blob, a body over the cap, or a zlib failure or size mismatch (the
// model is then empty). Unknown or truncated chunks end the walk: what was
// decoded before stays and the parse succeeds.
bool ParseJunctionBlob(SvcModel& model, const uint8_t* data, size_t length);
// Frees every section, model and the body; the object stays usable.
void ReleaseJunctionBlob(SvcModel& model);

}  // namespace svc
