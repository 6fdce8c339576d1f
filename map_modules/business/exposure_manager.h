// Exposure notes and records: which POIs, cards and overlays the user
// actually saw.
//
// Label, card and overlay code write an exposure note for each item that
// stayed visible long enough (for POI labels, PoiExposureNoteMaker below:
// once per run of consecutive frames in which the label is shown, when the
// run has lasted the current time limit). Each view keeps one
// ExposureManager with one collector per kind of item; the collectors hold
// the notes and commit them in batches to the host's behaviour tracker
// whenever the view's context changes (map mode, time or state, a forced
// flush, the camera coming to rest, the exclusion rectangles, or a tap: the
// tap paths call commitAll before they send anything).
//
// Threads: the view's logic thread only (state notifications, notes and
// commits). The page switches are process-wide and written there too.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/param/map_mode_state.h"
#include "map_modules/business/track_utilities.h"

namespace qtk {
namespace dyobj {
class Dyobj;
}  // namespace dyobj
}  // namespace qtk

namespace vitrel {
class Value;
}  // namespace vitrel

namespace veld {
class BaseLabelItem;
}  // namespace veld

namespace veld {

class IMapView;

// Collector ids.
inline constexpr int32_t kExposureCollectorPoi = 1;
inline constexpr int32_t kExposureCollectorOverlay = 3;
inline constexpr int32_t kExposureCollectorCard = 4;

// Commit flags: a collector is committed by commitFlagged(flag) when its
// mask holds the flag.
inline constexpr uint16_t kExposureFlagModeState = 1;
inline constexpr uint16_t kExposureFlagCameraRest = 2;
inline constexpr uint16_t kExposureFlagPageId = 4;  // no collector has it
inline constexpr uint16_t kExposureFlagExclusion = 8;
// The mask every collector is created with (bits 1, 2 and 8).
inline constexpr uint16_t kExposureCollectorFlags =
    kExposureFlagModeState | kExposureFlagCameraRest | kExposureFlagExclusion;

// Notes per exposure record.
inline constexpr size_t kExposureBatchNotes = 32;
// Event name of POI notes when no page entry matches.
inline constexpr char kExposureDefaultPoiEvent[] = "orvo.P00063.0.D114";
// Integer state 49 at this value flushes every collector.
inline constexpr int32_t kExposureFlushCacheMode = 3;

// Label type codes and the note types they give.
inline constexpr uint32_t kExposureLabelBusiness = 0x10040;
inline constexpr uint32_t kExposureLabelIndoorA = 0x10200;
inline constexpr uint32_t kExposureLabelIndoorB = 0x200002;
inline constexpr uint32_t kExposureLabelIndoorC = 0x400000;
inline constexpr uint32_t kExposureLabelExternal = 0x10400;
inline constexpr uint32_t kExposureLabelComposite = 0x200001;
inline constexpr uint32_t kExposureLabelOwnType = 0x11000;
inline constexpr uint32_t kExposureLabelSmart = 0x1000000;
inline constexpr uint32_t kExposureLabelScreen = 0x1000001;
inline constexpr int32_t kExposurePoiTypeBusiness = 2;
inline constexpr int32_t kExposurePoiTypeExternal = 3;
inline constexpr int32_t kExposurePoiTypeIndoor = 4;
inline constexpr int32_t kExposurePoiTypeSmart = 7;
inline constexpr int32_t kExposurePoiTypeScreen = 8;

// The visibility run of one label, shared by the label's tracking and its
// note: `start` in milliseconds (-1: no run), `noted` once the run gave a
// note. A reset lets the label be noted again.
struct ExposureRunState {
  int64_t start = -1;
  uint8_t noted = 0;

  void Reset() {
    start = -1;
    noted = 0;
  }
};

// The page match, published for the label side: whether the current map
// mode and state matched a page entry, whether the default page applies,
// and the current time limit in milliseconds. One process-wide set, which
// views on different devices change from their own logic threads: a read
// gives a whole set one change left.
struct ExposureSwitches {
  uint8_t pageListed = 0;
  uint8_t pageDefault = 0;
  int32_t timeLimitCurrent = 0;
};
ExposureSwitches ExposurePageSwitches();

// A page entry of the exposure configuration.
struct ExposurePage {
  int32_t mode = 0;
  int32_t state = 0;
  uint8_t cardFlag = 0;
  std::string eventName;
};

// The exposure configuration of a view (its user parameters hold it).
struct ExposureConfig {
  bool enabled = false;
  int32_t timeLimit = 0;
  std::vector<ExposurePage> pages;
};

// Maps a level-20 world point to the screen for the current camera; false
// when it cannot be projected.
using ExposureProjector = std::function<bool(double x, double y, float* sx, float* sy)>;

// One POI exposure note, filled from the label when it is made.
struct ExposureNoteInfo {
  double mapX = 0.0;
  double mapY = 0.0;
  ExposureProjector projector;
  std::string functionCode;
  int32_t poiType = 0;
  int32_t poiSubType = 0;
  int32_t mainKey = 0;
  int32_t subKey = 0;
  float pitch = 0.0f;
  float zoom = 0.0f;
  uint8_t styleState = 0;
  uint8_t needsScreenCheck = 1;
  std::string poiId;
  std::string extendParam;
  // The report a grouped collector sends the note in (empty: none).
  std::string groupName;
  std::shared_ptr<ExposureRunState> exposureState;

  // Writes the note's members into `object`.
  void WriteJson(qtk::dyobj::Dyobj& object) const;
};

// A collector of one kind of item.
class ExposureCollector {
 public:
  virtual ~ExposureCollector() = default;
  // Asked after each added note; true commits the collector at once.
  virtual bool commitNow() { return false; }
  // Sends the held notes.
  virtual void commit(const MapModeState& modeState, const std::string& currPageId,
                      const std::vector<ScreenRect>& exclusionRects) = 0;
  // Takes a note (the POI kind holds ExposureNoteInfo notes; other kinds
  // refuse them and answer false).
  virtual bool takeNote(std::unique_ptr<ExposureNoteInfo> note) {
    (void)note;
    return false;
  }
  bool hasEventName() const { return !m_eventName.empty(); }
  // Whether the collector reports: for the plain kinds, whether it has an
  // event name.
  virtual bool isEnabled() const { return hasEventName(); }
  void setEventName(const std::string& name) { m_eventName = name; }
  const std::string& eventName() const { return m_eventName; }

  IMapView* view() const { return m_view; }
  uint16_t flags() const { return m_flags; }
  void setFlags(uint16_t flags) { m_flags = flags; }
  void setCardFlag(uint8_t flag) { m_cardFlag = flag; }
  uint8_t cardFlag() const { return m_cardFlag; }

 private:
  friend class ExposureManager;
  IMapView* m_view = nullptr;
  uint16_t m_flags = kExposureCollectorFlags;
  uint8_t m_cardFlag = 0;
  std::function<void(ExposureCollector*)> m_commit;
  std::string m_eventName;
};

// The POI label collector: at a commit, the notes seen on the screen (those
// that need no screen test, and those whose point lies in the viewport and
// outside every exclusion rectangle) go out in one report under the
// collector's event name.
class PoiExposureCollector : public ExposureCollector {
 public:
  void commit(const MapModeState& modeState, const std::string& currPageId,
              const std::vector<ScreenRect>& exclusionRects) override;
  bool takeNote(std::unique_ptr<ExposureNoteInfo> note) override;
  size_t noteCount() const { return m_notes.size(); }

 protected:
  // Fills the send list with the notes seen on the screen; the runs of the
  // others restart.
  void selectShown(const std::vector<ScreenRect>& exclusionRects);
  std::vector<std::unique_ptr<ExposureNoteInfo>> m_notes;
  std::vector<const ExposureNoteInfo*> m_sendList;
};

// The grouped collector (kind 4): the notes seen on the screen go out in
// one report per group name, under that name; notes without a group name
// are dropped with the others and never sent. Its enabled answer is its
// own flag (off as made), not its event name.
class GroupedExposureReporter : public PoiExposureCollector {
 public:
  void commit(const MapModeState& modeState, const std::string& currPageId,
              const std::vector<ScreenRect>& exclusionRects) override;
  bool isEnabled() const override { return m_enabled; }

 private:
  bool m_enabled = false;
};

// Where the overlay collector's notes are kept: the view's overlays keep
// an exposure record per item that stayed shown long enough (the view
// hands out its keeper, IMapView::getOverlayExposureSource).
class ExposureItemSource {
 public:
  // Sends `count` notes, note i written by `writer`.
  using Send = std::function<void(size_t count, const std::function<void(size_t, qtk::dyobj::Dyobj&)>& writer)>;

  virtual ~ExposureItemSource() = default;
  // Hands the kept notes whose point lies in `viewport` and in none of
  // `exclusions` to `send` (once, when there is one), lets the items of the
  // others report again, and forgets every note.
  virtual void commitNotes(const ScreenRect& viewport, const std::vector<ScreenRect>& exclusions, const Send& send) = 0;
};

// The overlay collector (kind 3): holds no notes of its own (takeNote
// refuses them); its commit sends the notes the view's overlays keep,
// those seen on the screen, under the collector's event name through
// EventTrackManager::SendExposureOverlayInfo.
class ItemExposureCollector : public ExposureCollector {
 public:
  void commit(const MapModeState& modeState, const std::string& currPageId,
              const std::vector<ScreenRect>& exclusionRects) override;
};

// The viewport of `view`'s posture as a screen rectangle; false without a
// posture.
bool ExposureViewportOf(IMapView* view, ScreenRect* out);

// The recommendation figures of the view's label controller.
struct ExposureRecommendation {
  int32_t count = 0;
  int32_t same = 0;
  int32_t show = 0;
  int32_t level = 0;
};

class ExposureManager {
 public:
  // Gives the label controller's recommendation figures; false when there
  // are none (the view side installs it; without it no figures are sent).
  using RecommendationSource = std::function<bool(IMapView* view, ExposureRecommendation* out)>;

  ExposureManager() = default;
  ~ExposureManager();
  ExposureManager(const ExposureManager&) = delete;
  ExposureManager& operator=(const ExposureManager&) = delete;

  // Registers the state observers, applies `config`, creates the
  // collectors 1, 4 and 3 when exposure is enabled, and matches the page.
  void attach(IMapView* view, const ExposureConfig& config);
  // Removes the observers, commits and destroys every collector.
  void detach();

  // Replaces (and destroys) a collector with the same id.
  void addCollector(int32_t id, std::unique_ptr<ExposureCollector> collector);
  // Hands the note to the collector; commits it at once when it asks so.
  void addNote(ExposureCollector* collector, std::unique_ptr<ExposureNoteInfo> note);
  // Commits the collector once and destroys it.
  void removeCollector(int32_t id);
  // Null also for a collector without an event name.
  ExposureCollector* findCollector(int32_t id) const;
  void commitFlagged(uint16_t flag);
  void commitAll();
  // Commits flag 8, then keeps the rectangles.
  void setExclusionRects(std::vector<ScreenRect> rects);
  // Told after each commit of one or more collectors (commitFlagged,
  // commitAll, removeCollector), once the commit's records went.
  void setCommitListener(std::function<void()> listener) { m_commitListener = std::move(listener); }

  const MapModeState& modeState() const { return m_modeState; }
  const std::string& currPageId() const { return m_currPageId; }
  IMapView* view() const { return m_view; }

  static void SetRecommendationSource(RecommendationSource source);
  static bool Recommendation(IMapView* view, ExposureRecommendation* out);

 private:
  void refreshModeState();
  void matchPage();
  void onModeStateChanged(int32_t* value);
  void onPageIdChanged(vitrel::Value* value);
  void onCacheModeChanged(int32_t* value);
  void onCameraRestChanged(bool* value);
  void committed();

  IMapView* m_view = nullptr;
  ExposureConfig m_config;
  MapModeState m_modeState;
  std::string m_currPageId;
  std::unordered_map<int32_t, std::unique_ptr<ExposureCollector>> m_collectors;
  std::vector<ScreenRect> m_exclusionRects;
  std::function<void()> m_commitListener;
  bool m_observing = false;
};

// Makes the POI notes of the shown labels, frame by frame: a label shown
// on consecutive frames for the current time limit gets one note per run.
class PoiExposureNoteMaker {
 public:
  // `manager` outlives the maker.
  explicit PoiExposureNoteMaker(ExposureManager* manager) : m_manager(manager) {}

  // One frame: `labels` are the labels shown in it (null entries are
  // skipped), `nowMs` the frame's time. Runs of labels not shown end.
  void collectFrame(BaseLabelItem* const* labels, size_t count, int64_t nowMs);

  // The run of the label with `key` (null when it is not shown).
  const ExposureRunState* runOf(uint64_t key) const;

 private:
  struct Run {
    std::shared_ptr<ExposureRunState> state;
    uint64_t frame = 0;
  };
  std::unique_ptr<ExposureNoteInfo> makeNote(BaseLabelItem* label, const std::shared_ptr<ExposureRunState>& run);

  ExposureManager* m_manager;
  std::unordered_map<uint64_t, Run> m_runs;
  uint64_t m_frame = 0;
};

}  // namespace veld
