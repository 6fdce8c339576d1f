/*
 * Runs one Lottie animation as a map component: the animation comes from zip data, from the owner
 * or from a bundle cache, is stepped once per layout, and its play state is copied to a holder
 * that the render side draws from. A component with a map item is driven by update(), which finds
 * the bundle, initialises once an animation is there, and on later frames works out position,
 * scale and rotation before it calls layout(). An owner may also call layout() directly. A
 * renderer is built for one animation, so code that replaces m_animation must also reset
 * m_renderer and m_stopTakenBy. The pending segment, the restart counter and the marker flag are
 * requests that wait in the component until a layout takes them in.
 */
#include "map_modules/components/lottie/map_lottie_component.h"

#include <cjson/cJSON.h>
#include <math.h>
#include <string.h>

#include "glyph/text/string_hash_key.h"
#include "lottie/lottie_json.h"
#include "lottie/lottie_log.h"
#include "map_base/common/common_scene.h"
#include "map_base/core/param/core_user_parameter.h"
#include "qtk/geo_converter.h"
#include "render/base/log.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_update_list.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/math/camera.h"

namespace veld {

namespace {

constexpr char kLogTag[] = "overlay.lottie";

// A frame number of the play state from a float (saturating: the float of
// the largest frame lies past the int32 range).
int32_t SaturatedFrame(float value) {
  // NaN is the one value unequal to itself; it becomes frame 0 because casting it to an integer is
  // undefined.
  if (!(value == value)) return 0;
  // As a float this literal rounds up to 2147483648, so >= catches what the cast cannot hold. The
  // next smaller float, 2147483520, is converted as it stands.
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

// A URI for the log: without its query (it may carry the host's keys).
std::string UriForLog(const std::string& uri) { return uri.substr(0, uri.find('?')); }

// A 64-bit value state of the view; 0 without one.
int64_t ViewValue(vitrel::Framework* framework, int32_t id) {
  const vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states == nullptr) return 0;
  const vitrel::Value& value = states->GetValue(id);
  // A value of another kind reads as 0, so a caller cannot tell it from a missing view or a stored
  // 0.
  return value.GetKind() == vitrel::kValueInt64 ? value.AsInt64() : 0;
}

// The time of the view's logic frame, or -1 (the player's own clock) when
// no frame has started.
int64_t FrameClockMs(vitrel::Framework* framework) {
  if (framework == nullptr) return -1;
  const int64_t begun = framework->GetFrameRecord().logic_begin_ms.load(std::memory_order_acquire);
  return begun > 0 ? begun : -1;
}

}  // namespace

CMapLottieComponent::CMapLottieComponent()
    : MapComponent(kComponentKindLottie, nullptr),
      m_data(std::make_unique<LottieComponentData>()),
      m_holder(vitrel::MakeSmart<orvo::lottie::LottieRenderHolder>()) {
  // updateFrame() compares the state with these two open bounds to see that no frame range was
  // asked for.
  orvo::lottie::LottieState& state = m_play.GetState();
  state.minFrame = orvo::lottie::kLottieOpenMinFrame;
  state.maxFrame = orvo::lottie::kLottieOpenMaxFrame;
}

// Delegates first, so that m_data exists before the configuration is applied to it. The position
// is a copy: a later change of the item's own position arrives through resetData().
CMapLottieComponent::CMapLottieComponent(const vitrel::SmartPtr<LottieData>& item) : CMapLottieComponent() {
  m_data->item = item;
  if (!item) return;
  setConfigJson(item->configuration);
  setZipDataHttpQuery(item->m_resourceUrl, 0);
  m_data->x = item->position.x;
  m_data->y = item->position.y;
  m_data->z = item->position.z;
}

CMapLottieComponent::~CMapLottieComponent() = default;

bool CMapLottieComponent::setConfigJson(const std::string& json) { return m_data->props.applyJson(json); }

bool CMapLottieComponent::setZipData(vitrel::Framework* framework, const uint8_t* data, uint32_t size) {
  // Nothing to load keeps what the component holds.
  if (data == nullptr || size == 0) return false;
  VITREL_LOGI(kLogTag, "[this=%p]setZipData", static_cast<void*>(this));
  // This happens before the load, so refused data leaves the component without an animation rather
  // than with the previous one. It also empties m_uri, which keeps checkEffectBundleCacheStatus()
  // from replacing an animation loaded here.
  clearDataAndReleaseAnimation();
  // Bound to the view with its GL and logic thread values (what the view
  // stores there when they hold 64-bit values, else 0).
  const int64_t glThread = ViewValue(framework, vitrel::kValueStateGLThread);
  const int64_t logicThread = ViewValue(framework, vitrel::kValueStateLogicThread);
  vitrel::SmartPtr<zrc::CMapLottieWrapper> animation = zrc::CMapLottieWrapper::Create();
  animation->Configure(framework, 0, glThread, logicThread);
  if (!animation->LoadFromData(data, size, nullptr)) return false;
  m_animation = animation;
  m_renderer.Reset();
  m_stopTakenBy = nullptr;
  return true;
}

void CMapLottieComponent::setLottieAnimation(const vitrel::SmartPtr<zrc::CMapLottieWrapper>& animation) {
  // Handing in the current animation again changes nothing, so its renderer and the stopped frame
  // already taken in stay. A null pointer drops the current animation.
  if (m_animation.Get() == animation.Get()) return;
  VITREL_LOGI(kLogTag, "[this=%p]setLottieAnimation:%p", static_cast<void*>(this), static_cast<void*>(animation.Get()));
  m_animation = animation;
  m_savedState.reset();
  m_renderer.Reset();
  m_stopTakenBy = nullptr;
}

// Drops both the animation and the source it came from, while the props and the play state stay.
// resetAnimation() differs in keeping the URI for another lookup, and clearData() in keeping the
// animation.
void CMapLottieComponent::clearDataAndReleaseAnimation() {
  VITREL_LOGI(kLogTag, "[this=%p]clearDataAndReleaseAnimation", static_cast<void*>(this));
  m_animation = nullptr;
  m_savedState.reset();
  m_renderer.Reset();
  m_stopTakenBy = nullptr;
  m_uri.clear();
  m_contextId = 0;
  m_bundleStatus = kLottieBundleNone;
}

void CMapLottieComponent::getAnimationSize(int32_t& width, int32_t& height) const {
  // Without an animation the size is 1 x 1 and not 0, so the quad computed in layout() is then
  // state.scale wide and high.
  if (!m_animation) {
    width = 1;
    height = 1;
    return;
  }
  const zrc::LottieFrameInfo info = m_animation->GetFrameInfo(0);
  width = info.width;
  height = info.height;
}

// The view and its two values are remembered even when there is no animation yet; layout()
// configures an animation that arrives later with them.
void CMapLottieComponent::bindToView(vitrel::Framework* framework, int64_t setting1, int64_t setting2) {
  m_viewFramework = framework;
  m_viewSettings[0] = setting1;
  m_viewSettings[1] = setting2;
  if (m_animation && framework != nullptr) m_animation->Configure(framework, 0, setting1, setting2);
}

// Records where the bundle is and loads nothing: the animation arrives when
// checkEffectBundleCacheStatus() finds it in the cache. Setting the same URI again also drops the
// current animation, while an empty URI leaves everything as it was.
bool CMapLottieComponent::setZipDataHttpQuery(const std::string& uri, int64_t contextId) {
  if (uri.empty()) return false;
  // The URI without its query (it may carry the host's keys), at debug level.
  const std::string shown = UriForLog(uri);
  vitrel::LogPrint(orvo::lottie::kLottieLogLevelDebug, kLogTag, __PRETTY_FUNCTION__, __LINE__,
                   "[this=%p]setZipDataHttpQuery url:%s", static_cast<void*>(this), shown.c_str());
  m_animation = nullptr;
  m_savedState.reset();
  m_renderer.Reset();
  m_stopTakenBy = nullptr;
  m_uri = uri;
  m_contextId = contextId;
  m_bundleStatus = kLottieBundleNone;
  return true;
}

bool CMapLottieComponent::checkEffectBundleCacheStatus() {
  // No cache or no URI means the animation has another source, so it is left in place and just the
  // status is reset. Past this point any answer but ready drops the animation.
  if (m_bundleCache == nullptr || m_uri.empty()) {
    m_bundleStatus = kLottieBundleNone;
    return false;
  }
  vitrel::SmartPtr<zrc::CMapLottieWrapper> found;
  uint8_t status = m_bundleCache->findLottieBundle(m_uri, m_contextId, &found);
  // Unknown statuses above failed count as failed, and ready without an animation counts as still
  // loading. After these two lines a ready status guarantees that `found` is set.
  if (status > kLottieBundleFailed) status = kLottieBundleFailed;
  if (status == kLottieBundleReady && !found) status = kLottieBundleLoading;
  m_bundleStatus = status;
  if (status != kLottieBundleReady) {
    m_animation = nullptr;
    m_savedState.reset();
    m_renderer.Reset();
    m_stopTakenBy = nullptr;
    return false;
  }
  // The lookup is repeated on each update() that gets this far. Comparing pointers keeps the
  // renderer and the progress of an animation that is already in use; just a different one brings
  // in its saved state.
  if (m_animation.Get() != found.Get()) {
    VITREL_LOGI(kLogTag, "[this=%p]animation from EffectBundleCache", static_cast<void*>(this));
    orvo::lottie::LottieState saved;
    if (m_bundleCache->savedLottieState(m_uri, m_contextId, &saved)) {
      m_savedState = std::make_unique<orvo::lottie::LottieState>(saved);
    } else {
      // With no saved state for this bundle, one left from the previous animation must not reach
      // initialise(), which then starts from the player's own state.
      m_savedState.reset();
    }
    m_animation = found;
    m_renderer.Reset();
    m_stopTakenBy = nullptr;
  }
  return true;
}

// Notes the request and touches nothing else, so it may be called before the animation is loaded.
// applySegment() takes it in at the next layout with an animation; a second call before that
// replaces the first.
void CMapLottieComponent::playSegment(int32_t repeatCount, float from, float to) {
  m_segment.from = from;
  m_segment.to = to;
  m_segment.repeatCount = repeatCount;
  m_segment.single = false;
  m_segment.pending = true;
}

void CMapLottieComponent::playToFrame(int32_t repeatCount, float to) {
  // Not used while `single` is set: the start is the frame the animation shows when applySegment()
  // runs, which is not known yet.
  m_segment.from = 0.0f;
  m_segment.to = to;
  m_segment.repeatCount = repeatCount;
  m_segment.single = true;
  m_segment.pending = true;
}

void CMapLottieComponent::applySegment() {
  // Without an animation the request stays pending, so it survives until the bundle has loaded.
  if (!m_segment.pending || !m_animation) return;
  m_segment.pending = false;
  // Fractions are cut off: playToFrame() with 40.7 while frame 12 shows gives the range 12 to 40.
  // The bounds are not checked here; updateFrame() passes on those that lie within the animation's
  // frames.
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
  // This runs on each step, and handing the list over starts it from the beginning, so an
  // unchanged list has to leave here. The isMarkersChanged flag forces a fresh start even for an
  // equal list.
  if (!state.isMarkersChanged && SameMarkerList(playing.markers, state.markers)) return;
  void* self = static_cast<void*>(this);
  if (state.isMarkersChanged) {
    VITREL_LOGI(kLogTag, "[this=%p]isMarkersChanged Changed", self);
  } else if (playing.markers.size() != state.markers.size()) {
    VITREL_LOGI(kLogTag, "[this=%p]marker size changed", self);
  } else {
    VITREL_LOGI(kLogTag, "[this=%p]has changed marker", self);
  }
  const int count = static_cast<int>(state.markers.size());
  for (int i = 0; i < count; ++i) {
    const orvo::lottie::MarkerInfo& marker = state.markers[static_cast<size_t>(i)];
    VITREL_LOGI(kLogTag, "[this=%p]marker[%d/%d], name : %s, repeatCount : %d", self, i + 1, count, marker.name.c_str(),
                marker.repeatCount);
  }
  if (state.markers.empty()) {
    // An empty list is a request to play without markers; the player is told when it still has
    // some or when the change was flagged.
    if (!playing.markers.empty() || state.isMarkersChanged) player.clearMarkers();
    return;
  }
  // The player's own state with the new list over the whole composition
  // (the markers pick their ranges): it starts the list over.
  orvo::lottie::LottieState next = playing;
  next.minFrame = player.getStartFrame();
  next.maxFrame = player.getEndFrame();
  next.markers = state.markers;
  // The copied entries may carry passes already played, which would count against the new run.
  // SameMarkerList() ignores this field, so clearing it does not make the lists look different on
  // the next step.
  for (orvo::lottie::MarkerInfo& marker : next.markers) marker.repeated = 0;
  next.isMarkersChanged = true;
  if (player.setLottieState(next) != orvo::lottie::kLottieOk) {
    VITREL_LOGW(kLogTag, "[this=%p]marker list refused", static_cast<void*>(this));
  }
}

// Brings the player in line with m_play and moves it by one step. The order matters: a restart
// comes first, then repeat count, speed, markers and range, then the stopped frame, which is
// tested against those bounds, and the advance comes last. Without an animation it just reports
// that nothing plays.
void CMapLottieComponent::updateFrame(int64_t frameMs) {
  if (!m_animation) {
    m_play.playing = false;
    return;
  }
  zrc::CMapLottieWrapper& animation = *m_animation;
  // Comparing serial numbers rather than a flag merges several restarts asked for between two
  // steps into one.
  if (m_appliedRestarts != m_play.resetSerial) {
    m_appliedRestarts = m_play.resetSerial;
    m_stopTakenBy = nullptr;  // a restart takes the stopped frame in again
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
  // Neither markers nor a range: the whole animation plays, as asked (told
  // once per animation, at info: nothing is wrong).
  if (state.markers.empty() && state.minFrame == orvo::lottie::kLottieOpenMinFrame &&
      state.maxFrame == orvo::lottie::kLottieOpenMaxFrame && m_rangeErrorTold != &animation) {
    m_rangeErrorTold = &animation;
    VITREL_LOGI(kLogTag, "[this=%p]frame error!", static_cast<void*>(this));
  }
  // Without markers, the state's range; bounds outside the animation's
  // frames leave its own bound.
  if (state.markers.empty() && state.minFrame >= 0 && state.minFrame < info.totalFrames) {
    animation.SetMinFrame(state.minFrame);
  }
  if (state.markers.empty() && state.maxFrame >= 0 && state.maxFrame < info.totalFrames) {
    animation.SetMaxFrame(state.maxFrame);
  }
  const int32_t stopped = state.stopedFrame;
  // An animation plays while it is not paused (or keeps playing while
  // paused with stopped frame -3): the player steps it to the frame time;
  // a paused one holds its frame.
  const bool running = !m_play.paused || stopped == kLottieStopKeepPlaying;
  // Read after markers and range were applied, so the test uses the bounds of this step and not
  // those of the previous one.
  const bool inRange = stopped >= animation.GetMinFrame() && stopped <= animation.GetMaxFrame();
  // A stopped frame in range is where a playing animation starts when the
  // frame (or the animation) is new, and what a paused one holds; sought
  // every frame it would hold a playing animation there for ever.
  const bool newStop = stopped != m_takenStop || &animation != m_stopTakenBy;
  // Both are stored on each step, whether or not a seek follows, so that the same stop with the
  // same animation is no longer new next time.
  m_takenStop = stopped;
  m_stopTakenBy = &animation;
  // A stop at frame 20 set while playing seeks to 20 on one step and plays on from there, since
  // newStop is false afterwards. While paused, the seek to 20 is repeated on each step and the
  // frame holds.
  if (stopped == kLottieStopAtLastFrame) animation.SetCurrentFrame(animation.GetMaxFrame());
  else if (inRange && (newStop || !running)) animation.SetCurrentFrame(stopped);
  // The player shows the stopped frame (or nothing at -1) once all passes
  // are done; -2 and -3 are the component's own.
  if (stopped >= orvo::lottie::kLottieNoFrame) animation.player()->setStopedFrame(stopped);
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
    if (frame >= 0) {
      // Converts the frame to a fraction of the composition: with frames 10 to 60, frame 35 gives
      // 25 / 50 = 0.5. A composition of a single frame gives 0, which avoids a division by zero.
      const float progress = end > start ? static_cast<float>(frame - start) / static_cast<float>(end - start) : 0.0f;
      orvo::lottie::LottieRenderParam params;
      animation.Advance(&params, frameMs, progress);
    }
  }
  // Remembered for the next step: the first running step after a hold sees it and calls
  // resumeAt().
  m_heldFrame = !running;
  m_play.drawFrame = animation.GetCurrentFrame();
  const int32_t played = animation.player()->getLottieState().playedCount;
  // A repeat count of -1 has no last pass. With a count of 3, this is true while 0, 1 or 2 passes
  // are done and false from the third on.
  m_play.playing = running && (state.repeatCount == -1 || played < state.repeatCount);
}

void CMapLottieComponent::layout(vitrel::LayoutParameter* layout) {
  ++m_layouts;
  // Read before this layout publishes a new state, so it tells what the renderer was still doing
  // with the previous one. requestRedraw() needs it to go on asking for frames just after a pause.
  m_rendererPlaying = m_renderer && m_renderer->isPlaying();
  // Must precede updateFrame(), which sends the range to the player; otherwise a segment would
  // start one layout late.
  applySegment();
  if (m_animation && !m_animation->IsConfigured()) {
    vitrel::Framework* framework = m_viewFramework;
    if (framework == nullptr && layout != nullptr) framework = layout->GetFramework();
    if (framework != nullptr && m_viewFramework == nullptr) {
      // Not bound by the owner: with the view's thread values, as a zip
      // load binds.
      m_animation->Configure(framework, 0, ViewValue(framework, vitrel::kValueStateGLThread),
                             ViewValue(framework, vitrel::kValueStateLogicThread));
    } else if (framework != nullptr) {
      m_animation->Configure(framework, 0, m_viewSettings[0], m_viewSettings[1]);
    }
  }
  // The pointer records which animation has the list, so it is handed over once per animation and
  // again when another one takes its place.
  if (m_animation && !m_replaceImages.empty() && m_replaceImagesGivenTo != m_animation.Get()) {
    m_animation->SetReplaceImages(m_replaceImages);
    m_replaceImagesGivenTo = m_animation.Get();
  }
  // The frame time comes from the view being laid out; the bound view is used when the layout
  // names none.
  vitrel::Framework* clock = layout != nullptr ? layout->GetFramework() : nullptr;
  updateFrame(FrameClockMs(clock != nullptr ? clock : m_viewFramework));
  const orvo::lottie::LottieState& state = m_play.GetState();
  int32_t w = 1, h = 1;
  getAnimationSize(w, h);
  const float width = static_cast<float>(w) * state.scale;
  const float height = static_cast<float>(h) * state.scale;
  // The anchor is a fraction of the scaled size: left 100, anchorX 0.5 and width 80 give 60 to
  // 140. Rotation is stored beside the quad and not worked into its edges.
  m_quad.left = state.left - state.anchorX * width;
  m_quad.top = state.top - state.anchorY * height;
  m_quad.right = m_quad.left + width;
  m_quad.bottom = m_quad.top + height;
  m_quad.alpha = state.alpha;
  m_quad.rotation = state.rotation;
  m_quad.renderKey = kLottieRenderKey;
  queueRenderer(layout);
}

void CMapLottieComponent::setReplaceImages(const zrc::LottieReplaceImageList& images) {
  // Kept as well as passed on, so that layout() can give the list to an animation that arrives
  // later. An empty list is stored but not handed over.
  m_replaceImages = images;
  m_replaceImagesGivenTo = nullptr;
  if (!m_animation || images.empty()) return;
  m_animation->SetReplaceImages(images);
  m_replaceImagesGivenTo = m_animation.Get();
}

void CMapLottieComponent::queueRenderer(vitrel::LayoutParameter* layout) {
  if (!m_animation || layout == nullptr) return;
  if (!m_renderer) {
    m_renderer =
        vitrel::SmartPtr<orvo::lottie::CMapLottieRenderer>::Adopt(new orvo::lottie::CMapLottieRenderer(m_animation));
    m_renderer->Initialize(layout->GetRenderSystem());
    // The holder belongs to the component and not to the renderer, so a new renderer goes on
    // reading the same published state.
    m_renderer->setRenderHolder(m_holder.Get());
    VITREL_LOGI(kLogTag, "[this=%p]new CMapLottieRenderer:%p", static_cast<void*>(this),
                static_cast<void*>(m_renderer.Get()));
  }
  // The render thread draws from the published copy alone, with the
  // replacement textures resolved for this frame (swapped in and out, so
  // that the copy reuses the map's nodes).
  m_replacements.resolve();
  orvo::lottie::LottiePlayContext& published = m_holder->logicContext();
  m_play.replaceTextures.swap(m_replacements.textures());
  published = m_play;
  // Must follow the copy above. It gives the textures back to m_replacements, whose next resolve()
  // compares what it finds with them.
  m_play.replaceTextures.swap(m_replacements.textures());
  // Handed over at the frame's commit through the view's per-frame update
  // list, so that the render side takes it with the frame it belongs to; a
  // layout outside a map view hands it over at once.
  CoreUserParameter* user = maco::GetCoreUserParameter(layout->GetFramework());
  vitrel::UpdateList* updates = user != nullptr ? user->GetFrameRequests().GetUpdateList() : nullptr;
  if (updates != nullptr) updates->AddOnce(m_holder.Get());
  else m_holder->publish();
  m_renderer->SetCommandToken(vitrel::CommandToken(kLottieRenderKey));
  layout->AddRenderer(m_renderer.Get());
}

bool CMapLottieComponent::getContentRect(float out[4]) const {
  // Works from m_context and not from m_play, so it has no answer before a context was set. `out`
  // is already filled when the final size test returns false, so callers must look at the result.
  if (!m_animation || !m_hasContext) return false;
  const zrc::LottieFrameInfo info = m_animation->GetFrameInfo(0);
  const orvo::lottie::LottieState& play = m_context.play.GetState();
  const float w = static_cast<float>(info.width) * m_context.scale;
  const float h = static_cast<float>(info.height) * m_context.scale;
  out[0] = m_context.screenX - w * play.anchorX;
  out[1] = m_context.screenY - h * play.anchorY;
  out[2] = out[0] + w;
  out[3] = out[1] + h;
  return w > 0.0f && h > 0.0f;
}

// --- the map component ---------------------------------------------------

namespace {

// The view scale of the map (its logical scale) over this divisor scales
// the animation.
constexpr float kLottieViewScaleDivisor = 3.0f;
// Slack at the edges of the view and hit tests. It has to be double: floats near 1000 are about
// 0.00006 apart, so adding this value in float would change nothing.
constexpr double kLottieTolerance = 1e-7;
// In getTransformedBounds() a rotation, an offset or a difference of the scale from 1 that is no
// larger than this counts as none.
constexpr float kLottieTransformEpsilon = 1e-8f;
constexpr float kLottieFullTurn = 360.0f;
constexpr double kLottieDegreesToRadians = 3.14159265358979323846 / 180.0;
// Positions of scene items are converted at this level.
constexpr int kLottieWorldLevel = 20;

float StateFloat(vitrel::Framework* framework, int32_t id, float fallback) {
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  // The fallback covers a missing view or state machine; otherwise the answer of GetFloat() is
  // passed on as it is.
  return states != nullptr ? states->GetFloat(id) : fallback;
}

bool ScreenSize(vitrel::Framework* framework, float& width, float& height) {
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  if (camera == nullptr) return false;
  width = static_cast<float>(camera->GetViewport().width);
  height = static_cast<float>(camera->GetViewport().height);
  // A result of true also proves that the framework and its camera exist, which is why
  // ScreenPointOf() and update() go on to use the camera without testing it. A viewport without
  // area counts as no screen.
  return width > 0.0f && height > 0.0f;
}

// A rotation over a full turn keeps its fraction: 725.5 is 5.5.
float ReducedRotation(float rotation) {
  // Exactly 360, smaller angles, negative ones and NaN pass unchanged, so -400 stays -400.
  if (!(rotation > kLottieFullTurn)) return rotation;
  const float whole = floorf(rotation);
  return fmodf(whole, kLottieFullTurn) + (rotation - whole);
}

}  // namespace

// Keeps the URI and the context id, so that the next lookup in the bundle cache can bring the
// animation back.
void CMapLottieComponent::resetAnimation() {
  VITREL_LOGI(kLogTag, "[this=%p]resetAnimation", static_cast<void*>(this));
  m_animation = nullptr;
  m_savedState.reset();
  m_renderer.Reset();
  m_stopTakenBy = nullptr;
  m_bundleStatus = kLottieBundleNone;
}

// The animation itself stays, and the next layout builds a new renderer for it. With the URI gone,
// the bundle cache is no longer asked about it.
void CMapLottieComponent::clearData() {
  VITREL_LOGI(kLogTag, "[this=%p]clearData", static_cast<void*>(this));
  m_data->props.reset();
  m_renderer.Reset();
  m_stopTakenBy = nullptr;
  m_uri.clear();
  m_contextId = 0;
  m_bundleStatus = kLottieBundleNone;
}

namespace {

// The screen point of the holder's position for the view (screen fractions
// with screenPos, else longitude and latitude projected by the camera);
// false without a camera or behind it.
bool ScreenPointOf(const LottieComponentData& data, vitrel::Framework* framework, float& x, float& y) {
  float width = 0.0f, height = 0.0f;
  if (!ScreenSize(framework, width, height)) return false;
  // In this mode x and y are fractions of the screen: 0.5 on a view 1080 wide gives 540. Otherwise
  // the same fields hold longitude and latitude, so the flag must match the data.
  if (data.props.screenPos) {
    x = static_cast<float>(data.x) * width;
    y = static_cast<float>(data.y) * height;
    return true;
  }
  double wx = 0.0, wy = 0.0;
  LonLatToPixel(kLottieWorldLevel, data.x, data.y, wx, wy);
  vitrel::Vector3f screen;
  const vitrel::Vector3d world{wx, wy, data.z};
  if (!framework->GetCamera()->WorldToScreen(screen, world, true)) return false;
  x = screen.x;
  y = screen.y;
  return true;
}

}  // namespace

bool CMapLottieComponent::initialise() {
  if (!m_animation) return false;
  // Set before the steps that can be refused, so a bad style or saved state is logged once and not
  // tried again on each frame.
  m_initialised = true;
  const LottieComponentProps& props = m_data->props;
  if (!props.configStr.empty() && !m_animation->ApplyStyleJson(props.configStr)) {
    VITREL_LOGW(kLogTag, "[this=%p]configStr refused", static_cast<void*>(this));
  }
  // A shared animation starts from the state saved with its bundle, not
  // from where an earlier user left it.
  if (m_savedState && m_animation->player()->setLottieState(*m_savedState) != orvo::lottie::kLottieOk) {
    VITREL_LOGW(kLogTag, "[this=%p]saved state refused", static_cast<void*>(this));
  }
  orvo::lottie::LottieState& state = m_play.GetState();
  // Replaces the whole play state with the player's, so the props must be written after it; in the
  // reverse order they would be lost. The style and the saved state come earlier, as this line
  // reads their result.
  state = m_animation->player()->getLottieState();
  state.anchorX = props.anchorX;
  state.anchorY = props.anchorY;
  state.speed = props.speed;
  state.repeatCount = props.repeatCount;
  state.flipType = static_cast<uint32_t>(props.flipType);
  // An open bound in the props means no wish, and the value just taken from the player stays.
  if (props.minFrame != orvo::lottie::kLottieOpenMinFrame) state.minFrame = props.minFrame;
  if (props.maxFrame != orvo::lottie::kLottieOpenMaxFrame) state.maxFrame = props.maxFrame;
  state.stopedFrame = LottieStopFrameOfEndFrame(props.endFrame);
  // update() returns after initialising without a layout, so the holder's context gets the new
  // state here and not through queueRenderer().
  m_holder->logicContext().GetState() = state;
  const LottieData* item = m_data->item.Get();
  if (m_displayCounter != nullptr && item != nullptr) {
    const uint64_t feature = StringToHashKey(item->GetDataKeyText());
    // Counted once per initialisation and not per frame, and just for features the counter already
    // contains.
    if (m_displayCounter->contains(feature)) m_displayCounter->recordDisplay(feature);
  }
  return true;
}

// One frame of an item on the map. Each early return leaves the animation where it is: it is then
// neither stepped nor drawn.
void CMapLottieComponent::update(vitrel::LayoutParameter* layout) {
  LottieData* item = m_data->item.Get();
  if (item == nullptr || !item->show || layout == nullptr) return;
  vitrel::Framework* framework = layout->GetFramework();
  m_lastFramework = framework;
  float width = 0.0f, height = 0.0f;
  float px = 0.0f, py = 0.0f;
  if (!ScreenSize(framework, width, height) || !ScreenPointOf(*m_data, framework, px, py)) return;
  // The point may lie up to one screen size beyond each edge, since the picture around it can
  // still reach the view. On a view 1000 wide, x from -1000 to 2000 passes.
  if (px < -width - kLottieTolerance || px > 2.0f * width + kLottieTolerance || py < -height - kLottieTolerance ||
      py > 2.0f * height + kLottieTolerance) {
    return;
  }
  // Comes after the distance test, so an item far outside the view does not ask the cache for its
  // bundle.
  checkEffectBundleCacheStatus();
  if (!m_initialised) {
    // The frame that initialises draws nothing; it asks for another one, in which the layout takes
    // place.
    if (initialise()) requestRedraw(framework);
    return;
  }
  // Comes before the props are read, so that an animated scale, rotation or pause counts in this
  // same frame.
  applyAnimationAttributes();
  const LottieComponentProps& props = m_data->props;
  orvo::lottie::LottieState& state = m_play.GetState();
  state.left = px + props.left;
  state.top = py + props.top;
  float scale = props.scale;
  float rotation = props.rotation + m_transformRotation;
  float vertical = 1.0f;
  int32_t w = 1, h = 1;
  getAnimationSize(w, h);
  if (!props.screenPos) {
    vitrel::Camera* camera = framework->GetCamera();
    if (props.scaleWithMap) {
      vitrel::Vector3d a, b;
      camera->ScreenToWorld(a, vitrel::Vector2f{width / 2.0f, height / 2.0f}, 0.0f);
      camera->ScreenToWorld(b, vitrel::Vector2f{width / 2.0f + 1.0f, height / 2.0f}, 0.0f);
      // The world length that one pixel covers at the centre of the screen. If a pixel covers 4
      // world units, the scale is divided by 4, so the picture shrinks as the map zooms out. A
      // length near zero leaves the scale alone.
      const double length = sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z));
      if (length > 1e-12) scale = static_cast<float>(scale / length);
    }
    if (props.rotateWithMap) {
      // Turns against the camera so that the picture stays aligned with the map: a camera angle of
      // 30 adds 330. With a rotation of 40 the sum is 370, which ReducedRotation() brings to 10.
      rotation += kLottieFullTurn - StateFloat(framework, vitrel::kFloatStateCameraThirdAngle, 0.0f);
    }
    if (props.pitchWithMap) {
      // Flattens the picture as the map tilts: a pitch of 60 degrees halves its height. It goes
      // into scaleY, which getTransformedBounds() applies after the rotation.
      vertical *= static_cast<float>(
          cos(StateFloat(framework, vitrel::kFloatStateCameraPitch, 0.0f) * kLottieDegreesToRadians));
    }
  }
  state.rotation = ReducedRotation(rotation);
  // With a prop scale of 1, a view scale of 3 gives 1 and a view scale of 1.5 gives 0.5.
  state.scale = scale * StateFloat(framework, vitrel::kFloatStateViewDpi, 1.0f) / kLottieViewScaleDivisor;
  state.scaleY = vertical;
  if (!props.screenPos && props.pitchWithMap) {
    const float sky = StateFloat(framework, vitrel::kFloatStateSkyHeight, 0.0f);
    const float reach = vertical * state.scale * sqrtf(static_cast<float>(w) * w + static_cast<float>(h) * h);
    // The scaled diagonal serves as the reach above the point. With the sky ending at 100, the
    // point at 150 and a reach of 60, the top could be at 90, so the item is left out of this
    // frame.
    if (sky > 0.0f && sky > py - reach) return;
  }
  const LottieScreenRect bounds = getTransformedBounds(state);
  // Bounds without area just skip the clipping; the layout below still runs and steps the
  // animation.
  const bool clip = !bounds.empty();
  if (clip) {
    // Made on first use and then kept; afterwards just the rectangle changes from frame to frame.
    if (!m_scissorBegin) {
      m_scissorBegin = vitrel::MakeSmart<LottieScissorNode>(true);
      m_scissorEnd = vitrel::MakeSmart<LottieScissorNode>(false);
      m_scissorBegin->SetCommandToken(vitrel::CommandToken(kLottieScissorBeginToken));
      m_scissorEnd->SetCommandToken(vitrel::CommandToken(kLottieScissorEndToken));
    }
    const float density = StateFloat(framework, vitrel::kFloatStateDensity, 1.0f);
    // Bounds and height are in logical pixels, and the density converts them to device pixels. A
    // density of 0 or less is replaced by 1, as it would collapse or mirror the rectangle.
    m_scissorBegin->setRect(LottieScissorRect(bounds, height, density > 0.0f ? density : 1.0f));
    layout->AddRenderer(m_scissorBegin.Get());
  }
  // The parameter hides the method of the same name, so the call needs `this`.
  this->layout(layout);
  // The layout handed a marker change over; it is not handed over again.
  m_play.GetState().isMarkersChanged = false;
  // Tests the same `clip` as the opening node: a restore without its save, or the reverse, would
  // unbalance the render system's state stack.
  if (clip) layout->AddRenderer(m_scissorEnd.Get());
  requestRedraw(framework);
}

void CMapLottieComponent::requestRedraw(vitrel::Framework* framework) {
  if (!m_animation || framework == nullptr) return;
  if (!m_animation->TestState(0)) return;
  // A paused animation stops asking for frames, except while the renderer was still playing at the
  // last layout, so that the held frame can still reach the screen.
  if (m_play.paused && !m_rendererPlaying) return;
  CoreUserParameter* user = maco::GetCoreUserParameter(framework);
  if (user == nullptr) return;
  // Asks for frames at the animation's own rate, with the fraction cut off.
  user->RequireRenderEx(kLottieRedrawRequest, static_cast<int32_t>(m_animation->GetFrameRate()));
}

bool CMapLottieComponent::isInView(float zoom) const {
  const LottieData* item = m_data->item.Get();
  if (item == nullptr) return false;
  // The fraction is dropped: zoom 15.9 is level 15 and still passes a maximum zoom of 15.
  const int32_t level = static_cast<int32_t>(zoom);
  if (level < item->getMinZoom() || level > item->getMaxZoom()) return false;
  float width = 0.0f, height = 0.0f, x = 0.0f, y = 0.0f;
  // Uses the view of the last update() or hitTest(), so the answer is false until one of them has
  // supplied it.
  if (!ScreenSize(m_lastFramework, width, height) || !ScreenPointOf(*m_data, m_lastFramework, x, y)) return false;
  const LottieComponentProps& p = m_data->props;
  // Paddings are fractions of the screen: a left padding of 0.1 on a width of 1000 asks for x of
  // at least 100. Just the item's point is tested, not the extent of its picture.
  return x >= p.paddingLeft * width - kLottieTolerance && x <= (1.0f - p.paddingRight) * width + kLottieTolerance &&
         y >= p.paddingTop * height - kLottieTolerance && y <= (1.0f - p.paddingBottom) * height + kLottieTolerance;
}

vitrel::SmartPtr<MapComponentPick> CMapLottieComponent::hitTest(vitrel::Framework* framework, int32_t value, float x,
                                                                float y) {
  (void)value;
  LottieData* item = m_data->item.Get();
  if (item == nullptr || !item->show || !item->showFlag2 || !item->clickable) return nullptr;
  if (framework != nullptr) m_lastFramework = framework;
  if (!isInView(StateFloat(m_lastFramework, vitrel::kFloatStateZoom, 0.0f))) return nullptr;
  // Uses the play state as the last update() left it, so a hit matches the position last laid out.
  // The box is upright, so for a rotated picture its empty corners count as hits too.
  const LottieScreenRect bounds = getTransformedBounds(m_play.GetState());
  if (x < bounds.left - kLottieTolerance || x > bounds.right + kLottieTolerance || y < bounds.top - kLottieTolerance ||
      y > bounds.bottom + kLottieTolerance) {
    return nullptr;
  }
  vitrel::SmartPtr<MapComponentPick> pick = vitrel::MakeSmart<MapComponentPick>();
  pick->itemKey = item->GetDataKeyText();
  pick->pickLevel = item->priority;
  return pick;
}

void CMapLottieComponent::checkResourceUpdate() {
  if (m_bundleCache == nullptr || m_uri.empty()) return;
  const std::string answer = m_bundleCache->bundleAnswer(m_uri, m_contextId);
  // The cache's answer serves as a fingerprint of the resource; as long as it is the same, the
  // running animation is not disturbed.
  if (answer == m_bundleAnswer) return;
  resetAnimation();
  // Makes update() run initialise() again, so that the new animation gets the props, the style and
  // a fresh play state.
  m_initialised = false;
  m_bundleAnswer = answer;
}

void CMapLottieComponent::resetData() {
  // Must come first: it resets the props, and after setConfigJson() it would wipe the
  // configuration just read.
  clearData();
  LottieData* item = m_data->item.Get();
  if (item != nullptr) {
    // Takes the item's own position again, which undoes a translation that an animation attribute
    // wrote into m_data.
    m_data->x = item->position.x;
    m_data->y = item->position.y;
    m_data->z = item->position.z;
    setConfigJson(item->configuration);
  }
  m_initialised = false;
}

void CMapLottieComponent::createAnimationAttributes() {
  MapComponent::createAnimationAttributes();
  // A repeated call finds the attribute and leaves, so there is one transform attribute and its
  // running values are not replaced.
  if (findAnimationAttribute(kAnimAttrKeyTransform) != nullptr) return;
  vitrel::SmartPtr<AnimationAttribute> transform = vitrel::MakeSmart<AnimationAttribute>(kAnimAttrKeyTransform);
  addAnimationAttribute(transform.Get());
}

void CMapLottieComponent::applyAnimationAttributes() {
  acceptInitialState();
  if (AnimationAttribute* state = findAnimationAttribute(kAnimAttrKeyState)) {
    if (state->hasFlag(kAnimAttrFlagState)) {
      const int32_t value = state->getState();
      // Running resumes, the initial state leaves the pause flag as it is, and any other state
      // pauses.
      if (value == kAnimAttrStateRunning) m_play.paused = false;
      else if (value != kAnimAttrStateInitial) m_play.paused = true;
    }
    // Clearing the flags makes each change count once. Otherwise an old state would overwrite, on
    // each frame, a pause or resume set elsewhere.
    state->clearFlags();
  }
  if (AnimationAttribute* transform = findAnimationAttribute(kAnimAttrKeyTransform)) {
    if (transform->hasFlag(kAnimAttrFlagTranslation)) {
      m_data->x = transform->getTranslation()[0];
      m_data->y = transform->getTranslation()[1];
      m_data->z = transform->getTranslation()[2];
    }
    // Kept apart from the configured rotation; update() adds the two.
    if (transform->hasFlag(kAnimAttrFlagRoll)) m_transformRotation = static_cast<float>(transform->getRoll());
    if (transform->hasFlag(kAnimAttrFlagScale)) {
      const double* s = transform->getScale();
      // The animation scales evenly, so the three factors are averaged: 1, 1 and 4 give 2. The
      // result replaces the configured scale until the configuration is applied again.
      m_data->props.scale = static_cast<float>((s[0] + s[1] + s[2]) / 3.0);
    }
    transform->clearFlags();
  }
}

// Moves the four corners through the transform and returns the upright box around them. The order
// is anchor, flip and even scale, rotation, separate x and y scale, then the offset; another order
// gives another box. A 100 x 40 picture anchored at its centre and turned by 90 degrees gives a
// box 40 wide and 100 high.
LottieScreenRect CMapLottieComponent::getTransformedBounds(const orvo::lottie::LottieState& state) const {
  float w = 1.0f, h = 1.0f;
  if (m_animation) {
    int32_t aw = 1, ah = 1;
    getAnimationSize(aw, ah);
    w = static_cast<float>(aw);
    h = static_cast<float>(ah);
  }
  const bool rotate = fabsf(state.rotation) > kLottieTransformEpsilon;
  const float radians = static_cast<float>(state.rotation * kLottieDegreesToRadians);
  const float c = rotate ? cosf(radians) : 1.0f, sn = rotate ? sinf(radians) : 0.0f;
  const float uniform = fabsf(state.scale - 1.0f) > kLottieTransformEpsilon ? state.scale : 1.0f;
  const float fx =
      state.flipType == orvo::lottie::kLottieFlipHorizontal || state.flipType == orvo::lottie::kLottieFlipBoth ? -1.0f
                                                                                                               : 1.0f;
  const float fy =
      state.flipType == orvo::lottie::kLottieFlipVertical || state.flipType == orvo::lottie::kLottieFlipBoth ? -1.0f
                                                                                                             : 1.0f;
  const bool move = fabsf(state.left) > kLottieTransformEpsilon || fabsf(state.top) > kLottieTransformEpsilon;
  LottieScreenRect out;
  const float corners[4][2] = {{0.0f, 0.0f}, {w, 0.0f}, {0.0f, h}, {w, h}};
  for (int i = 0; i < 4; ++i) {
    // Taken relative to the anchor, which therefore stays in place under flip, scale and rotation.
    // With w 100, anchorX 0.5, scale 2 and left 200, x runs from 100 to 300; with anchorX 0 and a
    // horizontal flip it runs from 0 to 200.
    float x = (corners[i][0] - state.anchorX * w) * fx * uniform;
    float y = (corners[i][1] - state.anchorY * h) * fy * uniform;
    const float rx = c * x - sn * y, ry = sn * x + c * y;
    x = rx * state.scaleX;
    y = ry * state.scaleY;
    if (move) {
      x += state.left;
      y += state.top;
    }
    // The first corner sets all four edges; starting from the zeros in `out` would stretch the box
    // to the screen's origin.
    if (i == 0 || x < out.left) out.left = x;
    if (i == 0 || x > out.right) out.right = x;
    if (i == 0 || y < out.top) out.top = y;
    if (i == 0 || y > out.bottom) out.bottom = y;
  }
  return out;
}

}  // namespace veld
