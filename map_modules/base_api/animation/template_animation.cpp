/*
 * Drives a set of track chains as one animation and mirrors its progress in state attributes. Each
 * entry of m_tracks is the head of a chain linked by getNext, and m_attributes groups the output
 * attributes by key so that each head is started and stepped with the list for its own key.
 * Attributes therefore have to be set before startTracks. Stepping, pausing, resuming and
 * force-ending act on the chains first and then write the matching state to the attributes under
 * the state key.
 */
#include "map_modules/base_api/animation/template_animation.h"

#include "map_modules/base_api/animation/template_animation_records.h"

namespace {

// Gives attributesOf something to return by reference when a key has no entry; being static, it
// outlives each call.
const Animation::AttributeList& TemplateAnimNoAttributes() {
  static const Animation::AttributeList kNone;
  return kNone;
}

// Whether some track of the chain starting at `track` has `attributeId` and
// would change something.
bool TemplateAnimChainChanges(const Animation::AttributeTrack* track, int32_t attributeId) {
  for (const Animation::AttributeTrack* t = track; t != nullptr; t = t->getNext()) {
    if (t->getAttributeId() == attributeId && t->changes()) return true;
  }
  return false;
}

}  // namespace

void TemplateAnimation::step() {
  if (m_attributes.empty()) {
    // With no attributes there is nothing to write to, so the animation is ended rather than left
    // running without effect.
    forceEnd();
    return;
  }
  for (const vitrel::SmartPtr<Animation::AttributeTrack>& track : m_tracks) {
    track->step(attributesOf(track->getAttributeKey()));
  }
  // Taken after the tracks have moved, so the step that finishes the last chain already publishes
  // the finished state.
  const int32_t state =
      getState() == Animation::kTrackFinished ? veld::kAnimAttrStateFinished : veld::kAnimAttrStateRunning;
  setStateAttributes(state, true);
}

void TemplateAnimation::forceEnd() {
  for (const vitrel::SmartPtr<Animation::AttributeTrack>& track : m_tracks) track->forceEndChain();
  setStateAttributes(veld::kAnimAttrStateFinished, false);
}

void TemplateAnimation::pause() {
  for (const vitrel::SmartPtr<Animation::AttributeTrack>& track : m_tracks) track->pauseChain();
  setStateAttributes(veld::kAnimAttrStatePaused, false);
}

void TemplateAnimation::resume() {
  for (const vitrel::SmartPtr<Animation::AttributeTrack>& track : m_tracks) track->resumeChain();
  // The state goes back to ready, not running; the next step writes running or finished.
  setStateAttributes(veld::kAnimAttrStateReady, false);
}

// The first chain that is not finished decides: chains reading finished, stepped and started give
// stepped. An animation without tracks counts as finished, so the manager drops it at its next
// update.
int32_t TemplateAnimation::getState() const {
  for (const vitrel::SmartPtr<Animation::AttributeTrack>& track : m_tracks) {
    const int32_t state = track->chainState();
    if (state != Animation::kTrackFinished) return state;
  }
  return Animation::kTrackFinished;
}

void TemplateAnimation::setAttributes(const Animation::AttributeList& attributes) {
  for (const vitrel::SmartPtr<veld::AnimationAttribute>& attribute : attributes) {
    // Lists grow with each call, so passing the same attribute twice makes it appear twice under
    // its key. Null entries are skipped.
    if (attribute) m_attributes[attribute->getKey()].push_back(attribute);
  }
}

void TemplateAnimation::startTracks() {
  for (const vitrel::SmartPtr<Animation::AttributeTrack>& track : m_tracks) {
    track->start(attributesOf(track->getAttributeKey()));
  }
}

void TemplateAnimation::setValues(const TemplateAnimationValues& values) { m_level = values.level; }

void TemplateAnimation::applyParameters(const TemplateAnimationRecord* record) {
  // A null record leaves the frame rate as it was.
  if (record != nullptr) m_frameRate = record->header.frameRate;
}

bool TemplateAnimation::conflictsWith(const TemplateAnimation* other) const {
  if (other == nullptr) return false;
  for (const vitrel::SmartPtr<Animation::AttributeTrack>& head : m_tracks) {
    for (const Animation::AttributeTrack* t = head.Get(); t != nullptr; t = t->getNext()) {
      // Tracks that would change nothing cannot conflict, on either side. Two animations that both
      // carry a track for attribute 3 conflict only if each has one there that changes something.
      if (!t->changes()) continue;
      for (const vitrel::SmartPtr<Animation::AttributeTrack>& theirs : other->m_tracks) {
        if (TemplateAnimChainChanges(theirs.Get(), t->getAttributeId())) return true;
      }
    }
  }
  return false;
}

double TemplateAnimation::deviation() const {
  for (const vitrel::SmartPtr<Animation::AttributeTrack>& head : m_tracks) {
    for (const Animation::AttributeTrack* t = head.Get(); t != nullptr; t = t->getNext()) {
      const auto* translation = dynamic_cast<const Animation::TranslationTrack*>(t);
      // The first translation track found supplies the value, in the order of the chains and then
      // along each chain; later ones are not looked at.
      if (translation != nullptr) return translation->deviation();
    }
  }
  return 0.0;
}

void TemplateAnimation::addTrack(Animation::AttributeTrack* track) {
  if (track != nullptr) m_tracks.emplace_back(track);
}

const Animation::AttributeList& TemplateAnimation::attributesOf(int32_t key) const {
  // Uses find because operator[] would insert an empty list for an unknown key and is not
  // available in a const method.
  auto it = m_attributes.find(key);
  return it != m_attributes.end() ? it->second : TemplateAnimNoAttributes();
}

bool TemplateAnimation::hasStateAttributes() const { return !attributesOf(veld::kAnimAttrKeyState).empty(); }

bool TemplateAnimation::hasReadyStateAttribute() const {
  for (const vitrel::SmartPtr<veld::AnimationAttribute>& attribute : attributesOf(veld::kAnimAttrKeyState)) {
    if (attribute->getState() == veld::kAnimAttrStateReady) return true;
  }
  return false;
}

void TemplateAnimation::setStateAttributes(int32_t state, bool flag) {
  for (const vitrel::SmartPtr<veld::AnimationAttribute>& attribute : attributesOf(veld::kAnimAttrKeyState)) {
    // The flag is raised before the state is written, and only step asks for it; the other callers
    // change the state alone.
    if (flag) attribute->setFlag(veld::kAnimAttrFlagState);
    attribute->setState(state);
  }
}

void TimeTemplateTracks(TemplateAnimation* animation, const TemplateAnimationHeader& header) {
  if (animation == nullptr) return;
  for (const vitrel::SmartPtr<Animation::AttributeTrack>& head : animation->getTracks()) {
    for (Animation::AttributeTrack* track = head.Get(); track != nullptr; track = track->getNext()) {
      // Each track gets the full values, not a share: with a duration of 300 and a delay of 50,
      // both tracks of a two-track chain are set to 300 and 50.
      track->setDuration(header.duration);
      track->setDelay(header.delay);
      track->setOptions(header.trackOptionA, header.trackOptionB);
    }
  }
}
