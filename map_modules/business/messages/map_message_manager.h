// The message manager of a map view (kFacetMessageManager). Every command that changes a
// view ends here as a map message, from whatever thread the caller is on.
// The manager routes each message to one of its holding places and lets the
// view's logic frame (and its GL thread, for render messages) run them:
//  - gesture and gesture data messages go straight into the lock-free queue
//    from any thread, with a render request;
//  - render messages (screenshot, internal texture 20) are appended to the
//    render queue on the GL thread;
//  - all other messages are appended to typed queues on the logic thread;
//    messages from other threads wait in the inbox (one bounded typed queue
//    per queue type, under a lock) until one posted step hands all of them
//    to the typed queues, so that a burst of host calls is one entry of the
//    logic executor, not one per message.
// Stale messages are cut off by time: each message type has a remove time,
// and a message created no later than its type's remove time is dropped.
// The manager also owns the view's eight business objects (latest-value
// mailboxes).
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "map_modules/base_api/interface_base.h"
#include "map_modules/business/messages/map_message.h"
#include "map_modules/business/messages/map_message_atomic_queue.h"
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

// One typed queue of the manager: owned messages in arrival order, with an
// index of how many queued messages have each replace kind
// (IMapMessage::replaceKind), so that a full queue finds the entry it drops
// in one pass at most, and at once when no two entries share a kind.
class MapTypedMessageQueue {
 public:
  MapTypedMessageQueue() = default;
  MapTypedMessageQueue(const MapTypedMessageQueue&) = delete;
  MapTypedMessageQueue& operator=(const MapTypedMessageQueue&) = delete;

  void reserve(size_t count);
  // Appends `message` (not null). A queue holding `limit` entries or more
  // first takes out its oldest entry that a later entry or `message`
  // replaces (same replace kind), else its oldest entry, and returns it;
  // null when nothing was taken out.
  std::unique_ptr<IMapMessage> push(std::unique_ptr<IMapMessage> message, size_t limit);
  // Moves every entry out, in arrival order, and leaves the queue empty.
  std::vector<std::unique_ptr<IMapMessage>> takeAll();
  // Deletes every entry.
  void clear();
  size_t size() const { return m_entries.size(); }
  bool empty() const { return m_entries.empty(); }

 private:
  // The index of the entry a full queue drops for a new message of `kind`.
  size_t victimFor(int32_t kind) const;
  void countKind(int32_t kind);
  void uncountKind(int32_t kind);

  std::vector<std::unique_ptr<IMapMessage>> m_entries;
  // The replace kind of each entry, asked once when it came.
  std::vector<int32_t> m_kinds;
  // Queued entries per replace kind (kinds of no entry have no key).
  std::unordered_map<int32_t, uint32_t> m_kindCounts;
  // Kinds that two entries or more have.
  size_t m_repeatedKinds = 0;
};

class CMapMessageManager : public IInterfaceBase {
 public:
  using MessageQueue = MapTypedMessageQueue;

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
  // The inbox's posted step: hands every waiting message, by queue type and
  // in arrival order within each, to doAddMapMessage.
  void takeInbox();
  // The posted step was dropped without running: the next add posts again.
  void inboxStepLost();
  void doAddRenderMessage(std::unique_ptr<IMapMessage> message, int64_t tick);
  // Appends to `queue`. A full queue first deletes its oldest entry that a
  // later entry or `message` replaces (IMapMessage::replaceKind), else its
  // oldest entry, so that the last write of each kind survives a burst; the
  // cost does not grow with the product of queue length and adds.
  void doAddMessageWithRemove(std::unique_ptr<IMapMessage> message, MessageQueue* queue, int32_t limit);
  // Runs the entries present at the start; deletes every entry; empties the
  // queue (entries a functor appends meanwhile do not run and are dropped).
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
  // Whether `message` is older than its type's remove time (logged when
  // logging).
  bool olderThanRemove(const IMapMessage& message, int32_t engineId) const;
  // Any thread but the logic thread: into the inbox, posting its step when
  // none is pending.
  void addToInbox(std::unique_ptr<IMapMessage> message);

  IMapView* m_view;
  std::atomic<IMapGestureTracking*> m_gestureTracking{nullptr};
  std::unique_ptr<MapBusinessObject> m_businessObjects[kMapBusinessObjectCount];

  MessageQueue m_gestureMessageQueue;
  MessageQueue m_clickMessageQueue;
  MessageQueue m_longPressMessageQueue;
  MessageQueue m_naviMessageQueue;
  MessageQueue m_pPostureMessageQueue;
  MessageQueue m_pStateOnoffMessageQueue;
  // No limit and no replace kinds: a plain array.
  std::vector<std::unique_ptr<IMapMessage>> m_pRenderMessageQueue;

  // The inbox, by queue type (each within its queue's limit), and whether
  // its step is posted and has not run yet.
  std::mutex m_inboxMutex;
  MapTypedMessageQueue m_inbox[kMapMessageTypeCount];
  bool m_inboxPosted = false;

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
