// Event rules of the overlays of a view: "when this overlay or one of its
// items is clicked or long-pressed, do this to the overlay or the item".
// The rules live per overlay guid. A tap that hits an overlay fires at
// most one rule, which writes the events document into the hit record;
// a fired remove rule queues a remove message on the view's message queue,
// so that the removal runs in the view's next culling step, outside the
// facet lock.
// The body reads the facet that holds it:
// map_overlays_operator_impl_events.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "map_modules/business/messages/map_view_message_queue.h"
#include "overlay/core/map_overlay_types.h"
#include "render/base/value.h"

namespace veld {

class CMapOverlaysOperatorImpl;

enum OverlayEventTrigger : uint32_t { kEventTriggerNone = 0, kEventTriggerClick = 1, kEventTriggerLongPress = 2 };
enum OverlayEventAction : uint32_t { kEventActionNone = 0, kEventActionRemove = 1 };
enum OverlayEventTarget : int32_t { kEventTargetNone = 0, kEventTargetLayer = 1, kEventTargetItem = 2 };

// The events document of a hit that fired no rule.
inline constexpr const char kEmptyEventsDocument[] = "{\"events\":[]}";

struct OverlayEventRule {
  uint64_t lead = 0;  // copied along, never read
  uint32_t trigger = kEventTriggerNone;
  uint32_t action = kEventActionNone;
  int32_t target = kEventTargetNone;

  // (trigger << 32) | (action << 16) | target.
  uint64_t key() const;
};

// The message of the overlays on the view's queue (queue type 0), counted.
// A fired remove rule queues one of message type 1 (remove) with, in
// order: 0 the target (16-bit), 1 the overlays facet (pointer), 2 the
// overlay guid (64-bit), 3 the item guid (32-bit, target 2 only). A
// parameter of another kind reads as 0.
class MessageWrap : public MapViewQueueMessage {
 public:
  static constexpr uint32_t kKindInt16 = 3;
  static constexpr uint32_t kKindInt32 = 5;
  static constexpr uint32_t kKindInt64 = 7;
  static constexpr uint32_t kKindPointer = 11;
  // Message types.
  static constexpr int32_t kTypeRemove = 1;

  MessageWrap(int32_t messageCode, int32_t messageType)
      : MapViewQueueMessage(0), code(messageCode), messageType(messageType) {}
  const int32_t code;
  const int32_t messageType;
  vitrel::Variants params;
};

class MapOverlayEventProcessor {
 public:
  explicit MapOverlayEventProcessor(CMapOverlaysOperatorImpl* owner);
  ~MapOverlayEventProcessor();
  MapOverlayEventProcessor(const MapOverlayEventProcessor&) = delete;
  MapOverlayEventProcessor& operator=(const MapOverlayEventProcessor&) = delete;

  // Registers the processor's handler under message type 0 of `queue`
  // (kept for the remove messages); false without a queue.
  bool bindMessageQueue(CMapViewMessageQueue* queue);

  // Stores `rule` for the overlay unless the overlay holds a rule of the
  // same (trigger, action, target).
  void addEventRule(uint64_t overlayGuid, const OverlayEventRule& rule);
  // (trigger | action << 32, target) of the three names; 0 for unknown names.
  static std::pair<uint64_t, uint64_t> parseEventRule(const std::string& trigger, const std::string& action,
                                                      const std::string& target);
  // Drops the overlay's rules; false when it had none.
  bool removeEventRules(uint64_t overlayGuid);
  // Fires the first rule of the hit overlay (in rule-key order) whose
  // trigger is `trigger` and writes the events document into `hit`. Nothing
  // for a hit without overlay.
  void raiseOverlayEvents(OverlayFocusInfo& hit, int32_t trigger);
  // The same for the hits from `first` on, as one tap collected them: the
  // rule table is asked once whether it holds any rules at all.
  void raiseOverlayEvents(std::vector<OverlayFocusInfo>& hits, size_t first, int32_t trigger);
  // A message of the view's queue: null and types other than remove are
  // ignored (no log line); a remove message goes to DoRemove.
  void OnProcessMessage(MessageWrap* message);
  // The remove handling of a remove message's parameters; false when they
  // are missing or wrong (each case logs one line) or nothing was removed.
  // Only this processor's own facet is accepted as the facet parameter.
  bool DoRemove(const vitrel::Variants& params);

  size_t getRuleCount(uint64_t overlayGuid) const;

 private:
  class Handler;
  using RuleSet = std::map<uint64_t, OverlayEventRule>;

  CMapOverlaysOperatorImpl* const m_owner;
  mutable std::shared_mutex m_rulesLock;
  std::unordered_map<uint64_t, std::shared_ptr<RuleSet>> m_rules;
  int32_t m_messageCode = 0;
  mutable std::mutex m_mutex;  // guards the content of every rule set
  CMapViewMessageQueue* m_queue = nullptr;
  vitrel::SmartPtr<Handler> m_handler;
};

}  // namespace veld
