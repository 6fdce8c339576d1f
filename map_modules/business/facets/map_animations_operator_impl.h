// The animations facet of a map view (kFacetAnimations). Three ways in, served by
// the view's logic frame in this order:
//  1. camera animation data (MapAnimationData): declarative requests queued
//     by id and turned into template animations of the view's animation
//     controller at the next logic frame, starting from the posture's
//     current values (processAnimationData);
//  2. the sequential manager of view animations (doAnimations);
//  3. the parallel manager of view animations (doAnimationEx).
// The facet also relays the controller's animation events to its
// IMapAnimationOperatorObserver observers.
//
// Threads: addAnimationData and the remove and finish operations may be
// called from any thread and hop to the view's logic thread; the pending
// records, the managers and the controller calls are touched only there.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/base_api/animation/map_animation_manager.h"
#include "map_modules/base_api/interface_base.h"
#include "map_modules/business/facets/map_animations_manager.h"
#include "render/base/ref_counted.h"

namespace veld {

class IMapView;
class IMapViewPosture;

// Request kinds (tokens) of camera animation data.
enum MapAnimationToken : int32_t {
  kMapAnimationTokenCameraMove = 2000,
  kMapAnimationTokenCameraFitRect = 2001,
  kMapAnimationTokenPitchToMax = 2002,
  kMapAnimationTokenZoom = 2003,
  kMapAnimationTokenRotate = 2004,
  kMapAnimationTokenPitch = 2005,
  kMapAnimationTokenPan = 2006,
  kMapAnimationTokenPath = 2008,
};

// Keys of MapAnimationData::params and arrayParams.
enum MapAnimationParamKey : int32_t {
  kMapAnimationKeyRoll = 0,
  kMapAnimationKeyPitch = 1,
  kMapAnimationKeyZoom = 2,
  kMapAnimationKeyCenterX = 3,
  kMapAnimationKeyCenterY = 4,
  kMapAnimationKeyCenterZ = 5,
  kMapAnimationKeyProjectionX = 6,
  kMapAnimationKeyProjectionY = 7,
  kMapAnimationKeyPivotX = 8,
  kMapAnimationKeyPivotY = 9,
  kMapAnimationKeyAutoDuration = 10,
  kMapAnimationKeyFlyToMode4 = 11,
  kMapAnimationKeyMapRect = 12,     // 12 to 15
  kMapAnimationKeyScreenRect = 16,  // 16 to 19
  kMapAnimationKeyPathFlag = 24,
  kMapAnimationKeyPathX = 25,
  kMapAnimationKeyPathY = 26,
  kMapAnimationKeyPathZ = 27,
  kMapAnimationKeyPathExtra = 28,
};

// A screen point of -9999 means that no point is given.
inline constexpr double kMapAnimationNoPoint = -9999.0;

// A camera animation request.
struct MapAnimationData {
  std::string name;
  int32_t token = 0;
  int32_t duration = 0;  // ms
  int32_t delay = 0;     // ms, the timing field after the duration
  int32_t trace = 0;
  std::map<int32_t, double> params;
  std::map<int32_t, std::vector<double>> arrayParams;
  uint64_t userData = 0;
};

// Turns controller events into notices for the facet's observers.
class MapAnimationNoticeRelay : public Animation::IMapAnimationEventObserver {
 public:
  explicit MapAnimationNoticeRelay(int32_t engineId) : m_engineId(engineId) {}
  void onEvent(const MapAnimationEvent& event) override;
  bool addObserver(IMapAnimationOperatorObserver* observer) { return m_observers.add(observer); }
  bool removeObserver(IMapAnimationOperatorObserver* observer) { return m_observers.remove(observer); }
  // The notice of an event of type 1 to 6 (operation and status 0 for other
  // types).
  static MapAnimationOperatorNotice NoticeOf(const MapAnimationEvent& event, int32_t engineId);

 private:
  int32_t m_engineId;
  Animation::AnimationObserverList<IMapAnimationOperatorObserver> m_observers;
};

class CMapAnimationsOperatorImpl : public IInterfaceBase {
 public:
  explicit CMapAnimationsOperatorImpl(IMapView* view);
  ~CMapAnimationsOperatorImpl() override;
  CMapAnimationsOperatorImpl(const CMapAnimationsOperatorImpl&) = delete;
  CMapAnimationsOperatorImpl& operator=(const CMapAnimationsOperatorImpl&) = delete;

  int32_t getInterfaceId() const override { return kFacetAnimations; }
  virtual int32_t getFacetId() const { return kFacetAnimations; }
  // Queues the request (at once on the logic thread, else by a posted
  // task); returns its new id.
  virtual uint32_t addAnimationData(const MapAnimationData& data);
  // Drops the pending request of `id` and removes the controller's
  // animation of that id.
  virtual void removeAnimationData(uint32_t id);
  // Pauses (pause true) or resumes the request of `id`: a pending request
  // waits to become an animation while paused; the controller's running
  // animation of that id stops in place and, resumed, goes on from the
  // time it had. Ids of neither do nothing. Any thread (hops to the
  // logic thread).
  virtual void pauseAnimationData(uint32_t id, bool pause);
  // removeAnimationsBefore(now, userData).
  virtual void removeAllAnimations(uint64_t userData);
  virtual void removeAllAnimations(int32_t reserved, uint64_t userData);
  virtual void removeAllAnimations(int32_t reserved1, int32_t reserved2, uint64_t userData);
  // finishAnimationsBefore(now, userData).
  virtual void finishAllAnimations(uint64_t userData);
  // The end of an animation the facet did not create (an overlay item's
  // own animation started under an id of the facet's sequence): its
  // observers hear it as they hear the controller's events (event type
  // `eventType`, the trace as given). Logic thread only; elsewhere it is
  // dropped with a log line, since the item that ended may be going away.
  virtual void reportAnimationEnd(uint32_t id, int32_t trace, int32_t eventType);
  virtual void addObserver(IMapAnimationOperatorObserver* observer);
  virtual void removeObserver(IMapAnimationOperatorObserver* observer);
  // The sequential manager's count; when 0, the running camera animations.
  virtual int32_t getAnimationCount();
  // View animations and requests added at or before `time` (wall-clock ms)
  // go, as do the controller's camera animations created by then.
  virtual void removeAnimationsBefore(uint64_t time, uint64_t userData);
  // Pending requests added by `time` go; camera animations created by then
  // are force-ended. The sequential queue is left alone.
  virtual void finishAnimationsBefore(uint64_t time, uint64_t userData);

  // --- The view's logic frame ----------------------------------------------
  // Turns the pending requests into template animations (paused ones
  // wait); true when any was created.
  bool processAnimationData(IMapViewPosture* posture);
  int32_t doAnimations(IMapViewPosture* posture);
  int32_t doAnimationEx(IMapViewPosture* posture);
  // Every view animation and camera animation goes (real-city scene).
  void removeEverything();
  bool isCameraTemplateAnimating() const;
  int32_t getExFrameDemand() const;
  // Stops every animation: removeEverything on the logic thread (posted
  // there from other threads).
  void stop(int32_t kind, bool finish, int32_t id);

  IMapView* getView() const { return m_view; }
  int32_t getEngineId() const { return m_engineId; }
  CMapAnimationsManager* getManager() const { return m_manager.Get(); }
  CMapAnimationsManagerEx* getManagerEx() const { return m_managerEx.Get(); }
  // Logic thread.
  size_t getPendingCount() const { return m_pending.size(); }
  bool isPending(uint32_t id) const { return m_pending.count(id) != 0; }

 private:
  struct PendingRecord {
    MapAnimationData data;
    uint64_t addTime = 0;
    bool paused = false;
  };

  void doAddAnimationData(uint32_t id, const MapAnimationData& data, uint64_t time);
  void doRemoveAnimationData(uint32_t id);
  // Drops the pending records added by `time`, telling the observers with
  // notices of event type `eventType`.
  void dropPendingBefore(uint64_t time, int32_t eventType);
  // Runs `task` now on the logic thread (or without a view), else posts it.
  void runOnLogicThread(std::function<void()> task);
  bool onLogicThread() const;
  bool logOn() const;

  vitrel::SmartPtr<CMapAnimationsManager> m_manager;
  vitrel::SmartPtr<CMapAnimationsManagerEx> m_managerEx;
  IMapView* m_view;
  int32_t m_engineId;
  std::map<uint32_t, PendingRecord> m_pending;
  vitrel::SmartPtr<Animation::MapAnimationController> m_controller;
  std::unique_ptr<MapAnimationNoticeRelay> m_relay;
};

}  // namespace veld
