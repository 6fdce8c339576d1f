/*
 * Labels that stay shown long enough become exposure notes, which collectors hold until something
 * commits them. The note maker runs per frame, times each label and passes finished notes to the
 * manager. The manager observes the view's mode, page, cache and camera states and commits the
 * collectors when one of them changes, before it adopts new mode values. A commit drops notes that
 * are not visible at that moment and sends the rest to the tracker in batches. The page switches
 * are shared by the whole process and live in one atomic word that the note maker reads.
 */
#include "map_modules/business/exposure_manager.h"

#include <stdio.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "glyph/label_base/base_label_item.h"
#include "glyph/label_base/label_exposure_switches.h"
#include "map_base/core/keys/base36.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/event_track_manager.h"
#include "qtk/dyobj.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr char kExposureTag[] = "exposure_note";

// Shared by all views, built on first use and not guarded by a lock.
ExposureManager::RecommendationSource& RecommendationHook() {
  static ExposureManager::RecommendationSource source;
  return source;
}

// The page switches as the label side's set: listed pages track all labels,
// default pages the flagged ones.
LabelExposureSwitches LabelSwitchesOf(const ExposureSwitches& switches) {
  LabelExposureSwitches labels;
  labels.allLabels = switches.pageListed;
  labels.flaggedLabels = switches.pageDefault;
  labels.timeLimitMs = switches.timeLimitCurrent;
  return labels;
}

// The label side reads the page match through its own switches.
void PublishSwitches(const ExposureSwitches& switches) { SetPointLabelExposureSwitches(LabelSwitchesOf(switches)); }

// The page switches as one word, packed as the label side packs its own
// set, so that views on different devices change them from their own logic
// threads while the labels read them per frame.
uint64_t PackSwitches(const ExposureSwitches& switches) { return PackLabelExposureSwitches(LabelSwitchesOf(switches)); }

// Inverse of PackSwitches. Both go through the label side's functions, so the bit layout is
// defined in one place.
ExposureSwitches UnpackSwitches(uint64_t packed) {
  const LabelExposureSwitches word = UnpackLabelExposureSwitches(packed);
  ExposureSwitches switches;
  switches.pageListed = word.allLabels;
  switches.pageDefault = word.flaggedLabels;
  switches.timeLimitCurrent = word.timeLimitMs;
  return switches;
}

// Starts from the default switch set, so a read before the first attach yields those defaults.
std::atomic<uint64_t>& SwitchWord() {
  static std::atomic<uint64_t> word{PackSwitches(ExposureSwitches())};
  return word;
}

// Changes the page switches as one step and publishes what came of it:
// `change` edits a copy of the current set, which replaces the set unless
// another writer came first (then `change` runs again on its set).
template <typename Change>
void UpdateSwitches(Change change) {
  // A failed exchange reloads `seen`, and the loop applies `change` to that newer set. The weak
  // form may also fail without another writer, so `change` can run more than once and must do
  // nothing but edit its argument.
  std::atomic<uint64_t>& word = SwitchWord();
  uint64_t seen = word.load(std::memory_order_acquire);
  ExposureSwitches next;
  do {
    next = UnpackSwitches(seen);
    change(next);
  } while (!word.compare_exchange_weak(seen, PackSwitches(next), std::memory_order_acq_rel, std::memory_order_acquire));
  PublishSwitches(next);
}

// (type, subtype) of a note by the label's type code; false keeps the
// note's defaults.
bool NoteTypeOf(uint32_t labelType, int32_t labelSubtype, int32_t* type, int32_t* subtype) {
  // The caller ignores the result and relies on unknown types leaving both outputs untouched.
  switch (labelType) {
    // Business labels report subtype 0 whatever subtype the label carries.
    case kExposureLabelBusiness:
      *type = kExposurePoiTypeBusiness;
      *subtype = 0;
      return true;
    case kExposureLabelIndoorA:
    case kExposureLabelIndoorB:
    case kExposureLabelIndoorC:
      *type = kExposurePoiTypeIndoor;
      *subtype = labelSubtype;
      return true;
    case kExposureLabelExternal:
    case kExposureLabelComposite:
      *type = kExposurePoiTypeExternal;
      *subtype = labelSubtype;
      return true;
    case kExposureLabelSmart:
      *type = kExposurePoiTypeSmart;
      *subtype = labelSubtype;
      return true;
    // Writes no subtype, so the note keeps its default one.
    case kExposureLabelScreen:
      *type = kExposurePoiTypeScreen;
      return true;
    default:
      return false;
  }
}

}  // namespace

// One load yields the three values as they were set together, never a mix of two updates.
ExposureSwitches ExposurePageSwitches() { return UnpackSwitches(SwitchWord().load(std::memory_order_acquire)); }

// --- notes --------------------------------------------------------------------

void ExposureNoteInfo::WriteJson(qtk::dyobj::Dyobj& object) const {
  // Zoom and pitch each go out under two keys, so their texts are made once.
  const std::string zoomText = ShortFloatText(zoom, kExposureFloatChars);
  const std::string pitchText = ShortFloatText(pitch, kExposureFloatChars);
  // The codes are looked up when the note is written, so a note that is dropped at commit costs no
  // look-up.
  const AdcodeStatus::Entry codes = AdminCodesOfWorldPoint(mapX, mapY);
  object.SetMember("poiid", poiId);
  object.SetMember("ID", poiId);
  object.SetMember("function", functionCode);
  object.SetMember("entitytype", int64_t{0});
  object.SetMember("zoomer", zoomText);
  object.SetMember("scale", zoomText);
  object.SetMember("pitch", pitchText);
  object.SetMember("tilt", pitchText);
  object.SetMember("poitype", static_cast<int64_t>(poiType));
  object.SetMember("subtype", static_cast<int64_t>(poiSubType));
  // Keys 12 and 3 give "12_3".
  object.SetMember("mainkey_subkey", TrackDecimal(mainKey) + "_" + TrackDecimal(subKey));
  // Collapses the style state to a flag: any value other than 0 is written as 1.
  object.SetMember("stylestate", static_cast<int64_t>(styleState != 0 ? 1 : 0));
  object.SetMember("regionCode", static_cast<int64_t>(codes.country));
  object.SetMember("cityAdCode", static_cast<int64_t>(codes.city));
  object.SetMember("adCode", static_cast<int64_t>(codes.district));
  object.SetMember("extend_param", extendParam);
}

// --- collectors ---------------------------------------------------------------

bool PoiExposureCollector::takeNote(std::unique_ptr<ExposureNoteInfo> note) {
  // The collector owns the note from here on. False tells the manager that nothing was taken, so
  // it does not go on to an immediate commit.
  if (!note) return false;
  m_notes.push_back(std::move(note));
  return true;
}

// Converts origin and size to edges: left 10 and width 100 give right 110. On failure `out` is
// left untouched.
bool ExposureViewportOf(IMapView* view, ScreenRect* out) {
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr || out == nullptr) return false;
  int32_t left = 0, top = 0, width = 0, height = 0;
  posture->getViewport(left, top, width, height);
  out->left = static_cast<float>(left);
  out->top = static_cast<float>(top);
  out->right = static_cast<float>(left + width);
  out->bottom = static_cast<float>(top + height);
  return true;
}

// Sorts the held notes by what is visible now, at commit, not when they were made. The send list
// borrows plain pointers into m_notes, so it must be emptied before or together with the notes.
void PoiExposureCollector::selectShown(const std::vector<ScreenRect>& exclusionRects) {
  ScreenRect viewport;
  const bool haveViewport = ExposureViewportOf(view(), &viewport);
  m_sendList.clear();
  for (const std::unique_ptr<ExposureNoteInfo>& note : m_notes) {
    bool seen = true;
    // Notes that need no check count as seen even without a viewport, and the exclusion rectangles
    // do not apply to them.
    if (note->needsScreenCheck != 0) {
      float sx = 0.0f, sy = 0.0f;
      // The order matters: the projector may be empty, and the projected point is used only after
      // the projection succeeded.
      seen = haveViewport && note->projector && note->projector(note->mapX, note->mapY, &sx, &sy) &&
             ScreenRect::Contains(viewport, sx, sy);
      // Testing `seen` first skips the rectangles for a note that is already out, whose point may
      // never have been computed.
      for (size_t i = 0; seen && i < exclusionRects.size(); ++i) {
        if (ScreenRect::Contains(exclusionRects[i], sx, sy)) seen = false;
      }
    }
    if (seen) {
      m_sendList.push_back(note.get());
    } else if (note->exposureState) {
      // Resetting the shared run lets the label earn a new note later. Without it the run would
      // stay marked as noted, and a label that was covered or off screen at commit would not be
      // reported while it keeps being shown.
      note->exposureState->Reset();
    }
  }
}

void PoiExposureCollector::commit(const MapModeState& modeState, const std::string& /*currPageId*/,
                                  const std::vector<ScreenRect>& exclusionRects) {
  if (m_notes.empty()) return;
  selectShown(exclusionRects);
  if (!m_sendList.empty()) {
    // The records are built and sent before this returns, so the borrowed pointers are not used
    // after the notes are gone.
    EventTrackManager::SendExposurePoiInfo(view(), eventName(), m_sendList, modeState);
    m_sendList.clear();
  }
  // Notes that were not seen are dropped too; they come back only through a new run of their
  // label.
  m_notes.clear();
}

// Works like the POI commit, except that each group is sent under its own name instead of the
// collector's event name.
void GroupedExposureReporter::commit(const MapModeState& modeState, const std::string& /*currPageId*/,
                                     const std::vector<ScreenRect>& exclusionRects) {
  if (m_notes.empty()) return;
  selectShown(exclusionRects);
  // Groups in the order their first note was shown.
  std::vector<std::pair<std::string, std::vector<const ExposureNoteInfo*>>> groups;
  // Maps a group name to its place in `groups`. For notes of groups A, B, A the index holds A at 0
  // and B at 1, and two events go out: A with two notes, then B with one.
  std::unordered_map<std::string, size_t> index;
  for (const ExposureNoteInfo* note : m_sendList) {
    // The group name is the event name, so a note without one has nowhere to go.
    if (note->groupName.empty()) continue;
    // The size before insertion is exactly the place the new group gets on the next line. For a
    // known name emplace changes nothing and returns the existing entry.
    auto found = index.emplace(note->groupName, groups.size());
    if (found.second) groups.emplace_back(note->groupName, std::vector<const ExposureNoteInfo*>());
    groups[found.first->second].second.push_back(note);
  }
  for (const auto& group : groups) EventTrackManager::SendExposurePoiInfo(view(), group.first, group.second, modeState);
  m_sendList.clear();
  m_notes.clear();
}

void ItemExposureCollector::commit(const MapModeState& modeState, const std::string& /*currPageId*/,
                                   const std::vector<ScreenRect>& exclusionRects) {
  // This collector sends notes kept by the view's overlay source, so there is no test for held
  // notes here.
  ExposureItemSource* source = view() != nullptr ? view()->getOverlayExposureSource() : nullptr;
  if (source == nullptr) return;
  ScreenRect viewport;
  // Without a viewport no note counts as seen: every item reports again.
  const bool haveViewport = ExposureViewportOf(view(), &viewport);
  // The callback borrows modeState by reference and may therefore be called only while commitNotes
  // is running.
  source->commitNotes(
      viewport, exclusionRects,
      [this, &modeState, haveViewport](size_t count, const EventTrackManager::ExposureNoteWriter& writer) {
        if (haveViewport) EventTrackManager::SendExposureOverlayInfo(view(), eventName(), count, writer, modeState);
      });
}

// --- manager ------------------------------------------------------------------

ExposureManager::~ExposureManager() { detach(); }

void ExposureManager::SetRecommendationSource(RecommendationSource source) { RecommendationHook() = std::move(source); }

// False without an installed source or when the source itself reports nothing; callers use `out`
// only after true.
bool ExposureManager::Recommendation(IMapView* view, ExposureRecommendation* out) {
  return RecommendationHook() && RecommendationHook()(view, out);
}

// The steps depend on their order: leave the old view, store the new one, observe it, create the
// collectors, then match the page.
void ExposureManager::attach(IMapView* view, const ExposureConfig& config) {
  // Commits and removes whatever belongs to the previous view while m_view still points to it, so
  // attach may be called again on a manager in use.
  detach();
  m_view = view;
  m_config = config;
  if (vitrel::StateMachine* states = view != nullptr ? view->getStateMachine() : nullptr) {
    using vitrel::StateObserver;
    // The manager is both the target of the callback and the owner passed to AddObserver. detach
    // must name the same table, id, method and owner, so an observer added here needs its
    // counterpart there.
    const StateObserver mode = StateObserver::Bind(this, &ExposureManager::onModeStateChanged);
    states->AddObserver(vitrel::kStateTableInt, vitrel::kIntStateMapMode, mode, this);
    states->AddObserver(vitrel::kStateTableInt, vitrel::kIntStateMapState, mode, this);
    states->AddObserver(vitrel::kStateTableInt, vitrel::kIntStateMapTime, mode, this);
    states->AddObserver(vitrel::kStateTableValue, vitrel::kValueStateSpmPageId,
                        StateObserver::Bind(this, &ExposureManager::onPageIdChanged), this);
    states->AddObserver(vitrel::kStateTableInt, vitrel::kIntStateCacheMode,
                        StateObserver::Bind(this, &ExposureManager::onCacheModeChanged), this);
    states->AddObserver(vitrel::kStateTableBool, vitrel::kBoolStateCameraAtRest,
                        StateObserver::Bind(this, &ExposureManager::onCameraRestChanged), this);
    m_observing = true;
    // Picks up the page id that is already set, without waiting for the first change.
    ReadTextState(*states, vitrel::kValueStateSpmPageId, &m_currPageId);
  }
  // A provisional setting; with tracking enabled, the page match at the end of attach decides
  // between listed and default.
  UpdateSwitches([&config](ExposureSwitches& switches) {
    switches.pageListed = config.enabled ? 1 : 0;
    switches.timeLimitCurrent = config.timeLimit;
  });
  if (config.enabled) {
    addCollector(kExposureCollectorPoi, std::make_unique<PoiExposureCollector>());
    addCollector(kExposureCollectorCard, std::make_unique<GroupedExposureReporter>());
    addCollector(kExposureCollectorOverlay, std::make_unique<ItemExposureCollector>());
  }
  // Must follow the creation of the collectors, because the page match hands the event names to
  // the collectors that exist at that time.
  refreshModeState();
}

// Runs from attach and from the destructor, and does nothing harmful when repeated: the flag and
// the empty map skip the work. The view must still be alive when it is called with observers in
// place.
void ExposureManager::detach() {
  if (m_observing && m_view != nullptr) {
    if (vitrel::StateMachine* states = m_view->getStateMachine()) {
      using vitrel::StateObserver;
      const StateObserver mode = StateObserver::Bind(this, &ExposureManager::onModeStateChanged);
      states->RemoveObserver(vitrel::kStateTableInt, vitrel::kIntStateMapMode, mode, this);
      states->RemoveObserver(vitrel::kStateTableInt, vitrel::kIntStateMapState, mode, this);
      states->RemoveObserver(vitrel::kStateTableInt, vitrel::kIntStateMapTime, mode, this);
      states->RemoveObserver(vitrel::kStateTableValue, vitrel::kValueStateSpmPageId,
                             StateObserver::Bind(this, &ExposureManager::onPageIdChanged), this);
      states->RemoveObserver(vitrel::kStateTableInt, vitrel::kIntStateCacheMode,
                             StateObserver::Bind(this, &ExposureManager::onCacheModeChanged), this);
      states->RemoveObserver(vitrel::kStateTableBool, vitrel::kBoolStateCameraAtRest,
                             StateObserver::Bind(this, &ExposureManager::onCameraRestChanged), this);
    }
  }
  m_observing = false;
  // The last commit needs the view for its posture and common values, so it comes before the
  // collectors are destroyed and before m_view is cleared.
  if (!m_collectors.empty()) {
    commitAll();
    m_collectors.clear();
  }
  m_view = nullptr;
}

// Replacing a collector under the same id destroys the old one without a commit; call
// removeCollector first if its notes should go out.
void ExposureManager::addCollector(int32_t id, std::unique_ptr<ExposureCollector> collector) {
  if (!collector) return;
  // The view is copied at this moment, so a collector added before attach has stored the view
  // would not know it.
  collector->m_view = m_view;
  // Captures the manager, which must therefore outlive the collector. Mode, page id and rectangles
  // are read when the callback runs, not when it is made.
  collector->m_commit = [this](ExposureCollector* c) { c->commit(m_modeState, m_currPageId, m_exclusionRects); };
  m_collectors[id] = std::move(collector);
}

void ExposureManager::addNote(ExposureCollector* collector, std::unique_ptr<ExposureNoteInfo> note) {
  if (collector == nullptr || !note) return;
  if (!collector->takeNote(std::move(note))) return;
  // Collectors that commit at once send the note right here. The commit listener is not told about
  // these commits.
  if (collector->commitNow() && collector->m_commit) collector->m_commit(collector);
}

// Held notes go out before the collector is destroyed. The listener runs last and so sees the
// manager without it.
void ExposureManager::removeCollector(int32_t id) {
  auto it = m_collectors.find(id);
  if (it == m_collectors.end()) return;
  it->second->commit(m_modeState, m_currPageId, m_exclusionRects);
  m_collectors.erase(it);
  committed();
}

void ExposureManager::committed() {
  if (m_commitListener) m_commitListener();
}

// A collector without an event name counts as missing, so no notes are gathered that could not be
// sent.
ExposureCollector* ExposureManager::findCollector(int32_t id) const {
  auto it = m_collectors.find(id);
  if (it == m_collectors.end() || !it->second->hasEventName()) return nullptr;
  return it->second.get();
}

// Commits the collectors whose flags share a bit with `flag`. The listener is called once after
// all of them, and also when the matching collectors held no notes.
void ExposureManager::commitFlagged(uint16_t flag) {
  bool any = false;
  for (auto& entry : m_collectors) {
    if ((entry.second->flags() & flag) == 0) continue;
    entry.second->commit(m_modeState, m_currPageId, m_exclusionRects);
    any = true;
  }
  if (any) committed();
}

// Ignores the flags, unlike commitFlagged.
void ExposureManager::commitAll() {
  for (auto& entry : m_collectors) entry.second->commit(m_modeState, m_currPageId, m_exclusionRects);
  if (!m_collectors.empty()) committed();
}

void ExposureManager::setExclusionRects(std::vector<ScreenRect> rects) {
  // Goes first so that notes held so far are judged by the rectangles that applied while they were
  // shown.
  commitFlagged(kExposureFlagExclusion);
  m_exclusionRects = std::move(rects);
}

// Without a view or a state machine the last known values stay, and the page is matched against
// those.
void ExposureManager::refreshModeState() {
  if (m_view != nullptr) {
    if (vitrel::StateMachine* states = m_view->getStateMachine()) {
      m_modeState.mapMode = states->GetInt(vitrel::kIntStateMapMode);
      m_modeState.mapState = states->GetInt(vitrel::kIntStateMapState);
      m_modeState.mapTime = states->GetInt(vitrel::kIntStateMapTime);
    }
  }
  matchPage();
}

// The first page with the current mode and state wins, so the order of the configured pages
// matters when two share both. The map time plays no part.
void ExposureManager::matchPage() {
  if (!m_config.enabled) return;
  const ExposurePage* found = nullptr;
  for (const ExposurePage& page : m_config.pages) {
    if (page.mode == m_modeState.mapMode && page.state == m_modeState.mapState) {
      found = &page;
      break;
    }
  }
  // Both switches change in one update, so a reader sees either the listed page (1 and 0) or the
  // default page (0 and 1) and never both set.
  UpdateSwitches([found](ExposureSwitches& switches) {
    switches.pageListed = found != nullptr ? 1 : 0;
    switches.pageDefault = found != nullptr ? 0 : 1;
  });
  if (found != nullptr) {
    for (auto& entry : m_collectors) {
      entry.second->setEventName(found->eventName);
      // The flag comes from the matched page and concerns the card collector alone.
      if (entry.first == kExposureCollectorCard) entry.second->setCardFlag(found->cardFlag);
    }
  } else {
    // On an unlisted page the default event name is given to the POI collector alone.
    auto poi = m_collectors.find(kExposureCollectorPoi);
    if (poi != m_collectors.end()) poi->second->setEventName(kExposureDefaultPoiEvent);
  }
}

// Serves three states, so it ignores the value passed in and reads all three again.
void ExposureManager::onModeStateChanged(int32_t* /*value*/) {
  vitrel::StateMachine* states = m_view != nullptr ? m_view->getStateMachine() : nullptr;
  if (states == nullptr) return;
  MapModeState now;
  now.mapMode = states->GetInt(vitrel::kIntStateMapMode);
  now.mapState = states->GetInt(vitrel::kIntStateMapState);
  now.mapTime = states->GetInt(vitrel::kIntStateMapTime);
  // A notification that leaves the three values as they were must not split the held notes into an
  // extra commit.
  if (now == m_modeState) return;
  // The held notes were seen under the old mode and state.
  commitFlagged(kExposureFlagModeState);
  // Has to follow the commit: it replaces the mode values and event names under which the held
  // notes are sent.
  refreshModeState();
}

void ExposureManager::onPageIdChanged(vitrel::Value* value) {
  commitFlagged(kExposureFlagPageId);
  // A null value clears the stored id.
  m_currPageId = value != nullptr ? value->ToString() : std::string();
}

void ExposureManager::onCacheModeChanged(int32_t* value) {
  // Flushes all collectors regardless of their flags when the cache mode takes this one value;
  // other modes do nothing here.
  if (value != nullptr && *value == kExposureFlushCacheMode) commitAll();
}

// The value is ignored, so held notes are committed both when the camera comes to rest and when it
// starts to move.
void ExposureManager::onCameraRestChanged(bool* /*value*/) { commitFlagged(kExposureFlagCameraRest); }

// --- note maker -----------------------------------------------------------------

void PoiExposureNoteMaker::collectFrame(BaseLabelItem* const* labels, size_t count, int64_t nowMs) {
  // Expects one call per frame with all labels shown in it, each label key at most once: a second
  // visit in the same frame would fail the test for consecutive frames and restart the run.
  ++m_frame;
  // One snapshot serves the whole frame, so all labels are measured against the same time limit
  // even if another view changes it.
  const ExposureSwitches switches = ExposurePageSwitches();
  const bool tracking = switches.pageListed != 0 || switches.pageDefault != 0;
  // May be null while tracking is on. The runs are then still timed, and a label that has passed
  // the limit is noted as soon as a collector with an event name appears.
  ExposureCollector* collector = tracking ? m_manager->findCollector(kExposureCollectorPoi) : nullptr;
  if (tracking) {
    for (size_t i = 0; i < count; ++i) {
      BaseLabelItem* label = labels[i];
      if (label == nullptr) continue;
      Run& run = m_runs[label->GetLabelKey()];
      // Shared with the note, which may be held longer than the run stays in m_runs.
      if (!run.state) run.state = std::make_shared<ExposureRunState>();
      ExposureRunState& state = *run.state;
      // A gap of frames ends the run; a reset one starts again.
      if (run.frame + 1 != m_frame || state.start < 0) {
        state.start = nowMs;
        state.noted = 0;
      }
      run.frame = m_frame;
      // With a limit of 1000 and a run that began at 5000, time 5999 is still too early and 6000
      // makes the note. Marking the run as noted limits it to one note until it restarts.
      if (state.noted != 0 || collector == nullptr || nowMs - state.start < switches.timeLimitCurrent) continue;
      state.noted = 1;
      m_manager->addNote(collector, makeNote(label, run.state));
    }
  }
  // Runs of labels that were not shown in this frame end.
  for (auto it = m_runs.begin(); it != m_runs.end();) {
    // With tracking off the loop above refreshes no run, so this removes them all and timing
    // starts afresh when tracking returns.
    if (it->second.frame != m_frame) {
      it = m_runs.erase(it);
    } else {
      ++it;
    }
  }
}

// The result is borrowed, and a later collectFrame may end the run, so it should not be kept
// across frames.
const ExposureRunState* PoiExposureNoteMaker::runOf(uint64_t key) const {
  auto it = m_runs.find(key);
  return it != m_runs.end() ? it->second.state.get() : nullptr;
}

std::unique_ptr<ExposureNoteInfo> PoiExposureNoteMaker::makeNote(BaseLabelItem* label,
                                                                 const std::shared_ptr<ExposureRunState>& run) {
  auto note = std::make_unique<ExposureNoteInfo>();
  label->GetPosition(&note->mapX, &note->mapY);
  IMapView* view = m_manager->view();
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture != nullptr) {
    // Called at commit time, possibly many frames later, through a plain pointer to the posture,
    // which must still exist then. Without a posture the projector stays empty, and a note that
    // needs the screen check is dropped.
    note->projector = [posture](double x, double y, float* sx, float* sy) {
      return posture->p20ToScreen(x, y, false, *sx, *sy);
    };
    // Pitch and zoom are those of the moment the note is made, whereas the screen check uses the
    // camera at commit.
    note->pitch = posture->getPitchAngle();
    note->zoom = posture->getZoomLevel();
  }
  LabelRecordInfo info;
  label->GetRecordInfo(&info);
  // The first id that is not empty wins, then the default code, so this value is filled in on each
  // path.
  if (!info.firstId.empty()) {
    note->functionCode = info.firstId;
  } else if (!info.secondId.empty()) {
    note->functionCode = info.secondId;
  } else {
    note->functionCode = kDefaultFunctionCode;
  }
  // These labels carry their own POI type; the others are mapped from the label type, and an
  // unmapped one keeps the note's defaults.
  if (label->label_type == kExposureLabelOwnType) {
    note->poiType = label->GetAttributeType();
    note->poiSubType = info.subtype;
  } else {
    NoteTypeOf(label->label_type, info.subtype, &note->poiType, &note->poiSubType);
  }
  note->mainKey = info.styleA;
  note->subKey = info.styleB;
  note->styleState = static_cast<uint8_t>(label->GetStyleDisplayState());
  // Screen labels skip the viewport and exclusion tests and therefore count as seen at commit.
  note->needsScreenCheck = label->label_type == kExposureLabelScreen ? 0 : 1;
  // The id is either the decimal POI id or the label key in base 36, where key 36 is written "10".
  if (label->poi_flag != 0) {
    note->poiId = std::to_string(label->GetPoiId());
  } else {
    char digits[maco::kBase36BufferSize];
    maco::EncodeBase36(label->GetLabelKey(), digits);
    note->poiId = digits;
  }
  if (info.hasExtension) note->extendParam = info.extension;
  // Gives the commit a way back to the run, so a note that was not seen can restart it.
  note->exposureState = run;
  return note;
}

// --- senders ----------------------------------------------------------------------

namespace {

// Builds the shared part once, then one record per batch. All of it runs before the function
// returns, so the writer may refer to the caller's data.
void SendExposureBatches(IMapView* view, const std::string& eventName, size_t count,
                         const EventTrackManager::ExposureNoteWriter& writer, const MapModeState& modeState,
                         bool withRecommendation) {
  IBehaviorTracker* tracker = IBehaviorTracker::Active();
  if (tracker == nullptr || view == nullptr || count == 0) return;
  TrackRecord common;
  EventTrackManager::AddCommonValues(view, &common);
  // Takes over just some of the common values; zoom and pitch are left out because POI notes carry
  // their own.
  TrackRecord base;
  base["styleversion"] = common["styleversion"];
  // The mode comes from the argument, not from the common values: a commit caused by a mode change
  // runs when the view already has the new mode, while the notes belong to the old one.
  base["mapMode"] = TrackDecimal(modeState.mapMode);
  base["mapState"] = TrackDecimal(modeState.mapState);
  base["mapTime"] = TrackDecimal(modeState.mapTime);
  base["center_lon"] = common["center_lon"];
  base["center_lat"] = common["center_lat"];
  base["currPageId"] = common["currPageId"];
  base["skinStyle"] = common["skinStyle"];
  ExposureRecommendation figures;
  // Figures with a count below 1 add no entry, and neither do figures that cannot be written as
  // JSON.
  if (withRecommendation && ExposureManager::Recommendation(view, &figures) && figures.count >= 1) {
    qtk::dyobj::Dyobj object(new qtk::dyobj::details::DyobjAllocator());
    object.SetMember("count", static_cast<int64_t>(figures.count));
    object.SetMember("same", static_cast<int64_t>(figures.same));
    object.SetMember("show", static_cast<int64_t>(figures.show));
    object.SetMember("level", static_cast<int64_t>(figures.level));
    std::string text;
    if (object.ToJson(text, false)) {
      VELD_LOGI(kExposureTag, "recommendation %s", text.c_str());
      base["recommendation"] = text;
    }
  }
  VELD_LOGI(kExposureTag, "To commit exposure note count %d, curr time limit %d.", static_cast<int32_t>(count),
            ExposurePageSwitches().timeLimitCurrent);
  // With batches of 32, 70 notes are sent as 0 to 31, 32 to 63 and 64 to 69. The minimum below
  // ends the last batch at the count.
  for (size_t first = 0; first < count; first += kExposureBatchNotes) {
    const size_t last = std::min(count, first + kExposureBatchNotes);
    qtk::dyobj::Dyobj list(new qtk::dyobj::details::DyobjAllocator());
    list.SetKind(qtk::dyobj::kDyobjArray);
    for (size_t i = first; i < last; ++i) {
      qtk::dyobj::Dyobj object(list.Allocator());
      object.SetKind(qtk::dyobj::kDyobjObject);
      // The index runs over all notes and does not restart per batch: the second batch begins with
      // note 32.
      writer(i, object);
      list.Append(object);
    }
    // A copy per batch keeps the shared part free of the previous batch's notes.
    TrackRecord record = base;
    // JSON has no form for a NaN or infinite value: such a batch is not
    // sent rather than sent broken.
    if (!list.ToJson(record["ExposureNotes"], false)) {
      VELD_LOGE(kExposureTag, "exposure notes %d to %d not written", static_cast<int32_t>(first),
                static_cast<int32_t>(last));
      // Gives up this batch alone; the following ones are still sent.
      continue;
    }
    tracker->trackExposure(eventName, record);
  }
}

}  // namespace

void EventTrackManager::SendExposurePoiInfo(IMapView* view, const std::string& eventName,
                                            const std::vector<const ExposureNoteInfo*>& notes,
                                            const MapModeState& modeState) {
  if (eventName.empty()) return;
  // The lambda borrows `notes`, which is enough because the batches are finished before the call
  // returns.
  SendExposureBatches(
      view, eventName, notes.size(), [&notes](size_t i, qtk::dyobj::Dyobj& object) { notes[i]->WriteJson(object); },
      modeState, true);
}

void EventTrackManager::SendExposureOverlayInfo(IMapView* view, const std::string& eventName, size_t count,
                                                const ExposureNoteWriter& writer, const MapModeState& modeState) {
  // Calling an empty std::function would throw, so the test comes before the first batch.
  if (!writer) return;
  // Overlay records go out without the recommendation figures.
  SendExposureBatches(view, eventName, count, writer, modeState, false);
}

}  // namespace veld
