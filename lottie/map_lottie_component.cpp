/*
 * Carries one Lottie animation from its source to the render queue. A zip archive, a wrapper
 * handed in or the bundle cache supplies m_animation, and each change of it drops the renderer,
 * which is tied to the wrapper it was made with. The layout pass applies a pending segment before
 * updateFrame(), which pushes the play state into the wrapper and writes the resulting frame and
 * playing flag back into m_play. Only then is m_play copied to the holder for drawing, so a change
 * made between layouts shows at the next one.
 */
#include "lottie/map_lottie_component.h"

#include <cjson/cJSON.h>
#include <math.h>
#include <string.h>

#include "lottie/lottie_json.h"
#include "lottie/lottie_log.h"
#include "render/base/log.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"

namespace veld {

namespace {

constexpr char kLogTag[] = "overlay.lottie";

using orvo::lottie::ReadCheckedFloat;
using orvo::lottie::ReadCheckedInt;

// Takes true and false or a finite number, where 0 is false and 2 is true. A missing key or
// another kind of value, such as the text "true", leaves the output as it was.
void ReadBool(const cJSON* object, const char* key, bool* out) {
  const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, key);
  if (cJSON_IsBool(item)) *out = cJSON_IsTrue(item);
  else if (cJSON_IsNumber(item) && isfinite(item->valuedouble)) *out = item->valuedouble != 0.0;
}

// The configuration keys read as they stand, each into its field.
template <typename T>
struct ConfigField {
  const char* key;
  // A pointer to member, so one constant table serves whichever configuration object it is applied
  // to. A new plain key needs only a new row.
  T LottieComponentConfig::*member;
};

constexpr ConfigField<float> kFloatFields[] = {
    {"left", &LottieComponentConfig::left},         {"top", &LottieComponentConfig::top},
    {"anchorX", &LottieComponentConfig::anchorX},   {"anchorY", &LottieComponentConfig::anchorY},
    {"speed", &LottieComponentConfig::speed},       {"scale", &LottieComponentConfig::scale},
    {"rotation", &LottieComponentConfig::rotation},
};
constexpr ConfigField<int32_t> kIntFields[] = {
    {"repeatCount", &LottieComponentConfig::repeatCount}, {"minFrame", &LottieComponentConfig::minFrame},
    {"maxFrame", &LottieComponentConfig::maxFrame},       {"stopedFrame", &LottieComponentConfig::stopedFrame},
    {"endFrame", &LottieComponentConfig::endFrame},
};
constexpr ConfigField<bool> kBoolFields[] = {
    {"screenPos", &LottieComponentConfig::screenPos},
    {"scaleWithMap", &LottieComponentConfig::scaleWithMap},
    {"rotateWithMap", &LottieComponentConfig::rotateWithMap},
    {"pitchWithMap", &LottieComponentConfig::pitchWithMap},
    {"overlap", &LottieComponentConfig::overlap},
    {"mapOverlap", &LottieComponentConfig::mapOverlap},
};

// The paddings of an "extInfo" object (or of the JSON text it holds).
void ReadPaddings(const cJSON* ext, float padding[4]) {
  static const char* const kKeys[4] = {"padding-top", "padding-right", "padding-bottom", "padding-left"};
  for (int i = 0; i < 4; ++i) ReadCheckedFloat(ext, kKeys[i], &padding[i]);
}

// A frame number of the play state from a float (saturating: the float of
// the largest frame lies past the int32 range).
int32_t SaturatedFrame(float value) {
  // NaN is the one value unequal to itself; casting it to an integer would be undefined.
  if (!(value == value)) return 0;
  // The literal rounds up to 2147483648 as a float, so this test catches everything the cast below
  // could not hold. Values in range lose their fraction: 12.9 becomes 12.
  if (value >= 2147483647.0f) return 2147483647;
  if (value <= -2147483647.0f) return -2147483647;
  return static_cast<int32_t>(value);
}

// The same names and repeat counts in the same order (the passes played so
// far do not count).
bool SameMarkerList(const std::vector<orvo::lottie::MarkerInfo>& a, const std::vector<orvo::lottie::MarkerInfo>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i].name != b[i].name || a[i].repeatCount != b[i].repeatCount) return false;
  }
  return true;
}

// The time of the view's logic frame, or -1 (the player's own clock) when
// no frame has started.
int64_t FrameClockMs(vitrel::Framework* framework) {
  if (framework == nullptr) return -1;
  const int64_t begun = framework->GetFrameRecord().logic_begin_ms.load(std::memory_order_acquire);
  return begun > 0 ? begun : -1;
}

}  // namespace

CMapLottieComponent::CMapLottieComponent() : m_holder(vitrel::MakeSmart<orvo::lottie::LottieRenderHolder>()) {
  orvo::lottie::LottieState& state = m_play.GetState();
  state.minFrame = orvo::lottie::kLottieOpenMinFrame;
  state.maxFrame = orvo::lottie::kLottieOpenMaxFrame;
}

CMapLottieComponent::~CMapLottieComponent() = default;

bool CMapLottieComponent::readConfig(const std::string& json) {
  if (json.empty() || json.size() > kLottieMaxConfigBytes) return false;
  cJSON* root = cJSON_ParseWithLength(json.data(), json.size());
  if (!cJSON_IsObject(root)) {
    // The root is null after a parse error, or a valid value of another kind that still has to be
    // freed; cJSON_Delete accepts both.
    cJSON_Delete(root);
    return false;
  }
  LottieComponentConfig& c = m_config;
  // Fields are written over the present ones, so texts add up: {"speed":2} followed by
  // {"scale":0.5} leaves speed 2 and scale 0.5.
  for (const ConfigField<float>& f : kFloatFields) ReadCheckedFloat(root, f.key, &(c.*f.member));
  for (const ConfigField<int32_t>& f : kIntFields) ReadCheckedInt(root, f.key, &(c.*f.member));
  for (const ConfigField<bool>& f : kBoolFields) ReadBool(root, f.key, &(c.*f.member));
  // Read into a local first, so that a number such as 5 leaves the earlier flip type in place.
  int32_t flip = 0;
  if (ReadCheckedInt(root, "flipType", &flip) && flip >= 0 && flip <= 3) c.flipType = flip;
  const cJSON* configStr = cJSON_GetObjectItemCaseSensitive(root, "configStr");
  // Copied into the string, because the JSON tree that owns the text is deleted below.
  if (cJSON_IsString(configStr)) c.configStr = configStr->valuestring;
  const cJSON* ext = cJSON_GetObjectItemCaseSensitive(root, "extInfo");
  if (cJSON_IsObject(ext)) {
    ReadPaddings(ext, c.padding);
  } else if (cJSON_IsString(ext)) {
    const size_t length = strnlen(ext->valuestring, kLottieMaxConfigBytes);
    // The nested text is a document of its own with its own tree to free. If it does not parse,
    // the paddings keep their values and the whole read still succeeds.
    cJSON* inner = cJSON_ParseWithLength(ext->valuestring, length);
    if (cJSON_IsObject(inner)) ReadPaddings(inner, c.padding);
    cJSON_Delete(inner);
  }
  cJSON_Delete(root);
  return true;
}

bool CMapLottieComponent::setZipData(vitrel::Framework* framework, const uint8_t* data, uint32_t size) {
  // Runs before the arguments are checked, so a refused call also loses the previous animation and
  // its URI.
  clearDataAndReleaseAnimation();
  if (data == nullptr || size == 0) return false;
  vitrel::SmartPtr<zrc::CMapLottieWrapper> animation = zrc::CMapLottieWrapper::Create();
  animation->Configure(framework, 0, 0, -1);
  if (!animation->LoadFromData(data, size, nullptr)) return false;
  // Stored only once loading has succeeded, so the component does not hold a wrapper whose load
  // failed.
  m_animation = animation;
  m_renderer.Reset();
  return true;
}

void CMapLottieComponent::setLottieAnimation(const vitrel::SmartPtr<zrc::CMapLottieWrapper>& animation) {
  // Handing over the same wrapper again keeps the renderer; without this test, repeated calls
  // would rebuild it each time.
  if (m_animation.Get() == animation.Get()) return;
  m_animation = animation;
  m_renderer.Reset();
}

// The configuration, the play context, a pending segment and the replacement textures are kept.
void CMapLottieComponent::clearDataAndReleaseAnimation() {
  m_animation = nullptr;
  m_renderer.Reset();
  m_uri.clear();
  m_contextId = 0;
  m_bundleStatus = kLottieBundleNone;
}

void CMapLottieComponent::getAnimationSize(int32_t& width, int32_t& height) const {
  if (!m_animation) {
    width = 1;
    height = 1;
    return;
  }
  const zrc::LottieFrameInfo info = m_animation->GetFrameInfo(0);
  width = info.width;
  height = info.height;
}

void CMapLottieComponent::bindToView(vitrel::Framework* framework, int64_t setting1, int64_t setting2) {
  // Remembered even without an animation or with a null framework: layout() uses these values for
  // a wrapper that is still unconfigured.
  m_viewFramework = framework;
  m_viewSettings[0] = setting1;
  m_viewSettings[1] = setting2;
  if (m_animation && framework != nullptr) m_animation->Configure(framework, 0, setting1, setting2);
}

bool CMapLottieComponent::setZipDataHttpQuery(const std::string& uri, int64_t contextId) {
  if (uri.empty()) return false;
  // The URI without its query (it may carry the host's keys), at debug level.
  const std::string shown = uri.substr(0, uri.find('?'));
  vitrel::LogPrint(orvo::lottie::kLottieLogLevelDebug, kLogTag, __PRETTY_FUNCTION__, __LINE__,
                   "[this=%p]setZipDataHttpQuery url:%s", static_cast<void*>(this), shown.c_str());
  // Dropped at once, even when the URI is the same as before. A new animation arrives only when
  // checkEffectBundleCacheStatus() finds the bundle ready.
  m_animation = nullptr;
  m_renderer.Reset();
  m_uri = uri;
  m_contextId = contextId;
  m_bundleStatus = kLottieBundleNone;
  return true;
}

bool CMapLottieComponent::checkEffectBundleCacheStatus() {
  if (m_bundleCache == nullptr || m_uri.empty()) {
    m_bundleStatus = kLottieBundleNone;
    return false;
  }
  vitrel::SmartPtr<zrc::CMapLottieWrapper> found;
  uint8_t status = m_bundleCache->findLottieBundle(m_uri, m_contextId, &found);
  // Brings the answer into the known range: 7 becomes failed. A ready answer without an animation
  // counts as loading, so ready always comes with one.
  if (status > kLottieBundleFailed) status = kLottieBundleFailed;
  if (status == kLottieBundleReady && !found) status = kLottieBundleLoading;
  m_bundleStatus = status;
  // Any other status leaves the present animation where it is.
  if (status != kLottieBundleReady) return false;
  if (m_animation.Get() != found.Get()) {
    VITREL_LOGI(kLogTag, "[this=%p]animation from EffectBundleCache", static_cast<void*>(this));
    m_animation = found;
    m_renderer.Reset();
  }
  return true;
}

// Only records the command. A second call before the next layout replaces the first.
void CMapLottieComponent::playSegment(int32_t repeatCount, float from, float to) {
  m_segment.from = from;
  m_segment.to = to;
  m_segment.repeatCount = repeatCount;
  m_segment.single = false;
  m_segment.pending = true;
}

void CMapLottieComponent::playToFrame(int32_t repeatCount, float to) {
  // Not used for a single target: applySegment() starts from the frame shown when the layout runs,
  // not the one at this call.
  m_segment.from = 0.0f;
  m_segment.to = to;
  m_segment.repeatCount = repeatCount;
  m_segment.single = true;
  m_segment.pending = true;
}

void CMapLottieComponent::applySegment() {
  // Without an animation the command stays pending and takes effect at the first layout that has
  // one.
  if (!m_segment.pending || !m_animation) return;
  m_segment.pending = false;
  // For playToFrame(1, 90) applied while frame 30 is showing, the range becomes 30 to 90.
  const int32_t from = m_segment.single ? m_animation->GetCurrentFrame() : SaturatedFrame(m_segment.from);
  const int32_t to = SaturatedFrame(m_segment.to);
  orvo::lottie::LottieState& state = m_play.GetState();
  state.minFrame = from;
  state.maxFrame = to;
  state.repeatCount = m_segment.repeatCount;
  m_play.paused = false;
}

void CMapLottieComponent::takeMarkers(zrc::CMapLottieWrapper& animation) {
  const orvo::lottie::LottieState& state = m_play.GetState();
  orvo::lottie::LottieImpl& player = *animation.player();
  const orvo::lottie::LottieState& playing = player.getLottieState();
  // The flag forces a restart even for an equal list, while the comparison finds a new list that
  // was not flagged. Pass counts are left out of it, or ordinary playing would look like a change.
  if (!state.isMarkersChanged && SameMarkerList(playing.markers, state.markers)) return;
  if (state.markers.empty()) {
    if (!playing.markers.empty() || state.isMarkersChanged) player.clearMarkers();
    return;
  }
  // The player's own state with the new list over the whole composition
  // (the markers pick their ranges): it starts the list over.
  orvo::lottie::LottieState next = playing;
  next.minFrame = player.getStartFrame();
  next.maxFrame = player.getEndFrame();
  next.markers = state.markers;
  // The copied list may carry passes already counted; zero gives each marker its full repeat
  // count.
  for (orvo::lottie::MarkerInfo& marker : next.markers) marker.repeated = 0;
  next.isMarkersChanged = true;
  if (player.setLottieState(next) != orvo::lottie::kLottieOk) {
    VITREL_LOGW(kLogTag, "[this=%p]marker list refused", static_cast<void*>(this));
  }
}

void CMapLottieComponent::updateFrame(int64_t frameMs) {
  if (!m_animation) {
    m_play.playing = false;
    return;
  }
  zrc::CMapLottieWrapper& animation = *m_animation;
  // Compares serials, so several requests between two updates make one restart: going from 2 to 5
  // restarts once. A request made without an animation waits, because the early return above
  // leaves the serial unapplied.
  if (m_appliedRestarts != m_play.resetSerial) {
    m_appliedRestarts = m_play.resetSerial;
    animation.Stop(1);
    // Starting over also forgets the passes played and the time base.
    animation.player()->resetProgress();
    animation.Play();
  }
  const orvo::lottie::LottieState& state = m_play.GetState();
  const zrc::LottieFrameInfo info = animation.GetFrameInfo(0);
  animation.SetRepeatCount(state.repeatCount);
  animation.SetSpeed(state.speed);
  takeMarkers(animation);
  // Without markers, the state's range; bounds outside the animation's
  // frames leave its own bound.
  if (state.markers.empty() && state.minFrame >= 0 && state.minFrame < info.totalFrames) {
    animation.SetMinFrame(state.minFrame);
  }
  if (state.markers.empty() && state.maxFrame >= 0 && state.maxFrame < info.totalFrames) {
    animation.SetMaxFrame(state.maxFrame);
  }
  const int32_t stopped = state.stopedFrame;
  // Read after the range was set above, so the stopped frame is checked against the new bounds.
  // With a range of 10 to 50, 30 is sought and 60 is not.
  const bool inRange = stopped >= animation.GetMinFrame() && stopped <= animation.GetMaxFrame();
  if (stopped == kLottieStopAtLastFrame) animation.SetCurrentFrame(animation.GetMaxFrame());
  else if (inRange) animation.SetCurrentFrame(stopped);
  // The player shows the stopped frame (or nothing at -1) once all passes
  // are done; -2 and -3 are the component's own.
  if (stopped >= orvo::lottie::kLottieNoFrame) animation.player()->setStopedFrame(stopped);
  // An animation plays while it is not paused (or keeps playing while
  // paused with stopped frame -3): the player steps it to the frame time;
  // a paused one holds its frame.
  const bool running = !m_play.paused || stopped == kLottieStopKeepPlaying;
  if (running) {
    // After a pause it goes on from the frame it held, not from where the
    // time passed would have taken it.
    if (m_heldFrame) animation.player()->resumeAt(frameMs);
    orvo::lottie::LottieRenderParam params;
    animation.Advance(&params, frameMs);
  } else if (animation.IsConfigured()) {
    // A held frame is recorded too (once; later records find it cached).
    const int32_t frame = animation.GetCurrentFrame();
    const int32_t start = animation.player()->getStartFrame(), end = animation.player()->getEndFrame();
    // A negative frame means there is no picture to record.
    if (frame >= 0) {
      // Progress runs over the player's start and end frames, not the state's range: frame 15 of 0
      // to 60 gives 0.25. Equal ends give 0 instead of a division by zero.
      const float progress = end > start ? static_cast<float>(frame - start) / static_cast<float>(end - start) : 0.0f;
      orvo::lottie::LottieRenderParam params;
      animation.player()->updateFrame(&params, frameMs, progress);
    }
  }
  // Kept for the next update, which calls resumeAt() only when this one held its frame.
  m_heldFrame = !running;
  m_play.drawFrame = animation.GetCurrentFrame();
  const int32_t played = animation.player()->getLottieState().playedCount;
  // With a repeat count of 3 the flag is true at 0, 1 or 2 finished passes and false at 3; a count
  // of -1 has no end. An animation kept going by stopped frame -3 counts as running although it is
  // paused.
  m_play.playing = running && (state.repeatCount == -1 || played < state.repeatCount);
}

void CMapLottieComponent::layout(vitrel::LayoutParameter* layout) {
  ++m_layouts;
  // Must come before updateFrame(), so that the segment's range already applies in this layout.
  applySegment();
  if (m_animation && !m_animation->IsConfigured()) {
    // The framework given to bindToView() comes first for binding, while the clock below prefers
    // the layout's own framework.
    vitrel::Framework* framework = m_viewFramework;
    if (framework == nullptr && layout != nullptr) framework = layout->GetFramework();
    if (framework != nullptr) m_animation->Configure(framework, 0, m_viewSettings[0], m_viewSettings[1]);
  }
  vitrel::Framework* clock = layout != nullptr ? layout->GetFramework() : nullptr;
  updateFrame(FrameClockMs(clock != nullptr ? clock : m_viewFramework));
  const orvo::lottie::LottieState& state = m_play.GetState();
  int32_t w = 1, h = 1;
  getAnimationSize(w, h);
  const float width = static_cast<float>(w) * state.scale;
  const float height = static_cast<float>(h) * state.scale;
  // The anchor is a fraction of the scaled size. With left 100, anchorX 0.5, a 200 pixel wide
  // animation and scale 2, the width is 400 and the quad runs from -100 to 300.
  m_quad.left = state.left - state.anchorX * width;
  m_quad.top = state.top - state.anchorY * height;
  m_quad.right = m_quad.left + width;
  m_quad.bottom = m_quad.top + height;
  m_quad.alpha = state.alpha;
  // Kept beside the bounds, which stay unrotated.
  m_quad.rotation = state.rotation;
  m_quad.renderKey = kLottieRenderKey;
  queueRenderer(layout);
}

void CMapLottieComponent::queueRenderer(vitrel::LayoutParameter* layout) {
  // The play context is not published in this case either, though the quad has already been
  // updated.
  if (!m_animation || layout == nullptr) return;
  if (!m_renderer) {
    m_renderer =
        vitrel::SmartPtr<orvo::lottie::CMapLottieRenderer>::Adopt(new orvo::lottie::CMapLottieRenderer(m_animation));
    m_renderer->Initialize(layout->GetRenderSystem());
    // The holder is made in the constructor and outlasts single renderers, so a replacement
    // renderer reads the same published state.
    m_renderer->setRenderHolder(m_holder.Get());
    VITREL_LOGI(kLogTag, "[this=%p]new CMapLottieRenderer:%p", static_cast<void*>(this),
                static_cast<void*>(m_renderer.Get()));
  }
  // The render thread draws from the published copy alone.
  orvo::lottie::LottiePlayContext& published = m_holder->logicContext();
  published = m_play;
  // Comes after the copy; publishing first would hand out the state of the layout before.
  m_holder->publish();
  m_renderer->SetCommandToken(vitrel::CommandToken(kLottieRenderKey));
  layout->AddRenderer(m_renderer.Get());
}

bool CMapLottieComponent::getContentRect(float out[4]) const {
  // The context counts as set once renderContext() has been called. Until then the output array is
  // left untouched.
  if (!m_animation || !m_hasContext) return false;
  const zrc::LottieFrameInfo info = m_animation->GetFrameInfo(0);
  const orvo::lottie::LottieState& play = m_context.play.GetState();
  // Works from the 3D point item's context, not from m_play. A 100 by 50 animation at scale 2,
  // anchored at 0.5 and 0.5 on the point (300, 200), gives 200, 150, 400, 250.
  const float w = static_cast<float>(info.width) * m_context.scale;
  const float h = static_cast<float>(info.height) * m_context.scale;
  out[0] = m_context.screenX - w * play.anchorX;
  out[1] = m_context.screenY - h * play.anchorY;
  out[2] = out[0] + w;
  out[3] = out[1] + h;
  // An empty area answers false, but the four values have been written by then.
  return w > 0.0f && h > 0.0f;
}

}  // namespace veld
