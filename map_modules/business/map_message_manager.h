// The message manager of a map view (kFacetMessageManager). Every command that changes a
// view ends here as a map message, from whatever thread the caller is on.
// The manager routes each message to one of its holding places and lets the
// view's logic frame (and its GL thread, for render messages) run them:
//  - gesture and gesture data messages go straight into the lock-free queue
//    from any thread, with a render request;
//  - render messages (screenshot, internal texture 20) are appended to the
//    render queue on the GL thread;
//  - all other messages are appended to typed queues on the logic thread;
//    calls from other threads are posted there.
// Stale messages are cut off by time: each message type has a remove time,
// and a message created no later than its type's remove time is dropped.
// The manager also owns the view's eight business objects (latest-value
// mailboxes).
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "map_modules/base_api/interface_base.h"
#include "map_modules/business/map_message.h"
#include "map_modules/business/map_message_atomic_queue.h"
#include "render/base/ref_counted.h"

namespace veld {

class IMapView;
class IMapViewPosture;
class MapBusinessObject;
struct SetMapModeState;
class MapMessageBuilder;
class MapMessageFactory;

// Number of message types with a remove time (0 to 6).
inline constexpr int32_t kMapMessageTypeCount = 7;
// Number of business objects.
inline constexpr int32_t kMapBusinessObjectCount = 8;
// Limit of the lock-free queue.
inline constexpr int32_t kMapAtomicQueueLimit = 1024;

// What the view's gesture fluency statistics take from the gesture messages
// the manager queues. Installed by the view; its operations run on the
// thread that adds the message.
class IMapGestureTracking {
 public:
  virtual ~IMapGestureTracking() {}
  // Whether gesture statistics are on.
  virtual bool isGestureTrackingOn() = 0;
  // A listener for a queued gesture message of `type` and `subtype` made at
  // `created` (monotonic microseconds); the message owns it. Null: none.
  virtual IMapMessageListener* createGestureTracker(uint32_t type, uint32_t subtype, uint64_t created) = 0;
  // A gesture began (subtype 7) or ended (subtype 8); the statistics take
  // it on the view's logic thread.
  virtual void gestureStateChange(bool begin) = 0;
};

class CMapMessageManager : public IInterfaceBase {
 public:
  using MessageQueue = std::vector<std::unique_ptr<IMapMessage>>;

  explicit CMapMessageManager(IMapView* view);
  ~CMapMessageManager() override;
  CMapMessageManager(const CMapMessageManager&) = delete;
  CMapMessageManager& operator=(const CMapMessageManager&) = delete;

  int32_t getInterfaceId() const override { return kFacetMessageManager; }

  // Messages built through the view's message builder (null without a
  // builder or without a functor for the key).
  virtual std::unique_ptr<IMapMessage> buildGestureMessage(const MapGesturePayload* payload);
  virtual std::unique_ptr<IMapMessage> buildGestureDataMessage(const MapGestureDataPayload* payload);
  virtual std::unique_ptr<IMapMessage> buildNaviMessage(const MapNaviPayload* payload);
  // Any thread (a null message is ignored).
  virtual void add(std::unique_ptr<IMapMessage> message);
  // Adopts `message`, a new message its caller holds by a plain pointer.
  void add(IMapMessage* message) { add(std::unique_ptr<IMapMessage>(message)); }
  // Any thread: drops the messages of a type created before now.
  virtual void remove(MapMessageType type);
  // Any thread: drops gesture, click, long-press and navigation messages
  // created before now; state, posture and render messages stay.
  virtual void removeAll();
  // Length of the type's typed queue (plus the lock-free queue for type 0);
  // 0 for a type outside 0-6. Exact on the logic thread.
  virtual int32_t getMessageCount(MapMessageType type);
  // getMessageCount of types 0, 1 and 2 added up.
  virtual int32_t getPendingCount();

  // --- Operations of the view -------------------------------------------
  // Fills business objects 0-7 from the factory (when the builder is set)
  // and keeps the builder. True.
  bool bindFactory(MapMessageBuilder* builder, MapMessageFactory* factory);
  // Logic thread: business object 5 (language) applies its pending value.
  void processLanguageObject(IMapView* view);
  // Logic thread: runs the queue of type 0/1 (gesture), 3, 4, 5 or 6; false
  // for any other type.
  bool processTypedQueue(MapMessageType type, IMapViewPosture* posture);
  // Logic thread: business objects 0-4 apply their pending values.
  void processBusinessObjects(IMapView* view);
  // Logic thread: business objects 7, then 6.
  void processTextureObjects(IMapView* view);
  bool processPostureMessages(IMapViewPosture* posture);
  // Click, long-press, gesture queue, then the lock-free queue.
  bool processGestureMessages(IMapViewPosture* posture);
  // Each navigation message runs with its effective-for-map flag set to
  // !gestureActive.
  bool processNaviMessages(IMapViewPosture* posture, bool gestureActive);
  // GL thread: runs and deletes every render message present at the start.
  bool processRenderMessages(IMapViewPosture* posture);
  // Business object 0-7 (null for other indexes and for number 6).
  MapBusinessObject* getBusinessObject(int32_t index) const;
  // View initialisation: takes the pending map mode state of business object
  // 3 (false when none is pending), and lets business object 2 apply a
  // pending custom style path at once.
  bool takeMapModeState(SetMapModeState* out, IMapBusinessDataObserver** listener);
  void applyCustomStylePath(IMapView* view);
  // The view's resources are going away: drops the removable messages.
  void stop();

  IMapView* getMapView() const { return m_view; }
  // The gesture tracking of the view (null: none); the view clears it
  // before the tracking goes.
  void setGestureTracking(IMapGestureTracking* tracking) {
    m_gestureTracking.store(tracking, std::memory_order_release);
  }
  int64_t getRemoveTime(MapMessageType type) const;
  MapMessageAtomicQueue* getAtomicQueue() { return &m_atomicQueue; }

  // --- Steps (logic / GL thread) -----------------------------------------
  void doAddMapMessage(std::unique_ptr<IMapMessage> message, int32_t engineId, int64_t tick);
  void doAddRenderMessage(std::unique_ptr<IMapMessage> message, int64_t tick);
  // Appends to `queue`. A full queue first deletes its oldest entry that a
  // later entry or `message` supersedes (IMapMessage::supersedes), else its
  // oldest entry, so that the last write of each kind survives a burst.
  void doAddMessageWithRemove(std::unique_ptr<IMapMessage> message, MessageQueue* queue, int32_t limit);
  // Runs the entries present at the start; deletes every entry; empties the
  // queue.
  bool doProcessMapMessage(MessageQueue* queue, IMapViewPosture* posture, bool gestureActive);

  // A render message: screenshot (MAP_BUSINESSDATA_SCREEN_SHOT) or internal
  // texture (MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE) of kInternalTextureRenderType.
  static bool isRenderMessage(const IMapMessage* message);
  // Gesture or gesture data message of a subtype other than 5 and 6.
  static bool isQueuedGesture(const IMapMessage* message);
  // The queue type of a message: its type, except 5 and 6 for gesture and
  // gesture data messages of subtype 5 (click) and 6 (long press).
  static int32_t queueTypeOf(const IMapMessage* message);

 private:
  // Typed queue and limit of a queue type (null above 6).
  MessageQueue* queueOf(int32_t queueType, int32_t* limit);
  void clearQueue(MessageQueue* queue);
  void clearTypedQueues(int32_t type);
  void clearRemovableQueues();
  bool logOn() const;

  IMapView* m_view;
  std::atomic<IMapGestureTracking*> m_gestureTracking{nullptr};
  std::unique_ptr<MapBusinessObject> m_businessObjects[kMapBusinessObjectCount];

  MessageQueue m_gestureMessageQueue;
  MessageQueue m_clickMessageQueue;
  MessageQueue m_longPressMessageQueue;
  MessageQueue m_naviMessageQueue;
  MessageQueue m_pPostureMessageQueue;
  MessageQueue m_pStateOnoffMessageQueue;
  MessageQueue m_pRenderMessageQueue;

  MapMessageAtomicQueue m_atomicQueue;
  std::atomic<int64_t> m_removeTime[kMapMessageTypeCount];

  // Limits: gesture, click, navi, posture, long press, state.
  int32_t m_gestureLimit = 1024;
  int32_t m_clickLimit = 1024;
  int32_t m_naviLimit = 64;
  int32_t m_postureLimit = 64;
  int32_t m_longPressLimit = 64;
  int32_t m_stateLimit = 1024;

  int32_t m_engineId = 0;
  vitrel::SmartPtr<MapMessageBuilder> m_builder;
};

}  // namespace veld
