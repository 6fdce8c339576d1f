// The event rules of CMapOverlaysOperatorImpl (MapOverlayEventProcessor), run
// on the overlays facet that holds them; the class is declared below the facet,
// its body built on it.
#include <string.h>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/navi/facet/map_overlay_event_processor.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace veld {

namespace {

constexpr const char* kEventTag = "overlay.operator";
// The remove handling's log lines: tag, function name and the code of each
// line (empty, lacking and invalid parameters).
constexpr const char* kRemoveTag = "msg";
constexpr const char* kRemoveFunction = "void veld::MapOverlayEventProcessor::DoRemove(MessageWrap *)";
constexpr int kRemoveEmptyCode = 15;
constexpr int kRemoveLackCode = 23;
constexpr int kRemoveInvalidCode = 30;

uint32_t TriggerCode(const std::string& name) {
  if (name == "click") return kEventTriggerClick;
  if (name == "longPress") return kEventTriggerLongPress;
  return kEventTriggerNone;
}

uint32_t ActionCode(const std::string& name) { return name == "remove" ? kEventActionRemove : kEventActionNone; }

int32_t TargetCode(const std::string& name) {
  if (name == "layer") return kEventTargetLayer;
  if (name == "item") return kEventTargetItem;
  return kEventTargetNone;
}

template <class T>
void AddParam(vitrel::Variants& params, T value, uint32_t kind) {
  vitrel::Value v;
  v.SetBytes(&value, sizeof value, kind);
  params.Add(v);
}

// The value of parameter `index` when it has `kind` and the size of T.
template <class T>
bool ReadParam(const vitrel::Variants& params, int index, uint32_t kind, T* out) {
  const vitrel::Value* v = params.Get(index);
  if (v == nullptr || v->GetKind() != kind || v->GetSize() != sizeof(T) || v->Data() == nullptr) return false;
  memcpy(out, v->Data(), sizeof(T));
  return true;
}

}  // namespace

uint64_t OverlayEventRule::key() const {
  return (uint64_t{trigger} << 32) | (uint64_t{action} << 16) | static_cast<uint32_t>(target);
}

// Passes the remove messages of the view's queue to the processor.
class MapOverlayEventProcessor::Handler : public MapViewQueueHandler {
 public:
  explicit Handler(MapOverlayEventProcessor* processor) : m_processor(processor) {}
  void handleMessage(MapViewQueueMessage* message) override {
    // Type 0 belongs to the overlays; anything else queued under it is
    // dropped.
    auto* wrap = dynamic_cast<MessageWrap*>(message);
    if (wrap == nullptr) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_processor != nullptr) m_processor->OnProcessMessage(wrap);
  }
  // The processor is going away: later messages are dropped.
  void detach() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_processor = nullptr;
  }

 private:
  std::mutex m_mutex;
  MapOverlayEventProcessor* m_processor;
};

MapOverlayEventProcessor::MapOverlayEventProcessor(CMapOverlaysOperatorImpl* owner) : m_owner(owner) {
  m_rules.max_load_factor(1.0f);
}

MapOverlayEventProcessor::~MapOverlayEventProcessor() {
  if (m_handler) m_handler->detach();
}

bool MapOverlayEventProcessor::bindMessageQueue(CMapViewMessageQueue* queue) {
  if (queue == nullptr) return false;
  if (!m_handler) m_handler = vitrel::MakeSmart<Handler>(this);
  if (!queue->registerHandler(0, m_handler.Get())) return false;
  m_queue = queue;
  return true;
}

void MapOverlayEventProcessor::addEventRule(uint64_t overlayGuid, const OverlayEventRule& rule) {
  const uint64_t key = rule.key();
  std::shared_ptr<RuleSet> set;
  {
    std::shared_lock<std::shared_mutex> read(m_rulesLock);
    auto it = m_rules.find(overlayGuid);
    if (it != m_rules.end()) set = it->second;
  }
  if (set) {
    std::lock_guard<std::mutex> lock(m_mutex);
    set->emplace(key, rule);
    return;
  }
  auto fresh = std::make_shared<RuleSet>();
  fresh->emplace(key, rule);
  std::unique_lock<std::shared_mutex> write(m_rulesLock);
  auto inserted = m_rules.emplace(overlayGuid, fresh);
  if (!inserted.second) {
    // Another set came in meanwhile: the rule joins it.
    std::lock_guard<std::mutex> lock(m_mutex);
    inserted.first->second->emplace(key, rule);
  }
}

std::pair<uint64_t, uint64_t> MapOverlayEventProcessor::parseEventRule(const std::string& trigger,
                                                                       const std::string& action,
                                                                       const std::string& target) {
  const uint64_t first = uint64_t{TriggerCode(trigger)} | (uint64_t{ActionCode(action)} << 32);
  return {first, static_cast<uint64_t>(static_cast<uint32_t>(TargetCode(target)))};
}

bool MapOverlayEventProcessor::removeEventRules(uint64_t overlayGuid) {
  std::unique_lock<std::shared_mutex> write(m_rulesLock);
  return m_rules.erase(overlayGuid) != 0;
}

size_t MapOverlayEventProcessor::getRuleCount(uint64_t overlayGuid) const {
  std::shared_ptr<RuleSet> set;
  {
    std::shared_lock<std::shared_mutex> read(m_rulesLock);
    auto it = m_rules.find(overlayGuid);
    if (it == m_rules.end()) return 0;
    set = it->second;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  return set->size();
}

void MapOverlayEventProcessor::raiseOverlayEvents(std::vector<OverlayFocusInfo>& hits, size_t first, int32_t trigger) {
  if (first >= hits.size()) return;
  bool anyRules = false;
  {
    std::shared_lock<std::shared_mutex> read(m_rulesLock);
    anyRules = !m_rules.empty();
  }
  if (anyRules) {
    for (size_t i = first; i < hits.size(); ++i) raiseOverlayEvents(hits[i], trigger);
    return;
  }
  // No overlay of the view has rules: every hit gets the empty document.
  for (size_t i = first; i < hits.size(); ++i) {
    if (hits[i].overlay) hits[i].events.assign(kEmptyEventsDocument);
  }
}

void MapOverlayEventProcessor::raiseOverlayEvents(OverlayFocusInfo& hit, int32_t trigger) {
  if (!hit.overlay) return;
  bool anyRules = false;
  {
    std::shared_lock<std::shared_mutex> read(m_rulesLock);
    anyRules = !m_rules.empty();
  }
  if (!anyRules) {
    // No overlay of the view has rules: nothing to look up for this one.
    hit.events.assign(kEmptyEventsDocument);
    return;
  }
  const uint64_t overlayGuid = static_cast<uint64_t>(hit.overlay->getOverlayGuid());
  std::shared_ptr<RuleSet> set;
  {
    std::shared_lock<std::shared_mutex> read(m_rulesLock);
    auto it = m_rules.find(overlayGuid);
    if (it != m_rules.end()) set = it->second;
  }
  // At most one rule fires per call.
  OverlayEventRule fired;
  bool hasFired = false;
  if (set) {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The first rule in key order whose trigger matches fires, once.
    for (auto it = set->begin(); it != set->end(); ++it) {
      if (static_cast<int64_t>(it->second.trigger) != trigger) continue;
      fired = it->second;
      hasFired = true;
      set->erase(it);
      break;
    }
  }
  if (!hasFired) {
    // The document of a tap that fired nothing; it fits the string's own
    // buffer, so the common case allocates nothing.
    hit.events.assign(kEmptyEventsDocument);
    return;
  }
  const int32_t itemGuid = hit.item ? hit.item->getGuid() : -1;
  std::string document = "{\"events\":[";
  document += "{\"trigger\":" + std::to_string(fired.trigger) + ",\"action\":" + std::to_string(fired.action) +
              ",\"target\":" + std::to_string(fired.target) + "}";
  if (fired.action == kEventActionRemove) {
    auto message = vitrel::MakeSmart<MessageWrap>(m_messageCode, MessageWrap::kTypeRemove);
    AddParam(message->params, static_cast<int16_t>(fired.target), MessageWrap::kKindInt16);
    AddParam(message->params, static_cast<void*>(m_owner), MessageWrap::kKindPointer);
    AddParam(message->params, static_cast<int64_t>(overlayGuid), MessageWrap::kKindInt64);
    if (fired.target == kEventTargetItem) AddParam(message->params, itemGuid, MessageWrap::kKindInt32);
    if (m_queue == nullptr || !m_queue->postMessage(message.Get())) {
      VELD_LOGE(kEventTag, "[this=%p]MapOverlayEventProcessor remove rule fired without a message queue",
                static_cast<void*>(this));
    }
  }
  document += "]}";
  hit.events = std::move(document);
}

void MapOverlayEventProcessor::OnProcessMessage(MessageWrap* message) {
  if (message == nullptr || message->messageType != MessageWrap::kTypeRemove) return;
  DoRemove(message->params);
}

bool MapOverlayEventProcessor::DoRemove(const vitrel::Variants& params) {
  if (params.Count() == 0) {
    MapLogPrint(kMapLogInfo, kRemoveTag, kRemoveFunction, kRemoveEmptyCode,
                "[this=%p]MapOverlayEventProcessor::OnProcessMessage ACTION_REMOVE empty param.",
                static_cast<void*>(this));
    return false;
  }
  int16_t target = 0;
  if (!ReadParam(params, 0, MessageWrap::kKindInt16, &target)) target = 0;
  if (params.Count() < 3 || (target == kEventTargetItem && params.Count() < 4)) {
    MapLogPrint(kMapLogInfo, kRemoveTag, kRemoveFunction, kRemoveLackCode,
                "[this=%p]MapOverlayEventProcessor::OnProcessMessage ACTION_REMOVE Lack Params.",
                static_cast<void*>(this));
    return false;
  }
  // The facet pointer travels inside the message; only our own facet is
  // ever called, so a forged or stale pointer is never dereferenced.
  void* facet = nullptr;
  if (!ReadParam(params, 1, MessageWrap::kKindPointer, &facet) || facet == nullptr || facet != m_owner) {
    MapLogPrint(kMapLogInfo, kRemoveTag, kRemoveFunction, kRemoveInvalidCode,
                "[this=%p]MapOverlayEventProcessor::OnProcessMessage ACTION_REMOVE Invalid overlayOp.",
                static_cast<void*>(this));
    return false;
  }
  int64_t overlayGuid = 0;
  if (!ReadParam(params, 2, MessageWrap::kKindInt64, &overlayGuid)) overlayGuid = 0;
  MapOverlayWrap overlay = m_owner->findOverlayByGuid(overlayGuid);
  if (target == kEventTargetLayer) {
    // A guid that names no overlay hands the facet an empty handle, which
    // removes nothing.
    m_owner->removeOverlay(overlay);
    return static_cast<bool>(overlay);
  }
  if (target != kEventTargetItem || !overlay) return false;
  int32_t itemGuid = 0;
  if (!ReadParam(params, 3, MessageWrap::kKindInt32, &itemGuid)) itemGuid = 0;
  const bool removed = overlay->getImpl()->removeItemById(itemGuid);
  if (removed) {
    if (IMapView* view = m_owner->getView()) view->RequireMapRender(kRenderReasonOverlayChanged);
  }
  return removed;
}

}  // namespace veld
