// VeldOrvoEngine: construction, init, createEngineWithFrame, callbacks and
// destruction; and the least forms of the named-overlay, tile-key and
// traffic-texture operations.
#include "engine/veld_orvo_engine.h"

#include <pthread.h>

#include "app/app_context.h"
#include "engine/custom_layer_style_holder.h"
#include "engine/map_view_entry.h"
#include "engine/orvo_controller_hub.h"
#include "engine/orvo_engine_app.h"
#include "engine/orvo_engine_container.h"
#include "engine/orvo_task_queue.h"
#include "engine/overlay_facade.h"
#include "map_modules/base_api/map_state_types.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "platform/log.h"

namespace {

// Render back-end kind of the SDK overlay engine that is not GL.
constexpr int32_t kEngineBackendOther = 1;
// Business data sent once the view exists.
constexpr int32_t kEngineParameterViewCreated = 102;

// Rounds of queue drains that let a view's teardown finish on this thread.
constexpr int kEngineTeardownRounds = 64;

constexpr char kEngineLimitStars[] = "************************************************";
constexpr char kEngineLimitNotice[] = "*******地图同时创建已达上限，请检查地图使用*******";

}  // namespace

VeldOrvoEngine::VeldOrvoEngine(bool sdkEmbedded) : m_sdkEmbedded(sdkEmbedded ? 1.0f : 0.0f) {
  m_glOverlayContainer = std::make_unique<GLOverlayContainer>(this, nullptr);
  m_customLayerStyleHolder = std::make_unique<CustomLayerStyleHolder>();
}

VeldOrvoEngine::~VeldOrvoEngine() {
  // Work queued for the host's threads runs once more when it is due.
  if (m_functionTaskQueue != nullptr) m_functionTaskQueue->drain();
  if (m_timedTaskQueue != nullptr) m_timedTaskQueue->drain();

  OrvoEngineContainer::instance()->remove(this);

  m_savedElementArrayBinding = 0;
  m_savedArrayBinding = 0;
  m_callbackRecord.reset();

  // The screen-shot pack buffer is deleted when its context is current here
  // (the host's GL thread); otherwise it ends with that context.
  m_screenShotReader.release();
  m_glOverlayContainer.reset();
  m_customLayerStyleHolder.reset();

  clearOverlayManagerCache();

  if (m_hub != nullptr) {
    // The hub's resource handler must keep no callback of this engine.
    m_hub->registerEngine(this, nullptr, m_resourceCallbackEnabled != 0);
    if (m_deviceId != -1) {
      if (m_viewEntry != nullptr) {
        m_hub->destroyMapView(m_viewEntry.get());
        // The device has no threads of its own: its view teardown runs
        // through these queues and must finish before the device goes.
        drainUntilIdle();
      }
      m_hub->releaseDevice(m_deviceId);
    }
  }
  // Torn down in this order: the entry, then the timed queue, then the
  // function queue.
  m_viewEntry.reset();
  m_currentMapState = nullptr;

  m_timedTaskQueue.reset();
  m_functionTaskQueue.reset();
}

void VeldOrvoEngine::init(EngineInitRecord* record) {
  if (record == nullptr) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "VeldOrvoEngine::init without a record");
    return;
  }
  m_deviceFloat = record->deviceFloat;

  // The first init of the process makes the main-thread queue, which records
  // this thread.
  orvo_app::AppContext::get().setMainThreadTarget(OrvoMainThreadTaskQueue::instance());

  m_timedTaskQueue = std::make_unique<OrvoThreadTaskQueue>(pthread_self());
  m_functionTaskQueue = std::make_unique<OrvoFunctionTaskQueue>();
  record->executor = m_timedTaskQueue.get();
  // The recorded thread as the map framework names threads (the thread
  // factory's ids), so that the device knows this thread as its own.
  record->threadId = orvo_app::GetMessageThreadFactory()->currentThreadId();
  record->threadProxy = m_functionTaskQueue.get();

  m_hub = m_testHub != nullptr ? m_testHub : OrvoEngineApp::GetInstance()->getHub();
  m_resourceCallbackEnabled = record->resourceCallbackEnabled;
  if (m_hub != nullptr) {
    m_hub->registerEngine(this, getEngineCallback(), m_resourceCallbackEnabled != 0);
    m_deviceId = m_hub->allocateDevice(*record);
  }
  if (m_deviceId == -1) {
    // No render device: the engine lives on without a map view.
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "%s", kEngineLimitStars);
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "%s", kEngineLimitStars);
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "%s", kEngineLimitNotice);
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "%s", kEngineLimitStars);
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "%s", kEngineLimitStars);
  }

  m_callbackRecord = std::make_unique<CallbackRecord>();
  m_callbackRecord->owner = this;
}

void VeldOrvoEngine::drainUntilIdle() {
  for (int round = 0; round < kEngineTeardownRounds; ++round) {
    size_t ran = 0;
    if (m_functionTaskQueue != nullptr) ran += m_functionTaskQueue->drain();
    if (m_timedTaskQueue != nullptr) ran += m_timedTaskQueue->drain();
    if (ran == 0) return;
  }
}

void VeldOrvoEngine::setEngineCallback(IOrvoEngineCallback* callback) {
  qtk::AutoLock lock(m_callbackMutex);
  m_engineCallback = callback;
}

IOrvoEngineCallback* VeldOrvoEngine::getEngineCallback() {
  qtk::AutoLock lock(m_callbackMutex);
  return m_engineCallback;
}

void VeldOrvoEngine::setMapCallback(void* callback) {
  if (m_callbackRecord != nullptr) m_callbackRecord->mapCallback = callback;
}

void* VeldOrvoEngine::mapCallback() const {
  return m_callbackRecord != nullptr ? m_callbackRecord->mapCallback : nullptr;
}

void VeldOrvoEngine::createEngineWithFrame(int32_t engineId, int32_t a2, int32_t a3, int32_t a4, int32_t a5,
                                           int32_t a6, int32_t a7, int32_t a8) {
  EngineFrameRecord record;
  record.engineId = engineId;
  record.viewX = a2;
  record.viewY = a3;
  record.viewWidth = a4;
  record.viewHeight = a5;
  record.screenWidth = a6;
  record.screenHeight = a7;
  record.taskThreadCount = a8;

  m_engineId = engineId;
  if (m_hub == nullptr || m_deviceId == -1) return;

  m_viewEntry = m_hub->createMapView(m_deviceId, getEngineCallback(), record);
  if (m_viewEntry == nullptr) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag,
                       "createEngineWithFrame: no map view for engine id %d on device %d", engineId, m_deviceId);
    return;
  }
  m_currentMapState = m_viewEntry->getMapState();

  OrvoEngineContainer::instance()->add(this);

  if (GetGLOverlayRenderSettings().backendKind != kEngineBackendOther) {
    setSrvViewStateBoolValue(engineId, veld::MAP_STATE_IS_FBO_CONTROL, false);
  }
  setSrvViewStateBoolValue(engineId, veld::kMapStateTypeEngineFrameOff, false);
  m_viewWidth = static_cast<double>(a4);
  m_viewHeight = static_cast<double>(a5);
  setParameter(engineId, kEngineParameterViewCreated, 0, 0, 0, 0);
}

int32_t VeldOrvoEngine::getEngineId() { return m_engineId; }

bool VeldOrvoEngine::isSdkEmbedded() { return m_sdkEmbedded != 0.0f; }

void VeldOrvoEngine::runMainThreadTasks() { OrvoMainThreadTaskQueue::instance()->drain(); }

IOrvoMapOperations* VeldOrvoEngine::getMapOperations() { return this; }

IOrvoScreenShotProvider* VeldOrvoEngine::getScreenShotProvider() { return this; }

// ---------------------------------------------------------------------------
// Named overlays, tile keys and texture data: least forms.

bool VeldOrvoEngine::getCurTileIds(std::vector<uint64_t>* /*keys*/, int32_t /*mode*/) { return false; }

void VeldOrvoEngine::getTileItems(std::vector<const OrvoTileItem*>* /*items*/,
                                  const std::vector<uint64_t>& /*keys*/) {}

void VeldOrvoEngine::getCurrentTileItems(int32_t /*engineId*/, std::vector<const OrvoTileItem*>* /*items*/) {}

std::string VeldOrvoEngine::addNativeOverlay(int32_t /*engineId*/) { return std::string(); }

bool VeldOrvoEngine::updateNativeArrowOverlay(int32_t /*engineId*/, const std::string& /*name*/,
                                              const OrvoArrowOverlayOptions* /*parameters*/) {
  return false;
}

void VeldOrvoEngine::removeNativeOverlay(int32_t /*engineId*/, const std::string& /*name*/) {}

void VeldOrvoEngine::removeNativeAllOverlay(int32_t /*engineId*/) {}

void VeldOrvoEngine::clearNativeOverlays(int32_t /*engineId*/) {
  qtk::AutoLock lock(m_overlayRegistryMutex);
  m_overlayRegistry.clear();
}

void VeldOrvoEngine::setTrafficTexture(int32_t engineId, uint8_t* bytes, int32_t length, const OrvoColor4f& /*c1*/,
                                       const OrvoColor4f& /*c2*/, const OrvoColor4f& /*c3*/,
                                       const OrvoColor4f& /*c4*/, const OrvoColor4f& /*c5*/) {
  // The colour bands are not painted in this form; the texture goes as it is.
  setTrafficTextureAllInOne(engineId, bytes, length);
}

bool VeldOrvoEngine::checkCustomStyleData(const uint8_t* /*bytes*/, int32_t /*length*/) { return false; }
