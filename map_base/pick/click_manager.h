// The click manager turns a click on a 3D feature into a highlight of that
// feature: for a pending click it files a colour-pick request at the click
// point, keeps the picked feature as the current highlight, sends it to the
// view's click highlight target and tells the host's callback. A position
// highlighter highlights the features found at geographic positions once
// they are inside the visible area. Everything runs on the logic thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "map_base/pick/pick_controler.h"
#include "map_base/pick/pick_types.h"
#include "qtk/grid_key.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace maco {

class ClickManager;
// The click manager's key in the view's service table.
inline constexpr vitrel::ServiceKey<ClickManager> kClickManagerService{vitrel::ServiceSlot::kClickManager};
// The frame-phase list the manager's per-frame hook runs in.
inline constexpr int32_t kClickFrameHookPhase = vitrel::kPhaseCommit;
// Boolean engine parameters read here.
inline constexpr int32_t kBoolStateHighlightIndexModel = 154;
inline constexpr int32_t kBoolStateHighlightByTile = 202;

// Highlight type bits.
inline constexpr int32_t kHighlightModel = 1;
inline constexpr int32_t kHighlightBuilding = 2;
inline constexpr int32_t kHighlightAll = 3;

// Tile keys of highlighted tiles: the grid key of a tile id with its level
// forced to 15 and its data type to 19 (style level 0).
inline constexpr uint64_t kHighlightTileKeyKeepMask = 0x03E0FFFFFFFFFFFFull;
inline constexpr uint64_t kHighlightTileKeyBits = 0x4C0F000000000000ull;
static_assert(kHighlightTileKeyKeepMask == ~(qtk::MakeGridKeyEx(31, 0, 0, 63, 0)) &&
                  kHighlightTileKeyBits == qtk::MakeGridKeyEx(15, 0, 0, 19, 0),
              "level 15, data type 19, the rest of the key kept");
uint64_t HighlightTileKey(uint32_t tile_id);
// The tile id of a 64-bit grid key.
uint32_t HighlightTileId(uint64_t grid_key);

// Positions count as visible this far outside the visible rectangle
// (degrees).
inline constexpr double kPositionRectTolerance = 1.0e-7;

struct HighlightRecord {
  HighlightRecord() { tile_ids.max_load_factor(1.0f); }
  int32_t type = kHighlightAll;
  int64_t guid = 0;
  int64_t entity_id = 0;
  std::unordered_set<uint32_t> tile_ids;
};

struct ClickState {
  int32_t x = 0;
  int32_t y = 0;
  int32_t reserved = 0;
  HighlightRecord current;
  std::string info;
};

using EntityIdSet = std::unordered_set<int64_t>;
using TileKeySet = std::unordered_set<uint64_t>;
using GuidSet = std::unordered_set<int64_t>;
using TileGuidMap = std::unordered_map<uint64_t, GuidSet>;

// The view's highlight interfaces.
class ClickHighlightTarget {
 public:
  virtual ~ClickHighlightTarget() = default;
  virtual void SetHighlight(bool on, const EntityIdSet& entity_ids, const TileKeySet& tile_keys, int32_t type_bits) = 0;
};

class PositionHighlightTarget : public ClickHighlightTarget {
 public:
  virtual void SetHighlightByTile(bool on, const TileGuidMap& tiles, const GuidSet& guids, int32_t type_bits) = 0;
};

// What the highlighters look up in the view; every lookup may answer null or
// "not there".
class HighlightViewServices {
 public:
  virtual ~HighlightViewServices() = default;
  virtual ClickHighlightTarget* FindClickTarget() = 0;
  virtual PositionHighlightTarget* FindPositionTarget() = 0;
  // The readiness of the view's two content interfaces; an absent interface
  // counts as ready.
  virtual bool IsFirstContentReady() = 0;
  virtual bool IsSecondContentReady() = 0;
  // The visible geographic rectangle (degrees); false when there is none.
  virtual bool GetVisibleRect(double* west, double* south, double* east, double* north) = 0;
  // Screen point of a geographic position; false when it cannot be
  // projected.
  virtual bool ProjectToScreen(double longitude, double latitude, float* x, float* y) = 0;
};

class ClickHighlighter {
 public:
  using HostCallback = std::function<void(const ClickState&)>;

  // Takes the pick controller from the framework's registry and observes
  // boolean parameter 154.
  explicit ClickHighlighter(vitrel::Framework* framework, HighlightViewServices* services);
  ~ClickHighlighter();
  ClickHighlighter(const ClickHighlighter&) = delete;
  ClickHighlighter& operator=(const ClickHighlighter&) = delete;

  // Files the pending click's pick request (mode 0) once.
  void RequestPick(const PickCallback& on_picked);
  // Keeps the picked feature as the current highlight and applies it.
  void MakeHighlight(const PickItem& item);
  void ApplyHighlight(bool on, const std::vector<HighlightRecord>& records);
  void OnHighlightStateChanged(bool* value);
  // The answer to a click pick (MakeHighlight, then the host's callback).
  void OnPicked(const PickInfo& info);

  // Entry points of the view: the click to serve and the host's callback.
  void SetClick(int32_t x, int32_t y, const std::string& info);
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  void SetHostCallback(HostCallback callback) { callback_ = std::move(callback); }

  const ClickState& GetClickState() const { return state_; }
  const std::vector<HighlightRecord>& GetHighlights() const { return highlights_; }
  bool IsPending() const { return pending_; }

 private:
  vitrel::Framework* framework_;
  HighlightViewServices* services_;
  bool enabled_ = false;
  bool pending_ = false;
  ClickState state_;
  HostCallback callback_;
  vitrel::SmartPtr<PickControler> picker_;
  std::vector<HighlightRecord> highlights_;
};

class PositionHighlighter {
 public:
  PositionHighlighter(vitrel::Framework* framework, HighlightViewServices* services);
  ~PositionHighlighter();
  PositionHighlighter(const PositionHighlighter&) = delete;
  PositionHighlighter& operator=(const PositionHighlighter&) = delete;

  bool CanRequest();
  // Picks the pending positions that are visible now (mode 1).
  void RequestPick();
  void OnPicked(const PickInfo& info);
  void ApplyHighlight(bool on, const std::vector<HighlightRecord>& records);

  void SetEnabled(bool enabled) { enabled_ = enabled; }
  void AddPositions(const std::vector<std::pair<double, double>>& positions);
  const std::vector<std::pair<double, double>>& GetPending() const { return pending_; }
  const std::vector<HighlightRecord>& GetHighlights() const { return highlights_; }

 private:
  vitrel::Framework* framework_;
  HighlightViewServices* services_;
  bool enabled_ = false;
  std::vector<std::pair<double, double>> pending_;
  vitrel::SmartPtr<PickControler> picker_;
  std::vector<HighlightRecord> highlights_;
};

class ClickManager : public vitrel::RegistryObject {
 public:
  // `services` (not owned) outlives the manager; null answers nothing.
  explicit ClickManager(vitrel::Framework* framework, HighlightViewServices* services = nullptr);
  ~ClickManager() override;

  // Nothing: the work is done by the per-frame hook.
  void Execute(int32_t unused) { (void)unused; }
  void Update(int32_t budget_ms) override { Execute(budget_ms); }

  // Creates the click highlighter and registers the per-frame hook. True.
  bool Init();
  void OnFrame();
  void OnPicked(const PickInfo& info, const vitrel::SmartPtr<vitrel::RefCounted>& user_object);

  ClickHighlighter* GetClickHighlighter() const { return click_.get(); }
  PositionHighlighter* GetPositionHighlighter() const { return position_.get(); }
  // Creates the position highlighter on first use.
  PositionHighlighter* EnsurePositionHighlighter();

 private:
  vitrel::Framework* framework_;
  HighlightViewServices* services_;
  std::unique_ptr<ClickHighlighter> click_;
  std::unique_ptr<PositionHighlighter> position_;
  bool hooked_ = false;
};

}  // namespace maco
