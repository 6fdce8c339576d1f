/*
 * Drives one Lottie animation through its player object and keeps a second copy of its frame state
 * for threads that may not read the player directly. Both loaders end in takeJson: a document
 * loaded at once publishes the live state, while a queued one publishes only its header until a
 * later Advance builds it. The current frame travels in an atomic word together with a count of
 * headers, and the remaining values sit behind a mutex. Readers use the live player when
 * actsAtOnce() holds and the published copy otherwise. Configure has to succeed before Render or
 * Advance do anything.
 */
#include "lottie/map_lottie_wrapper.h"

#include <cjson/cJSON.h>
#include <math.h>

#include <algorithm>
#include <map>

#include "lottie/lottie_archive_reader.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace zrc {

using orvo::lottie::LottieDocument;
using orvo::lottie::LottiePlayParams;

namespace {

// A first setting of -1 (as 32 bits) keeps the current one.
constexpr int32_t kKeepSetting = -1;

// Leaves `frame` out on purpose: it changes with ordinary playback and is published through the
// atomic word, so a plain frame step does not need the mutex.
bool SameRange(const LottieFrameInfo& a, const LottieFrameInfo& b) {
  return a.minFrame == b.minFrame && a.lastFrame == b.lastFrame && a.totalFrames == b.totalFrames &&
         a.frameRate == b.frameRate && a.width == b.width && a.height == b.height;
}

// A thread id kept in a value state: 0 (or nothing) is none.
uint64_t ThreadIdOf(const vitrel::StateMachine& states, int32_t id) {
  // Negative values also become kNoThreadId; a direct cast would turn -1 into a huge id that looks
  // real.
  const int64_t value = states.GetValue(id).AsInt64();
  return value > 0 ? static_cast<uint64_t>(value) : vitrel::kNoThreadId;
}

}  // namespace

vitrel::SmartPtr<CMapLottieWrapper> CMapLottieWrapper::Create() {
  return vitrel::SmartPtr<CMapLottieWrapper>::Adopt(new CMapLottieWrapper());
}

CMapLottieWrapper::CMapLottieWrapper() : m_player(orvo::lottie::LottieImpl::Create()) {}

CMapLottieWrapper::~CMapLottieWrapper() = default;

void CMapLottieWrapper::Configure(vitrel::Framework* framework, int32_t value, int64_t setting1, int64_t setting2) {
  // A null framework leaves the wrapper unconfigured, so a later call with a real one still takes
  // effect.
  if (framework == nullptr || IsConfigured()) return;
  m_configuredValue = value;
  // Only the low 32 bits are compared, so both -1 and 4294967295 keep the current setting; other
  // values are stored with all 64 bits.
  if (static_cast<int32_t>(setting1) != kKeepSetting) m_firstSetting = setting1;
  m_secondSetting = setting2;
  m_player->setResourceQueue(framework->GetResourceQueue());
  if (const vitrel::StateMachine* states = framework->GetStateMachine()) {
    const uint64_t logic = ThreadIdOf(*states, vitrel::kValueStateLogicThread);
    // Without a logic thread id the player's thread ids stay untouched, even if the states hold a
    // GL thread id.
    if (logic != vitrel::kNoThreadId) SetThreadIds(logic, ThreadIdOf(*states, vitrel::kValueStateGLThread));
  }
}

void CMapLottieWrapper::SetThreadIds(uint64_t updateThreadId, uint64_t glThreadId) {
  m_player->setThreadIds(updateThreadId, glThreadId);
}

LottieFrameInfo CMapLottieWrapper::liveFrameInfo() const {
  LottieFrameInfo info;
  // The default info has frame -1, which is what makes TestState and TestStateInRange answer false
  // without an animation.
  if (!(m_player->getFlags() & orvo::lottie::kLottieFlagLoaded)) return info;
  info.frame = m_player->getCurrentFrame();
  info.minFrame = m_player->getMinFrame();
  info.lastFrame = m_player->getMaxFrame();
  // Counted from the start and end frames, both included, and not from the min and max frames: 0
  // to 59 gives 60.
  info.totalFrames = m_player->getEndFrame() - m_player->getStartFrame() + 1;
  info.frameRate = m_player->getFrameRate();
  m_player->getSize(&info.width, &info.height);
  return info;
}

// Publishes in two steps: the range values under the mutex, only when they differ or a new header
// came, then the frame by compare-and-swap. Each step gives up if the header count is no longer
// `serial`.
void CMapLottieWrapper::publishFrameInfo(uint32_t serial) {
  // A header handed over after this update began belongs to a document
  // the update has not built: it stays what other threads read.
  uint64_t word = m_frameWord.load(std::memory_order_acquire);
  if (SerialOf(word) != serial) return;
  const LottieFrameInfo live = liveFrameInfo();
  // The serial test is needed as well as the range test: publishHeader overwrites m_published
  // without touching m_lastPublished, so an unchanged live range could otherwise leave the
  // header's values in place.
  if (serial != m_lastHeaderSerial || !SameRange(live, m_lastPublished)) {
    std::lock_guard<std::mutex> lock(m_infoMutex);
    // Checked again under the lock a header takes.
    if (headerSerial() != serial) return;
    m_published = live;
    // This private copy lets the next call detect a change without taking the mutex.
    m_lastPublished = live;
    m_lastHeaderSerial = serial;
  }
  // Fails when a header came since the word was read: its frame stays.
  m_frameWord.compare_exchange_strong(word, FrameWord(serial, live.frame), std::memory_order_acq_rel,
                                      std::memory_order_acquire);
}

// Runs when the player has queued a document, so it reads the header kept for handover and not the
// player's live getters, which may still describe the previous animation.
void CMapLottieWrapper::publishHeader() {
  const orvo::lottie::LottieHeader header = m_player->animation()->documentHeader().get();
  LottieFrameInfo info;
  // Until the document is built, the range readers see is its full extent: a header of 0 to 89
  // gives min 0, last 89 and a total of 90.
  info.minFrame = header.startFrame;
  info.lastFrame = header.endFrame;
  info.totalFrames = header.endFrame - header.startFrame + 1;
  info.frameRate = header.frameRate;
  info.width = header.width;
  info.height = header.height;
  std::lock_guard<std::mutex> lock(m_infoMutex);
  m_published = info;
  // Raising the count under the lock gives each header its own number and makes a running update
  // drop its result: an update that began at count 3 finds 4 and publishes nothing. Frame -1 tells
  // readers that no frame of the new document has been shown yet.
  m_frameWord.store(FrameWord(headerSerial() + 1, -1), std::memory_order_release);
}

bool CMapLottieWrapper::takeJson(const cJSON* document) {
  const int32_t answer = m_player->setJson(document);
  // A queued document raises the header count; one loaded at once publishes under the current
  // count, since no later update has to build it.
  if (answer == orvo::lottie::kLottieJsonQueued) publishHeader();
  if (answer == orvo::lottie::kLottieJsonLoaded) publishFrameInfo(headerSerial());
  return answer != orvo::lottie::kLottieJsonRefused;
}

bool CMapLottieWrapper::LoadFromData(const uint8_t* zipBytes, size_t length,
                                     orvo::lottie::LottieResourceSource* imageProvider) {
  if (zipBytes == nullptr || length == 0) return false;
  bool loaded = false;
  {
    // The inner scope destroys the parsed documents before the image source loads the package, so
    // the pointer given to takeJson is valid only during that call.
    std::map<std::string, LottieDocument> documents;
    orvo::lottie::ReadPackageDocuments(zipBytes, length, &documents);
    // The map is sorted by name, so "a.json" is chosen before "b.json". With no document `loaded`
    // stays false, yet the image source and custom sizes below are still set.
    if (!documents.empty()) loaded = takeJson(documents.begin()->second.get());
  }
  orvo::lottie::LottieZipResourceSource* source = nullptr;
  // `source` is a plain pointer to the object `hold` refers to, so `hold` is declared outside the
  // branches to last until the player has been given the source.
  orvo::lottie::LottieSourceRef hold;
  if (imageProvider != nullptr) {
    orvo::lottie::LottieProviderResourceSource* withProvider = nullptr;
    hold = orvo::lottie::LottieSourceRef::Make(&withProvider, imageProvider);
    source = withProvider;
  } else {
    hold = orvo::lottie::LottieSourceRef::Make(&source);
  }
  source->Load(zipBytes, length);
  m_player->setTextureLoader(source);
  std::vector<orvo::lottie::LottieCustomSize> sizes;
  orvo::lottie::ReadPackageCustomSizes(zipBytes, length, &sizes);
  m_player->setCustomSizes(sizes);
  return loaded;
}

bool CMapLottieWrapper::LoadFromJson(const std::string& jsonText) {
  if (jsonText.empty()) return false;
  LottieDocument document(cJSON_ParseWithLength(jsonText.data(), jsonText.size()));
  // Covers failed parsing too, because cJSON_IsObject answers false for null; a valid array or
  // number at the top level is also turned down.
  if (!cJSON_IsObject(document.get())) return false;
  return takeJson(document.get());
}

bool CMapLottieWrapper::ApplyStyleJson(const std::string& text) {
  LottiePlayParams params;
  if (!orvo::lottie::ParsePlayParams(text.data(), text.size(), &params)) return false;
  ApplyStyle(params);
  return true;
}

void CMapLottieWrapper::ApplyStyle(const LottiePlayParams& s) {
  if (s.flags & LottiePlayParams::kOffset) m_player->placement().setOffset(s.left, s.top);
  if (s.flags & LottiePlayParams::kAnchor) m_player->placement().setAnchor(s.anchorX, s.anchorY);
  if (s.flags & LottiePlayParams::kSpeed) m_player->setSpeed(s.speed);
  if (s.flags & LottiePlayParams::kRepeatCount) m_player->setRepeatCount(s.repeatCount);
  if (s.flags & LottiePlayParams::kScale) m_player->placement().setScale(s.scale);
  if (s.flags & LottiePlayParams::kRotation) m_player->placement().setRotation(s.rotation);
  if (s.flags & LottiePlayParams::kFlipType) m_player->placement().setFlipType(static_cast<uint32_t>(s.flipType));
  // The status of the two range setters is not passed on: ApplyStyleJson answers true once the
  // text has parsed.
  if (s.flags & LottiePlayParams::kMinFrame) m_player->setMinFrame(s.minFrame);
  if (s.flags & LottiePlayParams::kMaxFrame) m_player->setMaxFrame(s.maxFrame);
}

LottieFrameInfo CMapLottieWrapper::GetFrameInfo(int32_t argument) const {
  // Only argument 0 names an animation; any other value yields the default info with frame -1, so
  // the state tests answer false for it.
  if (argument != 0) return LottieFrameInfo();
  if (m_player->actsAtOnce()) return liveFrameInfo();
  LottieFrameInfo info;
  {
    std::lock_guard<std::mutex> lock(m_infoMutex);
    info = m_published;
  }
  // The frame stored in m_published is only as recent as the last range change, so it is replaced
  // by the one in the atomic word.
  info.frame = FrameOf(m_frameWord.load(std::memory_order_acquire));
  return info;
}

bool CMapLottieWrapper::TestState(int32_t argument) const {
  const LottieFrameInfo info = GetFrameInfo(argument);
  return info.frame != -1 && info.frame <= info.lastFrame;
}

bool CMapLottieWrapper::TestStateInRange(int32_t argument) const {
  const LottieFrameInfo info = GetFrameInfo(argument);
  // With a range of 10 to 50, frame 5 passes TestState but fails here, and frame 51 fails both.
  return info.frame != -1 && info.frame <= info.lastFrame && info.frame >= info.minFrame;
}

int32_t CMapLottieWrapper::GetCurrentFrame() const {
  // The frame alone needs no mutex, as it is read from a single atomic word.
  if (!m_player->actsAtOnce()) return FrameOf(m_frameWord.load(std::memory_order_acquire));
  return (m_player->getFlags() & orvo::lottie::kLottieFlagLoaded) ? m_player->getCurrentFrame() : -1;
}

bool CMapLottieWrapper::SetCurrentFrame(int32_t frame) {
  if (!(m_player->getFlags() & orvo::lottie::kLottieFlagLoaded)) return false;
  // Both ends are accepted; a frame outside is refused, not clamped, unlike the progress in Seek.
  if (frame < m_player->getMinFrame() || frame > m_player->getMaxFrame()) return false;
  m_player->animation()->seekFrame(frame, false);
  return true;
}

int32_t CMapLottieWrapper::GetMinFrame() const { return m_player->getMinFrame(); }
int32_t CMapLottieWrapper::GetMaxFrame() const { return m_player->getMaxFrame(); }
int32_t CMapLottieWrapper::SetMinFrame(int32_t frame) { return m_player->setMinFrame(frame); }
int32_t CMapLottieWrapper::SetMaxFrame(int32_t frame) { return m_player->setMaxFrame(frame); }

int32_t CMapLottieWrapper::Seek(float progress) {
  if (!(m_player->getFlags() & orvo::lottie::kLottieFlagLoaded) || !isfinite(progress)) {
    return orvo::lottie::kLottieBadRange;
  }
  // Finite values outside 0..1 are clamped, so 1.7 lands on the max frame.
  const float p = std::min(1.0f, std::max(0.0f, progress));
  const int32_t lo = m_player->getMinFrame();
  const double span = static_cast<double>(m_player->getMaxFrame()) - lo;
  // Rounds to the nearest frame: in a range of 10 to 15, progress 0.5 gives 2.5, rounded to 3, and
  // shows frame 13.
  m_player->animation()->seekFrame(lo + static_cast<int32_t>(lround(p * span)), false);
  return orvo::lottie::kLottieOk;
}

float CMapLottieWrapper::GetFrameRate() const {
  if (m_player->actsAtOnce()) return m_player->getFrameRate();
  std::lock_guard<std::mutex> lock(m_infoMutex);
  return m_published.frameRate;
}

// Off the update thread both pointers are written without a check, so neither may be null.
void CMapLottieWrapper::GetSize(int32_t* width, int32_t* height) const {
  if (m_player->actsAtOnce()) {
    m_player->getSize(width, height);
    return;
  }
  std::lock_guard<std::mutex> lock(m_infoMutex);
  *width = m_published.width;
  *height = m_published.height;
}

void CMapLottieWrapper::SetPosition(int32_t left, int32_t top) {
  m_player->placement().setOffset(static_cast<float>(left), static_cast<float>(top));
}
void CMapLottieWrapper::SetAnchor(float x, float y) { m_player->placement().setAnchor(x, y); }
void CMapLottieWrapper::SetScale(float scale) { m_player->placement().setScale(scale); }
void CMapLottieWrapper::SetRotation(float rotation) { m_player->placement().setRotation(rotation); }
void CMapLottieWrapper::SetFlipType(int32_t flip) {
  // A negative flip keeps the current one; the cast would turn -1 into 4294967295.
  if (flip >= 0) m_player->placement().setFlipType(static_cast<uint32_t>(flip));
}
void CMapLottieWrapper::SetSpeed(float speed) { m_player->setSpeed(speed); }
void CMapLottieWrapper::SetRepeatCount(int32_t count) { m_player->setRepeatCount(count); }
void CMapLottieWrapper::SetResourceSource(orvo::lottie::LottieResourceSource* source) {
  m_player->setTextureLoader(source);
}
void CMapLottieWrapper::SetReplaceImages(const LottieReplaceImageList& images) {
  if (images.empty()) return;
  std::map<int32_t, orvo::lottie::LottieLayerImage> byLayer;
  for (const LottieReplaceImage& image : images) {
    orvo::lottie::LottieLayerImage& layer = byLayer[image.index];
    // Starts from a blank record so that an earlier entry with the same index leaves nothing
    // behind.
    layer = orvo::lottie::LottieLayerImage();
    layer.imageName = image.name;
    layer.noImage = image.kind == kLottieReplaceNamedOnly;
    layer.texture = image.texture;
    layer.values = image.uv;
    layer.hasColor = image.blendMode == orvo::lottie::kLottieTintOn;
    layer.color = image.color;
  }
  m_player->replaceImages(byLayer);
}

// Records the state for GetPlayState only; Render and Advance do not consult it.
void CMapLottieWrapper::Play() { m_playState = kPlaying; }

void CMapLottieWrapper::Stop(int32_t flags) {
  m_playState = kStopped;
  // Flags 1 and 3 rewind, 2 does not. The target is the min frame, which need not be 0.
  if ((flags & 1) && (m_player->getFlags() & orvo::lottie::kLottieFlagLoaded)) {
    m_player->animation()->seekFrame(m_player->getMinFrame(), false);
  }
}

int32_t CMapLottieWrapper::GetPlayState() const { return m_playState; }

bool CMapLottieWrapper::Render(const orvo::lottie::LottieRenderParam* params) {
  if (!IsConfigured() || params == nullptr || !(m_player->getFlags() & orvo::lottie::kLottieFlagLoaded)) return false;
  m_player->render(params);
  return true;
}

bool CMapLottieWrapper::Advance(const orvo::lottie::LottieRenderParam* params, int64_t timeMs, float progress) {
  if (!IsConfigured() || params == nullptr) return false;
  // A document handed over from another thread is built by this update.
  if (!(m_player->getFlags() & orvo::lottie::kLottieFlagLoaded) &&
      m_player->animation()->messageQueue().PendingCount() == 0) {
    return false;
  }
  // Headers counted before the update are of documents it builds.
  const uint32_t serial = headerSerial();
  m_player->updateFrame(params, timeMs, progress);
  publishFrameInfo(serial);
  // Tested again because the update may just have built a queued document, or failed to.
  return (m_player->getFlags() & orvo::lottie::kLottieFlagLoaded) != 0;
}

}  // namespace zrc
