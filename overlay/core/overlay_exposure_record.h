// Overlay exposure records: what an item showed, where and at which camera
// state, kept by the view's overlay exposure channel until its next flush,
// which sends the records whose point is really on the screen as one batch
// and resets the exposure state of the others, so that their items report
// again the next time they are drawn.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_modules/business/exposure_manager.h"
#include "map_modules/business/track_utilities.h"
#include "overlay/core/map_overlay_types.h"
#include "qtk/dyobj.h"

namespace veld {

class IMapView;
class MapBaseOverlayItem;
struct ItemExposureState;

// What toJson may use besides the record: the administrative-code look-up
// (fills `out` for longitude and latitude in 1/1,000,000 degree), absent
// when the view has none.
struct ExposureJsonContext {
  std::function<void(int64_t longitudeE6, int64_t latitudeE6, AdcodeStatus* out)> adcodeLookup;
};

class OverlayExposureRecord {
 public:
  // Converts the record's level-20 position to a screen point; false when
  // the point cannot be projected.
  using ScreenPointFunction = std::function<bool(double x, double y, double z, float* sx, float* sy)>;

  OverlayExposureRecord() = default;
  virtual ~OverlayExposureRecord();

  // Writes the record's members into the object `out`.
  virtual void toJson(qtk::dyobj::Dyobj& out, const ExposureJsonContext& context) const;
  virtual bool needsScreenCheck() const { return m_needsScreenCheck; }

  Coord3D<double> position;
  ScreenPointFunction screenPoint;
  std::string functionCode;
  std::shared_ptr<ItemExposureState> exposureState;
  float pitch = 0.0f;
  float zoom = 0.0f;
  bool m_needsScreenCheck = true;
  int32_t itemId = -1;
  std::string featureName;
};

// Fills `record` from `item` and the camera of `view` (run once, when the
// item base creates the record).
void fillExposureRecord(OverlayExposureRecord* record, const MapBaseOverlayItem* item, IMapView* view,
                        const std::shared_ptr<ItemExposureState>& state);

// The per-view overlay exposure channel (tracking kind 3): the source of
// the notes of the view's overlay exposure collector, which commits them
// with the view's other exposure notes. Logic thread only; not locked.
class OverlayExposureTracker : public ExposureItemSource {
 public:
  // Hands one batch of visible records to the tracking (channel name,
  // records, reason). Without a sender nothing is sent.
  using Sender = std::function<void(const std::string& channel,
                                    const std::vector<const OverlayExposureRecord*>& records, int32_t reason)>;
  // The viewport (left, top, right, bottom) in pixels.
  struct Rect {
    float left = 0.0f;
    float top = 0.0f;
    float right = 0.0f;
    float bottom = 0.0f;
  };

  OverlayExposureTracker() = default;
  ~OverlayExposureTracker() override;

  void setSender(Sender sender) { m_sender = std::move(sender); }
  void setChannelName(const std::string& name) { m_channelName = name; }
  bool hasChannelName() const { return !m_channelName.empty(); }
  const std::string& getChannelName() const { return m_channelName; }

  // Pending records kept at most between two flushes.
  static constexpr size_t kMaxPendingRecords = 4096;

  // Keeps `record` until the next flush; false (the record dropped) for
  // null or when kMaxPendingRecords are pending, as when nobody flushes the
  // channel.
  bool addRecord(std::unique_ptr<OverlayExposureRecord> record);
  size_t getPendingCount() const { return m_pending.size(); }

  // Sends the pending records whose screen point lies in `viewport` and in
  // none of `exclusions`; resets the exposure state of the others; then
  // deletes every pending record. Returns the number handed to the
  // sender (0 without one).
  int32_t flush(int32_t reason, const Rect& viewport, const std::vector<Rect>& exclusions);
  // ExposureItemSource: flush with the exposure collector's rectangles;
  // each record writes itself (toJson), its administrative codes looked
  // up through the installed tracking code source.
  void commitNotes(const ScreenRect& viewport, const std::vector<ScreenRect>& exclusions, const Send& send) override;

 private:
  // Fills m_visible with the pending records seen on the screen; the
  // others' items report again.
  void selectVisible(const Rect& viewport, const std::vector<Rect>& exclusions);

  std::vector<std::unique_ptr<OverlayExposureRecord>> m_pending;
  std::vector<const OverlayExposureRecord*> m_visible;
  std::string m_channelName;
  Sender m_sender;
};

// The views' tracking registry: one channel per view and tracking kind
// (kind 3 the overlays' exposures, the others the further tracking kinds),
// in one bounded process-wide table. A channel's notes leave only through
// the view's exposure collector, which hands them to telemetry. Channels
// are not owned; a view unregisters them (or all of its own) before they
// go.
class BehaviourTracker {
 public:
  static constexpr int32_t kKindOverlays = 3;
  // The most channels the table keeps (all views and kinds together).
  static constexpr size_t kMaxChannels = 256;

  // `tracker` is not owned; null removes the view's entry.
  static void RegisterOverlayChannel(IMapView* view, OverlayExposureTracker* tracker);
  static OverlayExposureTracker* FindOverlayChannel(IMapView* view);
  // A further kind's channel of `view` (null removes it). False for a null
  // view, a negative kind, kind 3 (the overlays' own, above) or a full
  // table (the channel is then not kept).
  static bool RegisterChannel(IMapView* view, int32_t kind, ExposureItemSource* source);
  static ExposureItemSource* FindChannel(IMapView* view, int32_t kind);
  // Forgets every channel of `view`.
  static void UnregisterView(IMapView* view);
  static size_t GetChannelCount();
};

}  // namespace veld
