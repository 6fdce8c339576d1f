/*
 * Reads Java particle options into a ParticleRecord and hands it to a GLParticleOverlay.
 * ReadParticleOptions copies the plain fields at every read and builds the emission, shape, speed,
 * colour and over-life modules only when their Java flags are set, then clears those flags on the
 * Java object. The shape, velocity and colour helpers leave their output untouched when the object
 * is null or of another kind.
 */
#include "jni/overlay/readers/particle_options_reader.h"

#include <utility>

#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "jni/overlay/overlay_kind_bindings.h"
#include "jni/overlay/readers/point_kind_options_readers.h"
#include "jni/values/sdk_utils.h"
#include "jni/values/shared_image.h"

namespace orvo_jni {

namespace {

constexpr int32_t kColorChannels = 4;

// The Java module flags, cleared after every read, in field order.
constexpr const char* kParticleUpdateFlags[] = {"isParticleEmissionModuleUpdate", "isParticleShapeModuleUpdate",
                                                "isStartSpeedUpdate", "isStartColorUpdate",
                                                "isParticleOverLifeModuleUpdate"};

}  // namespace

GLSinglePointShape::GLSinglePointShape(bool useRatio, float x, float y, float z)
    : GLParticleShapeModule(useRatio), point_(new float[kParticlePointValues]{x, y, z}) {}

GLRandomColor::GLRandomColor(float r, float g, float b, float a, float r1, float g1, float b1, float a1)
    : low_{r, g, b, a}, high_{r1, g1, b1, a1}, out_(new float[kColorChannels]{0.0f, 0.0f, 0.0f, 0.0f}) {}

// Each channel is drawn separately between its own bounds. The result goes into a buffer that the
// object owns and reuses, so the next call overwrites what an earlier returned pointer shows, and
// the pointer must not outlive the object.
const float* GLRandomColor::Generate() {
  if (!out_) return nullptr;
  for (int32_t i = 0; i < kColorChannels; ++i) out_[i] = random_.Between(low_[i], high_[i]);
  return out_.get();
}

// The object is bound twice: first as the base class, which gives the type and the ratio flag,
// then as the class that type selects. `out` is replaced only at the end of a successful branch;
// another type leaves it alone.
void ReadParticleShape(jobject shape, std::shared_ptr<GLParticleShapeModule>& out) {
  if (shape == nullptr) return;
  ParticleShapeModuleBinding base;
  if (!base.bind(shape)) return;
  if (base.type == kParticleShapeRect) {
    RectParticleShapeBinding rect;
    if (!rect.bind(shape)) return;
    out = std::make_shared<GLRectParticleShape>(base.isUseRatio != 0, rect.left, rect.top, rect.right, rect.bottom);
  } else if (base.type == kParticleShapeSinglePoint) {
    SinglePointParticleShapeBinding point;
    point.bind(shape);
    // A point of fewer than three values has no place: nothing is built.
    const jfloat* values = point.point_3.length() >= kParticlePointValues ? point.point_3.elements() : nullptr;
    if (values == nullptr) return;
    out = std::make_shared<GLSinglePointShape>(base.isUseRatio != 0, values[0], values[1], values[2]);
  }
}

// A module object read as `Selector` first: when it selects the constants
// kind, `constants` is bound to it; false for null, another kind or an
// object of neither class.
template <class Selector, class Constants>
bool BindConstantsModule(jobject object, Constants* constants) {
  if (object == nullptr) return false;
  Selector base;
  // The order matters: the first bind fills in the type, and the constants are bound only once it
  // matches.
  return base.bind(object) && base.type == kParticleGeneratorConstants && constants->bind(object);
}

void ReadVelocityGenerate(jobject velocity, std::shared_ptr<GLParticleGenerator>& out) {
  RandomVelocityBinding v;
  if (!BindConstantsModule<VelocityGenerateBinding>(velocity, &v)) return;
  out = std::make_shared<GLRandomVelocity>(v.x1, v.y1, v.z1, v.x2, v.y2, v.z2);
}

void ReadColorGenerate(jobject color, std::shared_ptr<GLParticleGenerator>& out) {
  RandomColorBinding c;
  if (!BindConstantsModule<ColorGenerateBinding>(color, &c)) return;
  out = std::make_shared<GLRandomColor>(c.r, c.g, c.b, c.a, c.r1, c.g1, c.b1, c.a1);
}

// Each part is optional: an object holding only a colour generator still returns true, with just
// module.color set. False means that the over-life object itself could not be bound.
bool ReadOverLifeModule(jobject overLife, GLParticleOverLifeModule& module) {
  ParticleOverLifeModuleBinding java;
  if (!java.bind(overLife)) return false;
  ReadVelocityGenerate(java.velocityOverLifeObject.get(), module.velocity);
  ReadColorGenerate(java.colorGenerateObject.get(), module.color);
  ConstantRotationOverLifeBinding rotation;
  if (BindConstantsModule<RotationOverLifeBinding>(java.rotateOverLifeObject.get(), &rotation))
    module.rotation = std::make_shared<GLConstantRotationOverLife>(rotation.rotate);
  CurveSizeOverLifeBinding size;
  if (BindConstantsModule<SizeOverLifeBinding>(java.sizeOverLifeObject.get(), &size))
    module.size = std::make_shared<GLCurveSizeOverLife>(size.x, size.y, size.z);
  return true;
}

bool ReadParticleOptions(jobject options, ParticleRecord& record) {
  if (options == nullptr) return false;
  ParticleOverlayOptionsBinding java;
  if (!java.bind(options)) return false;

  record.zIndex = java.zIndex;
  record.maxParticles = java.maxParticles;
  record.loop = java.loop != 0;
  record.duration = java.duration;
  record.particleLifeTime = java.particleLifeTime;
  record.startParticleW = java.startParticleW;
  record.startParticleH = java.startParticleH;
  record.visible = java.visibile != 0;
  // Bitmap and id are copied because the binding ends with this function, while Read imports the
  // image afterwards.
  if (!java.bitmapDescriptor.isNull()) {
    record.textureBitmap = java.bitmapDescriptor.mBitmap;
    record.textureId = java.bitmapDescriptor.mId.str();
  }

  // Being non-null is not enough: rate and rateTime are used only if the module's fields were
  // read.
  if (java.isParticleEmissionModuleUpdate != 0 && !java.particleEmissionModule.isNull() &&
      java.particleEmissionModule.wasRead())
    record.emission = std::make_shared<GLParticleEmissionModule>(java.particleEmissionModule.rate,
                                                                 java.particleEmissionModule.rateTime);
  if (java.isParticleShapeModuleUpdate != 0) ReadParticleShape(java.particleShapeModuleObject.get(), record.shape);
  if (java.isStartSpeedUpdate != 0) ReadVelocityGenerate(java.startSpeedObject.get(), record.startSpeed);
  if (java.isStartColorUpdate != 0) ReadColorGenerate(java.startColorObject.get(), record.startColor);
  if (java.isParticleOverLifeModuleUpdate != 0 && !java.particleOverLifeModule.isNull()) {
    // Filled locally first, so the record gets a module only after the read has succeeded.
    GLParticleOverLifeModule module;
    if (ReadOverLifeModule(java.particleOverLifeModule.object.get(), module))
      record.overLife = std::make_shared<GLParticleOverLifeModule>(module);
  }

  // Cleared last, after the flags have been used above. A module changed once in Java is thus
  // built once, and the next read skips it unless it is flagged again.
  for (const char* flag : kParticleUpdateFlags)
    WriteJavaBooleanField<ParticleOverlayOptionsBinding>(options, flag, false);
  return true;
}

ParticleOptionsReader::ParticleOptionsReader() : OptionsReader(orvo_common::kTypeParticle) {}

void ParticleOptionsReader::Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) {
  if (options == nullptr || javaOptions == nullptr) return;
  ParticleRecord record;
  // A null (or foreign) Java object hands nothing over: the overlay keeps
  // what it has rather than falling back to the record's defaults.
  if (!ReadParticleOptions(*javaOptions, record)) return;
  // Written before the cast, so the z index reaches the options even if the overlay turns out to
  // be of another kind.
  options->SetZIndex(TruncToInt32(record.zIndex));
  auto* particles = dynamic_cast<GLParticleOverlay*>(overlay);
  if (particles == nullptr) return;
  particles->SetMaxParticles(record.maxParticles);
  particles->SetDuration(record.duration);
  particles->SetLoop(record.loop);
  particles->SetParticleLifeTime(record.particleLifeTime);
  particles->SetStartParticleSize(record.startParticleW, record.startParticleH);
  // Modules whose flags were not set are passed on too, just as the fresh record holds them.
  particles->SetStartSpeed(record.startSpeed);
  particles->SetEmission(record.emission);
  particles->SetShape(record.shape);
  particles->SetStartColor(record.startColor);
  particles->SetHidden(!record.visible);
  particles->SetOverLife(record.overLife);
  particles->SetTexture(importBitmap(record.textureBitmap.get()));
}

}  // namespace orvo_jni
