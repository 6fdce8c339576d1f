/*
 * Plays the steps of an animation document as template animations on a scene's placemarks and
 * moves on once they have ended. The controller builds a timeline from a step's text; a start
 * applies the template data to the placemarks and then waits. Scene events reach the playing
 * timelines through the controller, and an end event ticks off one tween entry. The last tick
 * reports the step finished and asks the controller for the next one.
 */
#include "map_modules/framework/view/animation/smart_map_json_animations.h"

#include <algorithm>
#include <utility>

#include "qtk/dyobj.h"

namespace smartmap {

namespace {

// Event states that end a template animation.
bool IsEndState(int32_t state) { return state == 0 || state == 3 || state == 4 || state == 5; }

}  // namespace

// Scene and controller are plain pointers that are not owned here, so both must outlive the
// timeline. The scene may be null: its uses are guarded.
CZvSmartMapAnimationTimeline::CZvSmartMapAnimationTimeline(SmartAnimationScene* scene,
                                                           CZvSmartMapJSONCreateAnimations* controller)
    : veld::CMapAnimationTimeline(controller), m_scene(scene), m_controller(controller) {}

CZvSmartMapAnimationTimeline::~CZvSmartMapAnimationTimeline() = default;

bool CZvSmartMapAnimationTimeline::parseTweenAnimation(const std::string& text) {
  m_tweens.clear();
  m_placemarkIds.clear();
  qtk::dyobj::Dyobj step(new qtk::dyobj::details::DyobjAllocator());
  if (step.ParseJson(text.c_str()) && step.HasMember("tweenanimation")) {
    const qtk::dyobj::Dyobj list = step.GetMember("tweenanimation");
    const int32_t count = list.Kind() == qtk::dyobj::kDyobjArray ? std::max(0, list.Size()) : 0;
    for (int32_t i = 0; i < count; ++i) {
      const qtk::dyobj::Dyobj entry = list.At(static_cast<uint32_t>(i));
      TweenElement element;
      if (entry.HasMember("placemarkID")) entry.GetMember("placemarkID").GetString(element.placemarkId);
      if (entry.HasMember("name")) entry.GetMember("name").GetString(element.name);
      // Entries p1/x, p1/y and p2/x give three tweens but two ids, so a start applies the
      // templates once per placemark while the step still waits for three ends.
      if (std::find(m_placemarkIds.begin(), m_placemarkIds.end(), element.placemarkId) == m_placemarkIds.end()) {
        m_placemarkIds.push_back(element.placemarkId);
      }
      m_tweens.push_back(std::move(element));
    }
  }
  // A failed parse leaves this empty, so a later call tries again.
  if (!m_templateData) {
    auto data = vitrel::MakeSmart<CZvSmartMapDataCache>();
    JsonAnimationParser parser(data.Get());
    if (parser.Parser(text.c_str())) m_templateData = data;
  }
  return true;
}

void CZvSmartMapAnimationTimeline::startAnimtaion() {
  // A start while the step still plays would report it started twice.
  if (m_playing || m_controller == nullptr) return;
  // Must be set before the templates are applied, because end events are dropped while it is
  // false.
  m_playing = true;
  m_controller->notifyTimelineListeners(name(), veld::kTimelineStateStarted);
  if (m_scene != nullptr && m_templateData) {
    for (const std::string& id : m_placemarkIds) m_scene->applyTemplateAnimations(id, *m_templateData, 0);
  }
  if (m_scene != nullptr) m_scene->notifyAnimationTimelineType(true, m_timelineId, name());
  // A step without tween entries has nothing to wait for.
  if (m_tweens.empty()) finish();
}

// Runs only after a start that found a controller, hence no null check. The flag is cleared first
// so that events arriving during the notifications are ignored. StartAnimations stays last: it may
// carry out a deletion a listener asked for, so no member may be used after it.
void CZvSmartMapAnimationTimeline::finish() {
  m_playing = false;
  m_controller->notifyTimelineListeners(name(), veld::kTimelineStateFinished);
  if (m_scene != nullptr) m_scene->notifyAnimationTimelineType(false, m_timelineId, name());
  m_controller->StartAnimations();
}

void CZvSmartMapAnimationTimeline::onTemplateAnimationEvent(const SmartAnimationEvent& event) {
  if (!m_playing || event.kind != SmartAnimationEvent::kKindTemplateAnimation || !IsEndState(event.state)) return;
  bool changed = false;
  for (TweenElement& element : m_tweens) {
    // One event ends one entry: two entries with the same placemark and name need two end events.
    // An event that matches no open entry leaves the step as it is.
    if (!element.done && element.placemarkId == event.placemarkId && element.name == event.animationName) {
      element.done = true;
      changed = true;
      break;
    }
  }
  if (!changed) return;
  for (const TweenElement& element : m_tweens) {
    if (!element.done) return;
  }
  finish();
}

void CZvSmartMapAnimationTimeline::showElement() {
  veld::CMapAnimationTimeline::showElement();
  if (m_scene != nullptr) m_scene->showComponents(true, m_placemarkIds);
}

void CZvSmartMapAnimationTimeline::hideElement() {
  veld::CMapAnimationTimeline::hideElement();
  if (m_scene != nullptr) m_scene->showComponents(false, m_placemarkIds);
}

void CZvSmartMapAnimationTimeline::resetAnimation() {
  veld::CMapAnimationTimeline::resetAnimation();
  m_playing = false;
  // A start does not clear these marks, so without a reset a replayed step would match no event
  // and never finish.
  for (TweenElement& element : m_tweens) element.done = false;
}

CZvSmartMapJSONCreateAnimations::CZvSmartMapJSONCreateAnimations(SmartAnimationScene* scene, uint64_t logicThreadId)
    : veld::CMapJSONCreateAnimations(nullptr), m_scene(scene) {
  // With no view to supply a logic thread, calls are refused until this id is set.
  setLogicThreadId(logicThreadId);
}

CZvSmartMapJSONCreateAnimations::~CZvSmartMapJSONCreateAnimations() = default;

std::unique_ptr<veld::CMapAnimationTimeline> CZvSmartMapJSONCreateAnimations::makeTimeline(
    const veld::JsonAnimationStep& step) {
  auto timeline = std::make_unique<CZvSmartMapAnimationTimeline>(m_scene, this);
  timeline->setName(step.name);
  timeline->parse(step.json);
  timeline->parseTweenAnimation(step.json);
  return timeline;
}

void CZvSmartMapJSONCreateAnimations::onTemplateAnimationEvent(const SmartAnimationEvent& event) {
  // The steps playing when the event came: a step it finishes starts the
  // next one, which must not take the same event.
  std::vector<CZvSmartMapAnimationTimeline*> playing;
  for (size_t i = 0; i < timelineCount(); ++i) {
    auto* smart = dynamic_cast<CZvSmartMapAnimationTimeline*>(timeline(i));
    if (smart != nullptr && smart->isPlaying()) playing.push_back(smart);
  }
  for (CZvSmartMapAnimationTimeline* smart : playing) smart->onTemplateAnimationEvent(event);
}

}  // namespace smartmap
