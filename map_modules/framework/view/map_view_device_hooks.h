// The device hooks of a map view: what its render device hands it besides
// frames. Device messages (first frame, view configuration, activity
// changes, the smart-map opcodes) and the view's message handler, the
// device's pause and resume, the context scale, the clear of the background
// cache, the link to the device with the first-frame and label-animation
// flags it sets, the lane-avoid messages with their running filter, and
// the base view's word that the view's destruction begins. The view's device-side operations (MapViewDeviceSide) hand
// over to it.
//
// Threads: messages are applied on the view's logic thread (pause and
// resume are posted there from other threads); the background cache is
// cleared on the GL thread; the flags and the link are read from both.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

#include "map_modules/framework/view/map_view_device_message.h"
#include "map_modules/framework/view/map_view_device_side.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

class IMapViewOwner;
class LaneAvoidBlock;
class CZvMapLaneAvoidLabelFilter;
struct MsgDataLaneAvoidInfo;

class MapViewDeviceHooks : public IMapViewSizeReceiver {
 public:
  explicit MapViewDeviceHooks(IMapViewOwner& view);
  ~MapViewDeviceHooks() override;
  MapViewDeviceHooks(const MapViewDeviceHooks&) = delete;
  MapViewDeviceHooks& operator=(const MapViewDeviceHooks&) = delete;

  // A device message (a MapDeviceMessage): null or an opcode above 39 is
  // ignored; first frame, view configuration and the activity changes go
  // to onMessage, the smart-map opcodes to the smart-map service. True
  // when the view took it.
  bool onDeviceMessage(const std::shared_ptr<MapViewMessage>& message);
  // The device's pause (38) and resume (37), applied on the logic thread
  // (posted there from other threads).
  void onMessage(int32_t type, int32_t engineId);
  // The opcodes of onDeviceMessage that reach the view's message handler.
  void onMessage(const MapDeviceMessage& message);
  // Any thread: the device's pause (false) and resume (true); true when it
  // changed the view's flag. A paused view renders nothing.
  bool setRenderResumed(bool resumed) {
    return m_renderResumed.exchange(resumed, std::memory_order_acq_rel) != resumed;
  }
  bool isRenderResumed() const { return m_renderResumed.load(std::memory_order_acquire); }
  // The viewport applied again with the device's new context scale.
  void changeContextScale(float scale);
  // The device surface's new size (any thread): posted to the view's logic
  // queue, where applySurfaceSize resizes the viewport, the camera and the
  // frame buffers. Another engine's size or an empty size (refused with a
  // log line) changes nothing.
  void onSurfaceSize(int32_t engineId, const MapViewSurfaceSize& size) override;
  // Logic thread: a view that covered its whole surface covers the new one;
  // a view on a part of it keeps its place, cut to the new surface. The
  // map centre stays.
  void applySurfaceSize(const MapViewSurfaceSize& size);
  // GL thread (with the context current): drops the view's cached frame
  // content, its own frame buffers, which are remade at the next render,
  // and asks for a frame. True when the view was alive.
  bool clearBackgroundCache();

  // Set on every view of the device when the first frame completed.
  bool getFirstFrameFlag() const { return m_firstFrameFlag.load(std::memory_order_acquire); }
  bool getLabelAnimationFlag() const { return m_labelAnimationFlag.load(std::memory_order_acquire); }
  // Set by the render device when it takes the view (null when it leaves).
  void setDeviceLink(IMapViewDeviceLink* link) { m_deviceLink.store(link, std::memory_order_release); }
  IMapViewDeviceLink* getDeviceLink() const { return m_deviceLink.load(std::memory_order_acquire); }
  // Hands a device event to the render device the view is attached to,
  // with the view's device id; without a device (or one without an event
  // channel) the event is dropped with a log line and the answer is false.
  bool postDeviceEvent(int32_t kind, const MapDeviceEventRecord& record, int32_t flags, const MapDeviceEventDone& done);

  // The base view tells the view that its destruction begins; from then on
  // the view is not alive (IMapView::isAlive).
  void onDestroyBegin() { m_destroying.store(true, std::memory_order_release); }
  bool isDestroying() const { return m_destroying.load(std::memory_order_acquire); }

  // --- lane avoid (logic thread) -----------------------------------------------
  // The block of a view with a framework (construction) and its release
  // while the framework still lives (the view's teardown).
  void createLaneAvoid();
  void releaseLaneAvoid(vitrel::Framework* framework);
  // Refused off the logic thread. Stage 1 updates the running filter; with
  // the label system's filter service, stages 2 and 3 drop the running
  // filter and stage 2 starts a new one from `info`.
  void onLaneAvoidInfoUpdate(MsgDataLaneAvoidInfo& info);
  // The running lane-avoid filter, or null.
  CZvMapLaneAvoidLabelFilter* getLaneAvoidFilter() const;

 private:
  // The device's first frame completed: both flags are set (on every view
  // of the device).
  void markFirstFrame();

  IMapViewOwner& m_view;
  std::atomic<bool> m_firstFrameFlag{false};
  std::atomic<bool> m_labelAnimationFlag{false};
  std::atomic<IMapViewDeviceLink*> m_deviceLink{nullptr};
  std::atomic<bool> m_destroying{false};    // set once the view's destruction begins
  std::atomic<bool> m_renderResumed{true};  // cleared while the device pauses rendering
  std::unique_ptr<LaneAvoidBlock> m_laneAvoid;
};

}  // namespace veld
