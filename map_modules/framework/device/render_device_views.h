// The map views attached to a render device: a locked array of counted
// references, in attachment order, each view at most once per engine id.
// The frame steps walk it by position on both threads of the device; posts
// and the controller find views by engine id.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/device/device_event_sink.h"
#include "map_modules/framework/view/frame/frame_measurement.h"
#include "map_modules/framework/view/map_view_device_message.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

class CMapView;

class RenderDeviceViews : public IMapViewDeviceLink, public IFrameMeasurementSource {
 public:
  RenderDeviceViews();
  ~RenderDeviceViews() override;
  RenderDeviceViews(const RenderDeviceViews&) = delete;
  RenderDeviceViews& operator=(const RenderDeviceViews&) = delete;

  // See CGLRenderDevice::addMapView and removeMapView (the removed view is
  // marked invalid).
  int32_t addMapView(CMapView* view);
  bool removeMapView(int32_t engineId);
  size_t getMapViewCount();
  // A counted reference to view `index`, or null.
  vitrel::SmartPtr<CMapView> getMapViewAt(size_t index);
  // A counted reference to the view of `engineId`, or null.
  vitrel::SmartPtr<CMapView> findMapView(int32_t engineId);
  // The device's teardown: every view is marked invalid and let go.
  void detachAll();

  // IMapViewDeviceLink: what the device's views ask of it.
  void forEachDeviceView(const std::function<void(IMapViewOwner*)>& visit) override;
  void markFirstFrameSeen() override { m_firstFrameSeen.store(true, std::memory_order_release); }
  bool isFirstFrameSeen() const override { return m_firstFrameSeen.load(std::memory_order_acquire); }
  // The device's screenshot reader (set once at construction).
  IMapViewScreenShotReader* screenShotReader() override { return m_screenShotReader; }
  void setScreenShotReader(IMapViewScreenShotReader* reader) { m_screenShotReader = reader; }
  // The device's event channel: the event goes to the receiver of the
  // device's events on the device's logic thread (posted through
  // `poster`); without a poster or a receiver nothing is posted and the
  // answer is false.
  bool postDeviceEvent(int32_t deviceId, int32_t kind, const MapDeviceEventRecord& record, int32_t flags,
                       const MapDeviceEventDone& done) override;
  // Runs its first argument on the device's logic thread, its second when
  // the device went first. Set once by the device at construction.
  using LogicPoster = std::function<void(const ExcectorFunc& run, const FailedFunc& failed)>;
  void setLogicPoster(LogicPoster poster) { m_poster = std::move(poster); }
  // The receiver of the device's events (not owned; null: none). Any
  // thread; the devices facet sets it when it makes the device and the
  // controller's delegate outlives its devices.
  void setDeviceEventSink(IDeviceEventSink* sink) { m_eventSink.store(sink, std::memory_order_release); }
  IDeviceEventSink* getDeviceEventSink() const { return m_eventSink.load(std::memory_order_acquire); }
  // IFrameMeasurementSource: the device's frame figures (none before the
  // device set them).
  void setFrameMeasurementSource(IFrameMeasurementSource* source) { m_measurements = source; }
  std::unique_ptr<IFrameMeasurement> createFrameMeasurement() override {
    return m_measurements != nullptr ? m_measurements->createFrameMeasurement() : nullptr;
  }
  int32_t getDeviceTargetFrameRate() override {
    return m_measurements != nullptr ? m_measurements->getDeviceTargetFrameRate() : 0;
  }
  float getDeviceFrameLossRate() override {
    return m_measurements != nullptr ? m_measurements->getDeviceFrameLossRate() : 0.0f;
  }

 private:
  qtk::Mutex m_mutex;
  std::vector<vitrel::SmartPtr<CMapView>> m_views;  // guarded by m_mutex
  std::atomic<bool> m_firstFrameSeen{false};
  IFrameMeasurementSource* m_measurements = nullptr;       // the device's, set once at construction
  IMapViewScreenShotReader* m_screenShotReader = nullptr;  // the device's, set once at construction
  LogicPoster m_poster;                                    // set once at construction
  std::atomic<IDeviceEventSink*> m_eventSink{nullptr};
};

}  // namespace veld
