/*
 * Holds a card marker's optional render extensions in three slots and runs them around a render. A
 * feature bit guards each slot, so with a bit off the accessors give null and the setters and
 * hooks built on them do nothing. A render goes through beginRender, which opens the frame buffer
 * and marks the context, then the per-node and draw-count hooks, then endRender, which closes the
 * buffer and gives the context its earlier mark back.
 */
#include "map_modules/components/card_component/map_marker_render_base.h"

#include <math.h>

#include "map_modules/components/card_content/map_card_control.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"

namespace veld {

namespace {

constexpr int32_t kFboSlot = 0;
constexpr int32_t kParamSlot = 1;
constexpr double kRotationEpsilon = 1e-8;
constexpr double kRotationFullTurn = 360.0;
constexpr double kRotationRadiansPerDegree = 0.017453292519943;

// Converting a negative, NaN or too large float to an unsigned integer is undefined in C++, so
// those give 0. The fraction is dropped: 20.5 gives 20.
uint32_t Truncated(float v) { return v > 0.0f && v < 4.0e9f ? static_cast<uint32_t>(v) : 0u; }

}  // namespace

void MapMarkerRotateExt::applyToNode(const std::string& element, MapCardControl* control, MapMarkerRenderCtx* ctx) {
  (void)ctx;
  if (control == nullptr || angles.empty()) return;
  auto it = angles.find(element);
  if (it != angles.end()) control->rotation += it->second;
}

MapMarkerRenderBase::MapMarkerRenderBase(uint32_t features) { setFeatures(features); }

MapMarkerRenderBase::~MapMarkerRenderBase() {
  // Frees the slots from 0 upwards; the array's own destruction would run from the last slot to
  // the first.
  for (auto& ext : ext_) ext.reset();
}

// Replaces the whole bit set but frees nothing: an extension whose bit is cleared stays in its
// slot and is found again, with its values, once the bit returns. Bit 2 alone creates nothing;
// paramExtension() stays null until one is attached.
void MapMarkerRenderBase::setFeatures(uint32_t features) {
  features_ = features;
  if ((features_ & kMarkerFeatureFbo) != 0 && !ext_[kFboSlot]) ext_[kFboSlot] = std::make_unique<MapCardExtFbo>();
  if ((features_ & kMarkerFeatureRotation) != 0) getExtension(kMarkerRotationSlot);
}

bool MapMarkerRenderBase::attachExtension(int32_t kind, std::unique_ptr<MapMarkerRenderExt> extension) {
  if (kind < kMarkerExtFbo || kind > kMarkerExtMaxKind || !extension) return false;
  // Kind 1 goes to slot 0 and kind 2 to slot 1. The kinds equal their feature bits, which is why
  // the kind itself can be or-ed into the features below.
  const int32_t slot = kind / 2;
  if (ext_[slot]) return false;
  ext_[slot] = std::move(extension);
  features_ |= static_cast<uint32_t>(kind);
  return true;
}

MapMarkerRenderExt* MapMarkerRenderBase::getExtension(int32_t index) {
  if (index != kMarkerRotationSlot) return nullptr;
  // Creating the extension also sets its feature bit, so setElementRotation works on a base built
  // without rotations.
  if (!ext_[kMarkerRotationSlot]) {
    ext_[kMarkerRotationSlot] = std::make_unique<MapMarkerRotateExt>();
    features_ |= kMarkerFeatureRotation;
  }
  return ext_[kMarkerRotationSlot].get();
}

MapMarkerParamExt* MapMarkerRenderBase::paramExtension() const {
  if ((features_ & kMarkerFeatureParams) == 0) return nullptr;
  // Slot 1 only ever holds a parameter extension (attachExtension kind 2).
  return static_cast<MapMarkerParamExt*>(ext_[kParamSlot].get());
}

MapCardExtFbo* MapMarkerRenderBase::fbo() const {
  if ((features_ & kMarkerFeatureFbo) == 0) return nullptr;
  // Slot 0 only ever holds the frame buffer (setFeatures, kind 1).
  return static_cast<MapCardExtFbo*>(ext_[kFboSlot].get());
}

void MapMarkerRenderBase::setElementRotation(const std::string& element, float degrees) {
  auto* rotate = static_cast<MapMarkerRotateExt*>(getExtension(kMarkerRotationSlot));
  const double d = degrees;
  // Stores the remainder of a full turn, in radians: 90 degrees becomes 270, about 4.712. Zero is
  // taken apart because it would otherwise be stored as a whole turn. A later call for the same
  // element replaces the angle.
  rotate->angles[element] =
      fabs(d) <= kRotationEpsilon ? 0.0f : static_cast<float>((kRotationFullTurn - d) * kRotationRadiansPerDegree);
}

void MapMarkerRenderBase::setParamA(float value) {
  if (MapMarkerParamExt* p = paramExtension()) p->paramA = value;
}

void MapMarkerRenderBase::setParamB(float value) {
  if (MapMarkerParamExt* p = paramExtension()) p->paramB = value;
}

void MapMarkerRenderBase::setFboDrawCount(int32_t mode, int32_t count) {
  MapCardExtFbo* f = fbo();
  if (f == nullptr) return;
  if (mode == kCardPlaceFbo) {
    f->setDrawCount(count);
  } else {
    f->release();
  }
}

void MapMarkerRenderBase::invalidateFbo() {
  if (MapCardExtFbo* f = fbo()) f->setDrawnCount(1);
}

bool MapMarkerRenderBase::isFboComplete() const {
  const MapCardExtFbo* f = fbo();
  return f != nullptr && f->isDrawComplete();
}

bool MapMarkerRenderBase::hasFbo() const {
  const MapCardExtFbo* f = fbo();
  return f != nullptr && f->hasFbo();
}

MapCardFboTexture* MapMarkerRenderBase::getFboTexture() const {
  const MapCardExtFbo* f = fbo();
  return f != nullptr ? f->getFboTexture() : nullptr;
}

bool MapMarkerRenderBase::needsDraw() const {
  const MapCardExtFbo* f = fbo();
  return f == nullptr || !f->isTextureReady();
}

void MapMarkerRenderBase::beginRender(vitrel::Framework* framework, vitrel::LayoutParameter* layout,
                                      MapCardControl* control, MapMarkerRenderCtx* ctx, const float bounds[4]) {
  ++begins_;
  if (MapCardExtFbo* f = fbo()) {
    f->beginFbo(framework, layout, control, ctx, Truncated(bounds[2] - bounds[0]), Truncated(bounds[3] - bounds[1]));
    // The elements drawn until the end go into the frame buffer.
    if (ctx != nullptr && framework != nullptr && f->external() != nullptr) {
      outerFboPass_ = ctx->fboPass;
      markedFboPass_ = true;
      ctx->fboPass = true;
    }
  }
  if ((features_ & kMarkerFeatureParams) != 0 && ext_[kParamSlot]) ext_[kParamSlot]->onFrame(framework);
}

void MapMarkerRenderBase::countFboDraw() {
  if (MapCardExtFbo* f = fbo()) f->addDrawnCount();
}

void MapMarkerRenderBase::endRender(vitrel::Framework* framework, vitrel::LayoutParameter* layout,
                                    MapCardControl* control, MapMarkerRenderCtx* ctx) {
  ++ends_;
  // The frame buffer is closed while the context still carries the pass mark; the outer mark comes
  // back afterwards.
  if (MapCardExtFbo* f = fbo()) f->endFbo(framework, layout, control, ctx);
  if (markedFboPass_ && ctx != nullptr) ctx->fboPass = outerFboPass_;
  markedFboPass_ = false;
}

void MapMarkerRenderBase::applyNodeExtensions(const std::string& element, MapCardControl* control,
                                              MapMarkerRenderCtx* ctx, float density) {
  if (control == nullptr) return;
  if (const MapMarkerParamExt* p = paramExtension()) {
    control->projectionValue = p->paramValue;
    control->globeRadius = p->paramA;
    // A density of 0 would give an infinite value: the density-3 value then.
    const double d = density > 0.0f ? density : kMarkerParamDensity;
    // At density 2 the factor is 3 / 2, so a paramB of 1 gives 1.5; at density 3 paramB passes
    // unchanged.
    control->globeScale = static_cast<float>(kMarkerParamDensity / d * p->paramB);
  }
  if ((features_ & kMarkerFeatureRotation) != 0 && ext_[kMarkerRotationSlot]) {
    ext_[kMarkerRotationSlot]->applyToNode(element, control, ctx);
  }
}

// Keeps the extensions and their feature bits, and leaves the parameter values as they are.
void MapMarkerRenderBase::resetExtensions() {
  if (MapCardExtFbo* f = fbo()) f->setDrawnCount(0);
  if ((features_ & kMarkerFeatureRotation) != 0 && ext_[kMarkerRotationSlot]) {
    static_cast<MapMarkerRotateExt*>(ext_[kMarkerRotationSlot].get())->angles.clear();
  }
}

}  // namespace veld
