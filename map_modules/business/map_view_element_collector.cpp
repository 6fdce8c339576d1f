/*
 * Turns armed triggers into events, once per arming. setTrigger notes the type in m_triggers and
 * the scene id under that type in m_pending; onRenderComplete then runs the kinds in turn and
 * disarms them all. Each label kind goes from gather through a JSON tree to send, which uses up
 * the scene ids waiting under its type. When there is nothing to report, those ids are dropped
 * without an event. The functor at the end is the message entry that arms the collector.
 */
#include "map_modules/business/map_view_element_collector.h"

#include <utility>

#include "map_base/core/keys/base36.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/messages/map_message.h"
#include "qtk/dyobj.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"

namespace veld {

namespace {

constexpr char kElementLogTag[] = "maps";
constexpr char kExternalLabelsMember[] = "3rdLabel";
constexpr char kMapLabelsMember[] = "mapLabel";

using qtk::dyobj::Dyobj;

Dyobj NewNode(qtk::dyobj::details::DyobjAllocator* allocator, int32_t kind) {
  Dyobj node(allocator);
  node.SetKind(kind);
  return node;
}

// The compact JSON of a root object with one member.
std::string RootText(const char* member, const Dyobj& array) {
  // Built on the array's allocator so that the whole tree shares one. The result has the form
  // {"mapLabel":[...]}.
  Dyobj root = NewNode(array.Allocator(), qtk::dyobj::kDyobjObject);
  root.SetMember(member, array);
  std::string text;
  root.ToJson(text, false);
  return text;
}

// A filter entry matches by both keys (both non-zero), or else by a
// non-empty feature code equal to its name.
bool FilterMatches(const ElementFilterEntry& entry, const LabelKeyRecord& keys, const std::string& featureCode) {
  // A zero in either key switches the key test off: the entry {10, 0, "A"} matches by feature code
  // "A" alone. A failed key test still falls through to the name, so {10, 20, "A"} accepts keys
  // 10/20 with any code, and keys 10/21 if the code is "A".
  if (entry.mainKey != 0 && entry.subKey != 0 && entry.mainKey == keys.mainKey && entry.subKey == keys.subKey) {
    return true;
  }
  return !featureCode.empty() && !entry.name.empty() && featureCode == entry.name;
}

}  // namespace

MapViewElementCollector::MapViewElementCollector(IMapView* view) : m_view(view) {}

MapViewElementCollector::~MapViewElementCollector() = default;

// In base 36 the id 35 is one digit and 36 is "10". A 64-bit id can take 13 digits, since 36 to
// the power 12 is only about 4.7e18, so the buffer needs room for those and the closing zero.
std::string MapViewElementCollector::PoiIdText(uint64_t id) {
  if (id == 0) return std::string();
  char digits[maco::kBase36BufferSize] = {};
  maco::EncodeBase36(id, digits);
  return std::string(digits);
}

void MapViewElementCollector::setTrigger(int32_t vmapSceneId, TriggerType triggerType) {
  VELD_LOGI(kElementLogTag, "[this=%p]vmapSceneId:%d, triggerType:%d", static_cast<void*>(this), vmapSceneId,
            static_cast<int32_t>(triggerType));
  // Arming the same type again changes nothing here but adds another pending entry, so one scene
  // id armed twice gets two events.
  m_triggers[triggerType] = true;
  // After any equal keys: multimap insertion keeps arming order.
  m_pending.emplace(static_cast<int32_t>(triggerType), vmapSceneId);
  // Without a state machine the trigger stays armed all the same and waits for the next
  // onRenderComplete.
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  if (states != nullptr) states->SetBool(vitrel::kBoolStateRenderCompleteRequested, true);
}

// Types are compared as bits: with keys 1 and 64 armed, asking for 64 skips the first (1 & 64 is
// 0) and finds the second.
bool MapViewElementCollector::isArmed(int32_t bit) const {
  for (const auto& trigger : m_triggers) {
    if ((trigger.first & bit) != 0 && trigger.second) return true;
  }
  return false;
}

void MapViewElementCollector::onRenderComplete() {
  if (m_triggers.empty()) return;
  // The bare notice goes out before the label events. The triggers must not be cleared until both
  // collections are through, because these ask isArmed in send mode.
  if (m_triggers.count(kTriggerRenderComplete) != 0) send(kTriggerRenderComplete, std::string());
  CollectExternalLabels(kElementCollectSend);
  CollectMapLabels(kElementCollectSend, ElementFilter());
  // Scene ids whose events were not sent stay for the next pass.
  m_triggers.clear();
}

// Any failed condition leaves `out` as it was, which the callers treat like a view without labels.
void MapViewElementCollector::gather(uint32_t mask, std::vector<BaseLabelItemRef>* out) const {
  if (m_view == nullptr || m_store == nullptr || !m_view->isOnLogicThread()) return;
  m_store->CollectByType(0, mask, out);
}

// Drops all scene ids waiting under the type, not just one.
void MapViewElementCollector::erasePending(int32_t type) { m_pending.erase(type); }

void MapViewElementCollector::send(int32_t type, const std::string& text) {
  if (m_view != nullptr) {
    const int32_t engineId = m_view->getEngineId();
    // Scene ids are found by the exact type, in the order they were armed. Observers read the
    // event by position: the scene id first, the text second.
    const auto range = m_pending.equal_range(type);
    for (auto it = range.first; it != range.second; ++it) {
      vitrel::Variants event;
      vitrel::Value sceneId;
      sceneId.SetInt32(it->second);
      vitrel::Value body;
      body.SetString(text.data(), text.size());
      event.Add(sceneId);
      event.Add(body);
      m_view->notifyEventData(engineId, event);
    }
  }
  // Runs without a view as well, so ids that could not be served do not wait for a later frame.
  erasePending(type);
}

int32_t MapViewElementCollector::CollectExternalLabels(int32_t mode) {
  if (mode == kElementCollectSend && !isArmed(kTriggerExternalLabels)) return 0;
  if (m_view == nullptr) {
    erasePending(kTriggerExternalLabels);
    return 0;
  }
  std::vector<BaseLabelItemRef> labels;
  // The results of both masks pile up in one vector, those of mask A first. The masks have no bit
  // in common.
  gather(kElementExternalMaskA, &labels);
  gather(kElementExternalMaskB, &labels);
  if (labels.empty()) {
    erasePending(kTriggerExternalLabels);
    return 0;
  }
  // Entries and root take their allocator from this array.
  Dyobj array = NewNode(qtk::dyobj::details::SimpleAllocator::Instance(), qtk::dyobj::kDyobjArray);
  int32_t count = 0;
  for (const BaseLabelItemRef& label : labels) {
    if (!label || label->IsExcluded()) continue;
    Dyobj entry = NewNode(array.Allocator(), qtk::dyobj::kDyobjObject);
    entry.SetMember("type", static_cast<int64_t>(label->label_type));
    entry.SetMember("poiId", PoiIdText(label->GetPoiId()));
    array.Append(entry);
    ++count;
  }
  const std::string text = RootText(kExternalLabelsMember, array);
  // Labels that are all excluded still lead to an event with an empty array here, unlike in
  // CollectMapLabels, which sends nothing at a count of zero.
  if (mode == kElementCollectSend) send(kTriggerExternalLabels, text);
  return count;
}

int32_t MapViewElementCollector::CollectMapLabels(int32_t mode, const ElementFilter& filter) {
  if (mode == kElementCollectSend && !isArmed(kTriggerMapLabels)) return 0;
  if (m_view == nullptr) {
    erasePending(kTriggerMapLabels);
    return 0;
  }
  std::vector<BaseLabelItemRef> labels;
  gather(kElementMapLabelMask, &labels);
  if (labels.empty()) {
    erasePending(kTriggerMapLabels);
    return 0;
  }
  Dyobj array = NewNode(qtk::dyobj::details::SimpleAllocator::Instance(), qtk::dyobj::kDyobjArray);
  int32_t count = 0;
  for (const BaseLabelItemRef& label : labels) {
    if (!label || label->IsExcluded()) continue;
    LabelKeyRecord keys;
    label->GetKeys(&keys);
    const std::string featureCode = label->GetFeatureCode();
    // An empty filter lets every label through; otherwise the loop stops at the first entry that
    // matches.
    bool passes = filter.empty();
    for (size_t i = 0; !passes && i < filter.size(); ++i) passes = FilterMatches(filter[i], keys, featureCode);
    if (!passes) continue;
    Dyobj entry = NewNode(array.Allocator(), qtk::dyobj::kDyobjObject);
    entry.SetMember("type", static_cast<int64_t>(label->label_type));
    entry.SetMember("poiId", PoiIdText(label->GetPoiId()));
    entry.SetMember("poiName", label->GetPoiName());
    entry.SetMember("AttributeType", static_cast<int64_t>(label->GetAttributeType()));
    entry.SetMember("mainKey", static_cast<int64_t>(keys.mainKey));
    entry.SetMember("subKey", static_cast<int64_t>(keys.subKey));
    entry.SetMember("featureCode", featureCode);
    array.Append(entry);
    ++count;
  }
  // Reached when labels exist but exclusion or the filter removed them all: the waiting scene ids
  // are dropped and no event goes out.
  if (count == 0) {
    erasePending(kTriggerMapLabels);
    return 0;
  }
  const std::string text = RootText(kMapLabelsMember, array);
  if (mode == kElementCollectSend) send(kTriggerMapLabels, text);
  return count;
}

// Only a null record gives false. A missing view, parameter or collector skips the arming, yet the
// observer is still notified and the result is true.
bool SetElementCollectorTrigger_Msg_Functor(void* data, void* context) {
  auto* record = static_cast<MapBusinessDataPayload*>(data);
  if (record == nullptr) return false;
  IMapView* view = record->view;
  const auto* parameter = static_cast<const MapParameter*>(record->valueIn);
  MapViewElementCollector* collector = view != nullptr ? view->GetElementCollector() : nullptr;
  if (parameter != nullptr && collector != nullptr) {
    collector->setTrigger(parameter->value1, static_cast<TriggerType>(parameter->value2));
  }
  NotifyBusinessDataObserver(record, context);
  return true;
}

}  // namespace veld
