/*
 * Turns the serialized bytes of one effect node into a NodeParameters, with units and handedness
 * already converted. ReadNodeParameters runs the section readers in stream order on one shared
 * cursor, so each must consume exactly the bytes its section holds, even for values it then
 * discards. Many sections start with a kind that selects the payload, and sized payloads are
 * copied into a local buffer and decoded from there. The file version decides which fields exist;
 * the magnification and coordinate system in NodeReadOptions are applied right after decoding. A
 * false return means the data was refused, and the output may then be partly filled.
 */
#include "particle/runtime/node_parameters.h"

#include <math.h>
#include <string.h>

#include <string>

#include "map_data/bmd/byte_cursor.h"
#include "particle/runtime/particle_runtime_constants.h"
#include "particle/runtime/value_readers.h"

namespace particle {

namespace {

// A factor of one leaves the size unchanged, whereas zero would collapse the particle.
constexpr float kScaleCurveDefault = 1.0f;

// Tells whether lengths from this file version are multiplied by the magnification. Versions from
// kVersionMagnifiedBelow up to, but not including, kVersionMagnifiedFrom are left as stored; older
// and newer ones are scaled.
bool Magnified(int32_t version) { return version >= kVersionMagnifiedFrom || version < kVersionMagnifiedBelow; }

// Makes no check of its own: a read past the end shows up in the c.ok() test that ReadUv ends
// with.
UvRect ReadUvRect(bmd::ByteCursor& c) {
  UvRect r;
  r.x = c.F32();
  r.y = c.F32();
  r.width = c.F32();
  r.height = c.F32();
  return r;
}

// The three ranges are stored back to back, so the order of these reads is the file layout.
PvaVector ReadPvaVector(bmd::ByteCursor& c) {
  PvaVector p;
  p.position = ReadRangeVec3(c);
  p.velocity = ReadRangeVec3(c);
  p.acceleration = ReadRangeVec3(c);
  return p;
}

EasingVector ReadEasingVector(bmd::ByteCursor& c) {
  EasingVector e;
  e.start = ReadRangeVec3(c);
  e.end = ReadRangeVec3(c);
  e.easing = ReadEasing(c);
  return e;
}

// A sized block: an i32 length L, then L bytes that fill the record of
// `recordBytes` from its start (the rest keeps `block`'s contents). A
// length beyond the record or the bytes left refuses the file.
bool ReadSizedBlock(bmd::ByteCursor& c, size_t recordBytes, uint8_t* block) {
  const int32_t length = c.I32();
  // This bound protects the memcpy into the caller's fixed buffer. With a 36-byte record, a length
  // of 40 is refused, while 12 fills the first 12 bytes and leaves 24 as they were. Fail marks the
  // shared cursor too, so a caller that tests only c.ok() also stops.
  if (!c.ok() || length < 0 || static_cast<size_t>(length) > recordBytes) {
    c.Fail();
    return false;
  }
  const uint8_t* bytes = c.Bytes(static_cast<size_t>(length));
  if (!bytes) return false;
  memcpy(block, bytes, static_cast<size_t>(length));
  return true;
}

// Reads a sized block of a record that starts as zeros into a cursor over
// the whole record.
class Block {
 public:
  bool Read(bmd::ByteCursor& c, size_t recordBytes) {
    // Clears the whole buffer on each call, so fields beyond a short block decode as zero and
    // nothing remains from an earlier Read. `recordBytes` must not exceed kMaxSizedBlockBytes,
    // since neither this method nor ReadSizedBlock compares it with the buffer size.
    memset(bytes_, 0, sizeof(bytes_));
    size_ = recordBytes;
    return ReadSizedBlock(c, recordBytes, bytes_);
  }
  // Spans the full record rather than the stored length, so decoding a short block reaches the
  // zero fill instead of running out. The cursor is built on this object's buffer, so keep the
  // Block alive and do not call Read again while using it.
  bmd::ByteCursor Cursor() const { return bmd::ByteCursor(bytes_, size_); }

 private:
  uint8_t bytes_[kMaxSizedBlockBytes] = {};
  size_t size_ = 0;
};

void Scale(Vector3& v, float m) {
  v.x *= m;
  v.y *= m;
  v.z *= m;
}
void Scale(RangeVec3& r, float m) {
  Scale(r.first, m);
  Scale(r.second, m);
}
void Scale(RangeF32& r, float m) {
  r.first *= m;
  r.second *= m;
}
void NegateZ(RangeVec3& r) {
  r.first.z = -r.first.z;
  r.second.z = -r.second.z;
}
void NegateXY(Vector3& v) {
  v.x = -v.x;
  v.y = -v.y;
}
void NegateXY(RangeVec3& r) {
  NegateXY(r.first);
  NegateXY(r.second);
}
// Flips each end in place without swapping them: {10, 30} becomes {-10, -30}, so a range that rose
// from first to second now falls.
void Negate(RangeF32& r) {
  r.first = -r.first;
  r.second = -r.second;
}

// True when each component lies within kIdentityTolerance of `target`, the limit included. A NaN
// component fails the comparison, so such a vector is never taken for the identity.
bool NearVector(const Vector3& v, float target) {
  return fabsf(v.x - target) <= kIdentityTolerance && fabsf(v.y - target) <= kIdentityTolerance &&
         fabsf(v.z - target) <= kIdentityTolerance;
}

// Unlike the Block users, this record falls back to the CommonValues defaults instead of zeros.
// The defaults are serialized in the file's own layout, the stored bytes are laid over them, and
// the result is decoded once. A 28-byte block, for example, supplies the seven leading integers,
// while life, interval and offset keep their defaults.
bool ReadCommonValues(bmd::ByteCursor& c, int32_t version, CommonValues* out) {
  const bool ranges = version >= kVersionCommonRanges;
  const size_t recordBytes = ranges ? kCommonValuesBytes : kCommonValuesBytesOld;
  // The record starts with the defaults, so that a short block keeps them.
  uint8_t block[kCommonValuesBytes];
  std::string defaults;
  {
    const CommonValues d;
    bmd::ByteWriter w(&defaults);
    // These writes must match the reads below in order and width. A field added to only one side
    // would shift each value after it.
    w.I32(d.maxGeneration);
    w.I32(d.translationBinding);
    w.I32(d.rotationBinding);
    w.I32(d.scaleBinding);
    w.I32(d.removeWhenLifeEnds);
    w.I32(d.removeWhenParentRemoved);
    w.I32(d.removeWhenChildrenRemoved);
    w.I32(d.life.first);
    w.I32(d.life.second);
    w.F32(d.generationInterval.first);
    // The older layout has one float for the interval and one for the offset, so the second ends
    // are left out to keep the later fields at their old positions.
    if (ranges) w.F32(d.generationInterval.second);
    w.F32(d.generationOffset.first);
    if (ranges) w.F32(d.generationOffset.second);
  }
  // Copies `recordBytes` from the string, so the writes above must have produced at least that
  // many bytes for both layouts. Change the size constants together with the fields.
  memcpy(block, defaults.data(), recordBytes);
  if (!ReadSizedBlock(c, recordBytes, block)) return false;
  bmd::ByteCursor r(block, recordBytes);
  out->maxGeneration = r.I32();
  out->translationBinding = r.I32();
  out->rotationBinding = r.I32();
  out->scaleBinding = r.I32();
  out->removeWhenLifeEnds = r.I32();
  out->removeWhenParentRemoved = r.I32();
  out->removeWhenChildrenRemoved = r.I32();
  out->life = ReadRangeI32(r);
  if (ranges) {
    out->generationInterval = ReadRangeF32(r);
    out->generationOffset = ReadRangeF32(r);
  } else {
    // Reads each float once and uses it for both ends, so an old interval of 4 becomes the range
    // {4, 4}. Calling F32 for each end would consume the next field as well.
    const float interval = r.F32();
    const float offset = r.F32();
    out->generationInterval = RangeF32{interval, interval};
    out->generationOffset = RangeF32{offset, offset};
  }
  return r.ok();
}

// The curve kinds: an unused i32, then three curve records.
bool ReadCurves(bmd::ByteCursor& c, KeyCurveVec3* curves) {
  // Read only to step over it. Curve data comes straight from the shared cursor, without a length
  // prefix or zero fill.
  c.I32();
  return c.ok() && curves->Read(c);
}

// Decodes the kind and its payload, then applies magnification, the identity test and mirroring,
// in that order. With a magnification of 2 in a left-handed system, a fixed (1, 2, 3) becomes (2,
// 4, 6) and then (2, 4, -6). A kind without a case here is accepted and consumes nothing beyond
// the kind itself.
bool ReadTranslation(bmd::ByteCursor& c, const NodeReadOptions& o, TranslationParam* t) {
  t->kind = c.I32();
  if (!c.ok()) return false;
  const float m = o.magnification;
  const bool magnify = Magnified(o.version);
  Block block;
  switch (t->kind) {
    case kTranslationFixed: {
      if (!block.Read(c, kFixedVectorBytes)) return false;
      bmd::ByteCursor r = block.Cursor();
      t->fixed = ReadVec3(r);
      if (magnify) Scale(t->fixed, m);
      break;
    }
    case kTranslationPva: {
      if (!block.Read(c, kPvaBytes)) return false;
      bmd::ByteCursor r = block.Cursor();
      t->pva = ReadPvaVector(r);
      if (magnify) {
        Scale(t->pva.position, m);
        Scale(t->pva.velocity, m);
        Scale(t->pva.acceleration, m);
      }
      break;
    }
    case kTranslationEasing: {
      if (!block.Read(c, kEasingBytes)) return false;
      bmd::ByteCursor r = block.Cursor();
      t->easing = ReadEasingVector(r);
      if (magnify) {
        Scale(t->easing.start, m);
        Scale(t->easing.end, m);
      }
      break;
    }
    case kTranslationCurves:
      if (!ReadCurves(c, &t->curves)) return false;
      if (magnify) {
        t->curves.x.Scale(m);
        t->curves.y.Scale(m);
        t->curves.z.Scale(m);
      }
      break;
    default:
      break;
  }
  // Tested after scaling, so the tolerance applies to the final offset. Only the kind changes; the
  // checks below then no longer match kTranslationFixed and leave the tiny vector alone.
  if (t->kind == kTranslationFixed && NearVector(t->fixed, 0.0f)) t->kind = ParamKindIdentity;
  if (o.coordinateSystem == kCoordinateLeftHanded) {
    if (t->kind == kTranslationFixed) t->fixed.z = -t->fixed.z;
    if (t->kind == kTranslationPva) {
      NegateZ(t->pva.position);
      NegateZ(t->pva.velocity);
      NegateZ(t->pva.acceleration);
    }
    if (t->kind == kTranslationEasing) {
      NegateZ(t->easing.start);
      NegateZ(t->easing.end);
    }
  }
  return true;
}

bool ReadForceField(bmd::ByteCursor& c, const NodeReadOptions& o, ForceFieldParam* f) {
  f->kind = c.I32();
  if (!c.ok()) return false;
  // kForceNone carries a block as well, and it has to be consumed or the rotation section would
  // start at the wrong byte. Other kinds are followed by no block.
  if (f->kind == kForceNone || f->kind == kForceGravity || f->kind == kForceAttraction) {
    Block block;
    if (!block.Read(c, kForceFieldBytes)) return false;
    bmd::ByteCursor r = block.Cursor();
    for (float& v : f->values) v = r.F32();
    if (Magnified(o.version)) {
      // Gravity scales only its first three values, while attraction scales the whole array.
      if (f->kind == kForceGravity) {
        for (int i = 0; i < 3; ++i) f->values[i] *= o.magnification;
      } else if (f->kind == kForceAttraction) {
        for (float& v : f->values) v *= o.magnification;
      }
    }
  }
  // Done last, because the block must be read even when a plain node discards the force. The
  // decoded values stay in `values`, so readers have to go by the kind.
  if (o.nodeOption == kNodeOptionPlain) f->kind = kForceNone;
  return true;
}

// Follows the same steps as ReadTranslation but never applies the magnification, since angles and
// axes are not lengths.
bool ReadRotation(bmd::ByteCursor& c, const NodeReadOptions& o, RotationParam* p) {
  p->kind = c.I32();
  if (!c.ok()) return false;
  Block block;
  switch (p->kind) {
    case kRotationFixed: {
      if (!block.Read(c, kFixedVectorBytes)) return false;
      bmd::ByteCursor r = block.Cursor();
      p->fixed = ReadVec3(r);
      break;
    }
    case kRotationPva: {
      if (!block.Read(c, kPvaBytes)) return false;
      bmd::ByteCursor r = block.Cursor();
      p->pva = ReadPvaVector(r);
      break;
    }
    case kRotationEasing: {
      if (!block.Read(c, kEasingBytes)) return false;
      bmd::ByteCursor r = block.Cursor();
      p->easing = ReadEasingVector(r);
      break;
    }
    case kRotationAxisPva: {
      if (!block.Read(c, kAxisPvaBytes)) return false;
      bmd::ByteCursor r = block.Cursor();
      p->axis = ReadRangeVec3(r);
      p->axisPva.value = ReadRangeF32(r);
      p->axisPva.velocity = ReadRangeF32(r);
      p->axisPva.acceleration = ReadRangeF32(r);
      break;
    }
    case kRotationAxisEasing: {
      if (!block.Read(c, kAxisEasingBytes)) return false;
      bmd::ByteCursor r = block.Cursor();
      p->axis = ReadRangeVec3(r);
      p->axisEasing.start = ReadRangeF32(r);
      p->axisEasing.end = ReadRangeF32(r);
      p->axisEasing.easing = ReadEasing(r);
      break;
    }
    case kRotationCurves:
      if (!ReadCurves(c, &p->curves)) return false;
      break;
    default:
      break;
  }
  if (p->kind == kRotationFixed && NearVector(p->fixed, 0.0f)) p->kind = ParamKindIdentity;
  if (o.coordinateSystem == kCoordinateLeftHanded) {
    switch (p->kind) {
      case kRotationFixed:
        // Mirroring the z axis reverses turns about x and y and keeps turns about z, so (10, 20,
        // 30) becomes (-10, -20, 30).
        NegateXY(p->fixed);
        break;
      case kRotationPva:
        NegateXY(p->pva.position);
        NegateXY(p->pva.velocity);
        NegateXY(p->pva.acceleration);
        break;
      case kRotationEasing:
        NegateXY(p->easing.start);
        NegateXY(p->easing.end);
        break;
      case kRotationAxisPva:
      case kRotationAxisEasing:
        NegateZ(p->axis);
        break;
      case kRotationCurves:
        p->curves.x.Negate();
        p->curves.y.Negate();
        break;
      default:
        break;
    }
  }
  return true;
}

// Takes no NodeReadOptions: scale factors are ratios, so neither the magnification nor the
// handedness changes them.
bool ReadScale(bmd::ByteCursor& c, ScaleParam* s) {
  s->kind = c.I32();
  if (!c.ok()) return false;
  Block block;
  switch (s->kind) {
    case kScaleFixed: {
      if (!block.Read(c, kFixedVectorBytes)) return false;
      bmd::ByteCursor r = block.Cursor();
      s->fixed = ReadVec3(r);
      break;
    }
    case kScalePva: {
      if (!block.Read(c, kPvaBytes)) return false;
      bmd::ByteCursor r = block.Cursor();
      s->pva = ReadPvaVector(r);
      break;
    }
    case kScaleEasing: {
      if (!block.Read(c, kEasingBytes)) return false;
      bmd::ByteCursor r = block.Cursor();
      s->easing = ReadEasingVector(r);
      break;
    }
    case kScaleUniformPva: {
      if (!block.Read(c, kUniformPvaBytes)) return false;
      bmd::ByteCursor r = block.Cursor();
      s->uniformPva.value = ReadRangeF32(r);
      s->uniformPva.velocity = ReadRangeF32(r);
      s->uniformPva.acceleration = ReadRangeF32(r);
      break;
    }
    case kScaleUniformEasing: {
      if (!block.Read(c, kUniformEasingBytes)) return false;
      bmd::ByteCursor r = block.Cursor();
      s->uniformEasing.start = ReadRangeF32(r);
      s->uniformEasing.end = ReadRangeF32(r);
      s->uniformEasing.easing = ReadEasing(r);
      break;
    }
    case kScaleCurves:
      if (!ReadCurves(c, &s->curves)) return false;
      // Assigned after Read, so this value stands whatever Read does with the field.
      s->curves.x.defaultValue = kScaleCurveDefault;
      s->curves.y.defaultValue = kScaleCurveDefault;
      s->curves.z.defaultValue = kScaleCurveDefault;
      break;
    default:
      break;
  }
  // The neutral scale is one, not zero as for translation and rotation.
  if (s->kind == kScaleFixed && NearVector(s->fixed, 1.0f)) s->kind = ParamKindIdentity;
  return true;
}

// Reads its fields directly from the shared cursor, without a sized block, so a missing field is a
// failure rather than a zero. The cursor is tested once at the end, after `g` may have been partly
// written.
bool ReadGenerationLocation(bmd::ByteCursor& c, const NodeReadOptions& o, GenerationLocation* g) {
  g->orientToGenerationPoint = c.I32();
  g->kind = c.I32();
  // A factor of one stands for no magnification, which lets the cases below call Scale
  // unconditionally.
  const float m = Magnified(o.version) ? o.magnification : 1.0f;
  switch (g->kind) {
    case kLocationPoint:
      g->point = ReadRangeVec3(c);
      Scale(g->point, m);
      break;
    case kLocationSphere:
      g->sphereRadius = ReadRangeF32(c);
      g->sphereRotationX = ReadRangeF32(c);
      g->sphereRotationY = ReadRangeF32(c);
      // Only the radius is a length; the two rotation ranges are angles and keep their size.
      Scale(g->sphereRadius, m);
      if (o.coordinateSystem == kCoordinateLeftHanded) {
        Negate(g->sphereRotationX);
        Negate(g->sphereRotationY);
      }
      break;
    case kLocationModel:
      g->modelIndex = c.I32();
      g->modelMethod = c.I32();
      break;
    case kLocationCircle:
      g->divisions = c.I32();
      g->circleRadius = ReadRangeF32(c);
      g->circleStart = ReadRangeF32(c);
      g->circleEnd = ReadRangeF32(c);
      g->order = c.I32();
      // Files before kVersionCircleAxis lack these two fields, and reading them anyway would eat
      // into the next section. `circleAxis` and `circleNoise` then keep the values they already
      // had.
      if (o.version >= kVersionCircleAxis) {
        g->circleAxis = c.I32();
        g->circleNoise = ReadRangeF32(c);
      }
      Scale(g->circleRadius, m);
      break;
    case kLocationLine:
      g->divisions = c.I32();
      g->lineStart = ReadRangeVec3(c);
      g->lineEnd = ReadRangeVec3(c);
      g->lineNoise = ReadRangeF32(c);
      g->order = c.I32();
      Scale(g->lineStart, m);
      Scale(g->lineEnd, m);
      Scale(g->lineNoise, m);
      break;
    default:
      break;
  }
  return c.ok();
}

bool ReadDepth(bmd::ByteCursor& c, const NodeReadOptions& o, DepthParameters* d) {
  d->depthOffset = c.F32();
  // Only a positive number sets the flag, so -1 counts as false here, unlike the nonzero tests in
  // ReadRenderCommon.
  d->depthOffsetScaledByCamera = c.I32() > 0;
  d->depthOffsetScaledByParticle = c.I32() > 0;
  // The optional pair sits in the middle of the section, so the version test must stay between
  // these reads for `depthExtraC` to be taken from the right place.
  if (o.version >= kVersionSortMode) {
    d->sortMode = c.I32();
    d->depthExtraB = c.I32();
  }
  d->depthExtraC = c.F32();
  if (Magnified(o.version)) {
    d->depthOffset *= o.magnification;
    d->depthExtraC *= o.magnification;
  }
  return c.ok();
}

FadeParam ReadFade(bmd::ByteCursor& c) {
  FadeParam f;
  f.length = c.F32();
  f.easing = ReadEasing(c);
  return f;
}

bool ReadUv(bmd::ByteCursor& c, int32_t version, UvParam* uv) {
  uv->kind = c.I32();
  switch (uv->kind) {
    case kUvFixed:
      uv->fixed = ReadUvRect(c);
      break;
    case kUvAnimation:
      uv->animationStart = ReadUvRect(c);
      uv->frameLength = c.I32();
      uv->framesAcross = c.I32();
      uv->framesDown = c.I32();
      uv->loopMode = c.I32();
      // The start frame is the last field of this kind, and older files end before it;
      // `startFrame` is then left untouched.
      if (version >= kVersionUvRanges) uv->startFrame = ReadRangeI32(c);
      // The animation divides by the frame length and the frame counts.
      if (uv->frameLength <= 0 || uv->framesAcross <= 0 || uv->framesDown <= 0) c.Fail();
      break;
    case kUvScroll:
      if (version >= kVersionUvRanges) {
        uv->scrollPosition.first = ReadVec2(c);
        uv->scrollPosition.second = ReadVec2(c);
        uv->scrollSize.first = ReadVec2(c);
        uv->scrollSize.second = ReadVec2(c);
        uv->scrollSpeed.first = ReadVec2(c);
        uv->scrollSpeed.second = ReadVec2(c);
      } else {
        // Older files store one vector for each quantity, which becomes both ends of its range: a
        // speed of (0.5, 0) gives {(0.5, 0), (0.5, 0)}, with no spread.
        const Vector2 position = ReadVec2(c);
        const Vector2 size = ReadVec2(c);
        const Vector2 speed = ReadVec2(c);
        uv->scrollPosition = RangeVec2{position, position};
        uv->scrollSize = RangeVec2{size, size};
        uv->scrollSpeed = RangeVec2{speed, speed};
      }
      break;
    case kUvCurves:
      if (!uv->curvePosition.Read(c) || !uv->curveSize.Read(c)) return false;
      break;
    default:
      break;
  }
  return c.ok();
}

bool ReadRenderCommon(bmd::ByteCursor& c, const NodeReadOptions& o, RenderCommon* r) {
  r->textureIndex = c.I32();
  r->alphaBlend = c.I32();
  r->filterMode = c.I32();
  r->wrapMode = c.I32();
  if (o.version >= kVersionDepthFlags) {
    r->depthTest = c.I32() != 0;
    r->depthWrite = c.I32() != 0;
  } else {
    // Files from before the flags get depth testing without depth writing.
    r->depthTest = true;
    r->depthWrite = false;
  }
  r->fadeInKind = c.I32();
  // A fade record is present only when the kind is kFadeOn. The kind must therefore be read and
  // tested before each record, and the fade-out kind follows directly when there is no fade-in.
  if (r->fadeInKind == kFadeOn) r->fadeIn = ReadFade(c);
  r->fadeOutKind = c.I32();
  if (r->fadeOutKind == kFadeOn) r->fadeOut = ReadFade(c);
  // Tests the cursor first, so that ReadUv does not pick a layout after an earlier read has
  // failed.
  if (!c.ok() || !ReadUv(c, o.version, &r->uv)) return false;
  if (o.version >= kVersionColourInheritance) r->colourInheritance = c.I32();
  if (o.version >= kVersionDistortion) {
    r->distortion = c.I32() >= 1;
    r->distortionIntensity = c.F32();
  }
  // Overrides the distortion after its fields have been consumed, so plain and other nodes advance
  // the cursor equally.
  if (o.nodeOption == kNodeOptionPlain) {
    r->distortion = false;
    r->distortionIntensity = 0.0f;
  }
  return c.ok();
}

}  // namespace

// Initialises the curve sets up front, so they are set up even when a node's kinds never read
// them.
NodeParameters::NodeParameters() {
  translation.curves.Init();
  rotation.curves.Init();
  scale.curves.Init();
  renderCommon.uv.curvePosition.Init();
  renderCommon.uv.curveSize.Init();
}

bool ReadNodeParameters(bmd::ByteCursor& c, const NodeReadOptions& o, NodeParameters* out) {
  // Fields absent from older versions get fixed substitutes: the node is drawn, and its lookup
  // index is -1.
  out->isDrawn = o.version >= kVersionDrawnFlag ? c.I32() != 0 : true;
  out->lookupIndex = o.version >= kVersionLookupIndex ? c.I32() : -1;
  if (!c.ok() || !ReadCommonValues(c, o.version, &out->commonValues)) return false;
  if (!ReadTranslation(c, o, &out->translation)) return false;
  if (!ReadForceField(c, o, &out->forceField)) return false;
  if (!ReadRotation(c, o, &out->rotation)) return false;
  if (!ReadScale(c, &out->scale)) return false;
  if (!ReadGenerationLocation(c, o, &out->generationLocation)) return false;
  // For older versions the section is skipped without consuming bytes, and `depth` keeps what it
  // held.
  if (o.version >= kVersionDepthParameters && !ReadDepth(c, o, &out->depth)) return false;
  if (o.version >= kVersionRenderCommon) {
    if (!ReadRenderCommon(c, o, &out->renderCommon)) return false;
  } else {
    out->renderCommon = RenderCommon();
    // The assignment above replaced the curves that the constructor had initialised, so Init has
    // to run on them again.
    out->renderCommon.uv.curvePosition.Init();
    out->renderCommon.uv.curveSize.Init();
  }
  return c.ok();
}

// A version before kVersionCue succeeds at once, consuming nothing and leaving `out` unchanged.
// Otherwise the kind is always stored, and the remaining fields are read only for kCueWithRecord.
bool ReadCueBlock(bmd::ByteCursor& c, const NodeReadOptions& o, CueParams* out) {
  if (o.version < kVersionCue) return true;
  out->kind = c.I32();
  if (out->kind == kCueWithRecord) {
    out->index = c.I32();
    // The six floats are not contiguous in the stream: four come before `mode` and two after it,
    // so they cannot be read in a single loop.
    for (int i = 0; i < 4; ++i) out->pairs[i] = c.F32();
    out->mode = c.I32();
    out->pairs[4] = c.F32();
    out->pairs[5] = c.F32();
    out->value = c.I32();
    out->cueDelay = ReadRangeI32(c);
  }
  return c.ok();
}

}  // namespace particle
