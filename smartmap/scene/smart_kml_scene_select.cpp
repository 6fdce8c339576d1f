// The KML scene's selection: host contents kept until the data arrives,
// placemark selection and card highlights, the pending actions of taps,
// template animations started, stopped and reset, and the touch pick over
// the scene's content and tiled layers.
#include "smartmap/scene/smart_kml_scene_select.h"

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <utility>

#include "map_modules/components/map_standard_card_component.h"
#include "smartmap/animation/template_label_animation.h"
#include "smartmap/scene/smart_scene_host.h"
#include "smartmap/smart_log.h"
#include "smartmap/smart_map_helper.h"
#include "smartmap/smart_posture.h"
#include "smartmap/smart_resource_manager.h"
#include "smartmap/tile/smart_tile_source.h"

namespace smartmap {
namespace {

// Despite the name, this accepts whatever JSON value parses, so 123 alone succeeds and gives a
// number. Callers that need members must test IsObject or read through StringMember, which tests
// it. Empty text counts as a failure.
bool ParseObject(const std::string& text, rapidjson::Document& document) {
  if (text.empty()) return false;
  document.Parse(text.c_str(), text.size());
  return !document.HasParseError();
}

// Gives an empty string when the value is no object, the member is missing or it is not a string,
// so callers cannot tell these cases from a member that is present but empty. Copying by length
// keeps text with an embedded null character whole.
std::string StringMember(const rapidjson::Value& value, const char* name) {
  if (!value.IsObject()) return std::string();
  auto member = value.FindMember(name);
  if (member == value.MemberEnd() || !member->value.IsString()) return std::string();
  return std::string(member->value.GetString(), member->value.GetStringLength());
}

// A null list matches every name, while an empty list matches none. The two must not be swapped
// for each other by callers.
bool Named(const std::vector<std::string>* names, const std::string& name) {
  return names == nullptr || std::find(names->begin(), names->end(), name) != names->end();
}

}  // namespace

// The data check comes before the host check, so a call made early is queued even without a host.
// Once the data is there, a call without a host is dropped.
void KmlSceneSelection::setSelectedContent(uint32_t guid, const std::string& json) {
  if (!m_scene.hasReceivedData()) {
    SMART_LOGI("[this=%p]false == m_bHasReceivedData nGuid:%u, strJson length: %zu \n", static_cast<void*>(this), guid,
               json.size());
    // Appended, not replaced: several selected contents may wait, and replayPendingCalls hands
    // them on in this order.
    m_pendingCalls.push_back({kPendingSelectedContent, guid, json});
    return;
  }
  if (host() == nullptr) return;
  host()->applyKmlContent(m_owner, guid, json, static_cast<int32_t>(host()->screenWidth()),
                          static_cast<int32_t>(host()->screenHeight()));
}

// Looks the placemark up by name in the controller's content alone, not in the tiled layers that
// placemarkComponent also searches, and posts its data item to the host as a posture message.
void KmlSceneSelection::setFullContent(const std::string& placemarkId) {
  if (!m_scene.hasReceivedData()) {
    SMART_LOGI("[this=%p]false == m_bHasReceivedData placemarkID length: %zu \n", static_cast<void*>(this),
               placemarkId.size());
    // Removing the earlier full content first keeps at most one in the queue, the latest. Waiting
    // selected contents keep their relative order.
    m_pendingCalls.erase(std::remove_if(m_pendingCalls.begin(), m_pendingCalls.end(),
                                        [](const PendingCall& call) { return call.kind == kPendingFullContent; }),
                         m_pendingCalls.end());
    m_pendingCalls.push_back({kPendingFullContent, 0, placemarkId});
    return;
  }
  std::shared_ptr<veld::MapComponent> component = controller().FindComponentByName(placemarkId);
  veld::MapDataPtr item = component ? veld::MapDataPtr(component->getData()) : veld::MapDataPtr();
  // With the data present, a placemark that is not found is logged and dropped. It is not queued
  // again to wait for later content.
  if (!item) {
    SMART_LOGI("[this=%p]getSmartMapData failed placemarkID length %zu \n", static_cast<void*>(this),
               placemarkId.size());
    return;
  }
  qtk::shared_ptr<vitrel::Variants> content = SmartMapHelper::BuildPostureMsgContent(
      m_scene.config().engineId, m_scene.config().sceneKey, kFullContentPostureAttr, false, item);
  if (!content || host() == nullptr) return;
  veld::SmartPostureDesc desc;
  desc.fromContent(*content);
  host()->posture(m_scene.config().engineId, desc);
}

// Two passes put the selected contents ahead of the full content whatever order they came in: a
// queue of full A, selected 1, selected 2 replays as 1, 2, A. If the data is still not there, the
// setters fill the emptied member queue again while the loops walk the local copy.
void KmlSceneSelection::replayPendingCalls() {
  // Taken out first: a call replayed without data would queue itself again.
  std::vector<PendingCall> calls;
  calls.swap(m_pendingCalls);
  for (const PendingCall& call : calls) {
    if (call.kind == kPendingSelectedContent) setSelectedContent(call.guid, call.text);
  }
  for (const PendingCall& call : calls) {
    if (call.kind != kPendingFullContent) continue;
    setFullContent(call.text);
    break;
  }
}

// The scene's own content is asked first, then the tile sources by index, and the first hit wins.
// The render id is written only on a hit, so callers set their variable to 0 beforehand and must
// check the returned component before using the id.
std::shared_ptr<veld::MapComponent> KmlSceneSelection::placemarkComponent(const std::string& placemarkId,
                                                                          int32_t* renderId) {
  if (placemarkId.empty()) return nullptr;
  int32_t itemId = 0;
  std::shared_ptr<veld::MapComponent> component = controller().FindComponentByName(placemarkId, &itemId);
  // The test on the component ends the search at the first source that has the placemark, so a
  // later source cannot overwrite itemId.
  for (size_t i = 0; !component && i < m_scene.tileSourceCount(); ++i) {
    component = m_scene.tileSource(i)->FindComponent(placemarkId, &itemId);
  }
  if (component && renderId != nullptr) *renderId = itemId;
  return component;
}

// The text takes one of three paths: text that does not parse is a plain placemark id, JSON that
// is not an object is also used whole as an id, and an object names its card and its related
// placemarks through members.
void KmlSceneSelection::selectPlacemark(const std::string& idOrJson, int32_t state, bool selected, bool animate) {
  rapidjson::Document document;
  if (!ParseObject(idOrJson, document)) {
    highlightCard(idOrJson, state, selected, animate);
  } else if (!document.IsObject()) {
    // An id made of digits, such as 12345, parses as a JSON number and lands here, where the
    // complete text serves as the id.
    highlightCard(idOrJson, state, selected, animate);
    return;
  } else {
    const std::string current = StringMember(document, "cur_placemark");
    if (!current.empty()) highlightCard(current, state, selected, animate);
    auto refs = document.FindMember("ref_ids");
    if (refs != document.MemberEnd() && refs->value.IsArray()) {
      // Fetched once for the whole list. It may be null, in which case the entries below are
      // skipped while the card highlight above still holds.
      SmartRenderObjects* objects = host() != nullptr ? host()->renderObjects() : nullptr;
      for (const rapidjson::Value& ref : refs->value.GetArray()) {
        const std::string id = StringMember(ref, "id");
        if (id.empty()) continue;
        auto action = ref.FindMember("action");
        // Compared as a double, so both 1 and 1.0 pass. An entry whose action is missing, is
        // another number or is the text "1" is skipped, and the loop goes on with the next.
        if (action == ref.MemberEnd() || !action->value.IsNumber() || action->value.GetDouble() != 1.0) continue;
        SmartHighlightRecord record;
        // The lookup fills the record's render id directly, and the same id then serves both
        // highlight calls below.
        std::shared_ptr<veld::MapComponent> component = placemarkComponent(id, &record.renderId);
        if (!component || objects == nullptr) continue;
        record.selected = selected;
        objects->setItemHighlight(record.renderId, selected);
        objects->applyHighlight(record);
      }
    }
  }
  if (host() == nullptr) return;
  host()->requireFrames(kSelectionRenderFrames);
  host()->refreshLabels();
}

// Searches the scene's content and the tiled layers, then drives the card through its states. It
// asks for no frames itself; selectPlacemark does that after its card and reference work.
bool KmlSceneSelection::highlightCard(const std::string& placemarkId, int32_t state, bool selected, bool animate) {
  std::shared_ptr<veld::MapComponent> component = placemarkComponent(placemarkId);
  // The kind check is what makes the static_cast below valid, so it must stay ahead of it.
  if (!component || component->getKind() != veld::kComponentKindStandardCard) return false;
  auto* card = static_cast<veld::MapStandardCardComponent*>(component.get());
  // The card passes through state -1, without animation, before the requested state is set. The
  // reset, the update and the new state depend on this order.
  card->setDisplayState(-1, false, false);
  // The card's layout pass takes the new state at the view's next layout.
  card->update(nullptr);
  card->setDisplayState(state, true, animate);
  card->setSelected(selected);
  card->setSecondItemFlag(false);
  card->setAutoPop(true);
  return true;
}

// Checks run from cheap to costly: the size before the parse, the structure before the ids. The
// first failure ends the call with one short reason, which applyMergeRule writes to its log.
bool ParseMergeRule(const std::string& json, SmartMergeRule* out, std::string* why) {
  // Sets the reason when the caller wants one and returns false, so each refusal below is a single
  // return statement.
  auto refuse = [why](const char* reason) {
    if (why != nullptr) *why = reason;
    return false;
  };
  if (out == nullptr) return refuse("no output");
  // The bound is inclusive: a text of exactly 1048576 bytes is still read, one byte more is
  // refused before the parser sees it.
  if (json.empty() || json.size() > kMaxMergeRuleBytes) return refuse("empty or too long");
  rapidjson::Document rule;
  // Iterative: a deeply nested text cannot exhaust the stack.
  rule.Parse<rapidjson::kParseIterativeFlag>(json.c_str(), json.size());
  if (rule.HasParseError() || !rule.IsObject()) return refuse("not a JSON object");
  auto placemark = rule.FindMember("placemark");
  if (placemark == rule.MemberEnd() || !placemark->value.IsObject()) return refuse("no placemark object");
  auto highlight = placemark->value.FindMember("highlight");
  if (highlight == placemark->value.MemberEnd()) return refuse("no highlight");
  bool on = false;
  // Booleans and numbers are both accepted. Numbers are compared exactly, so 1 and 1.0 switch the
  // highlight on, 0 switches it off, and 0.5, 2 or the text "1" are refused.
  if (highlight->value.IsBool()) {
    on = highlight->value.GetBool();
  } else if (highlight->value.IsNumber() &&
             (highlight->value.GetDouble() == 0.0 || highlight->value.GetDouble() == 1.0)) {
    on = highlight->value.GetDouble() == 1.0;
  } else {
    return refuse("highlight is not 0 or 1");
  }
  auto ids = placemark->value.FindMember("id");
  if (ids == placemark->value.MemberEnd() || !ids->value.IsArray()) return refuse("id is not a list");
  // 4096 ids pass and 4097 are refused before memory is reserved for them. An empty list passes
  // here, but applyMergeRule then reaches no placemark and returns false.
  if (ids->value.Size() > kMaxMergeRuleIds) return refuse("too many ids");
  // Collected in a local value and moved to the output at the end. If the third of five ids is a
  // number, the call fails and the caller's rule still holds what it held before.
  SmartMergeRule rule_out;
  rule_out.highlight = on;
  rule_out.ids.reserve(ids->value.Size());
  for (const rapidjson::Value& id : ids->value.GetArray()) {
    if (!id.IsString()) return refuse("an id that is not text");
    rule_out.ids.emplace_back(id.GetString(), id.GetStringLength());
  }
  *out = std::move(rule_out);
  return true;
}

// Parses first, then looks for the render objects, then applies the ids one at a time. Nothing is
// highlighted until the complete rule has been accepted.
bool KmlSceneSelection::applyMergeRule(const std::string& json) {
  SmartMergeRule rule;
  std::string why;
  if (!ParseMergeRule(json, &rule, &why)) {
    SMART_LOGI("[this=%p]merge rule refused (%zu bytes): %s", static_cast<void*>(this), json.size(), why.c_str());
    return false;
  }
  SmartRenderObjects* objects = host() != nullptr ? host()->renderObjects() : nullptr;
  if (objects == nullptr) {
    SMART_LOGI("[this=%p]merge rule refused: the view has no render objects", static_cast<void*>(this));
    return false;
  }
  // Counts the ids that resolved, since a partial hit is a success: with three ids and one of them
  // in the scene, that one is highlighted and the result is true. A repeated id is applied and
  // counted each time.
  size_t applied = 0;
  for (const std::string& id : rule.ids) {
    int32_t renderId = 0;
    if (!placemarkComponent(id, &renderId)) continue;
    objects->setItemHighlight(renderId, rule.highlight);
    ++applied;
  }
  if (applied == 0) {
    SMART_LOGI("[this=%p]merge rule refused: none of its %zu placemarks is in the scene", static_cast<void*>(this),
               rule.ids.size());
    return false;
  }
  // The host needs no null check here, because the render objects tested above came from it.
  host()->requireFrames(kSelectionRenderFrames);
  host()->refreshLabels();
  return true;
}

// The pointer gives one value that is applied to the whole list: nonzero highlights each
// placemark's item, zero puts it back. Ids without a component are skipped. No frames are
// requested here.
void KmlSceneSelection::setDataStateBatch(int32_t type, const int32_t* state,
                                          const std::vector<std::string>& placemarkIds) {
  (void)type;
  SmartRenderObjects* objects = host() != nullptr ? host()->renderObjects() : nullptr;
  if (objects == nullptr || state == nullptr) return;
  for (const std::string& id : placemarkIds) {
    int32_t renderId = 0;
    if (placemarkComponent(id, &renderId)) objects->setItemHighlight(renderId, *state != 0);
  }
}

// Stores the text with its active flag set. A second call under the same name replaces the text
// and makes a deactivated action active again.
void KmlSceneSelection::setAction(const std::string& name, const std::string& value) {
  m_actions[name] = {value, true};
}

// An action that was deactivated reads the same as one that was never set, and the output string
// keeps its former content in both cases.
bool KmlSceneSelection::getActionValue(const std::string& name, std::string& out) const {
  auto it = m_actions.find(name);
  if (it == m_actions.end() || !it->second.second) return false;
  out = it->second.first;
  return true;
}

// Only the flag changes. The entry and its text stay in the map until setAction replaces them or
// clearActions empties it.
void KmlSceneSelection::deactivateAction(const std::string& name) {
  auto it = m_actions.find(name);
  if (it != m_actions.end()) it->second.second = false;
}

// Tells whether a tap repeats what an active action already holds. Names other than the highlight
// and tween actions give false, even when they are stored and active.
bool KmlSceneSelection::isActionPending(const std::string& name, const std::string& value) const {
  // Without this check an empty value would equal the empty text StringMember returns for a stored
  // object that has no "cur_placemark".
  if (value.empty()) return false;
  auto it = m_actions.find(name);
  if (it == m_actions.end() || !it->second.second) return false;
  const std::string& stored = it->second.first;
  if (name == kActionHighlight) {
    rapidjson::Document parsed;
    if (ParseObject(stored, parsed)) return value == StringMember(parsed, "cur_placemark");
    return value == stored;
  }
  if (name == kActionTween) {
    rapidjson::Document given;
    rapidjson::Document kept;
    if (!ParseObject(value, given) || !ParseObject(stored, kept)) return false;
    const std::string object = StringMember(given, "objectId");
    const std::string animation = StringMember(given, "animationName");
    // Both names must be non-empty, or two objects that lack the members would compare as equal. A
    // value with objectId "a" and animationName "spin" matches a stored one with the same pair,
    // whatever other members either has.
    return !object.empty() && !animation.empty() && object == StringMember(kept, "objectId") &&
           animation == StringMember(kept, "animationName");
  }
  return false;
}

// Undoes a highlight in three places: the content, through a merge rule with highlight 0; the
// cards and referenced items, through selectPlacemark; and the controller's click selection. The
// entry stays in the map as inactive.
void KmlSceneSelection::dropHighlightAction(std::pair<std::string, bool>& action) {
  const std::string value = action.first;
  // The clearing rule names the placemark (the "cur_placemark" of a JSON
  // value) through the JSON writer: a long id or a quote in it stays whole
  // inside its string.
  rapidjson::Document parsed;
  std::string placemarkId = value;
  if (ParseObject(value, parsed) && parsed.IsObject()) placemarkId = StringMember(parsed, "cur_placemark");
  rapidjson::Document rule;
  rule.SetObject();
  // All values of the rule share the document's allocator, and AddMember and PushBack move their
  // argument. The tree is therefore built from the inside out, and a value must not be used after
  // it has been added.
  auto& allocator = rule.GetAllocator();
  rapidjson::Value ids(rapidjson::kArrayType);
  ids.PushBack(rapidjson::Value(placemarkId.c_str(), static_cast<rapidjson::SizeType>(placemarkId.size()), allocator),
               allocator);
  rapidjson::Value placemark(rapidjson::kObjectType);
  placemark.AddMember("highlight", 0, allocator);
  placemark.AddMember("id", ids, allocator);
  rapidjson::Value merge(rapidjson::kObjectType);
  merge.AddMember("placemark", placemark, allocator);
  rule.AddMember("mergeRule", merge, allocator);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  rule.Accept(writer);
  // For the placemark p1 the text is {"mergeRule":{"placemark":{"highlight":0,"id":["p1"]}}}.
  // Going through setSelectedContent means it is queued like other content when the data has not
  // arrived yet.
  setSelectedContent(0, std::string(buffer.GetString(), buffer.GetSize()));
  action.second = false;
  // Passes the stored text rather than the extracted id, so that the "ref_ids" of a JSON value are
  // put back along with its card.
  selectPlacemark(value, 0, false, false);
  controller().ClearClickSelection();
  SMART_LOGI("[this=%p]click blank, clean highlight length: %zu \n", static_cast<void*>(this), value.size());
}

// Resets the tween only when the stored text is an object with both members. The action becomes
// inactive in either case, so unreadable text cannot leave it pending.
void KmlSceneSelection::dropTweenAction(std::pair<std::string, bool>& action) {
  rapidjson::Document parsed;
  if (ParseObject(action.first, parsed) && parsed.IsObject()) {
    auto object = parsed.FindMember("objectId");
    auto name = parsed.FindMember("animationName");
    if (object != parsed.MemberEnd() && name != parsed.MemberEnd()) {
      const std::vector<std::string> names{StringMember(parsed, "animationName")};
      const std::vector<std::string> objects{StringMember(parsed, "objectId")};
      resetTweens(&names, &objects);
    }
  }
  action.second = false;
}

// Works on the started animations, which m_animationTokens lists by name. Tokens stay in the map
// after a stop, which is what lets a later call with resume find them; cancelTemplateAnimations is
// the one that removes them.
void KmlSceneSelection::stopTemplateAnimations(const std::vector<std::string>* names, bool resume) {
  SmartLabelAnimations* animations = host() != nullptr ? host()->labelAnimations() : nullptr;
  if (animations == nullptr) return;
  for (const auto& entry : m_animationTokens) {
    if (!Named(names, entry.first)) continue;
    if (resume) {
      animations->resume(entry.second);
    } else {
      animations->stop(entry.second);
    }
  }
}

// Stops by name before the replay. The object ids narrow only the replay: the stop reaches the
// started animation of that name whatever its targets are.
void KmlSceneSelection::resetTweens(const std::vector<std::string>* names, const std::vector<std::string>* objectIds) {
  stopTemplateAnimations(names, false);
  controller().ReplayTemplateAnimations(names, objectIds, false);
}

// Without codes all started animations are stopped first. With codes nothing is stopped here and
// the codes are handed to the replay.
void KmlSceneSelection::resetAllTweens(const std::vector<std::string>* codes) {
  if (codes == nullptr || codes->empty()) stopTemplateAnimations(nullptr, false);
  controller().ReplayTemplateAnimations(nullptr, codes, false);
}

// Walks the controller's waiting list and moves each animation whose targets all resolve to the
// view's label animations. Those not ready stay in the list, so the method can be called again as
// content arrives.
void KmlSceneSelection::startReadyAnimations() {
  SmartLabelAnimations* animations = host() != nullptr ? host()->labelAnimations() : nullptr;
  if (animations == nullptr) return;
  // A reference to the controller's own list, so the erase below really takes a started animation
  // out of it.
  std::vector<vitrel::SmartPtr<CZvSmartMapAnimationData>>& waiting = controller().waitingAnimations();
  bool started = false;
  for (auto it = waiting.begin(); it != waiting.end();) {
    // Holds its own reference, so the animation outlives the erase of its list entry.
    const vitrel::SmartPtr<CZvSmartMapAnimationData> animation = *it;
    // Ready once every target has its component.
    std::vector<int32_t> targets;
    bool ready = animation && !animation->getTargets().empty();
    if (ready) {
      for (const std::string& target : animation->getTargets()) {
        int32_t renderId = 0;
        // One missing target is enough to wait: with targets a and b and only a present, the ids
        // gathered so far are discarded and the next call resolves both afresh.
        if (!placemarkComponent(target, &renderId)) {
          ready = false;
          break;
        }
        targets.push_back(renderId);
      }
    }
    if (!ready) {
      ++it;
      continue;
    }
    started = true;
    SmartLabelAnimationPlay play;
    play.animation = BuildTemplateLabelAnimation(animation);
    play.targets = std::move(targets);
    play.token = static_cast<int32_t>(animation->m_nAnimId);
    play.name = animation->m_strName;
    if (!play.animation || !animations->add(play)) {
      // Not converted: it stays and waits.
      ++it;
      continue;
    }
    // The map holds one token per name, so starting another animation of the same name replaces
    // the earlier token, and later stops and resumes reach the newer one.
    m_animationTokens[play.name] = play.token;
    it = waiting.erase(it);
  }
  if (started && host() != nullptr) {
    host()->refreshLabels();
    host()->requireRenderEx(kAnimationRenderReason, kAnimationRenderFrames);
  }
  // The tile sources' reset of their grids' kind-2 features (particle
  // components) would follow here; a particle component keeps no
  // selection state (its play request is its only state, and that is the
  // animation's), so there is nothing to reset.
}

// Plays the listed animations on the placemark's own item, without the waiting list and without
// resolving the targets an animation names. Returns 0 when the source, the label animations or the
// component is missing.
int32_t KmlSceneSelection::playPlacemarkAnimations(const std::string& placemarkId, SmartAnimationSource* source,
                                                   int32_t max) {
  SmartLabelAnimations* animations = host() != nullptr ? host()->labelAnimations() : nullptr;
  if (source == nullptr || animations == nullptr) return 0;
  int32_t renderId = 0;
  std::shared_ptr<veld::MapComponent> component = placemarkComponent(placemarkId, &renderId);
  if (!component) return 0;
  const std::vector<vitrel::SmartPtr<CZvSmartMapAnimationData>> listed = source->animationsOf(placemarkId);
  const int32_t count = static_cast<int32_t>(listed.size());
  // With five animations listed, a max of 2 plays the first two, while 0, a negative number or 9
  // gives all five. A null entry uses up one of these places but is not counted as played.
  const int32_t n = max > 0 && max < count ? max : count;
  int32_t played = 0;
  for (int32_t i = 0; i < n; ++i) {
    const vitrel::SmartPtr<CZvSmartMapAnimationData>& animation = listed[static_cast<size_t>(i)];
    if (!animation) continue;
    component->createAnimationAttributes();
    // The animation's status goes onto the component's attached attribute when there is one. A
    // component without it is still animated.
    veld::AnimationAttribute* state = component->findAnimationAttribute(kAnimationAttached);
    if (state != nullptr) {
      state->setFlag(1);
      state->setState(animation->m_nStatus);
    }
    SmartLabelAnimationPlay play;
    play.animation = BuildTemplateLabelAnimation(animation);
    play.targets.push_back(renderId);
    play.token = static_cast<int32_t>(animation->m_nAnimId);
    play.name = animation->m_strName;
    if (play.animation && animations->add(play)) m_animationTokens[play.name] = play.token;
    ++played;
  }
  if (host() != nullptr) host()->requireRender(kSceneRenderReason);
  return played;
}

// Carries out what the controller's bindings attach to an animation's state change: highlighting
// the bound placemarks, or removing them from the scene.
void KmlSceneSelection::onEvent(const SmartLabelAnimationEvent& event) {
  if (event.kind != kLabelAnimationEventState) return;
  SMART_LOGI("[this=%p]smart.template.animation token:%d,status:%d,name length %zu", static_cast<void*>(this),
             event.token, event.status, event.name.size());
  if (event.status != 2 && event.status != 3 && event.status != 4 && event.status != 6) return;
  SmartRenderObjects* objects = host() != nullptr ? host()->renderObjects() : nullptr;
  // Copied: dropping objects may change the lists.
  const std::vector<KmlElementAnimation> bindings = controller().animationBindings();
  for (const KmlElementAnimation& binding : bindings) {
    // Name and token must both match, so an event of another run under the same name does not
    // trigger this binding.
    if (binding.name != event.name || binding.token != event.token) continue;
    if (binding.state == 1 || binding.state == 2) {
      // Only highlighting needs the render objects. Bindings of state 0 are still carried out
      // without them.
      if (objects == nullptr) continue;
      for (const std::string& id : binding.targets) {
        int32_t renderId = 0;
        if (placemarkComponent(id, &renderId)) objects->setItemHighlight(renderId, true);
      }
    } else if (binding.state == 0) {
      const uint8_t shown = 0;
      controller().HandleEvent(kSceneEventShowAlso, &shown, &binding.targets);
      std::vector<vitrel::SmartPtr<CZvSmartMapAnimationData>>& waiting = controller().waitingAnimations();
      for (const std::string& id : binding.targets) {
        // A removed placemark is also taken out of the waiting animations, which could otherwise
        // wait for a component that is gone. One left without targets is erased, since
        // startReadyAnimations does not start an animation with an empty target list.
        for (auto it = waiting.begin(); it != waiting.end();) {
          if (*it) (*it)->removeTarget(id);
          if (!*it || (*it)->getTargets().empty()) {
            it = waiting.erase(it);
          } else {
            ++it;
          }
        }
        controller().RemoveComponentByName(id);
      }
    }
  }
}

// Cancels in both stages: animations still waiting leave the controller's list, started ones are
// stopped and forgotten. A later resume by name no longer finds them.
void KmlSceneSelection::cancelTemplateAnimations(const std::vector<std::string>& names) {
  // An empty list cancels nothing. It does not stand for all, as a null list does in
  // stopTemplateAnimations.
  if (names.empty()) return;
  std::vector<vitrel::SmartPtr<CZvSmartMapAnimationData>>& waiting = controller().waitingAnimations();
  waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                               [&](const vitrel::SmartPtr<CZvSmartMapAnimationData>& animation) {
                                 return animation && Named(&names, animation->m_strName);
                               }),
                waiting.end());
  SmartLabelAnimations* animations = host() != nullptr ? host()->labelAnimations() : nullptr;
  for (auto it = m_animationTokens.begin(); it != m_animationTokens.end();) {
    if (!Named(&names, it->first)) {
      ++it;
      continue;
    }
    // The token is dropped even when the view has no label animations, so the map keeps no entry
    // for a cancelled name.
    if (animations != nullptr) animations->stop(it->second);
    it = m_animationTokens.erase(it);
  }
}

veld::MapDataPtr KmlSceneSelection::pickHook(int32_t mode, int32_t x, int32_t y, int32_t radius) const {
  (void)mode;
  (void)x;
  (void)y;
  (void)radius;
  return veld::MapDataPtr();
}

// The item must not be null, since its fields are read here. Both callers test it first.
ClickData KmlSceneSelection::layerClick(CZvSmartTileSource* source, const veld::MapDataPtr& item) const {
  ClickData click;
  click.sceneKey = m_scene.config().sceneKey;
  click.item = item;
  click.resourceManager = m_scene.resources();
  click.layerId = source->config().layerId;
  click.subLayerId = source->config().subLayerId;
  // Layers the host opened take their clicks as open-layer clicks.
  click.isClickOpenlayer = source->config().typeForced;
  click.featureCode = item->featureCode;
  SMART_LOGI(
      "[this=%p] tileSource m_layerId = %d, m_subLayerId = %d, m_isClickOpenlayer = %d, featureCode length = %zu, "
      "dataId length = %zu \n",
      static_cast<const void*>(this), click.layerId, click.subLayerId, static_cast<int>(click.isClickOpenlayer),
      click.featureCode.size(), item->placemarkId.size());
  return click;
}

// The scene's own content has priority: when it is hit, no tiled layer is asked. Otherwise each
// tile source offers at most one candidate and the highest in ClickDataBefore order wins.
bool KmlSceneSelection::onTouchToSelectRenderObjs(float x, float y, int32_t pickId, float radius, ClickData& out) {
  (void)radius;
  if (!m_scene.isActive()) return false;
  if (controller().PickVisible(m_framework, m_scene.config().sceneKey, pickId, x, y, out)) return true;
  std::vector<ClickData> candidates;
  for (size_t i = 0; i < m_scene.tileSourceCount(); ++i) {
    CZvSmartTileSource* source = m_scene.tileSource(i);
    veld::MapDataPtr item = source->Pick(pickId, x, y);
    if (item) candidates.push_back(layerClick(source, item));
  }
  if (candidates.empty()) return false;
  // The sort is ascending and the last element is taken. Because it is stable, ties go to the
  // later source: equal candidates from sources 0, 1 and 2 give the click of source 2.
  std::stable_sort(candidates.begin(), candidates.end(), ClickDataBefore);
  out = candidates.back();
  return true;
}

// Asks in the same order as the touch pick, content before layers, but starts from a known item
// instead of a position. The first tile source that holds the item supplies the layer ids of the
// click.
bool KmlSceneSelection::describePick(const veld::MapDataPtr& item, ClickData& out) {
  if (!item || !m_scene.isActive()) return false;
  if (controller().DescribeVisible(m_scene.config().sceneKey, item, out)) return true;
  for (size_t i = 0; i < m_scene.tileSourceCount(); ++i) {
    CZvSmartTileSource* source = m_scene.tileSource(i);
    if (!TileSourceHoldsItem(*source, item.Get())) continue;
    out = layerClick(source, item);
    return true;
  }
  return false;
}

void KmlSceneSelection::clearSelectedAliasId() {
  SMART_LOGI("[this=%p]clearSelectedAliasId m_vecTileSource size = %zu \n", static_cast<void*>(this),
             m_scene.tileSourceCount());
  SmartRenderObjects* objects = host() != nullptr ? host()->renderObjects() : nullptr;
  if (objects != nullptr) objects->setSelectedAliasId(std::string());
}

// Searches the tiled layers and not the scene's own content. A component of another kind does not
// end the search, so a card in a later source is still found; the first card found is the only one
// closed.
bool KmlSceneSelection::closeCardSection(const std::string& placemarkId, const std::string& section) {
  for (size_t i = 0; i < m_scene.tileSourceCount(); ++i) {
    std::shared_ptr<veld::MapComponent> component = m_scene.tileSource(i)->FindComponent(placemarkId);
    if (!component || component->getKind() != veld::kComponentKindStandardCard) continue;
    static_cast<veld::MapStandardCardComponent*>(component.get())->closeSection(section, 0);
    return true;
  }
  return false;
}

bool KmlSceneSelection::expression(const std::string& key, std::string& out) const {
  auto it = m_expressions.find(key);
  if (it == m_expressions.end()) return false;
  out = it->second;
  return true;
}

// Only the highlight expression has an effect, and it clears: its text goes to selectPlacemark
// with selected false. Other keys are stored but do nothing here.
void KmlSceneSelection::applyExpression(const std::string& key) {
  auto it = m_expressions.find(key);
  if (it == m_expressions.end()) return;
  if (key == kHighlightExpressionKey) selectPlacemark(it->second, 0, false, false);
}

// The flags combine: 1 drops the highlight, 2 the tween, 3 both. The drop methods mark entries
// inactive and do not erase them, which keeps this loop over the map valid and makes a second drop
// skip them.
void KmlSceneSelection::dropActions(int32_t flags) {
  for (auto& action : m_actions) {
    if (!action.second.second) continue;
    if (action.first == kActionHighlight && (flags & kDropHighlight) != 0) {
      dropHighlightAction(action.second);
    } else if (action.first == kActionTween && (flags & kDropTween) != 0) {
      dropTweenAction(action.second);
    }
  }
}

void KmlSceneSelection::requireFrames(int32_t count) {
  if (host() != nullptr) host()->requireFrames(count);
}

void KmlSceneSelection::refreshLabelsNow() {
  if (host() != nullptr) host()->refreshLabels();
}

KMLSceneController& KmlSceneSelection::controller() const { return m_scene.controller(); }

bool KmlSceneSelection::playJsonAnimations(const std::string& text) {
  return !text.empty() && host() != nullptr && host()->playJsonAnimations(text);
}

}  // namespace smartmap
