/*
 * Takes the messages of one map view from the threads that send them and runs them in later passes
 * that can change a posture. An added message goes one of three ways: gestures other than clicks
 * and long presses into a lock-free queue, render messages to a list filled on the GL thread, and
 * the rest into typed queues filled on the logic thread, through a locked inbox when the sender is
 * on another thread. The process calls then drain these queues, and a message runs only if it was
 * created after the last remove of its type. The manager also owns the view's business objects,
 * which are processed by index and are replaced as a set when a builder is bound.
 */
#include "map_modules/business/messages/map_message_manager.h"

#include <memory>
#include <utility>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "qtk/clock.h"

namespace veld {

namespace {

constexpr char kManagerTag[] = "maps";
constexpr char kManagerMsgTag[] = "msg";

// Render request reasons of added messages.
constexpr int32_t kManagerReasonGesture = 2001;
// Gesture subtypes that begin and end a gesture.
constexpr uint32_t kManagerGestureBegin = 7;
constexpr uint32_t kManagerGestureEnd = 8;
constexpr int32_t kManagerReasonNavi = 2003;

// A message on its way to another executor. The posted step takes it out;
// when the step never runs (the executor is gone, nothing was posted) the
// holder deletes it.
class ManagerPendingMessage {
 public:
  explicit ManagerPendingMessage(std::unique_ptr<IMapMessage> message) : m_message(std::move(message)) {}
  ManagerPendingMessage(const ManagerPendingMessage&) = delete;
  ManagerPendingMessage& operator=(const ManagerPendingMessage&) = delete;
  // Leaves the holder empty, so a second call returns null. The posted task therefore checks for
  // null before it uses the message.
  std::unique_ptr<IMapMessage> take() { return std::move(m_message); }

 private:
  std::unique_ptr<IMapMessage> m_message;
};

// The posted step of a manager's inbox. A step dropped without running (its
// executor refused it, or went with the device) marks the inbox unposted,
// so that the next add posts a new one.
class ManagerInboxStep {
 public:
  explicit ManagerInboxStep(CMapMessageManager* manager) : m_manager(manager) {}
  // The step holds a reference to the manager, so the manager is still alive here even if the step
  // is dropped late. Messages already in the inbox stay there; the step posted by the next add
  // takes them too.
  ~ManagerInboxStep() {
    if (!m_ran) m_manager->inboxStepLost();
  }
  ManagerInboxStep(const ManagerInboxStep&) = delete;
  ManagerInboxStep& operator=(const ManagerInboxStep&) = delete;
  void run() {
    // Set before the inbox is taken. takeInbox() clears the posted flag itself, and a second clear
    // from the destructor could wipe the flag of a newer step that was posted in the meantime.
    m_ran = true;
    m_manager->takeInbox();
  }

 private:
  vitrel::SmartPtr<CMapMessageManager> m_manager;
  bool m_ran = false;
};

long ManagerCurrentThreadId() { return static_cast<long>(orvo_app::GetMessageThreadFactory()->currentThreadId()); }

}  // namespace

// --- typed queue ------------------------------------------------------------

void MapTypedMessageQueue::reserve(size_t count) {
  m_entries.reserve(count);
  m_kinds.reserve(count);
}

// m_repeatedKinds is the number of kinds that are queued at least twice, so it grows only when a
// count reaches 2. Queuing kind 4 three times gives a count of 3 but raises m_repeatedKinds once.
// Messages without a replace kind are left out of the counts.
void MapTypedMessageQueue::countKind(int32_t kind) {
  if (kind == kMapMessageNoReplaceKind) return;
  if (++m_kindCounts[kind] == 2) ++m_repeatedKinds;
}

// Mirror of countKind(): a kind stops being repeated on the step from 2 to 1, and its map entry
// goes at 0, so that a lookup finds only kinds that are really queued.
void MapTypedMessageQueue::uncountKind(int32_t kind) {
  if (kind == kMapMessageNoReplaceKind) return;
  auto it = m_kindCounts.find(kind);
  if (it == m_kindCounts.end()) VELD_FATAL(kManagerTag, "typed queue: kind %d queued but not counted", kind);
  if (it->second == 2) --m_repeatedKinds;
  if (--it->second == 0) m_kindCounts.erase(it);
}

// Picks the index to drop from a full queue. Kinds 1, 2, 2 with a new kind 3 give index 1, because
// a later 2 replaces the first one; with a new kind 1 they give index 0. If nothing is
// replaceable, the oldest entry goes.
size_t MapTypedMessageQueue::victimFor(int32_t kind) const {
  const bool newKindQueued = kind != kMapMessageNoReplaceKind && m_kindCounts.count(kind) != 0;
  // Shortcut that saves the scan: with no repeated kind and none equal to the new one, the loop
  // could not find a victim and would end at 0 anyway.
  if (m_repeatedKinds == 0 && !newKindQueued) return 0;
  // The oldest entry whose kind a later entry or the new message has: the
  // first entry of a repeated kind, or of the new message's kind.
  for (size_t i = 0, n = m_kinds.size(); i < n; ++i) {
    const int32_t queued = m_kinds[i];
    if (queued == kMapMessageNoReplaceKind) continue;
    if (queued == kind) return i;
    auto it = m_kindCounts.find(queued);
    if (it != m_kindCounts.end() && it->second >= 2) return i;
  }
  return 0;
}

// Appends the message, which must not be null, and hands back the entry it pushed out, or null.
// The caller decides where that entry is freed, which matters when a lock is held. One call drops
// at most one entry, so a queue already above a lowered limit keeps its size instead of shrinking.
std::unique_ptr<IMapMessage> MapTypedMessageQueue::push(std::unique_ptr<IMapMessage> message, size_t limit) {
  // Read before the message is moved into the queue. The kind is kept beside the entry, so
  // uncounting later uses the same value that was counted.
  const int32_t kind = message->replaceKind();
  std::unique_ptr<IMapMessage> dropped;
  // The empty check covers a limit of 0: there would be no entry to drop, so the message is still
  // queued and the queue then holds one.
  if (!m_entries.empty() && m_entries.size() >= limit) {
    const size_t victim = victimFor(kind);
    dropped = std::move(m_entries[victim]);
    uncountKind(m_kinds[victim]);
    // m_entries and m_kinds are parallel arrays, so both must lose the same index, or later
    // victims would be chosen by the kind of another message.
    m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(victim));
    m_kinds.erase(m_kinds.begin() + static_cast<std::ptrdiff_t>(victim));
  }
  m_entries.push_back(std::move(message));
  m_kinds.push_back(kind);
  countKind(kind);
  return dropped;
}

// Empties the queue and returns its entries in the order they were added. The kinds and both
// counters are reset with it, since they describe the entries that have just left. The swap also
// gives away the reserved capacity of m_entries.
std::vector<std::unique_ptr<IMapMessage>> MapTypedMessageQueue::takeAll() {
  std::vector<std::unique_ptr<IMapMessage>> taken;
  taken.swap(m_entries);
  m_kinds.clear();
  m_kindCounts.clear();
  m_repeatedKinds = 0;
  return taken;
}

void MapTypedMessageQueue::clear() { takeAll(); }

// --- manager ----------------------------------------------------------------

CMapMessageManager::CMapMessageManager(IMapView* view)
    : m_view(view), m_atomicQueue(MapMessageTypeGesture, kMapAtomicQueueLimit) {
  m_gestureMessageQueue.reserve(8);
  m_clickMessageQueue.reserve(8);
  m_longPressMessageQueue.reserve(8);
  m_naviMessageQueue.reserve(8);
  m_pPostureMessageQueue.reserve(8);
  m_pStateOnoffMessageQueue.reserve(8);
  // The remove times start at the construction time, so a message created at or before that moment
  // counts as removed and is refused.
  const int64_t now = qtk::MonotonicMicros();
  for (std::atomic<int64_t>& time : m_removeTime) time.store(now);
  m_engineId = view != nullptr ? view->getEngineId() : -1;
}

CMapMessageManager::~CMapMessageManager() {
  // The business objects go first, then the queued messages, and the reference to the builder is
  // given up last, after the messages built through it in these queues are gone.
  for (std::unique_ptr<MapBusinessObject>& object : m_businessObjects) object.reset();
  m_atomicQueue.removeAll();
  VELD_LOGI(kManagerMsgTag,
            "[this=%p][engineid=%d]m_pStateOnoffMessageQueue.size=%d m_pPostureMessageQueue.size=%d "
            "m_pRenderMessageQueue.size=%d",
            this, m_engineId, static_cast<int>(m_pStateOnoffMessageQueue.size()),
            static_cast<int>(m_pPostureMessageQueue.size()), static_cast<int>(m_pRenderMessageQueue.size()));
  clearQueue(&m_gestureMessageQueue);
  clearQueue(&m_clickMessageQueue);
  clearQueue(&m_longPressMessageQueue);
  clearQueue(&m_naviMessageQueue);
  clearQueue(&m_pPostureMessageQueue);
  clearQueue(&m_pStateOnoffMessageQueue);
  m_pRenderMessageQueue.clear();
  for (MapTypedMessageQueue& waiting : m_inbox) waiting.clear();
  m_builder.Reset();
}

// True only with a view, so code that runs under this flag may use m_view without a further null
// check, as the thread id log in add() does.
bool CMapMessageManager::logOn() const { return m_view != nullptr && m_view->getViewLogFlag(); }

// --- building ---------------------------------------------------------------

std::unique_ptr<IMapMessage> CMapMessageManager::buildGestureMessage(const MapGesturePayload* payload) {
  if (!m_builder) return nullptr;
  return m_builder->buildGestureMessage(payload);
}

std::unique_ptr<IMapMessage> CMapMessageManager::buildGestureDataMessage(const MapGestureDataPayload* payload) {
  if (!m_builder) return nullptr;
  return m_builder->buildGestureDataMessage(payload);
}

std::unique_ptr<IMapMessage> CMapMessageManager::buildNaviMessage(const MapNaviPayload* payload) {
  if (!m_builder) return nullptr;
  return m_builder->buildNaviMessage(payload);
}

// --- classification ---------------------------------------------------------

bool CMapMessageManager::isRenderMessage(const IMapMessage* message) {
  // A render message is a screenshot request, or an internal texture whose type is the render
  // type. The payload is cast only after the type, subcategory and subtype have matched. A texture
  // message without payload or input value is not a render message and takes the way of the logic
  // thread.
  if (message == nullptr || message->getType() != MapMessageTypeState ||
      message->getSubCategory() != kMapMessageSubCategoryBusinessData) {
    return false;
  }
  const int32_t businessType = message->getSubType();
  if (businessType == MAP_BUSINESSDATA_SCREEN_SHOT) return true;
  if (businessType != MAP_BUSINESSDATA_SET_INTERNAL_TEXTURE) return false;
  const auto* payload = static_cast<const MapBusinessDataPayload*>(message->getData());
  if (payload == nullptr || payload->valueIn == nullptr) return false;
  return static_cast<const MsgDataInternalTexture*>(payload->valueIn)->type == kInternalTextureRenderType;
}

// Tells which messages go to the lock-free queue. Clicks and long presses have a gesture type too,
// but are held back by their subtype and go through the typed queues.
bool CMapMessageManager::isQueuedGesture(const IMapMessage* message) {
  if (message == nullptr) return false;
  const MapMessageType type = message->getType();
  if (type != MapMessageTypeGesture && type != MapMessageTypeGestureData) return false;
  const int32_t subType = message->getSubType();
  return subType != MapMessageTypeClick && subType != MapMessageTypeLongPress;
}

// Gives the queue, not the message type: a click of type gesture yields the click queue. Remove
// times, in contrast, are looked up by the message's own type, so that click is measured against
// the remove time of gestures.
int32_t CMapMessageManager::queueTypeOf(const IMapMessage* message) {
  const int32_t type = message->getType();
  if (type == MapMessageTypeGesture || type == MapMessageTypeGestureData) {
    const int32_t subType = message->getSubType();
    if (subType == MapMessageTypeClick) return MapMessageTypeClick;
    if (subType == MapMessageTypeLongPress) return MapMessageTypeLongPress;
  }
  return type;
}

// --- adding -----------------------------------------------------------------

void CMapMessageManager::add(std::unique_ptr<IMapMessage> owned) {
  // Callable from different threads; the message's kind and the current thread decide its way.
  // Everything needed from the message is read through the raw pointer before ownership moves on,
  // because the receiving queue may run and free it at once.
  if (owned == nullptr) return;
  IMapMessage* const message = owned.get();  // for classification and logs
  const int64_t tick = qtk::MonotonicMicros();
  const bool renderMessage = isRenderMessage(message);
  const bool queuedGesture = isQueuedGesture(message);
  const MapMessageType type = message->getType();
  const bool log = logOn();

  if (type == MapMessageTypeNavi) {
    if (m_view != nullptr) m_view->RequireMapRender(kManagerReasonNavi);
    if (log) {
      const auto* navi = static_cast<const MapNaviPayload*>(message->getData());
      if (navi != nullptr) {
        VELD_LOGI(kManagerTag,
                  "[this=%p][engineid=%d]msg=%p MapMessageTypeNavi level=%f pitch=%f angle=%f pos=[%f,%f,%f], "
                  "projectionCenter=[%f,%f], tickCount=%ld",
                  this, m_engineId, static_cast<void*>(message), navi->fMapZoomer, navi->fCameraPitch, navi->fMapAngle,
                  navi->longitude, navi->latitude, navi->height, navi->projectionCenterX, navi->projectionCenterY,
                  static_cast<long>(tick));
      }
    }
  } else if (type == MapMessageTypeGesture) {
    if (m_view != nullptr) m_view->RequireMapRender(kManagerReasonGesture);
    if (log) {
      const auto* gesture = static_cast<const MapGesturePayload*>(message->getData());
      if (gesture != nullptr) {
        VELD_LOGI(kManagerTag,
                  "[this=%p][engineid=%d]msg=%p, MapMessageTypeGesture gestureType=%d, value=[%f,%f,%f,%f,%d], "
                  "tickCount=%ld",
                  this, m_engineId, static_cast<void*>(message), gesture->type, gesture->value1, gesture->value2,
                  gesture->value3, gesture->value4, gesture->userData, static_cast<long>(tick));
      }
    }
  } else if (log) {
    VELD_LOGI(kManagerTag,
              "[this=%p][engineid=%d][engineid=%d]msg=%p type=%d, subType=%d, isRenderMsg=%d, logiThreadId=%ld, "
              "curThreadId=%ld, tickCount=%ld",
              this, m_engineId, m_engineId, static_cast<void*>(message), type, message->getSubType(),
              renderMessage ? 1 : 0, static_cast<long>(m_view->getLogicThreadId()), ManagerCurrentThreadId(),
              static_cast<long>(tick));
  }

  if (queuedGesture) {
    // Loaded once, so the null check and the calls below see the same object even if another
    // thread changes the pointer meanwhile.
    IMapGestureTracking* tracking = m_gestureTracking.load(std::memory_order_acquire);
    if (tracking != nullptr && tracking->isGestureTrackingOn()) {
      const uint32_t subType = static_cast<uint32_t>(message->getSubType());
      // The tracker has to be attached before the message is queued, since from then on another
      // thread may already be processing it.
      message->setListener(
          tracking->createGestureTracker(static_cast<uint32_t>(type), subType, static_cast<uint64_t>(tick)));
      if (subType == kManagerGestureBegin || subType == kManagerGestureEnd) {
        if (log) {
          VELD_LOGI("fluency_statistics", "gesture begin:%i, end:%i", subType == kManagerGestureBegin ? 1 : 0,
                    subType == kManagerGestureEnd ? 1 : 0);
        }
        tracking->gestureStateChange(subType == kManagerGestureBegin);
      }
    }
    // Gestures never post or lock: straight into the lock-free queue.
    m_atomicQueue.add(std::move(owned));
    // The earlier request was made before the message was in the queue, so a frame started by it
    // could have missed the message. For touch data this is the only request, as the branches
    // above ask only for navigation and gesture types.
    if (m_view != nullptr) m_view->RequireMapRender(kManagerReasonGesture);
    return;
  }

  // Without a view the message is dropped (freed on return).
  if (renderMessage) {
    if (m_view == nullptr) return;
    if (m_view->isOnGLThread()) {
      doAddRenderMessage(std::move(owned), tick);
      return;
    }
    // The task holds a reference, so the manager outlives it. The message sits in a shared holder
    // because a lambda that captured a unique_ptr itself could not be copied.
    vitrel::SmartPtr<CMapMessageManager> wrap(this);
    auto pending = std::make_shared<ManagerPendingMessage>(std::move(owned));
    m_view->postTask(
        kExecutorGL,
        [wrap, pending, tick]() {
          std::unique_ptr<IMapMessage> msg = pending->take();
          if (msg == nullptr) return;
          VELD_LOGI(kManagerMsgTag, "msg=%p type=%d,%d, Addticktime:%ld, tickCount=%ld", static_cast<void*>(msg.get()),
                    msg->getType(), msg->getSubType(), static_cast<long>(msg->getCreateTime()),
                    static_cast<long>(tick));
          wrap->doAddRenderMessage(std::move(msg), tick);
        },
        0, nullptr);
    return;
  }

  if (m_view == nullptr) return;
  if (m_view->isOnLogicThread()) {
    doAddMapMessage(std::move(owned), m_engineId, tick);
    return;
  }
  addToInbox(std::move(owned));
}

// Hands a message to the logic thread; add() has already checked that there is a view. One posted
// step serves a whole burst: of three adds made before the step runs, the first posts it and the
// other two only queue their message.
void CMapMessageManager::addToInbox(std::unique_ptr<IMapMessage> message) {
  // Messages no typed queue would take go at once (freed on return), so
  // that they never push a live message out of a full inbox.
  const int32_t type = message->getType();
  if (type < 0 || type >= kMapMessageTypeCount || olderThanRemove(*message, m_engineId)) return;
  const int32_t queueType = queueTypeOf(message.get());
  int32_t limit = 0;
  if (queueOf(queueType, &limit) == nullptr) return;
  std::unique_ptr<IMapMessage> dropped;  // freed outside the lock
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    // Within the queue's limit, as the typed queue itself would keep it.
    dropped = m_inbox[queueType].push(std::move(message), static_cast<uint32_t>(limit));
    // The flag is read and set under the same lock as the push, so of several threads adding at
    // once just one posts the step.
    post = !m_inboxPosted;
    m_inboxPosted = true;
  }
  if (!post) return;
  // Made and posted after the lock is released. If the executor drops the step at once, its
  // destructor calls inboxStepLost(), which takes the same mutex and would deadlock if this thread
  // still held it.
  auto step = std::make_shared<ManagerInboxStep>(this);
  m_view->postTask(
      kExecutorLogical, [step]() { step->run(); }, 0, nullptr);
}

void CMapMessageManager::inboxStepLost() {
  std::lock_guard<std::mutex> lock(m_inboxMutex);
  m_inboxPosted = false;
}

void CMapMessageManager::takeInbox() {
  std::vector<std::unique_ptr<IMapMessage>> taken[kMapMessageTypeCount];
  {
    std::lock_guard<std::mutex> lock(m_inboxMutex);
    for (int32_t type = 0; type < kMapMessageTypeCount; ++type) taken[type] = m_inbox[type].takeAll();
    // Cleared in the same locked section that empties the inbox. A message added right after it
    // then posts a new step; were the flag cleared later, a message added in between would wait
    // without a step to fetch it.
    m_inboxPosted = false;
  }
  const int64_t tick = qtk::MonotonicMicros();
  // Slots are taken in the order of their queue type. Messages of one slot keep their order of
  // arrival, but the order between slots is lost.
  for (std::vector<std::unique_ptr<IMapMessage>>& messages : taken) {
    for (std::unique_ptr<IMapMessage>& message : messages) {
      VELD_LOGI(kManagerMsgTag, "[engineid=%d]msg=%p type=%d,%d, Addticktime:%ld, tickCount=%ld", m_engineId,
                static_cast<void*>(message.get()), message->getType(), message->getSubType(),
                static_cast<long>(message->getCreateTime()), static_cast<long>(tick));
      doAddMapMessage(std::move(message), m_engineId, tick);
    }
  }
}

// Messages of types without a typed queue get null and a limit of 0, and callers drop them.
// Gestures and touch data share one queue and one limit here, though each has its own inbox slot.
CMapMessageManager::MessageQueue* CMapMessageManager::queueOf(int32_t queueType, int32_t* limit) {
  switch (queueType) {
    case MapMessageTypeGesture:
    case MapMessageTypeGestureData:
      *limit = m_gestureLimit;
      return &m_gestureMessageQueue;
    case MapMessageTypeNavi:
      *limit = m_naviLimit;
      return &m_naviMessageQueue;
    case MapMessageTypeState:
      *limit = m_stateLimit;
      return &m_pStateOnoffMessageQueue;
    case MapMessageTypePosture:
      *limit = m_postureLimit;
      return &m_pPostureMessageQueue;
    case MapMessageTypeClick:
      *limit = m_clickLimit;
      return &m_clickMessageQueue;
    case MapMessageTypeLongPress:
      *limit = m_longPressLimit;
      return &m_longPressMessageQueue;
    default:
      *limit = 0;
      return nullptr;
  }
}

// The type must already be in range, because it indexes m_removeTime. A message created in the
// same microsecond as the remove counts as older: with a remove at 5000, one created at 5000 is
// refused and one created at 5001 is kept.
bool CMapMessageManager::olderThanRemove(const IMapMessage& message, int32_t engineId) const {
  const int32_t type = message.getType();
  const int64_t removeTime = m_removeTime[type].load();
  if (message.getCreateTime() > removeTime) return false;
  if (logOn()) {
    VELD_LOGI(kManagerTag,
              "[this=%p][engineid=%d][engineid=%d][warning] doAddMapMessage before remove type event!, createtime "
              "%ld, removetime %ld, eMsgType %d",
              this, engineId, engineId, static_cast<long>(message.getCreateTime()), static_cast<long>(removeTime),
              type);
  }
  return true;
}

void CMapMessageManager::doAddMapMessage(std::unique_ptr<IMapMessage> message, int32_t engineId, int64_t /*tick*/) {
  // A message that is refused below is freed on return.
  if (message == nullptr) return;
  const int32_t type = message->getType();
  if (type < 0 || type >= kMapMessageTypeCount) return;
  // Messages from the inbox were tested before they were queued there, but a remove may have come
  // while they waited, so the test is repeated.
  if (olderThanRemove(*message, engineId)) return;
  const int32_t queueType = queueTypeOf(message.get());
  int32_t limit = 0;
  MessageQueue* queue = queueOf(queueType, &limit);
  if (queue == nullptr) return;
  if (logOn()) {
    VELD_LOGI(kManagerTag,
              "[this=%p][engineid=%d][engineid=%d]before add eMsgType=%d, msgQueue.size=%lu, maxCount=%d message=%p",
              this, engineId, engineId, queueType, static_cast<unsigned long>(queue->size()), limit,
              static_cast<void*>(message.get()));
  }
  doAddMessageWithRemove(std::move(message), queue, limit);
}

void CMapMessageManager::doAddMessageWithRemove(std::unique_ptr<IMapMessage> message, MessageQueue* queue,
                                                int32_t limit) {
  if (message == nullptr || queue == nullptr) return;
  const MapMessageType type = message->getType();
  IMapMessage* const added = message.get();  // for the log only
  // Evicting the oldest entry blindly could drop a sender's last write of a
  // kind (its zoom, say) behind a burst of other writes; a replaced entry
  // loses nothing the pass would keep. The dropped entry is freed here.
  const bool evicted = queue->push(std::move(message), static_cast<uint32_t>(limit)) != nullptr;
  if (evicted && logOn()) {
    VELD_LOGI(kManagerTag, "[this=%p][engineid=%d]addWithRemove eMsgType=%d, message=%p", this, m_engineId, type,
              static_cast<void*>(added));
  }
  if (type == MapMessageTypeNavi && m_view != nullptr) m_view->onNaviEvent(true);
}

// The list has no lock, so add() calls this on the GL thread or from a task posted to it. Unlike
// the typed queues it has no limit and does not look at remove times.
void CMapMessageManager::doAddRenderMessage(std::unique_ptr<IMapMessage> message, int64_t tick) {
  if (message == nullptr) return;
  IMapMessage* const added = message.get();  // for the log only
  m_pRenderMessageQueue.push_back(std::move(message));
  if (logOn()) {
    VELD_LOGI(kManagerTag, "[this=%p][engineid=%d]message=%p, m_pRenderMessageQueue.size=%d, tickCount=%ld", this,
              m_engineId, static_cast<void*>(added), static_cast<int>(m_pRenderMessageQueue.size()),
              static_cast<long>(tick));
  }
}

// --- processing -------------------------------------------------------------

bool CMapMessageManager::doProcessMapMessage(MessageQueue* queue, IMapViewPosture* posture, bool gestureActive) {
  if (queue == nullptr || queue->empty()) return false;
  bool changed = false;
  // Only the entries present at the start run: they are taken out first, so
  // a functor that appends to or clears this queue meanwhile leaves the pass
  // alone. Each is freed at the end of its step.
  std::vector<std::unique_ptr<IMapMessage>> taken = queue->takeAll();
  for (std::unique_ptr<IMapMessage>& message : taken) {
    const int32_t type = message->getType();
    // Read again for each message, so a remove() made during the pass also stops the remaining
    // messages of that type. A type out of range gets the largest time and therefore never runs.
    const int64_t removeTime = type >= 0 && type < kMapMessageTypeCount ? m_removeTime[type].load() : INT64_MAX;
    if (message->getCreateTime() > removeTime) {
      if (type == MapMessageTypeNavi) {
        auto* navi = static_cast<MapNaviPayload*>(message->getData());
        // Written before the message runs, so its functor can read it: 0 while a gesture is
        // active, 1 otherwise.
        if (navi != nullptr) navi->isMessageEffectiveForMap = gestureActive ? 0 : 1;
      }
      if (message->process(posture)) changed = true;
    } else if (logOn()) {
      VELD_LOGI(kManagerTag,
                "[this=%p][engineid=%d][warning] doProcessMapMessage before remove event!!!!, createtime %ld, "
                "removetime %ld, eMsgType %d pMsg:%p",
                this, m_engineId, static_cast<long>(message->getCreateTime()), static_cast<long>(removeTime), type,
                static_cast<void*>(message.get()));
    }
    message.reset();
  }
  // Entries a functor appended during the pass did not run; they are
  // dropped with the pass.
  queue->clear();
  return changed;
}

bool CMapMessageManager::processTypedQueue(MapMessageType type, IMapViewPosture* posture) {
  // Navigation falls to the default and returns false, because its pass needs to know whether a
  // gesture is active; processNaviMessages() takes that. The lock-free gestures are not touched
  // here either.
  switch (type) {
    case MapMessageTypeGesture:
    case MapMessageTypeGestureData:
      return doProcessMapMessage(&m_gestureMessageQueue, posture, false);
    case MapMessageTypeState:
      return doProcessMapMessage(&m_pStateOnoffMessageQueue, posture, false);
    case MapMessageTypePosture:
      return doProcessMapMessage(&m_pPostureMessageQueue, posture, false);
    case MapMessageTypeClick:
      return doProcessMapMessage(&m_clickMessageQueue, posture, false);
    case MapMessageTypeLongPress:
      return doProcessMapMessage(&m_longPressMessageQueue, posture, false);
    default:
      return false;
  }
}

bool CMapMessageManager::processPostureMessages(IMapViewPosture* posture) {
  return doProcessMapMessage(&m_pPostureMessageQueue, posture, false);
}

bool CMapMessageManager::processGestureMessages(IMapViewPosture* posture) {
  bool changed = doProcessMapMessage(&m_clickMessageQueue, posture, false);
  // The call stands left of the ||, so each queue is drained even when an earlier one has already
  // reported a change. With the operands swapped, a handled click would leave the later queues
  // waiting.
  changed = doProcessMapMessage(&m_longPressMessageQueue, posture, false) || changed;
  changed = doProcessMapMessage(&m_gestureMessageQueue, posture, false) || changed;
  changed = m_atomicQueue.process(m_view, posture) || changed;
  return changed;
}

bool CMapMessageManager::processNaviMessages(IMapViewPosture* posture, bool gestureActive) {
  return doProcessMapMessage(&m_naviMessageQueue, posture, gestureActive);
}

bool CMapMessageManager::processRenderMessages(IMapViewPosture* posture) {
  // Without a posture the messages stay queued for a later call, since this returns before the
  // list is touched.
  if (posture == nullptr) return false;
  bool changed = false;
  // The count is fixed at the start: a message appended by a running one is not run in this pass
  // and goes with the clear at the end. Access by index stays valid when such an append moves the
  // storage.
  const size_t count = m_pRenderMessageQueue.size();
  for (size_t i = 0; i < count; ++i) {
    std::unique_ptr<IMapMessage> message = std::move(m_pRenderMessageQueue[i]);
    if (message->process(posture)) changed = true;
  }
  m_pRenderMessageQueue.clear();
  return changed;
}

// --- business objects -------------------------------------------------------

bool CMapMessageManager::bindFactory(MapMessageBuilder* builder, MapMessageFactory* factory) {
  // Without a builder nothing changes, yet the result is still true. With a builder but no
  // factory, all business objects are deleted and their slots stay null, which is why the process
  // calls test each slot.
  if (builder != nullptr) {
    for (int32_t i = 0; i < kMapBusinessObjectCount; ++i) {
      std::unique_ptr<MapBusinessObject> object = factory != nullptr ? factory->createBusinessMessage(i) : nullptr;
      m_businessObjects[i].reset();
      m_businessObjects[i] = std::move(object);
    }
    m_builder = builder;
  }
  return true;
}

void CMapMessageManager::processLanguageObject(IMapView* view) {
  if (m_businessObjects[kBusinessLanguage] != nullptr) m_businessObjects[kBusinessLanguage]->process(view);
}

void CMapMessageManager::processBusinessObjects(IMapView* view) {
  // Runs a closed range of indices, in index order. A new index placed between these two ends
  // joins this pass, and moving one out of the range takes it from the pass.
  for (int32_t i = kBusinessRefreshRequest; i <= kBusiness3DFilter; ++i) {
    if (m_businessObjects[i] != nullptr) m_businessObjects[i]->process(view);
  }
}

void CMapMessageManager::processTextureObjects(IMapView* view) {
  if (m_businessObjects[kBusinessInternalTexture] != nullptr)
    m_businessObjects[kBusinessInternalTexture]->process(view);
  if (m_businessObjects[kBusinessSkyBox] != nullptr) m_businessObjects[kBusinessSkyBox]->process(view);
}

// The manager keeps ownership. The pointer becomes invalid when a builder is bound again or the
// manager is destroyed; a bad index or an empty slot gives null.
MapBusinessObject* CMapMessageManager::getBusinessObject(int32_t index) const {
  if (index < 0 || index >= kMapBusinessObjectCount) return nullptr;
  return m_businessObjects[index].get();
}

bool CMapMessageManager::takeMapModeState(SetMapModeState* out, IMapBusinessDataObserver** listener) {
  // The cast is unchecked, so the factory must create a Business_SetMapModeState for this index.
  // An empty slot gives false and leaves the outputs untouched.
  auto* object = static_cast<Business_SetMapModeState*>(m_businessObjects[kBusinessMapModeState].get());
  return object != nullptr && object->take(out, listener);
}

void CMapMessageManager::applyCustomStylePath(IMapView* view) {
  if (m_businessObjects[kBusinessCustomPath] != nullptr) m_businessObjects[kBusinessCustomPath]->process(view);
}

void CMapMessageManager::stop() { removeAll(); }

// --- removing ---------------------------------------------------------------

int64_t CMapMessageManager::getRemoveTime(MapMessageType type) const {
  if (type < 0 || type >= kMapMessageTypeCount) return 0;
  return m_removeTime[type].load();
}

void CMapMessageManager::clearQueue(MessageQueue* queue) { queue->clear(); }

void CMapMessageManager::clearTypedQueues(int32_t type) {
  switch (type) {
    case MapMessageTypeGesture:
    case MapMessageTypeGestureData:
      clearQueue(&m_gestureMessageQueue);
      break;
    case MapMessageTypeNavi:
      clearQueue(&m_naviMessageQueue);
      break;
    case MapMessageTypeClick:
      clearQueue(&m_clickMessageQueue);
      break;
    case MapMessageTypeLongPress:
      clearQueue(&m_longPressMessageQueue);
      break;
    default:
      // State and posture messages are dropped when they are processed.
      break;
  }
}

void CMapMessageManager::clearRemovableQueues() {
  clearQueue(&m_gestureMessageQueue);
  clearQueue(&m_clickMessageQueue);
  clearQueue(&m_longPressMessageQueue);
  clearQueue(&m_naviMessageQueue);
}

void CMapMessageManager::remove(MapMessageType type) {
  VELD_LOGI(kManagerTag, "CMapMessageManager remove eMsgType = %d", type);
  if (type < 0 || type >= kMapMessageTypeCount) return;
  // The time is set before the queues are cleared. Messages still waiting in the inbox, or on
  // their way to a queue, are then refused by their creation time although no clear reaches them.
  m_removeTime[type].store(qtk::MonotonicMicros());
  if (type == MapMessageTypeGesture) m_atomicQueue.removeAll();
  // The typed queues have no lock, so they are cleared on the logic thread, by a posted task if
  // needed. Without a view there is no executor to post to, and the clear happens in place.
  if (m_view == nullptr || m_view->isOnLogicThread()) {
    clearTypedQueues(type);
    return;
  }
  vitrel::SmartPtr<CMapMessageManager> wrap(this);
  const int32_t queueType = type;
  m_view->postTask(
      kExecutorLogical, [wrap, queueType]() { wrap->clearTypedQueues(queueType); }, 0, nullptr);
}

// Drops pending gestures, clicks, long presses and navigation, but leaves state and posture
// messages and their remove times alone. A state message queued before stop() can thus still run
// in a later pass.
void CMapMessageManager::removeAll() {
  VELD_LOGI(kManagerMsgTag, "CMapMessageManager removeAll");
  const int64_t now = qtk::MonotonicMicros();
  m_removeTime[MapMessageTypeGesture].store(now);
  m_removeTime[MapMessageTypeGestureData].store(now);
  m_removeTime[MapMessageTypeNavi].store(now);
  m_atomicQueue.removeAll();
  if (m_view == nullptr || m_view->isOnLogicThread()) {
    clearRemovableQueues();
    return;
  }
  vitrel::SmartPtr<CMapMessageManager> wrap(this);
  m_view->postTask(
      kExecutorLogical, [wrap]() { wrap->clearRemovableQueues(); }, 0, nullptr);
}

// --- counts -----------------------------------------------------------------

int32_t CMapMessageManager::getMessageCount(MapMessageType type) {
  int32_t limit = 0;
  if (type < 0 || type >= kMapMessageTypeCount) return 0;
  MessageQueue* queue = queueOf(type, &limit);
  int32_t count = queue != nullptr ? static_cast<int32_t>(queue->size()) : 0;
  // Gestures can sit in two places, so both are added: 1 in the typed queue and 2 in the lock-free
  // queue give 3. Messages still in the inbox are not counted.
  if (type == MapMessageTypeGesture) count += m_atomicQueue.size();
  return count;
}

int32_t CMapMessageManager::getPendingCount() {
  return getMessageCount(MapMessageTypeGesture) + getMessageCount(MapMessageTypeGestureData) +
         getMessageCount(MapMessageTypeNavi);
}

}  // namespace veld
