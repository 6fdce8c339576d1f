/*
 * Draws animated content inside a map card: Lottie animations and skeleton models, each held by a
 * place that fills one rectangle of the card. The factory picks the place from the URI's scheme
 * and host, init then reads the place's parameters and creates or loads a component, and the
 * readiness check applies the parameters before drawing. Each draw projects points of the
 * rectangle through the card's draw state and turns them into the component's position and scale.
 * Calls made before a component exists do nothing or report not ready. Lottie places borrow the
 * factory's bundle adapter, so the factory must outlive them.
 */
#include "map_modules/components/card_places/map_card_places.h"

#include <cjson/cJSON.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "glyph/resource/local_file_provider.h"
#include "glyph/resource/map_texture_cache.h"
#include "glyph/resource/resource_params.h"
#include "glyph/resource/uri.h"
#include "glyph/text/string_hash_key.h"
#include "map_base/core/param/core_frame_requests.h"
#include "map_modules/components/card_content/map_card_control.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/lottie/lottie_bundle_cache.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "map_modules/components/map_skeleton_component.h"
#include "map_modules/components/map_skeleton_component_cache.h"
#include "render/base/log.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/resources/texture_resource.h"

namespace veld {

namespace {

constexpr const char kRenderScheme[] = "render";
constexpr const char kLocalScheme[] = "local";
constexpr char kLottiePlaceTag[] = "orvovideo";
// The largest "local" Lottie archive a place reads.
constexpr size_t kLottiePlaceMaxLocalBytes = 8u * 1024u * 1024u;
// Lower bound both for the model size that FitFactor divides by and for the tilt axis length that
// ModelMatrix divides by.
constexpr double kFitEpsilon = 1e-8;
constexpr double kRadiansPerDegree = 0.017453292519943;
constexpr float kDegreesPerRadian = 57.29578f;
constexpr double kFullTurnDegrees = 360.0;
// The skeleton place's redraw request while its model animates.
constexpr int32_t kSkeletonPlaceFrameRequest = 20;
constexpr int32_t kSkeletonPlaceFrameHold = -10;
// Appearance phases of the card that holds a place.
constexpr int32_t kCardShowing = 1;
constexpr int32_t kCardHiding = 2;

// The pointer refers into the map, so it is good only while that entry stays. A missing key gives
// null, but a key with an empty value gives a pointer to an empty string; callers that need text
// test for both.
const std::string* Param(const std::map<std::string, std::string>& params, const char* key) {
  const auto it = params.find(key);
  return it != params.end() ? &it->second : nullptr;
}

// Decimal text as the places read it: a non-number reads 0.
int32_t Decimal(const std::string& text) { return static_cast<int32_t>(strtol(text.c_str(), nullptr, 10)); }

// A point of the element (card layout units) on the screen (pixels, y
// down), through the draw state's placement: clip space, or in world mode
// world offsets from the card's world position that the camera projects.
bool ElementPointOnScreen(const MapMarkerDrawState& state, const MapMarkerRenderCtx* ctx, vitrel::Camera* camera,
                          float x, float y, float out[2]) {
  vitrel::Matrix4x4f model;
  memcpy(model.m, state.model, sizeof model.m);
  const float point[4] = {x, y, 0.0f, 1.0f};
  if (ctx != nullptr && ctx->worldMode) {
    if (camera == nullptr) return false;
    const vitrel::Vector4f offset = vitrel::Matrix4x4f::TransformVector4(point, model);
    // Written as a negated comparison so that a NaN is turned away along with zero, before the
    // divisions by w below.
    if (!(fabsf(offset.w) > 0.0f)) return false;
    const vitrel::Vector3d world{state.worldPosition[0] + offset.x / offset.w,
                                 state.worldPosition[1] + offset.y / offset.w,
                                 state.worldPosition[2] + offset.z / offset.w};
    vitrel::Vector3f screen;
    if (!camera->WorldToScreen(screen, world, false)) return false;
    out[0] = screen.x;
    out[1] = screen.y;
    return std::isfinite(out[0]) && std::isfinite(out[1]);
  }
  const int32_t viewport[4] = {0, 0, state.screenSize[0], state.screenSize[1]};
  return CardProjectToViewport(viewport, model, point, out) && std::isfinite(out[0]) && std::isfinite(out[1]);
}

// Replaces the whole list, so markers from an earlier appearance don't pile up, and raises the
// changed flag together with the new list.
void SetSingleMarker(orvo::lottie::LottieState& state, int32_t repeatCount, const char* name) {
  orvo::lottie::MarkerInfo marker;
  marker.repeatCount = repeatCount;
  marker.name = name;
  state.markers.assign(1, marker);
  state.isMarkersChanged = true;
}

}  // namespace

// ---- Lottie

MapLottieCardPlace::MapLottieCardPlace(const zrc::Uri& uri, ILottieBundleCache* bundles, LocalFileSource localFiles,
                                       TextureCacheSource textures)
    : MapCardPlaceBase(uri, 1),
      m_bundles(bundles),
      m_localFiles(std::move(localFiles)),
      m_textures(std::move(textures)) {}

// No component exists when init found no resource or a local load failed, hence the test.
MapLottieCardPlace::~MapLottieCardPlace() {
  if (m_component) m_component->clearDataAndReleaseAnimation();
}

// A "local" resource is read and parsed during this call, while other addresses go to the
// component as a query whose result becomes the ready flag. With no resource parameter no
// component is made, and the readiness check and draw then return at once.
void MapLottieCardPlace::init(vitrel::Framework* framework, const void* frameData) {
  (void)frameData;
  const std::string* resource = Param(params(), "resource");
  if (resource == nullptr || resource->empty()) return;
  const zrc::Uri uri(*resource);
  if (uri.GetScheme() == kLocalScheme) {
    m_isLocal = true;
    // Cleared first because loadLocal touches the flag only on success; each of its early returns
    // relies on this value.
    setReady(false);
    loadLocal(framework, *resource);
    return;
  }
  m_component = std::make_unique<CMapLottieComponent>();
  m_isLocal = false;
  m_component->setResourceCache(m_bundles);
  setReady(m_component->setZipDataHttpQuery(*resource, value()));
}

// Failures come in two kinds. A refused path or a view without local files sets m_localRefused,
// and later calls return at once. A missing framework, a failed read or a rejected archive leaves
// the mark unset, so another call may try again.
void MapLottieCardPlace::loadLocal(vitrel::Framework* framework, const std::string& resource) {
  if (m_localRefused) return;
  if (!zrc::LocalFileProvider::RelativePathOf(resource, nullptr)) {
    // Outside the resource directory: refused once and for all.
    m_localRefused = true;
    VITREL_LOGE(kLottiePlaceTag, "[this=%p]local resource refused", static_cast<void*>(this));
    return;
  }
  const zrc::LocalFileProvider* files = m_localFiles ? m_localFiles() : nullptr;
  if (files == nullptr) {
    // A view without "local" files: nothing to try again.
    m_localRefused = true;
    return;
  }
  std::vector<uint8_t> bytes;
  // The 32-bit test guards the narrowing cast of the size below, independently of the limit handed
  // to Read.
  if (framework == nullptr || !files->Read(resource, &bytes, kLottiePlaceMaxLocalBytes) || bytes.size() > UINT32_MAX) {
    return;
  }
  // The new component is filled before the old one is released, so an archive that fails to parse
  // leaves the current animation in place.
  auto component = std::make_unique<CMapLottieComponent>();
  if (!component->setZipData(framework, bytes.data(), static_cast<uint32_t>(bytes.size()))) return;
  if (m_component) m_component->clearDataAndReleaseAnimation();
  m_component = std::move(component);
  setReady(true);
}

// A missing key leaves its member as it was, whereas a key with unreadable text sets a number to
// 0: "loop_times" of "abc" gives 0 loops, no "loop_times" keeps the current count.
bool MapLottieCardPlace::applyParams() {
  if (!m_component) return false;
  MapCardPlaceBase::applyParams();
  if (const std::string* v = Param(params(), "loop_times")) m_loopTimes = Decimal(*v);
  if (const std::string* v = Param(params(), "stop_frames")) m_stopFrame = Decimal(*v);
  if (const std::string* v = Param(params(), "replace_image")) m_replaceImage = *v;
  if (const std::string* v = Param(params(), "image_order")) m_imageOrder = Decimal(*v);
  return true;
}

// True means the texture can be used right now. The readiness check and every draw past the first
// both call this, so a texture that isn't ready is requested again on each call. The hash of the
// address serves as texture id, which is how a changed image is noticed. A negative image order
// switches the replacement off.
bool MapLottieCardPlace::requestReplaceTexture() {
  if (m_replaceImage.empty() || m_imageOrder < 0) return false;
  const uint64_t key = StringToHashKey(m_replaceImage);
  // A ready texture of the same image is not asked for again.
  if (m_replaceTexture && m_replaceTexture->GetTextureId() == key && m_replaceTexture->IsTextureReady()) return true;
  zrc::IMapTextureCache* cache = m_textures ? m_textures() : nullptr;
  if (cache == nullptr) return false;
  zrc::CZvTexParamsEx request;
  request.makeTexture = 1;
  request.traceId = kLottiePlaceImageTraceId;
  request.resourceValue = 0;
  request.samplerPreset = kLottiePlaceImageSamplerPreset;
  request.textureId = key;
  request.requestValue = 0;
  m_replaceTexture = cache->GenerateTextureAsync(m_replaceImage, request, zrc::IMapTextureCache::kResTypeImage);
  return m_replaceTexture && m_replaceTexture->IsTextureReady();
}

bool MapLottieCardPlace::isResourceReady(vitrel::Framework* framework, const Params* cardParams) {
  (void)framework;
  (void)cardParams;
  if (!m_component) return false;
  // A local archive was parsed in full before its component was stored, so there is no bundle to
  // wait for. A replacement image doesn't hold it back either; draw adds that image when its
  // texture arrives.
  if (m_isLocal) {
    if (!isChanged()) applyParams();
    return true;
  }
  const bool cached = m_component->checkEffectBundleCacheStatus();
  if (!cached) VITREL_LOGI(kLottiePlaceTag, "[this=%p]resource is ready[%d]", static_cast<void*>(this), 0);
  if (!isChanged()) applyParams();
  if (!m_replaceImage.empty() && m_imageOrder >= 0) {
    // Called before the results are combined, so the texture is already being requested while the
    // bundle is still missing. Folding the call into the return after `cached &&` would load the
    // two one after the other.
    const bool textureReady = requestReplaceTexture();
    return cached && textureReady;
  }
  return cached;
}

// Centres the animation on the given point and scales it by width alone, which keeps its
// proportions. An element 120 pixels wide with an animation 240 wide gives 0.5. An animation width
// of zero or less counts as 1, which keeps the division defined.
void MapLottieCardPlace::PlaceState(const float screen[2], float elementScreenWidth, int32_t animationWidth,
                                    float alpha, orvo::lottie::LottieState* state) {
  state->left = screen[0];
  state->top = screen[1];
  state->anchorX = 0.5f;
  state->anchorY = 0.5f;
  const float width = animationWidth > 0 ? static_cast<float>(animationWidth) : 1.0f;
  state->scale = elementScreenWidth / width;
  state->alpha = alpha;
}

void MapLottieCardPlace::draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx,
                              const float* rect) {
  if (!m_component || state == nullptr) return;
  // A reference to the component's own play state: what is written through it below is what the
  // component's layout call works with, with no copy to hand back.
  orvo::lottie::LottieState& play = m_component->getPlayContext()->GetState();
  // The card's appearance picks the marker played.
  if (ctx != nullptr) {
    // m_inState makes each marker go in once per change of appearance instead of restarting on
    // every frame, and "out" is chosen only after "in" was. This stands ahead of the animation
    // test so that a change of appearance is noticed even while the animation is still loading.
    if (ctx->animationMode == kCardShowing && !m_inState) {
      SetSingleMarker(play, m_loopTimes, "in");
      m_inState = true;
    } else if (ctx->animationMode == kCardHiding && m_inState) {
      SetSingleMarker(play, m_loopTimes, "out");
      m_inState = false;
    }
  }
  if (m_component->getAnimation() == nullptr) return;
  if (!m_started) {
    // The first frame with an animation only primes its state.
    m_started = true;
    if (m_component->savedState() != nullptr) {
      play = *m_component->savedState();
    } else {
      play.repeatCount = m_loopTimes;
      play.stopedFrame = m_stopFrame;
    }
    return;
  }
  if (rect == nullptr) return;
  vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : nullptr;
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  // Three points on the element's horizontal middle line are projected: the centre places the
  // animation and the two ends measure its width on screen.
  const float middleY = rect[1] + rect[3] * 0.5f;
  float centre[2];
  float left[2];
  float right[2];
  if (!ElementPointOnScreen(*state, ctx, camera, rect[0] + rect[2] * 0.5f, middleY, centre) ||
      !ElementPointOnScreen(*state, ctx, camera, rect[0], middleY, left) ||
      !ElementPointOnScreen(*state, ctx, camera, rect[0] + rect[2], middleY, right)) {
    return;
  }
  // The straight distance between the ends, so a rotated card keeps its true width. Ends at (100,
  // 200) and (160, 280) are 60 and 80 apart, which makes 100 pixels.
  const float screenWidth = hypotf(right[0] - left[0], right[1] - left[1]);
  int32_t animationWidth = 0;
  int32_t animationHeight = 0;
  m_component->getAnimationSize(animationWidth, animationHeight);
  // The replacement image goes in once its texture is ready.
  if (requestReplaceTexture()) {
    vitrel::SmartPtr<vitrel::TextureResource> resource = m_replaceTexture->GetTexture();
    zrc::LottieReplaceImage image;
    image.index = m_imageOrder;
    image.texture = resource ? resource->GetTexture() : nullptr;
    image.name = m_replaceImage;
    // Handed over once per texture (the component keeps it).
    if (image.texture && image.texture.Get() != m_givenReplaceTexture) {
      m_givenReplaceTexture = image.texture.Get();
      m_component->setReplaceImages(zrc::LottieReplaceImageList(1, image));
    }
  }
  // Written again on every frame, so a state taken over from savedState still follows the place's
  // own parameters.
  play.repeatCount = m_loopTimes;
  play.stopedFrame = m_stopFrame;
  PlaceState(centre, screenWidth, animationWidth, state->alpha, &play);
  // Runs after PlaceState so that the animation is laid out with this frame's position, scale and
  // alpha.
  m_component->layout(layout);
  // A playing animation keeps the view drawing.
  m_component->requestRedraw(framework);
}

// ---- shared Lottie

void MapShareLottieCardPlace::init(vitrel::Framework* framework, const void* frameData) {
  (void)frameData;
  m_isLocal = true;
  setReady(false);
  // The archive is a fixed resource here. This place's "resource" parameter holds the JSON list of
  // replacement images instead, which applyShared reads.
  loadLocal(framework, kShareLottieResource);
}

bool MapShareLottieCardPlace::isResourceReady(vitrel::Framework* framework, const Params* cardParams) {
  (void)framework;
  if (!m_component || !isReady()) return false;
  // The animation is the local archive: ready once the parameters apply.
  return isChanged() || applyShared(cardParams);
}

// The image list is checked first, and a refused one returns before the texture addresses, the
// marker or the base parameters are touched. The readiness check then stays false and tries again
// on the next pass, which lets a list succeed once the card's parameters hold its images.
bool MapShareLottieCardPlace::applyShared(const Params* cardParams) {
  if (!m_component) return false;
  if (const std::string* resource = Param(params(), "resource")) {
    zrc::LottieReplaceImageList images;
    if (!ParseShareLottieImages(*resource, cardParams, &images)) {
      // Asked again at every layout pass until ready: said once a list.
      if (m_refusedList != *resource) {
        m_refusedList = *resource;
        VITREL_LOGE(kLottiePlaceTag, "[this=%p]shared image list refused", static_cast<void*>(this));
      }
      return false;
    }
    m_refusedList.clear();
    m_component->setReplaceImages(images);
  }
  if (cardParams != nullptr && !cardParams->empty()) {
    // A single local address withholds the whole set, not just its own entry: with two remote
    // images and one local, no address is handed over.
    const bool anyLocal = std::any_of(cardParams->begin(), cardParams->end(), [](const auto& entry) {
      return zrc::Uri(entry.second).GetScheme() == kLocalScheme;
    });
    if (!anyLocal) {
      std::vector<CMapLottieComponent::textureURI> uris;
      for (const auto& entry : *cardParams) {
        CMapLottieComponent::textureURI uri;
        uri.key = entry.first;
        uri.uri = entry.second;
        uris.push_back(uri);
      }
      m_component->setReplaceTextureUris(uris);
    }
  }
  if (m_isLocal) SetSingleMarker(m_component->getPlayContext()->GetState(), m_loopTimes, "in");
  // Named with the base class on purpose of scope: the Lottie version isn't run, so "loop_times",
  // "stop_frames", "replace_image" and "image_order" are not read on this path.
  MapCardPlaceBase::applyParams();
  return true;
}

namespace {

// Treats a JSON null like a missing key, so an "imageInfo" of null counts as no list rather than
// as a list of the wrong type. Key names must match in case.
const cJSON* Member(const cJSON* object, const char* key) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  return cJSON_IsNull(item) ? nullptr : item;
}

// One element of the image list (see ParseShareLottieImages).
bool ParseShareLottieImage(const cJSON* element, const MapCardPlaceBase::Params* cardParams,
                           zrc::LottieReplaceImage* out) {
  if (!cJSON_IsObject(element)) return false;
  const cJSON* pri = Member(element, "pri");
  const cJSON* name = Member(element, "name");
  // Both values must be JSON strings: a "pri" of "3" gives index 3, while the bare number 3
  // refuses the element.
  if (!cJSON_IsString(pri) || !cJSON_IsString(name)) return false;
  std::string uri;
  // The name is looked up among the card's parameters, and without parameters each element is
  // refused. The address found only decides acceptance; the entry carries name and index, and
  // applyShared passes the addresses to the component separately under the same names.
  if (cardParams != nullptr) {
    const auto found = cardParams->find(name->valuestring);
    if (found != cardParams->end()) uri = found->second;
  }
  // A cell of the style's icon atlases has no texture source here.
  if (uri.empty() || zrc::Uri(uri).GetScheme() == kLocalScheme) return false;
  out->kind = zrc::kLottieReplaceNamedOnly;
  out->name = name->valuestring;
  out->index = Decimal(pri->valuestring);
  out->texture = nullptr;
  return true;
}

}  // namespace

// All or nothing: one bad element empties the result and returns false, so a caller never sees
// half a list. Text that isn't a JSON object is refused, but an object without "imageInfo"
// succeeds with an empty list. One element with "pri" "2" and "name" "icon" gives one entry with
// index 2, provided the card has a remote address under "icon".
bool ParseShareLottieImages(const std::string& json, const MapCardPlaceBase::Params* cardParams,
                            zrc::LottieReplaceImageList* out) {
  if (out == nullptr) return false;
  out->clear();
  // The tree is freed on every return path. The elements and their strings are borrowed from it
  // and must not be kept past this function.
  std::unique_ptr<cJSON, void (*)(cJSON*)> root(cJSON_ParseWithLength(json.data(), json.size()), cJSON_Delete);
  if (!cJSON_IsObject(root.get())) return false;
  const cJSON* list = Member(root.get(), "imageInfo");
  if (list == nullptr) return true;
  if (!cJSON_IsArray(list)) return false;
  const cJSON* element = nullptr;
  cJSON_ArrayForEach(element, list) {
    zrc::LottieReplaceImage image;
    if (!ParseShareLottieImage(element, cardParams, &image)) {
      out->clear();
      return false;
    }
    out->push_back(image);
  }
  return true;
}

// ---- skeleton

MapSkeletonCardPlace::MapSkeletonCardPlace(const zrc::Uri& uri, MapSkeletonComponentCache* cache,
                                           zrc::IMapResourceCache* resources)
    : MapCardPlaceBase(uri, 0), m_resources(resources), m_cache(cache) {}

MapSkeletonCardPlace::~MapSkeletonCardPlace() = default;

// Places with the same resource and config text share one component through the cache; a different
// config gives a different key and so a separate model. When nothing is found, the new component
// is inserted for later places to find.
void MapSkeletonCardPlace::init(vitrel::Framework* framework, const void* frameData) {
  (void)framework;
  (void)frameData;
  const std::string* resource = Param(params(), "resource");
  if (resource == nullptr || resource->empty()) return;
  std::string keyText = *resource;
  if (const std::string* config = Param(params(), "config")) keyText += *config;
  // Without a cache of its own the place takes the view's.
  if (m_cache == nullptr && framework != nullptr) {
    // The handle is stored in m_sharedCache because m_cache is only the raw pointer taken from it.
    m_sharedCache = vitrel::ServiceTable(framework).Find(kSkeletonComponentCacheService);
    m_cache = m_sharedCache.Get();
  }
  const uint64_t key = StringToHashKey(keyText);
  if (m_cache != nullptr) {
    if (auto shared = m_cache->find(key)) {
      m_component = shared;
      // A cached component may already be playing for another place. Remembering that here stops
      // this place's draw from pausing it.
      m_keepAction = m_component->actions().currentTrackId() != -1;
      setReady(true);
      return;
    }
  }
  m_component = std::make_shared<CMapSkeletonComponent>();
  m_component->setEffectBundleCache(m_resources);
  m_component->setZipDataHttpQuery(*resource, value());
  m_component->setKeepEntity(true);
  if (m_cache != nullptr) m_cache->insert(key, m_component);
  // Set without looking at the query's outcome: it says that a component exists. Whether the
  // model's bundle has arrived is asked separately in isResourceReady.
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
    // Parsing starts from a copy of the component's current config, not from a blank one. The
    // resulting posture is kept in m_posture because draw reads tilt, rotation and the animation
    // switches from there.
    CMapSkeletonConfig next;
    next = m_component->getConfig();
    next.parseJson(*config);
    m_component->setConfig(next);
    m_posture = next.posture();
  }
  m_component->setRenderMode(m_posture.renderMode);
  return true;
}

// Maps the camera pitch to a tilt: the start value below the range, the end value above it, a
// straight line between. With pitches 20 to 60 and values 0 to 30, a pitch of 30 gives 10 / 40 *
// 30 = 7.5 degrees, subject to the cap at the end.
float MapSkeletonCardPlace::TiltAtPitch(const SkeletonPosture& p, float pitch) {
  // Requiring the end pitch to be strictly greater keeps the interpolation below from dividing by
  // zero.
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
  // Catches a NaN pitch as well: it fails both range tests, passes through the interpolation as
  // NaN and ends as no tilt.
  if (!(value > 0.0f)) return 0.0f;
  return std::min(value, kSkeletonPlaceMaxTilt);
}

// Fits the model's largest extent, depth included, into the element's shorter side, so it stays
// inside however it is turned about one axis at a time. A 2 x 4 x 1 model in a 100 x 60 element
// gives 60 / 4 = 15. An unusable box falls back to the element's own size, here 60 / 100 = 0.6.
// Zero means nothing can be fitted, and draw stops on it.
double MapSkeletonCardPlace::FitFactor(const float boxMin[3], const float boxMax[3], float width, float height) {
  double sideW = width;
  double sideH = height;
  double depth = std::min(width, height);
  // A flat model (no depth) has its size still.
  if (boxMin[0] < boxMax[0] && boxMin[1] < boxMax[1] && boxMin[2] <= boxMax[2]) {
    sideW = static_cast<double>(boxMax[0]) - boxMin[0];
    sideH = static_cast<double>(boxMax[1]) - boxMin[1];
    depth = static_cast<double>(boxMax[2]) - boxMin[2];
  }
  const double fitBy = std::max(depth, std::max(sideW, sideH));
  if (!(fitBy > kFitEpsilon) || !(width > 0.0f) || !(height > 0.0f)) return 0.0;
  return std::min(width, height) / fitBy;
}

// Harmless to repeat: without a skeleton or a current track it does nothing, so draw can call it
// on every frame.
void MapSkeletonCardPlace::pause() {
  if (m_component && m_component->hasSkeleton() && m_component->actions().currentTrackId() != -1) {
    m_component->pauseCurrentAction();
  }
}

vitrel::Matrix4x4f MapSkeletonCardPlace::ModelMatrix(const SkeletonPosture& posture, float cardRotationDegrees,
                                                     float tiltDegrees, const vitrel::Vector3f& tiltAxis, double scale,
                                                     const double position[3]) {
  // Half angles for a quaternion stored as x, y, z, w: pitch turns about x, roll about y and yaw
  // about z. The card's rotation and the yaw are added and then reversed, so 30 and 15 degrees
  // become 315, the same as -45.
  const double a = posture.pitch * kRadiansPerDegree * 0.5;
  const double b = posture.roll * kRadiansPerDegree * 0.5;
  const double c = (kFullTurnDegrees - (cardRotationDegrees + posture.yaw)) * kRadiansPerDegree * 0.5;
  const double sa = sin(a), ca = cos(a), sb = sin(b), cb = cos(b), sc = sin(c), cc = cos(c);
  double q[4] = {ca * sb * sc + sa * cb * cc, ca * sb * cc + sa * cb * sc, ca * cb * sc - sa * sb * cc,
                 ca * cb * cc - sa * sb * sc};
  // The tilt about its axis goes on after the posture.
  const double axisLength =
      sqrt(static_cast<double>(tiltAxis.x) * tiltAxis.x + static_cast<double>(tiltAxis.y) * tiltAxis.y +
           static_cast<double>(tiltAxis.z) * tiltAxis.z);
  const double half = tiltDegrees * kRadiansPerDegree * 0.5;
  if (fabs(2.0 * half) >= 1e-8 && axisLength > kFitEpsilon) {
    // Dividing by the length normalises the axis, so callers may pass one that isn't of unit
    // length.
    const double s = sin(half) / axisLength;
    const double t[4] = {tiltAxis.x * s, tiltAxis.y * s, tiltAxis.z * s, cos(half)};
    // The tilt is the left factor, which is what applies it after the posture; swapping the
    // factors would tilt about the model's own axes. A separate array is needed because each
    // component reads all four old values.
    const double r[4] = {
        t[3] * q[0] + t[0] * q[3] + t[1] * q[2] - t[2] * q[1], t[3] * q[1] - t[0] * q[2] + t[1] * q[3] + t[2] * q[0],
        t[3] * q[2] + t[0] * q[1] - t[1] * q[0] + t[2] * q[3], t[3] * q[3] - t[0] * q[0] - t[1] * q[1] - t[2] * q[2]};
    for (int i = 0; i < 4; ++i) q[i] = r[i];
  }
  const double x = q[0], y = q[1], z = q[2], w = q[3];
  // Stored column by column, matching the copy loop below and the translation in elements 12 to
  // 14. Only these nine values are scaled, so the position stays in world units.
  const double rotation[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + z * w),     2 * (x * z - y * w),
                              2 * (x * y - z * w),     1 - 2 * (x * x + z * z), 2 * (y * z + x * w),
                              2 * (x * z + y * w),     2 * (y * z - x * w),     1 - 2 * (x * x + y * y)};
  double m[16] = {};
  for (int column = 0; column < 3; ++column) {
    for (int row = 0; row < 3; ++row) m[column * 4 + row] = rotation[column * 3 + row] * scale;
  }
  m[12] = position[0];
  m[13] = position[1];
  m[14] = position[2];
  m[15] = 1.0;
  return vitrel::Matrix4x4f::FromDouble(m);
}

void MapSkeletonCardPlace::draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx,
                                const float* rect) {
  if (!m_component || state == nullptr || rect == nullptr || layout == nullptr) return;
  vitrel::Framework* framework = layout->GetFramework();
  if (!m_component->prepareFrame(framework)) return;
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (camera == nullptr || states == nullptr) return;
  const float width = rect[2];
  const float height = rect[3];
  // The model stands on the middle of the element's top edge, on the
  // ground under it; one screen pixel beside it gives the world length of
  // a pixel there.
  float top[2];
  float beside[2];
  const float topX = rect[0] + width * 0.5f;
  if (!ElementPointOnScreen(*state, ctx, camera, topX, rect[1], top) ||
      !ElementPointOnScreen(*state, ctx, camera, topX + 1.0f, rect[1], beside)) {
    return;
  }
  // Screen pixels covered by one element unit. A unit step that moves (1.2, 1.6) pixels gives 2.
  const float pixelsPerUnit = hypotf(beside[0] - top[0], beside[1] - top[1]);
  // A screen point alone fixes only a line of sight; the card's own height picks the point on it.
  const float altitude = static_cast<float>(state->worldPosition[2]);
  vitrel::Vector3d world;
  vitrel::Vector3d nextWorld;
  camera->ScreenToWorld(world, vitrel::Vector2f{top[0], top[1]}, altitude);
  camera->ScreenToWorld(nextWorld, vitrel::Vector2f{top[0] + 1.0f, top[1]}, altitude);
  const double worldPerPixel =
      sqrt((nextWorld.x - world.x) * (nextWorld.x - world.x) + (nextWorld.y - world.y) * (nextWorld.y - world.y) +
           (nextWorld.z - world.z) * (nextWorld.z - world.z));
  // Stops results that are not finite, or a pixel with no length, before they reach the scale and
  // the matrix.
  if (!std::isfinite(worldPerPixel) || !(worldPerPixel > 0.0) || !(pixelsPerUnit > 0.0f)) return;

  const float pitch = states->GetFloat(vitrel::kFloatStateCameraPitch);
  const float tilt = TiltAtPitch(m_posture, pitch);
  BoundingBox3d box;
  m_component->getModelBox(box, false);
  const float boxMin[3] = {static_cast<float>(box.min[0]), static_cast<float>(box.min[1]),
                           static_cast<float>(box.min[2])};
  const float boxMax[3] = {static_cast<float>(box.max[0]), static_cast<float>(box.max[1]),
                           static_cast<float>(box.max[2])};
  const double zoomScale = m_component->scaleAtZoom(states->GetFloat(vitrel::kFloatStateZoom));
  // The fit is in element units; the element's units are `pixelsPerUnit`
  // screen pixels each.
  const double scale = worldPerPixel * pixelsPerUnit * FitFactor(boxMin, boxMax, width, height) * zoomScale;
  if (!(scale > 0.0)) return;
  // The same test as in FitFactor. The two must agree, or the lift would be based on a different
  // size than the scale.
  const bool boxValid = boxMin[0] < boxMax[0] && boxMin[1] < boxMax[1] && boxMin[2] <= boxMax[2];
  const double modelHeight = boxValid ? box.max[1] - box.min[1] : height;
  // Half the scaled height, shortened by the view angle, moves the model along the camera's up
  // direction. A height of 4 at scale 15 with tilt and pitch adding up to 60 degrees gives 4 * 15
  // * 0.5 * 0.5 = 15.
  const double lift = modelHeight * scale * 0.5 * cos((tilt + pitch) * kRadiansPerDegree);
  const vitrel::Vector3d origin = camera->GetOrigin();
  const vitrel::Vector3f& up = camera->GetUp();
  // Relative to the camera's origin, and subtracted before ModelMatrix converts its result, so
  // large world coordinates don't use up the matrix's precision.
  const double position[3] = {world.x - origin.x + lift * up.x, world.y - origin.y + lift * up.y,
                              world.z - origin.z + lift * up.z};
  const float cardRotation = state->cardRotation[2] * kDegreesPerRadian;
  // The component may be shared with other places through the cache, so matrices and alpha are set
  // on every draw, ahead of the layout call that uses them.
  m_component->modelMatrix = ModelMatrix(m_posture, cardRotation, tilt, camera->GetRight(), scale, position);
  m_component->viewMatrix = camera->GetViewMatrix();
  m_component->projectionMatrix = camera->GetProjectionMatrix();
  if (m_posture.needResolveConflict) {
    m_component->clearDepth = false;
    m_component->resolveConflict = true;
  } else {
    m_component->resolveConflict = false;
  }
  // Unless the posture asks for replay, the current action is paused on each draw; an action that
  // was already running when the component came from the cache is left alone.
  if (!m_posture.needReplayAnimation && !m_keepAction) pause();
  m_component->alpha = state->alpha;
  m_component->layout(layout);
  const int32_t frameRate = m_component->getConfig().frameRate();
  // Further frames are requested only for a positive frame rate and a current track, so a model
  // without an action doesn't keep the view drawing.
  if (frameRate > 0 && m_component->actions().currentTrackId() != -1) {
    CoreFrameRequests::RequireRenderEx(framework, kSkeletonPlaceFrameRequest, frameRate);
    CoreFrameRequests::RequireRenderEx(framework, kSkeletonPlaceFrameRequest, kSkeletonPlaceFrameHold);
  }
}

// ---- factory

namespace {

// Lottie bundles of whatever resource cache the factory finds at the call.
class FactoryLottieBundles : public ILottieBundleCache {
 public:
  // Only stores the reference, which matters because the factory passes itself in while still
  // being constructed. The adapter must not outlive that factory.
  explicit FactoryLottieBundles(const MapCardPlaceFactory& factory) : m_factory(factory) {}
  uint8_t findLottieBundle(const std::string& uri, int64_t contextId,
                           vitrel::SmartPtr<zrc::CMapLottieWrapper>* out) override {
    // The cache is looked up on every call, so a place created before the cache was available
    // finds it later.
    return LottieResourceCacheBundles(m_factory.resources()).findLottieBundle(uri, contextId, out);
  }
  bool savedLottieState(const std::string& uri, int64_t contextId, orvo::lottie::LottieState* out) override {
    return LottieResourceCacheBundles(m_factory.resources()).savedLottieState(uri, contextId, out);
  }

 private:
  const MapCardPlaceFactory& m_factory;
};

}  // namespace

// Wraps the fixed pointer in a source that returns it each time. The factory doesn't own the
// cache, which must stay alive as long as the factory and its places use it.
MapCardPlaceFactory::MapCardPlaceFactory(MapSkeletonComponentCache* skeletonCache, zrc::IMapResourceCache* resources)
    : MapCardPlaceFactory(skeletonCache, ResourceSource([resources]() { return resources; })) {}

MapCardPlaceFactory::MapCardPlaceFactory(MapSkeletonComponentCache* skeletonCache, ResourceSource resources)
    : m_skeletonCache(skeletonCache),
      m_resources(std::move(resources)),
      m_lottieBundles(std::make_unique<FactoryLottieBundles>(*this)) {}

MapCardPlaceFactory::~MapCardPlaceFactory() = default;

std::unique_ptr<MapCardPlaceBase> MapCardPlaceFactory::createPlace(const zrc::Uri& uri) {
  // The scheme exactly as written: "Render" is no place.
  if (uri.GetComponent(zrc::kUriScheme) != kRenderScheme) return nullptr;
  const std::string host = uri.GetHost();
  if (host == "lottie") {
    // The file and texture sources are passed by value, so a place keeps those the factory held at
    // this moment.
    return std::make_unique<MapLottieCardPlace>(uri, m_lottieBundles.get(), m_localFiles, m_textures);
  }
  if (host == "shareLottie") {
    return std::make_unique<MapShareLottieCardPlace>(uri, m_lottieBundles.get(), m_localFiles, m_textures);
  }
  // Unlike the Lottie places, this one gets the resource cache as it is now; a source that returns
  // another cache later has no effect on an existing skeleton place.
  if (host == "skeleton") return std::make_unique<MapSkeletonCardPlace>(uri, m_skeletonCache, resources());
  return nullptr;
}

}  // namespace veld
