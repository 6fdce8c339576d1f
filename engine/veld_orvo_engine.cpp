// VeldOrvoEngine: construction, init, createEngineWithFrame, callbacks and
// destruction, which run the parts in order; and the least forms of the
// named-overlay and tile-key operations.
#include "engine/veld_orvo_engine.h"

#include "engine/custom_layer_style_holder.h"
#include "engine/overlay_facade.h"

VeldOrvoEngine::VeldOrvoEngine(bool sdkEmbedded)
    : m_binding(sdkEmbedded), m_frames(m_binding, m_taskQueues), m_mapStates(m_binding), m_viewSettings(m_binding) {
  m_glOverlayContainer = std::make_unique<GLOverlayContainer>(this, nullptr);
  m_customLayerStyleHolder = std::make_unique<CustomLayerStyleHolder>();
}

VeldOrvoEngine::~VeldOrvoEngine() {
  // Work queued for the host's threads runs once more when it is due.
  m_taskQueues.drainOnce();
  m_binding.leaveRegistry(this);
  m_frames.forgetSavedBindings();
  m_binding.dropCallbackRecord();

  // The screen-shot pack buffer is deleted when its context is current here
  // (the host's GL thread); otherwise it ends with that context.
  m_screenShotReader.release();
  m_glOverlayContainer.reset();
  m_customLayerStyleHolder.reset();

  clearOverlayManagerCache();

  // View and device go back to the hub; the queues' last work on the view
  // runs meanwhile. Then the timed queue goes, then the function queue.
  m_binding.detach(this, &m_taskQueues);
  m_taskQueues.stop();
}

void VeldOrvoEngine::init(EngineInitRecord* record) {
  // The queues first: the record hands them to the device the hub makes.
  if (m_taskQueues.start(record)) m_binding.attach(this, *record);
}

void VeldOrvoEngine::setEngineCallback(IOrvoEngineCallback* callback) { m_binding.setEngineCallback(callback); }

IOrvoEngineCallback* VeldOrvoEngine::getEngineCallback() { return m_binding.engineCallback(); }

void VeldOrvoEngine::setMapCallback(void* callback) { m_binding.setMapCallback(callback); }

void VeldOrvoEngine::createEngineWithFrame(int32_t engineId, int32_t a2, int32_t a3, int32_t a4, int32_t a5,
                                           int32_t a6, int32_t a7, int32_t a8) {
  if (m_binding.createView(this, engineId, a2, a3, a4, a5, a6, a7, a8)) {
    m_viewSettings.applyNewViewDefaults(engineId, a4, a5);
  }
}

int32_t VeldOrvoEngine::getEngineId() { return m_binding.engineId(); }

bool VeldOrvoEngine::isSdkEmbedded() { return m_binding.sdkEmbedded(); }

void VeldOrvoEngine::runMainThreadTasks() { OrvoEngineTaskQueues::drainMainThread(); }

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

void VeldOrvoEngine::setTrafficTexture(int32_t engineId, uint8_t* bytes, int32_t length, const OrvoColor4f& c1,
                                       const OrvoColor4f& c2, const OrvoColor4f& c3, const OrvoColor4f& c4,
                                       const OrvoColor4f& c5) {
  m_viewSettings.setTrafficTexture(engineId, bytes, length, c1, c2, c3, c4, c5);
}

bool VeldOrvoEngine::checkCustomStyleData(const uint8_t* bytes, int32_t length) {
  return m_viewSettings.checkCustomStyleData(bytes, length);
}
