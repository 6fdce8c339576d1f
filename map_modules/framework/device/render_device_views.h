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

#include "map_modules/framework/view/frame/frame_measurement.h"
#include "map_modules/framework/view/map_view_device_message.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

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
  void forEachDeviceView(const std::function<void(CMapView*)>& visit) override;
  void markFirstFrameSeen() override { m_firstFrameSeen.store(true, std::memory_order_release); }
  bool isFirstFrameSeen() const override { return m_firstFrameSeen.load(std::memory_order_acquire); }
  // The device's screenshot reader (set once at construction).
  IMapViewScreenShotReader* screenShotReader() override { return m_screenShotReader; }
  void setScreenShotReader(IMapViewScreenShotReader* reader) { m_screenShotReader = reader; }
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
};

}  // namespace veld
