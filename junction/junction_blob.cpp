/*
 * Inflates a zlib-packed junction blob and sorts its body into the sections of an SvcModel.
 * ParseJunctionBlob reads the fixed header, derives the point scale, unpacks the body and then
 * walks its tagged chunks, decoding those whose tag it knows. The scale has to be set before the
 * walk, because the point readers multiply by it. A reader fills its section aside and moves it
 * into the model once complete, so a chunk that breaks off leaves no half-read section. The aux
 * section points into the body, which must outlive it.
 */
#include "junction/junction_blob.h"

#include <string.h>
#include <zlib.h>

#include "map_base/core/util/byte_reader.h"

namespace svc {

namespace {

// Normal components: five bits each, scaled to -1..1.
constexpr uint32_t kNormalBits = 31;
// One step is 1/32, so the codes 0, 16 and 31 decode to -1, 0 and 0.9375.
constexpr float kNormalStep = 0.03125f;

// The bounded cursor over one region of the body, with the float and
// double reads the chunks need.
class Cursor {
 public:
  Cursor(const uint8_t* data, uint32_t size) { reader_.Attach(data, size); }

  bool U8(uint8_t* out) { return reader_.ReadByte(out); }
  bool U16(uint16_t* out) { return reader_.ReadUInt16(out); }
  bool U32(uint32_t* out) { return reader_.ReadUInt32(out); }
  bool U64(uint64_t* out) { return reader_.ReadUInt64(out); }
  bool F32(float* out) {
    uint32_t bits = 0;
    if (!reader_.ReadUInt32(&bits)) return false;
    // Copies the bit pattern; assigning the integer would convert its value instead.
    memcpy(out, &bits, sizeof(bits));
    return true;
  }
  bool F64(double* out) {
    uint64_t bits = 0;
    if (!reader_.ReadUInt64(&bits)) return false;
    memcpy(out, &bits, sizeof(bits));
    return true;
  }
  // `count` × `each` bytes at the position, skipped; their start in `out`.
  bool Take(uint32_t count, uint32_t each, const uint8_t** out) {
    // Widened before multiplying: 0x20000000 elements of 8 bytes would wrap to 0 in 32 bits and
    // pass the check below.
    const uint64_t total = static_cast<uint64_t>(count) * each;
    if (total > reader_.GetRemaining()) return false;
    *out = reader_.GetData() + reader_.GetPosition();
    return reader_.Skip(static_cast<uint32_t>(total));
  }
  uint32_t Position() const { return static_cast<uint32_t>(reader_.GetPosition()); }
  uint32_t Remaining() const { return reader_.GetRemaining(); }

 private:
  maco::ByteReader reader_;
};

// Put together byte by byte, so neither the alignment of `p` nor the host's byte order matters.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Le32(const uint8_t* p) { return static_cast<uint32_t>(Le16(p)) | (static_cast<uint32_t>(Le16(p + 2)) << 16); }

// The mask needs a power-of-two alignment; with 4, for instance, 13 becomes 16. Close to the
// 32-bit limit the sum wraps and the result is 0, which the chunk walk tests for.
uint32_t RoundUp(uint32_t n) { return (n + kJunctionChunkAlignment - 1) & ~(kJunctionChunkAlignment - 1); }

// The quantisation minimum is not added: a stored (0, 0, 0) decodes to the zero vector whatever
// quantMin holds.
vitrel::Vector3f DecodePoint(const SvcModel& m, const uint8_t* p) {
  return vitrel::Vector3f(Le16(p) * m.scale[0], Le16(p + 2) * m.scale[1], Le16(p + 4) * m.scale[2]);
}

// `count` points of `elementSize` bytes at `data`, each decoded from its
// first six bytes; false when an element is smaller than a point.
bool DecodePoints(const SvcModel& m, const uint8_t* data, uint32_t count, uint32_t elementSize,
                  std::vector<vitrel::Vector3f>* out) {
  // An unknown size code gives elements of 0 bytes, and Take grants any number of those. This test
  // turns them down before memory is reserved by `count`.
  if (count > 0 && elementSize < kJunctionQuantPointSize) return false;
  out->clear();
  out->reserve(count);
  for (uint32_t i = 0; i < count; ++i) out->push_back(DecodePoint(m, data + static_cast<size_t>(i) * elementSize));
  return true;
}

// Reads a size code, a count and the points; `pairs` doubles the element.
bool ReadPointBlock(Cursor& c, const SvcModel& m, uint32_t* sizeCode, uint32_t* count, const uint8_t** data,
                    uint32_t* elementSize, bool pairs) {
  if (!c.U32(sizeCode) || !c.U32(count)) return false;
  *elementSize = JunctionElementSize(*sizeCode) * (pairs ? 2 : 1);
  (void)m;
  // Nothing is copied: `data` points into the cursor's region, and elements larger than a point
  // are stepped over by their full size.
  return c.Take(*count, *elementSize, data);
}

bool ReadPointPairs(Cursor& c, SvcModel& m) {
  auto section = std::make_unique<BlobPointPairs>();
  uint32_t count = 0, elementSize = 0;
  const uint8_t* data = nullptr;
  if (!ReadPointBlock(c, m, &section->sizeCode, &count, &data, &elementSize, true)) return false;
  // Same guard as in DecodePoints, for two points per element; it also stops a zero-size element
  // before the reserve.
  if (count > 0 && elementSize < 2 * kJunctionQuantPointSize) return false;
  section->pairs.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* p = data + static_cast<size_t>(i) * elementSize;
    section->pairs.push_back(BlobPointPair{DecodePoint(m, p), DecodePoint(m, p + kJunctionQuantPointSize)});
  }
  uint32_t count2 = 0;
  // A record takes 9 bytes, 8 for the id and 1 for the type, so 20 bytes left allow at most 2.
  // Dividing the rest, not multiplying the count, keeps the test free of overflow.
  if (!c.U32(&count2) || count2 > c.Remaining() / 9) return false;
  section->records.resize(count2);
  for (BlobPointPairRecord& r : section->records) {
    if (!c.U64(&r.id) || !c.U8(&r.type)) return false;
  }
  m.pointPairs = std::move(section);
  return true;
}

bool ReadPolylines(Cursor& c, SvcModel& m) {
  auto section = std::make_unique<BlobPolylines>();
  uint32_t count = 0, elementSize = 0;
  const uint8_t* data = nullptr;
  if (!ReadPointBlock(c, m, &section->sizeCode, &count, &data, &elementSize, false)) return false;
  if (!DecodePoints(m, data, count, elementSize, &section->points)) return false;
  uint32_t count2 = 0;
  if (!c.U32(&count2) || count2 > c.Remaining() / 29) return false;
  section->records.resize(count2);
  for (BlobPolylineRecord& r : section->records) {
    for (uint32_t& w : r.words) {
      if (!c.U32(&w)) return false;
    }
    if (!c.U8(&r.flag)) return false;
  }
  m.polylines = std::move(section);
  return true;
}

bool ReadCommonCamera(Cursor& c, SvcModel& m) {
  auto section = std::make_unique<BlobCommonCamera>();
  if (!c.F32(&section->fov) || !c.F32(&section->pitch) || !c.F32(&section->cameraHeight) || !c.F32(&section->angle))
    return false;
  m.commonCamera = std::move(section);
  return true;
}

bool ReadLine(Cursor& c, SvcModel& m) {
  auto section = std::make_unique<BlobLine>();
  if (!c.U32(&section->w0) || !c.U32(&section->w1) || !c.U32(&section->w2)) return false;
  uint32_t count = 0, elementSize = 0;
  const uint8_t* data = nullptr;
  if (!ReadPointBlock(c, m, &section->sizeCode, &count, &data, &elementSize, false)) return false;
  if (!DecodePoints(m, data, count, elementSize, &section->points)) return false;
  uint32_t count2 = 0;
  if (!c.U32(&count2) || count2 > c.Remaining() / 4) return false;
  section->words.resize(count2);
  for (uint32_t& w : section->words) {
    if (!c.U32(&w)) return false;
  }
  m.line = std::move(section);
  return true;
}

bool ReadCameraKeys(Cursor& c, SvcModel& m) {
  uint32_t count = 0;
  // Tested before the vector is made, so a damaged count cannot ask for far more memory than the
  // chunk could fill.
  if (!c.U32(&count) || count > c.Remaining() / kJunctionCameraKeySize) return false;
  auto keys = std::make_unique<std::vector<CrossViewKey>>(count);
  for (CrossViewKey& k : *keys) {
    uint32_t word = 0;
    if (!c.U32(&word) || !c.F32(&k.fov) || !c.F32(&k.pitch) || !c.F32(&k.cameraHeight) || !c.F32(&k.angle))
      return false;
    // The low half is the cross index and the high half the arrow index: 0x00020005 gives 5 and 2.
    k.crossIndex = static_cast<uint16_t>(word & 0xFFFFu);
    k.arrowIndex = static_cast<uint16_t>(word >> 16);
    for (double& d : k.boundMin) {
      if (!c.F64(&d)) return false;
    }
    for (double& d : k.boundMax) {
      if (!c.F64(&d)) return false;
    }
  }
  // A count of 0 still stores an empty vector, so a non-null pointer does not mean there are keys.
  m.cameraKeys = std::move(keys);
  return true;
}

bool ReadRanges(Cursor& c, SvcModel& m) {
  auto section = std::make_unique<BlobRanges>();
  uint32_t n = 0;
  if (!c.U32(&section->w0) || !c.U32(&section->w1) || !c.U32(&section->w2) || !c.U32(&n) || n > c.Remaining() / 4)
    return false;
  section->words.resize(n);
  for (uint32_t& w : section->words) {
    if (!c.U32(&w)) return false;
  }
  uint32_t count = 0;
  if (!c.U32(&count) || count > c.Remaining() / 4) return false;
  // Each range is two 16-bit values, hence the 4 bytes in the test above.
  section->ranges.resize(count);
  for (BlobRange& r : section->ranges) {
    if (!c.U16(&r.start) || !c.U16(&r.end)) return false;
  }
  m.ranges = std::move(section);
  return true;
}

// The 19 bytes are type 4, point 6, item count 4, reserved byte 1 and text length 4, that is, a
// record without items or text. The 14 bytes of an item are three words and a 16-bit value.
bool ReadLabelIcons(Cursor& c, SvcModel& m) {
  uint32_t count = 0;
  // Each record takes at least 19 bytes.
  if (!c.U32(&count) || count > c.Remaining() / 19) return false;
  auto icons = std::make_unique<std::vector<SvcLabelIcon>>(count);
  for (SvcLabelIcon& icon : *icons) {
    const uint8_t* point = nullptr;
    uint32_t itemCount = 0;
    if (!c.U32(&icon.type) || !c.Take(1, kJunctionQuantPointSize, &point) || !c.U32(&itemCount) ||
        itemCount > c.Remaining() / 14)
      return false;
    icon.point = DecodePoint(m, point);
    icon.items.resize(itemCount);
    for (SvcLabelIconItem& item : icon.items) {
      if (!c.U32(&item.words[0]) || !c.U32(&item.words[1]) || !c.U32(&item.words[2]) || !c.U16(&item.value))
        return false;
    }
    uint32_t textLength = 0;
    const uint8_t* text = nullptr;
    if (!c.U8(&icon.reserved) || !c.U32(&textLength) || !c.Take(textLength, 1, &text)) return false;
    // Copied by length, with no terminator expected, so the icons do not depend on the body.
    icon.text.assign(text, text + textLength);
  }
  m.labelIcons = std::move(icons);
  return true;
}

// ---- model chunk -----------------------------------------------------------

struct ModelWalk {
  // Not owned; ReadModel holds the model until the walk ends.
  JunctionBlobModel* model = nullptr;
  float uv[4] = {};  // uMin, vMin, uMax, vMax of the last "@CGG"
  // Points into the chunk's bytes. A later vertex list replaces it for the position sub-chunks
  // that follow.
  const uint8_t* vertices = nullptr;
  uint32_t vertexBytes = 0;
  uint32_t vertexElement = 0;
  bool haveVertices = false;
};

// Delta-coded u16 values: v0, v0 + v1, ... in wrapping 16-bit arithmetic.
void DecodeDeltas(const uint8_t* data, uint32_t count, std::vector<uint16_t>* out) {
  out->resize(count);
  uint16_t index = 0;
  for (uint32_t i = 0; i < count; ++i) {
    // The wrap lets a delta step backwards: stored 5, 1, 0xFFFF decodes to 5, 6, 5.
    index = static_cast<uint16_t>(index + Le16(data + 2 * i));
    (*out)[i] = index;
  }
}

// Positions through the vertex list. False (the model is dropped) when an
// index falls outside the list: the index is signed, so one wrapping to a
// negative value is outside too.
bool ExpandPositions(const SvcModel& m, const ModelWalk& w, const uint8_t* data, uint32_t byteLength,
                     JunctionBlobModel* target) {
  // Positions that come before any vertex list are passed over: the model is kept, without the
  // positions flag, and a later list does not bring them back.
  if (!w.haveVertices || byteLength < 2) return true;
  // Also keeps the division below from dividing by 0 when the size code was unknown.
  if (w.vertexElement < kJunctionQuantPointSize) return false;
  const uint32_t count = byteLength / 2;
  const uint32_t vertexCount = w.vertexBytes / w.vertexElement;
  std::vector<uint16_t> deltas;
  DecodeDeltas(data, count, &deltas);
  std::vector<vitrel::Vector3f> positions;
  positions.reserve(count);
  for (uint16_t raw : deltas) {
    // 0x7FFF is the highest usable index; 0x8000 already reads as -32768 and drops the model.
    const int32_t index = static_cast<int16_t>(raw);
    if (index < 0 || static_cast<uint32_t>(index) >= vertexCount) return false;
    positions.push_back(DecodePoint(m, w.vertices + static_cast<size_t>(index) * w.vertexElement));
  }
  target->positions = std::move(positions);
  // Positions are expanded, one per stored index, so this count replaces the one from the counts
  // sub-chunk: 4 listed vertices used by 6 indexes give 6. The target is changed only after the
  // whole loop has succeeded.
  target->vertexCount = static_cast<int32_t>(count);
  target->flags |= kJunctionModelFlagPositions;
  return true;
}

void DecodeNormals(const uint8_t* data, uint32_t byteLength, JunctionBlobModel* target) {
  if (byteLength < 2) return;
  const uint32_t count = byteLength / 2;
  target->normals.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t v = Le16(data + 2 * i);
    // x sits in bits 10 to 14, y in 5 to 9 and z in 0 to 4; bit 15 is ignored. 0x7E10 holds 31,
    // 16, 16 and gives (0.9375, 0, 0). The vector is not brought to unit length here.
    target->normals[i] = vitrel::Vector3f(((v >> 10) & kNormalBits) * kNormalStep * 2.0f - 1.0f,
                                          ((v >> 5) & kNormalBits) * kNormalStep * 2.0f - 1.0f,
                                          (v & kNormalBits) * kNormalStep * 2.0f - 1.0f);
  }
  target->flags |= kJunctionModelFlagNormals;
}

void DecodeUvSet(const ModelWalk& w, const uint8_t* data, uint32_t byteLength, JunctionBlobModel* target) {
  if (byteLength < 4) return;
  const uint32_t count = byteLength / 4;
  // The stored values are steps within the box from the counts sub-chunk, so 0 lands on its
  // minimum. That sub-chunk has to come first: with the box still zero, every coordinate decodes
  // to (0, 0).
  const float su = (w.uv[2] - w.uv[0]) * kJunctionQuantStepF;
  const float sv = (w.uv[3] - w.uv[1]) * kJunctionQuantStepF;
  std::vector<vitrel::Vector2f> set(count);
  for (uint32_t i = 0; i < count; ++i) {
    set[i].x = Le16(data + 4 * i) * su + w.uv[0];
    set[i].y = Le16(data + 4 * i + 2) * sv + w.uv[1];
  }
  // A repeated sub-chunk replaces the set, so a model has one at most.
  target->uvSets.clear();
  target->uvSets.push_back(std::move(set));
  target->flags |= kJunctionModelFlagUv;
}

// One sub-chunk at the cursor (its tag already read); false ends the
// model's walk.
bool ReadSubChunk(Cursor& c, const SvcModel& m, uint32_t tag, ModelWalk& w) {
  JunctionBlobModel* model = w.model;
  switch (tag) {
    case kTagModelCounts: {
      uint32_t vertexCount = 0, triangleCount = 0;
      if (!c.U32(&vertexCount) || !c.U32(&triangleCount)) return false;
      // The box is kept in the walk, not in the model, since only decoding the coordinates needs
      // it.
      for (float& f : w.uv) {
        if (!c.F32(&f)) return false;
      }
      model->vertexCount = static_cast<int32_t>(vertexCount);
      model->triangleCount = static_cast<int32_t>(triangleCount);
      return true;
    }
    case kTagSecondary: {
      uint32_t vertexCount = 0, triangleCount = 0;
      float value = 0.0f;
      if (!c.U32(&vertexCount) || !c.U32(&triangleCount) || !c.F32(&value)) return false;
      // A second such sub-chunk starts the secondary model afresh and drops what the first had
      // gathered.
      model->secondary = std::make_unique<JunctionBlobModel>();
      model->secondary->vertexCount = static_cast<int32_t>(vertexCount);
      model->secondary->triangleCount = static_cast<int32_t>(triangleCount);
      model->secondary->value = value;
      return true;
    }
    case kTagClassCodes:
    case kTagSkipped: {
      // Both tags share one layout, a count and 16-byte records. The skipped kind is still read
      // through so that the cursor reaches the next tag.
      uint32_t count = 0;
      const uint8_t* records = nullptr;
      if (!c.U32(&count) || !c.Take(count, 16, &records)) return false;
      // The codes come from the first record; without one they stay 0.
      if (tag == kTagClassCodes && count > 0) {
        model->classCode = Le32(records + 8);
        model->subCode = Le32(records + 12);
      }
      return true;
    }
    case kTagVertexList: {
      uint16_t sizeCode = 0;
      uint32_t count = 0;
      if (!c.U16(&sizeCode) || !c.U32(&count)) return false;
      w.vertexElement = JunctionElementSize(sizeCode);
      if (!c.Take(count, w.vertexElement, &w.vertices)) return false;
      // The product cannot wrap, because Take has just found that many bytes in the region.
      w.vertexBytes = count * w.vertexElement;
      w.haveVertices = true;
      return true;
    }
    case kTagPositions:
    case kTagNormals:
    case kTagUvSet:
    case kTagIndexes:
    case kTagSecondaryPositions:
    case kTagSecondaryNormals:
    case kTagSecondaryIndexes: {
      const bool secondary =
          tag == kTagSecondaryPositions || tag == kTagSecondaryNormals || tag == kTagSecondaryIndexes;
      // A secondary sub-chunk before "ACGG" takes nothing and ends the walk.
      if (secondary && !model->secondary) return false;
      // The secondary model has its own arrays but indexes the same vertex list as the main one.
      JunctionBlobModel* target = secondary ? model->secondary.get() : model;
      uint32_t byteLength = 0;
      const uint8_t* data = nullptr;
      if (!c.U32(&byteLength) || !c.Take(byteLength, 1, &data)) return false;
      if (tag == kTagPositions || tag == kTagSecondaryPositions) return ExpandPositions(m, w, data, byteLength, target);
      if (tag == kTagNormals || tag == kTagSecondaryNormals) {
        DecodeNormals(data, byteLength, target);
      } else if (tag == kTagUvSet) {
        DecodeUvSet(w, data, byteLength, target);
      } else if (byteLength >= 2) {
        // An odd last byte is ignored. Indexes set no flag, so whether there are any shows in the
        // vector itself.
        DecodeDeltas(data, byteLength / 2, &target->indexes);
      }
      return true;
    }
    default:
      // Sub-chunks have no common length field, so an unknown one cannot be stepped over; the walk
      // has to end here.
      return false;
  }
}

// The model chunk's sub-chunks fill exactly `length` bytes; anything else
// drops the model.
bool ReadModel(Cursor& c, SvcModel& m, uint32_t length) {
  const uint8_t* region = nullptr;
  if (!c.Take(length, 1, &region)) return false;
  auto model = std::make_unique<JunctionBlobModel>();
  ModelWalk walk;
  walk.model = model.get();
  // A cursor of its own keeps a damaged sub-chunk from reading on into the next chunk.
  Cursor sub(region, length);
  while (sub.Position() < length) {
    uint32_t tag = 0;
    // `c` is already past the chunk, so true lets the walk go on to the next one, while leaving
    // before the push_back frees the unfinished model.
    if (!sub.U32(&tag) || !ReadSubChunk(sub, m, tag, walk)) return true;  // dropped, chunk still taken
  }
  // A chunk of length 0 skips the loop and adds an empty model.
  m.models.push_back(std::move(model));
  return true;
}

}  // namespace

// Gives 0 for an unknown code; the point decoders reject that as too small as soon as there is an
// element to read.
uint32_t JunctionElementSize(uint32_t sizeCode) {
  switch (sizeCode) {
    case kJunctionSizeCode4:
      return 4;
    case kJunctionSizeCode6:
      return 6;
    case kJunctionSizeCode8:
      return 8;
    default:
      return 0;
  }
}

// The boxes, the quantisation frame and the scale are left alone, which ParseJunctionBlob relies
// on: it calls this after filling them. The aux section goes before the body it points into.
void ReleaseJunctionBlob(SvcModel& model) {
  model.aux.reset();
  model.polylines.reset();
  model.pointPairs.reset();
  model.commonCamera.reset();
  model.line.reset();
  model.cameraKeys.reset();
  model.ranges.reset();
  model.commonData.reset();
  model.labelIcons.reset();
  model.models.clear();
  model.body.clear();
  model.body.shrink_to_fit();
}

bool ParseJunctionBlob(SvcModel& model, const uint8_t* data, size_t length) {
  if (data == nullptr || length < kJunctionBlobMinSize || length > maco::ByteReader::kMaxSize) {
    ReleaseJunctionBlob(model);
    return false;
  }
  Cursor header(data, kJunctionBlobHeaderSize);
  uint32_t rawLength = 0, version = 0, unused = 0;
  header.U32(&rawLength);
  header.U32(&version);
  header.U32(&unused);
  // Stored as three doubles each, in this order. They go straight into the model, so they change
  // even when the body then fails to unpack.
  double* frames[4] = {model.bboxMin, model.bboxMax, model.quantMin, model.quantMax};
  for (double* f : frames) {
    for (int i = 0; i < 3; ++i) header.F64(&f[i]);
  }
  for (int i = 0; i < 3; ++i) {
    // Subtracted as doubles and narrowed last: around 1.2e7 a float resolves only whole units,
    // which would spoil the extent of a small box.
    model.scale[i] = static_cast<float>((model.quantMax[i] - model.quantMin[i]) * kJunctionQuantStep);
  }
  // Sections of an earlier parse must go before the body is resized, as aux may point into it.
  ReleaseJunctionBlob(model);
  // Tested before the resize, so that the header cannot demand an arbitrary amount of memory.
  if (rawLength > kJunctionBlobMaxRawLength) return false;

  model.body.resize(rawLength);
  // The data() of an empty vector may be null, so a body of length 0 hands zlib this byte's
  // address.
  uint8_t spare = 0;
  uLongf produced = rawLength;
  const int rc = uncompress(rawLength > 0 ? model.body.data() : &spare, &produced, data + kJunctionBlobHeaderSize,
                            static_cast<uLong>(length - kJunctionBlobHeaderSize));
  // `produced` goes in as the room available and comes back as the bytes written. A stream shorter
  // than announced still returns Z_OK, so the length is compared too.
  if (rc != Z_OK || produced != rawLength) {
    ReleaseJunctionBlob(model);
    return false;
  }

  const uint32_t size = rawLength;
  uint32_t offset = 0;
  while (offset < size) {
    Cursor c(model.body.data() + offset, size - offset);
    uint32_t tag = 0, chunkVersion = 0, chunkLength = 0;
    if (!c.U32(&tag) || !c.U32(&chunkVersion) || !c.U32(&chunkLength)) break;
    bool ok = false;
    switch (tag) {
      case kTagAux: {
        const uint8_t* payload = nullptr;
        ok = c.Take(chunkLength, 1, &payload);
        // Points into the body without copying, so the body must not be resized while this section
        // is in use.
        if (ok) model.aux = std::make_unique<BlobAuxSection>(BlobAuxSection{payload, chunkLength});
        break;
      }
      // The section readers are not given chunkLength; the step to the next chunk follows from the
      // bytes they consumed.
      case kTagPointPairs:
        ok = ReadPointPairs(c, model);
        break;
      case kTagPolylines:
        ok = ReadPolylines(c, model);
        break;
      case kTagCommonCamera:
        ok = ReadCommonCamera(c, model);
        break;
      case kTagLine:
        ok = ReadLine(c, model);
        break;
      case kTagModel:
        // Models add up over the chunks, while a repeated chunk of another known kind replaces its
        // section.
        ok = ReadModel(c, model, chunkLength);
        break;
      case kTagCameraKeys:
        ok = ReadCameraKeys(c, model);
        break;
      case kTagRanges:
        ok = ReadRanges(c, model);
        break;
      case kTagLabelIcons:
        ok = ReadLabelIcons(c, model);
        break;
      case kTagCommonData: {
        const uint8_t* payload = nullptr;
        // The first byte is the format and the rest the data, so a length of 1 is valid and gives
        // empty data.
        ok = chunkLength >= 1 && c.Take(chunkLength, 1, &payload);
        if (ok) {
          auto common = std::make_unique<SvcCommonData>();
          common->format = payload[0];
          common->data.assign(payload + 1, payload + chunkLength);
          model.commonData = std::move(common);
        }
        break;
      }
      default:
        // `ok` stays false, so an unknown tag ends the walk and the chunks behind it are not read.
        break;
    }
    if (!ok) break;
    const uint32_t next = RoundUp(c.Position());
    // 0 would repeat the same chunk forever. A last chunk without padding stops here too, its
    // section already stored: with 30 bytes left, all read, and an alignment of 4, `next` is 32.
    if (next == 0 || next > size - offset) break;
    offset += next;
  }
  // Also reached after a chunk that could not be read. What came before it is kept, so true means
  // that the body was unpacked, and callers have to test each section for null.
  return true;
}

}  // namespace svc
