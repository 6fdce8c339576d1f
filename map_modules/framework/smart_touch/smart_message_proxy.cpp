/*
 * Turns a tapped smart-map POI and its map-events JSON into actions on the scene, the controller
 * and the host, and applies content JSON to a scene. A tap enters at handleSelectedPoi, which
 * tries the card-close path first and, unless that claims the tap, runs the event list in
 * handleMapEvents. Camera events end in handleMapPostureUpdate, which packs a posture and posts it
 * to the host. What must last from one tap to the next is handed to the scene, the controller or
 * the host; the methods use `this` only for logging and to call one another. setKMLContent is a
 * separate entry that does not pass through the tap path.
 */
#include "map_modules/framework/smart_touch/smart_message_proxy.h"

#include <map>
#include <vector>

#include "map_modules/business/smartmap/smart_map_text.h"
#include "qtk/strings.h"
#include "render/base/value.h"
#include "smartmap/service/smart_kv_records.h"
#include "smartmap/smart_log.h"

namespace smartmap {

namespace {

using qtk::dyobj::Dyobj;

// The one allocator given to each document and value built below, so values that are set into one
// another share it.
qtk::dyobj::details::DyobjAllocator* ProxyAllocator() { return qtk::dyobj::details::SimpleAllocator::Instance(); }

bool IsNull(const Dyobj& value) { return value.Kind() == qtk::dyobj::kDyobjNull; }

// The string value, or an empty string for any other kind, so callers cannot tell a missing member
// from an empty one and test for empty only.
std::string Text(const Dyobj& value) {
  std::string out;
  if (value.Kind() == qtk::dyobj::kDyobjString) value.GetString(out);
  return out;
}

std::string ProxyMemberText(const Dyobj& object, const char* name) { return Text(object.GetMember(name)); }

// A member number of the typed readers: 0 when missing or of another kind.
template <typename T>
T Number(const Dyobj& object, const char* name) {
  // The kind is tested before the read, so a number written as text, such as "12", counts as 0 and
  // is not converted. A failed read is set back to 0 as well, in case it left something in `out`.
  T out = 0;
  Dyobj member = object.GetMember(name);
  const int32_t kind = member.Kind();
  const bool numeric =
      kind == qtk::dyobj::kDyobjInt64 || kind == qtk::dyobj::kDyobjUint64 || kind == qtk::dyobj::kDyobjDouble;
  if (!numeric || !member.Get(out)) out = 0;
  return out;
}

// The events that take part: (name, parameter) of every element whose
// element, name and parameter are non-null.
std::vector<std::pair<std::string, std::string>> Events(const Dyobj& list) {
  // The pairs are copies in list order, independent of the parsed list. A non-null name or
  // parameter that is not a string is kept as empty text: a parameter given as a nested object,
  // not as JSON text, arrives as "" and then fails ParseParameter.
  std::vector<std::pair<std::string, std::string>> out;
  if (list.Kind() != qtk::dyobj::kDyobjArray) return out;
  for (int32_t i = 0; i < list.Size(); ++i) {
    Dyobj element = list.At(static_cast<uint32_t>(i));
    if (element.Kind() != qtk::dyobj::kDyobjObject) continue;
    Dyobj name = element.GetMember("name");
    Dyobj parameter = element.GetMember("parameter");
    if (IsNull(name) || IsNull(parameter)) continue;
    out.emplace_back(Text(name), Text(parameter));
  }
  return out;
}

// The parameter parsed as JSON; false when it is not JSON or null.
bool ParseParameter(const std::string& text, Dyobj& out) {
  // Accepts any non-null JSON, not only objects, so callers still test the members or the kind
  // they need.
  return !text.empty() && out.ParseJson(text.c_str()) && !IsNull(out);
}

// Fills all three values; a missing or non-numeric coordinate becomes 0, so a centre with only dx
// and dy gets height 0. Callers check that centerPos is present before they come here.
void ReadCenter(const Dyobj& parameter, double center[3]) {
  Dyobj pos = parameter.GetMember("centerPos");
  center[0] = Number<double>(pos, "dx");
  center[1] = Number<double>(pos, "dy");
  center[2] = Number<double>(pos, "dz");
}

// The member's text is URL-decoded to UTF-16 and then converted to UTF-8. If that conversion fails
// the result is empty, never a partly converted string.
std::string DecodedMember(const Dyobj& object, const char* name) {
  const std::u16string units = veld::urlDecodeToUtf16(ProxyMemberText(object, name));
  std::string out;
  if (!qtk::Utf16ToUtf8String(units.data(), units.size(), &out)) out.clear();
  return out;
}

vitrel::Value TextValue(const std::string& text) {
  vitrel::Value value;
  value.SetString(text);
  return value;
}

}  // namespace

// Returns true when the tap closed a card or when an event was handled. The identity needed to
// find the scene comes out of the POI's extend JSON, so a POI without one is refused before
// anything is changed. Both ends of the smart type range are included.
bool CZvSmartMapInterfaceMessageProxy::handleSelectedPoi(const veld::MapPoi* poi, const std::string& mapEvents,
                                                         SmartProxyHost* host, CZvSmartMapController* controller,
                                                         uint32_t engineId) {
  if (poi == nullptr || host == nullptr || controller == nullptr) return false;
  if (poi->poiType < veld::kMapPoiTypeSmartFirst || poi->poiType > veld::kMapPoiTypeSmartLast) return false;
  const std::string& placemarkId = poi->poiId;
  const std::string& extend = poi->info;
  if (extend.empty()) return false;
  SMART_LOGI("[this=%p]nSubType = %d, placemarkId length: %zu, extend length: %zu, mapEvents length: %zu \n",
             static_cast<void*>(this), poi->subType, placemarkId.size(), extend.size(), mapEvents.size());
  Dyobj extendInfo(ProxyAllocator());
  extendInfo.ParseJson(extend.c_str());
  const std::string sceneKey = DecodedMember(extendInfo, "scenekey");
  const std::string dataSourceId = DecodedMember(extendInfo, "datasourceid");
  const std::string featureCode = DecodedMember(extendInfo, "featurecode");
  Dyobj document(ProxyAllocator());
  Dyobj events(ProxyAllocator());
  // With empty or unparsable map events `events` keeps its initial value; both handlers below go
  // on only when they are given an array.
  if (!mapEvents.empty() && document.ParseJson(mapEvents.c_str())) events = document.GetMember("mapEvents");

  bool closed = false;
  // Only this sub-type can close a card, and closing is tried before the other events because a
  // closing tap must not also zoom, highlight or start a tween.
  if (poi->subType == kProxyCardSubType) {
    closed = handleCloseCardEvent(events, controller, engineId, sceneKey, dataSourceId, featureCode, placemarkId);
  }
  // Runs for closing taps too, which is why it stands before the early return.
  if (host->setSelectedAliasId(placemarkId)) {
    SMART_LOGI("[this=%p]setSelectedAliasId placemarkId length: %zu \n", static_cast<void*>(this), placemarkId.size());
  }
  if (closed) return true;
  return handleMapEvents(events, host, sceneKey, controller, placemarkId);
}

// Works out which card the tap closes, closes it in the scene and stores that in the controller's
// records. True means the tap is used up and its other events are skipped; false lets
// handleMapEvents run.
bool CZvSmartMapInterfaceMessageProxy::handleCloseCardEvent(const Dyobj& events, CZvSmartMapController* controller,
                                                            uint32_t engineId, const std::string& sceneKey,
                                                            const std::string& dataSourceId,
                                                            const std::string& featureCode,
                                                            const std::string& placemarkId) {
  if (controller == nullptr || events.Kind() != qtk::dyobj::kDyobjArray) return false;
  // The events may come in any order, so they are gathered first and judged after the loop. When a
  // name occurs twice the later value replaces the earlier one.
  std::string tappedDiv, tappedCard, closingDiv, closedDiv;
  for (const auto& event : Events(events)) {
    if (event.first == kProxyEventClickDivId) {
      tappedDiv = event.second;
    } else if (event.first == kProxyEventClickCardId) {
      tappedCard = event.second;
    } else if (event.first == kProxyEventCloseDiv && !event.second.empty()) {
      Dyobj parameter(ProxyAllocator());
      if (parameter.ParseJson(event.second.c_str())) {
        closingDiv = ProxyMemberText(parameter, "divId");
        closedDiv = ProxyMemberText(parameter, "closedDivId");
      }
    }
  }
  if (tappedCard.empty() && tappedDiv.empty()) return false;
  // Two ways to close: the tapped div is the close button itself, and the tapped card goes; or a
  // close-div event names the tapped div as its trigger, and the div it lists goes. With tapped
  // div "d3" and the parameter {"divId":"d3","closedDivId":"c1"}, closedId is "c1"; with divId
  // "d4" the result is false and the tap carries on as an ordinary one.
  const bool pointCard = tappedDiv == kProxyCloseButton;
  std::string closedId;
  if (pointCard) {
    closedId = tappedCard;
  } else {
    if (closingDiv.empty() || closingDiv != tappedDiv || closedDiv.empty()) return false;
    closedId = closedDiv;
  }
  SceneConfig config;
  config.sceneKey = sceneKey;
  config.engineId = engineId;
  SmartSceneNode* scene = controller->findScene(config);
  // The tap was a close, so it is claimed even though no scene matches; nothing is closed or
  // recorded then.
  if (scene == nullptr) return true;
  const std::string packed = veld::joinWithComma(featureCode, placemarkId);
  if (pointCard) {
    scene->taps().closePointCard(dataSourceId, placemarkId, closedId);
  } else {
    scene->taps().closeCardSection(placemarkId, closedId);
  }
  // The scene remembers the closed card under the same packed id that goes into the record below,
  // so the two must be built from the same feature code and placemark id.
  scene->rememberClosedCard(packed, closedId);
  controller->host()->refreshLabelsImmediately(kProxyLabelRefreshSource);

  // The record is two values in fixed order: an object with the scene key, data source and packed
  // id as JSON text, then the closed id. It is filed under the feature code in overwrite mode.
  Dyobj key(ProxyAllocator());
  key.SetKind(qtk::dyobj::kDyobjObject);
  key.SetMember("sceneKey", sceneKey);
  key.SetMember("dataSourceId", dataSourceId);
  key.SetMember("packedPlacemarkId", packed);
  std::string keyText;
  key.ToJson(keyText, false);
  vitrel::Variants content;
  content.Add(TextValue(keyText));
  content.Add(TextValue(closedId));
  controller->save2LevelKvDBRecord(kSmartCloseButtonSection, featureCode, content, kSmartRecordModeOverwrite);
  SMART_LOGI(pointCard ? "[this=%p]Close PointRenderObj lengths [%zu]-[%zu]-[%zu]-[%zu]."
                       : "[this=%p]Close CardRenderObj lengths [%zu]-[%zu]-[%zu]-[%zu].",
             static_cast<void*>(this), sceneKey.size(), dataSourceId.size(), placemarkId.size(), closedId.size());
  return true;
}

// Sends the zoom events with an empty scene key, which needs no scene: handleMapEvents calls this
// before it looks one up, so a zoom goes out even when no scene is found. True when at least one
// event had both zoomTo and centerPos.
bool CZvSmartMapInterfaceMessageProxy::handleZoomToEvents(const Dyobj& events, SmartProxyHost* host,
                                                          uint32_t engineId) {
  bool sent = false;
  for (const auto& event : Events(events)) {
    if (event.first != kProxyEventZoomTo) continue;
    Dyobj parameter(ProxyAllocator());
    if (!ParseParameter(event.second, parameter)) continue;
    if (IsNull(parameter.GetMember("zoomTo")) || IsNull(parameter.GetMember("centerPos"))) continue;
    double center[3];
    ReadCenter(parameter, center);
    handleMapPostureUpdate(host, engineId, std::string(), kProxyPostureCenterZoom, Number<float>(parameter, "zoomTo"),
                           center);
    sent = true;
  }
  return sent;
}

// Runs the event list of a tap that closed nothing. Events whose parameter is unusable are skipped
// one by one and do not stop the rest. New action values are collected during the loop and written
// to the scene only at the end.
bool CZvSmartMapInterfaceMessageProxy::handleMapEvents(const Dyobj& events, SmartProxyHost* host,
                                                       const std::string& sceneKey, CZvSmartMapController* controller,
                                                       const std::string& placemarkId) {
  if (host == nullptr || controller == nullptr || events.Kind() != qtk::dyobj::kDyobjArray) return false;
  // The engine id is taken from the controller here, while the close path uses the one its caller
  // passes in.
  const uint32_t engineId = controller->getEngineId();
  bool handled = handleZoomToEvents(events, host, engineId);
  SceneConfig config;
  config.sceneKey = sceneKey;
  config.engineId = engineId;
  SmartSceneNode* scene = controller->findSceneForEvent(config);
  // The remaining events need the scene, so the outcome of the zoom pass is all there is to
  // report.
  if (scene == nullptr) return handled;
  // Asked once, before any event runs. A repeated tap on the placemark whose highlight is already
  // pending counts as handled, and its highlight events are skipped below so that the highlight is
  // not cancelled and set again.
  const bool repeated = scene->taps().isActionPending(kProxyEventHighlight, placemarkId);
  if (repeated) {
    handled = true;
    SMART_LOGI("[this=%p]smart_highlight bDuplicatHitPlacemark: %d,  placemarkID length: %zu \n",
               static_cast<void*>(this), 1, placemarkId.size());
  }
  // Keyed by event name, so a name that occurs twice leaves only its last value.
  std::map<std::string, std::string> actions;
  for (const auto& event : Events(events)) {
    const std::string& name = event.first;
    const std::string& text = event.second;
    Dyobj parameter(ProxyAllocator());
    // Not an error when false: the highlight event also takes plain words, so each branch decides
    // for itself whether it needs JSON.
    const bool json = ParseParameter(text, parameter);
    if (name == kProxyEventZoomTo) {
      if (!json || IsNull(parameter.GetMember("zoomTo")) || IsNull(parameter.GetMember("centerPos"))) continue;
      double center[3];
      ReadCenter(parameter, center);
      handleMapPostureUpdate(host, engineId, sceneKey, kProxyPostureCenterZoom, Number<float>(parameter, "zoomTo"),
                             center);
      handled = true;
    } else if (name == kProxyEventCamera) {
      if (!json || IsNull(parameter.GetMember("pitch"))) continue;
      CZvSmartMapPostureData posture;
      posture.m_fPitchAngle = Number<float>(parameter, "pitch");
      handleMapPostureUpdate(host, engineId, sceneKey, kProxyPosturePitch, posture);
      handled = true;
    } else if (name == kProxyEventMoveTo) {
      // Only the centre is meant to change; the zoom passed as 0.0f is read only if the mask
      // carries the zoom bit.
      if (!json || IsNull(parameter.GetMember("centerPos"))) continue;
      double center[3];
      ReadCenter(parameter, center);
      handleMapPostureUpdate(host, engineId, sceneKey, kProxyPostureCenter, 0.0f, center);
      handled = true;
    } else if (name == kProxyEventHighlight) {
      if (repeated) continue;
      // The value stored by an earlier tap, because this tap's own values are not written until
      // after the loop. In the three forms that follow, the previous selection is undone before
      // the new one is made.
      const std::string previous = scene->taps().getActionValue(kProxyEventHighlight);
      if (text == "styleChange") {
        if (!previous.empty()) scene->taps().highlightCard(previous, 0, false, false);
        scene->taps().highlightCard(placemarkId, 2, true, false);
        actions[name] = placemarkId;
      } else if (text == "highlight") {
        if (!previous.empty()) {
          SMART_LOGI("[this=%p]smart_highlight highlight cancel, previous length: %zu \n", static_cast<void*>(this),
                     previous.size());
          scene->taps().highlightCard(previous, 0, false, false);
        }
        scene->taps().highlightCard(placemarkId, 1, true, true);
        actions[name] = placemarkId;
        handled = true;
      } else if (json) {
        if (!previous.empty()) scene->taps().selectPlacemark(previous, 0, false, false);
        // The tapped placemark replaces what the parameter names as current.
        Dyobj selection(ProxyAllocator());
        // Builds a new object rather than changing the parameter, which is still needed for
        // ref_ids further down. A parameter that is JSON but no object adds no members, and the
        // selection then holds just the tapped placemark.
        selection.SetKind(qtk::dyobj::kDyobjObject);
        bool hasRefIds = false;
        if (parameter.Kind() == qtk::dyobj::kDyobjObject) {
          for (auto it = parameter.MemberBegin(); it != parameter.MemberEnd(); ++it) {
            const char* member = it.Name();
            if (member == nullptr || std::string(member) == "cur_placemark") continue;
            selection.SetMember(member, it.Value());
            if (std::string(member) == "ref_ids") hasRefIds = true;
          }
        }
        selection.SetMember("cur_placemark", placemarkId);
        std::string selectionText;
        selection.ToJson(selectionText, false);
        scene->taps().selectPlacemark(selectionText, 1, true, true);
        // The stored action is smaller than the selection: only the current placemark and ref_ids
        // are kept. For a tap on "p7" with {"cur_placemark":"a","ref_ids":["b"],"mode":1}, the
        // scene selects ref_ids, mode and cur_placemark "p7", while the action keeps cur_placemark
        // "p7" and ref_ids ["b"]. That text is what a later tap reads as `previous`.
        Dyobj action(ProxyAllocator());
        action.SetKind(qtk::dyobj::kDyobjObject);
        action.SetMember("cur_placemark", placemarkId);
        if (hasRefIds) action.SetMember("ref_ids", parameter.GetMember("ref_ids"));
        std::string actionText;
        action.ToJson(actionText, false);
        actions[name] = actionText;
        SMART_LOGI("[this=%p]smart_highlight : length %zu \n", static_cast<void*>(this), actionText.size());
        handled = true;
      } else {
        // Reached with any text that is neither of the two words nor JSON, including an empty one.
        // The scene is told to drop its highlight action instead of undoing `previous` by value.
        int32_t cancel = kDropHighlight;
        scene->UpdateState(kSceneStateDropActions, &cancel);
        actions[name] = placemarkId;
        // The merge rule of the tapped placemark, written whole.
        Dyobj rule(ProxyAllocator());
        rule.SetKind(qtk::dyobj::kDyobjObject);
        Dyobj ids(ProxyAllocator());
        ids.SetKind(qtk::dyobj::kDyobjArray);
        ids.Append(placemarkId);
        Dyobj placemark(ProxyAllocator());
        placemark.SetKind(qtk::dyobj::kDyobjObject);
        placemark.SetMember("highlight", 1);
        placemark.SetMember("id", ids);
        Dyobj merge(ProxyAllocator());
        merge.SetKind(qtk::dyobj::kDyobjObject);
        merge.SetMember("placemark", placemark);
        rule.SetMember("mergeRule", merge);
        std::string ruleText;
        rule.ToJson(ruleText, false);
        // For placemark "p7" the text is {"mergeRule":{"placemark":{"highlight":1,"id":["p7"]}}};
        // the id is an array even for a single placemark.
        scene->setSelectedContent(0, ruleText);
      }
    } else if (name == kProxyEventRecordClick) {
      if (!json) continue;
      const int32_t add = Number<int32_t>(parameter, "add");
      // A missing or non-numeric `add` reads as 0 and ends here too, so only a positive count
      // reaches the records.
      if (add < 1) continue;
      vitrel::Variants counter;
      counter.Add(TextValue(placemarkId));
      vitrel::Value count;
      count.SetInt32(add);
      counter.Add(count);
      // Two records go into the same section: the placemark with its count, in count mode, and
      // then the scene key under a fixed name, in overwrite mode.
      controller->save1LevelKvDBRecord(kSmartRecordClickSection, counter, kSmartRecordModeCount);
      vitrel::Variants key;
      key.Add(TextValue(kProxyRecordSceneKey));
      key.Add(TextValue(sceneKey));
      controller->save1LevelKvDBRecord(kSmartRecordClickSection, key, kSmartRecordModeOverwrite);
      handled = true;
    } else if (name == kProxyEventPlayTween) {
      if (!json || IsNull(parameter.GetMember("animationName"))) continue;
      const std::string objectId = ProxyMemberText(parameter, "objectId");
      // A tween whose target is the tapped placemark itself is ignored, and no action is stored
      // for it.
      if (objectId == placemarkId) continue;
      actions[name] = text;
      // The running tween is left alone only when both the highlight and this exact tween
      // parameter are already pending; in any other case it is dropped first.
      if (!(repeated && scene->taps().isActionPending(kProxyEventPlayTween, text))) {
        int32_t cancel = kDropTween;
        scene->UpdateState(kSceneStateDropActions, &cancel);
      }
      if (!IsNull(parameter.GetMember("updatePosToMarker"))) {
        double position[3] = {0.0, 0.0, 0.0};
        bool hasPosition = false;
        // When the lookup fails nothing is posted. When it succeeds but reports no position, the
        // event still goes out with 0, 0, 0, and whatever the lookup wrote is discarded.
        if (scene->taps().placemarkPosition(placemarkId, position, hasPosition)) {
          if (!hasPosition) position[0] = position[1] = position[2] = 0.0;
          scene->taps().postSceneEvent(kProxySceneEventMoveTween, position, {objectId});
        }
      }
    } else if (name == kProxyEventNotifyImmersive) {
      if (!json) continue;
      const std::string poiId = ProxyMemberText(parameter, "poiId");
      if (poiId.empty()) continue;
      notifyImmersiveClick(host, poiId);
      handled = true;
    }
  }
  // Written last so that every event in the list saw the values of earlier taps. If "p3" was
  // highlighted and "p7" is tapped, `previous` stays "p3" throughout the loop and "p7" is stored
  // here.
  for (const auto& action : actions) scene->taps().setAction(action.first, action.second);
  return handled;
}

// Builds the posture from a centre and a zoom and posts it. The mask decides which arguments
// count: `mapCenter` is read only with the centre bit, and then must hold three values;
// `zoomLevel` is used only with the zoom bit. The same mask goes into the message.
void CZvSmartMapInterfaceMessageProxy::handleMapPostureUpdate(SmartProxyHost* host, uint32_t engineId,
                                                              const std::string& sceneKey, int32_t mask,
                                                              float zoomLevel, const double mapCenter[3]) {
  CZvSmartMapPostureData posture;
  if ((mask & kProxyPostureCenter) != 0) {
    for (int i = 0; i < 3; ++i) posture.m_mapCenter[i] = mapCenter[i];
  }
  if ((mask & kPostureZoomLevel) != 0) posture.m_fZoomLevel = zoomLevel;
  SMART_LOGI("[this=%p]engineID = %u, scenekey length = %zu, nPostureAttr = %d", static_cast<void*>(this), engineId,
             sceneKey.size(), mask);
  if (host == nullptr) return;
  qtk::shared_ptr<vitrel::Variants> content = posture.buildPostureMsgContent(engineId, sceneKey, mask, true);
  veld::SmartPostureDesc desc;
  // Without content the description is posted just as it was constructed.
  if (content) desc.fromContent(*content);
  host->postPosture(engineId, desc);
}

// The form for a posture the caller has already filled, used for the pitch. The caller must set
// the fields that its mask names, as nothing is copied in here.
void CZvSmartMapInterfaceMessageProxy::handleMapPostureUpdate(SmartProxyHost* host, uint32_t engineId,
                                                              const std::string& sceneKey, int32_t mask,
                                                              CZvSmartMapPostureData& posture) {
  if (host == nullptr) return;
  SMART_LOGI("[this=%p]engineID = %u, scenekey length = %zu, nPostureAttr = %d, pitch = %f", static_cast<void*>(this),
             engineId, sceneKey.size(), mask, static_cast<double>(posture.m_fPitchAngle));
  qtk::shared_ptr<vitrel::Variants> content = posture.buildPostureMsgContent(engineId, sceneKey, mask, true);
  veld::SmartPostureDesc desc;
  if (content) desc.fromContent(*content);
  host->postPosture(engineId, desc);
}

void CZvSmartMapInterfaceMessageProxy::notifyImmersiveClick(SmartProxyHost* host, const std::string& poiId) {
  if (host == nullptr) return;
  host->notifyImmersiveClick(poiId);
}

// Applies up to three independent parts of the JSON: merge rule, animations and feedback. One part
// failing does not stop the others, and the result is true when at least one took effect. The
// controller may be null; then the labels are not refreshed.
bool CZvSmartMapInterfaceMessageProxy::setKMLContent(SmartSceneNode* scene, CZvSmartMapController* controller,
                                                     uint32_t guid, const std::string& kmlJson) {
  if (scene == nullptr) {
    SMART_LOGI("pKmlScene = %p \n", static_cast<void*>(scene));
    return false;
  }
  if (kmlJson.empty()) return false;
  Dyobj content(ProxyAllocator());
  content.ParseJson(kmlJson.c_str());
  SMART_LOGI("[this=%p]Guid[%u] Input KmlJson length:%zu \n", static_cast<void*>(this), guid, kmlJson.size());
  std::string mergeRule;
  content.GetMember("mergeRule").ToJson(mergeRule, false);
  // A rule the scene refuses (or that names none of its placemarks) is
  // logged there and does not count as applied.
  bool applied = !IsNull(content.GetMember("mergeRule")) && scene->taps().applyMergeRule(mergeRule);
  // The animation parser gets the whole input text, not just the animations member, and a failure
  // leaves the merge rule's result as it was.
  if (!IsNull(content.GetMember("animations")) && scene->taps().parseJsonAnimations(kmlJson)) applied = true;
  Dyobj feedback = content.GetMember("feedback");
  // Feedback is passed on as JSON text behind the guid in decimal, so guid 42 gives "42" and then
  // the text. It counts as applied once sent, and is skipped when the node holds no scene.
  if (!IsNull(feedback) && scene->scene() != nullptr) {
    std::string text;
    feedback.ToJson(text, false);
    scene->scene()->notifyRenderReady(kRenderReadyJsonContent, {std::to_string(guid), text});
    applied = true;
  }
  // Runs even when no part was applied.
  if (controller != nullptr) controller->host()->refreshLabelsImmediately(kProxyLabelRefreshSource);
  return applied;
}

}  // namespace smartmap
