#include "map_modules/components/card_places/map_card_places.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>

#include "glyph/resource/uri.h"
#include "glyph/text/string_hash_key.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "map_modules/components/map_skeleton_component.h"
#include "map_modules/components/map_skeleton_component_cache.h"

namespace veld {

namespace {

constexpr const char kRenderScheme[] = "render";
constexpr const char kLocalScheme[] = "local";
constexpr double kFitEpsilon = 1e-8;

const std::string* Param(const std::map<std::string, std::string>& params, const char* key) {
  const auto it = params.find(key);
  return it != params.end() ? &it->second : nullptr;
}

// Decimal text as the places read it: a non-number reads 0.
int32_t Decimal(const std::string& text) { return static_cast<int32_t>(strtol(text.c_str(), nullptr, 10)); }

}  // namespace

// ---- Lottie

MapLottieCardPlace::MapLottieCardPlace(const zrc::Uri& uri) : MapCardPlaceBase(uri, 1) {}

MapLottieCardPlace::~MapLottieCardPlace() {
  if (m_component) m_component->clearDataAndReleaseAnimation();
}

void MapLottieCardPlace::init(vitrel::Framework* framework, const void* frameData) {
  (void)framework;
  (void)frameData;
  const std::string* resource = Param(params(), "resource");
  if (resource == nullptr || resource->empty()) return;
  m_component = std::make_unique<CMapLottieComponent>();
  const zrc::Uri uri(*resource);
  if (uri.GetScheme() == kLocalScheme) {
    // Placeholder: local resources are not read; the place stays unprepared.
    m_isLocal = true;
    setReady(false);
    return;
  }
  m_isLocal = false;
  setReady(m_component->setZipDataHttpQuery(*resource, value()));
}

bool MapLottieCardPlace::applyParams() {
  if (!m_component) return false;
  MapCardPlaceBase::applyParams();
  if (const std::string* v = Param(params(), "loop_times")) m_loopTimes = Decimal(*v);
  if (const std::string* v = Param(params(), "stop_frames")) m_stopFrame = Decimal(*v);
  if (const std::string* v = Param(params(), "replace_image")) m_replaceImage = *v;
  if (const std::string* v = Param(params(), "image_order")) m_imageOrder = Decimal(*v);
  return true;
}

bool MapLottieCardPlace::isResourceReady(vitrel::Framework* framework, const Params* cardParams) {
  (void)framework;
  (void)cardParams;
  if (!m_component) return false;
  if (!isChanged()) applyParams();
  if (m_isLocal) return true;
  return m_component->checkEffectBundleCacheStatus();
}

void MapLottieCardPlace::draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx,
                              const float* transform) {
  (void)layout;
  (void)state;
  (void)ctx;
  (void)transform;
  if (!m_component || m_started) return;
  // The first frame with an animation only primes its state.
  if (m_component->getAnimation() == nullptr) return;
  m_started = true;
  orvo::lottie::LottieState& s = m_component->currentPlayContext()->GetState();
  if (m_component->savedState() != nullptr) {
    s = *m_component->savedState();
  } else {
    s.repeatCount = m_loopTimes;
    s.stopedFrame = m_stopFrame;
  }
}

// ---- skeleton

MapSkeletonCardPlace::MapSkeletonCardPlace(const zrc::Uri& uri, MapSkeletonComponentCache* cache)
    : MapCardPlaceBase(uri, 0), m_cache(cache) {}

MapSkeletonCardPlace::~MapSkeletonCardPlace() = default;

void MapSkeletonCardPlace::init(vitrel::Framework* framework, const void* frameData) {
  (void)framework;
  (void)frameData;
  const std::string* resource = Param(params(), "resource");
  if (resource == nullptr || resource->empty()) return;
  std::string keyText = *resource;
  if (const std::string* config = Param(params(), "config")) keyText += *config;
  const uint64_t key = StringToHashKey(keyText);
  if (m_cache != nullptr) {
    if (auto shared = m_cache->find(key)) {
      m_component = shared;
      m_keepAction = m_component->actions().currentTrackId() != -1;
      setReady(true);
      return;
    }
  }
  m_component = std::make_shared<CMapSkeletonComponent>();
  m_component->setZipDataHttpQuery(*resource, value());
  m_component->setKeepEntity(true);
  if (m_cache != nullptr) m_cache->insert(key, m_component);
  setReady(true);
}

bool MapSkeletonCardPlace::isResourceReady(vitrel::Framework* framework, const Params* cardParams) {
  (void)cardParams;
  if (!m_component) return false;
  if (!isChanged()) applyParams();
  return m_component->checkEffectBundleCacheStatus(framework);
}

bool MapSkeletonCardPlace::isLoaded(vitrel::Framework* framework) {
  (void)framework;
  return m_component && m_component->hasLightingSetup();
}

bool MapSkeletonCardPlace::applyParams() {
  if (!m_component) return false;
  MapCardPlaceBase::applyParams();
  if (const std::string* config = Param(params(), "config")) {
    CMapSkeletonConfig next;
    next = m_component->getConfig();
    next.parseJson(*config);
    m_component->setConfig(next);
    m_posture = next.posture();
  }
  m_component->setRenderMode(m_posture.renderMode);
  return true;
}

float MapSkeletonCardPlace::TiltAtPitch(const SkeletonPosture& p, float pitch) {
  const bool valid = p.startPitch > -1.0f && p.endPitch > p.startPitch && p.startValue > -1.0f && p.endValue > -1.0f;
  if (!valid) return 0.0f;  // NaNs fail every comparison too
  float value;
  if (p.startPitch > pitch) {
    value = p.startValue;
  } else if (pitch > p.endPitch) {
    value = p.endValue;
  } else {
    value = p.startValue + (pitch - p.startPitch) / (p.endPitch - p.startPitch) * (p.endValue - p.startValue);
  }
  if (!(value > 0.0f)) return 0.0f;
  return std::min(value, kSkeletonPlaceMaxTilt);
}

double MapSkeletonCardPlace::FitFactor(const float boxMin[3], const float boxMax[3], float width, float height) {
  double sideW = width;
  double sideH = height;
  double depth = std::min(width, height);
  if (boxMin[0] < boxMax[0] && boxMin[1] < boxMax[1] && boxMin[2] < boxMax[2]) {
    sideW = static_cast<double>(boxMax[0]) - boxMin[0];
    sideH = static_cast<double>(boxMax[1]) - boxMin[1];
    depth = static_cast<double>(boxMax[2]) - boxMin[2];
  }
  const double fitBy = std::max(depth, std::max(sideW, sideH));
  if (!(fitBy > kFitEpsilon) || !(width > 0.0f) || !(height > 0.0f)) return 0.0;
  return std::min(width, height) / fitBy;
}

// ---- factory

std::unique_ptr<MapCardPlaceBase> MapCardPlaceFactory::createPlace(const zrc::Uri& uri) {
  // The scheme exactly as written: "Render" is no place.
  if (uri.GetComponent(zrc::kUriScheme) != kRenderScheme) return nullptr;
  const std::string host = uri.GetHost();
  if (host == "lottie") return std::make_unique<MapLottieCardPlace>(uri);
  if (host == "skeleton") return std::make_unique<MapSkeletonCardPlace>(uri, m_skeletonCache);
  return nullptr;
}

}  // namespace veld
