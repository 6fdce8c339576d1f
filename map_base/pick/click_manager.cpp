/*
 * Files pick requests from a per-frame hook and turns the answers into highlight sets for the
 * view. OnFrame serves the pending click first and then the positions that are visible; the pick
 * controller answers later through a callback. An answer becomes HighlightRecords, which
 * ApplyHighlight merges into sets of ids and tile keys for the view's target. The click side
 * replaces its highlight with each answer, while the position side keeps adding to its list.
 * Highlighters start disabled, so they file nothing until SetEnabled(true).
 */
#include "map_base/pick/click_manager.h"

#include <inttypes.h>

#include <utility>

#include "map_base/core/keys/grid_key.h"
#include "render/base/log.h"
#include "render/base/observer_list.h"
#include "render/base/state_machine.h"

namespace maco {

namespace {

constexpr char kHighlightLogTag[] = "highlightmodel";

vitrel::SmartPtr<PickControler> FindPicker(vitrel::Framework* framework) { return PickControler::Find(framework); }

// The record of a picked item: type 2 with the tiles of set B for kind 0,
// type 1 with those of set A for kind 1; type 3 and no tiles otherwise.
void AddItemTiles(const PickItem& item, HighlightRecord* record) {
  if (item.kind == kPickKindBuilding) {
    record->type = kHighlightBuilding;
    for (uint64_t key : item.tile_keys_b) record->tile_ids.insert(HighlightTileId(key));
  } else if (item.kind == kPickKindModel) {
    record->type = kHighlightModel;
    for (uint64_t key : item.tile_keys_a) record->tile_ids.insert(HighlightTileId(key));
  }
}

// The click apply's sets: entity ids, tile keys and type bits of the records
// with an entity id.
void CollectHighlight(const std::vector<HighlightRecord>& records, EntityIdSet* entities, TileKeySet* tiles,
                      int32_t* bits) {
  for (const HighlightRecord& record : records) {
    // Entity id 0 means no feature. The record is skipped before its type is merged, so it adds no
    // bit either. A type 1 and a type 2 record that both have ids give bits 3.
    if (record.entity_id == 0) continue;
    *bits |= record.type;
    entities->insert(record.entity_id);
    for (uint32_t id : record.tile_ids) tiles->insert(HighlightTileKey(id));
  }
}

}  // namespace

uint64_t HighlightTileKey(uint32_t tile_id) {
  const uint64_t key = static_cast<uint64_t>(MortonIdToGridKey(tile_id));
  // The data type sits in bits 58 to 63 and the level in bits 48 to 52. The mask clears these two
  // fields and leaves the others, then 19 << 58 (0x4C00...) and 15 << 48 (0x000F...) are put in.
  // The OR needs the cleared fields, or old bits would mix with the new values.
  return (key & kHighlightTileKeyKeepMask) | kHighlightTileKeyBits;
}

uint32_t HighlightTileId(uint64_t grid_key) { return GridKeyToMortonId(static_cast<GridKey>(grid_key)); }

// --- click highlighter ---------------------------------------------------------------

ClickHighlighter::ClickHighlighter(vitrel::Framework* framework, HighlightViewServices* services)
    : framework_(framework), services_(services), picker_(FindPicker(framework)) {
  if (framework_ != nullptr && framework_->GetStateMachine() != nullptr) {
    // The observer is registered with a bare this, so the destructor has to remove it with the
    // same table, parameter id and binding.
    framework_->GetStateMachine()->AddObserver(
        vitrel::kStateTableBool, kBoolStateHighlightIndexModel,
        vitrel::StateObserver::Bind(this, &ClickHighlighter::OnHighlightStateChanged), this);
  }
}

ClickHighlighter::~ClickHighlighter() {
  if (framework_ != nullptr && framework_->GetStateMachine() != nullptr) {
    framework_->GetStateMachine()->RemoveObserver(
        vitrel::kStateTableBool, kBoolStateHighlightIndexModel,
        vitrel::StateObserver::Bind(this, &ClickHighlighter::OnHighlightStateChanged), this);
  }
}

// One click is held at a time: a second click before the next frame replaces the first. While the
// highlighter is disabled, the click stays pending and is filed once it is enabled.
void ClickHighlighter::SetClick(int32_t x, int32_t y, const std::string& info) {
  state_.x = x;
  state_.y = y;
  state_.info = info;
  pending_ = true;
}

void ClickHighlighter::RequestPick(const PickCallback& on_picked) {
  if (!enabled_ || !pending_) return;
  // Cleared before the request is filed, so the per-frame call files a click once and not again
  // while its answer is on the way.
  pending_ = false;
  if (!picker_) return;
  PickRequest request;
  request.points.emplace_back(state_.x, state_.y);
  request.callback = on_picked;
  picker_->AddPickRequest(request, kPickModeNormal);
}

void ClickHighlighter::MakeHighlight(const PickItem& item) {
  // The click highlight is replaced, not extended. An item with entity id 0 leaves the list empty,
  // and the call below then sends empty sets with bits 0, which still tells the target about the
  // miss.
  highlights_.clear();
  if (item.entity_id != 0) {
    state_.current.guid = item.guid;
    state_.current.entity_id = item.entity_id;
    // Only the tiles of this click: those of earlier clicks would stay
    // highlighted and the set would grow with every click.
    state_.current.tile_ids.clear();
    AddItemTiles(item, &state_.current);
    highlights_.push_back(state_.current);
  }
  ApplyHighlight(true, highlights_);
}

void ClickHighlighter::ApplyHighlight(bool on, const std::vector<HighlightRecord>& records) {
  ClickHighlightTarget* target = services_ != nullptr ? services_->FindClickTarget() : nullptr;
  if (target == nullptr) return;
  EntityIdSet entities;
  TileKeySet tiles;
  int32_t bits = 0;
  // With on false the records are ignored and the target gets empty sets and bits 0.
  if (on) CollectHighlight(records, &entities, &tiles, &bits);
  target->SetHighlight(on, entities, tiles, bits);
}

void ClickHighlighter::OnHighlightStateChanged(bool* value) {
  (void)value;
  // The old highlight is switched off before the kept one is sent again. The type is widened to 3
  // in a copy, so highlights_ keeps the type found by the pick.
  ApplyHighlight(false, {});
  if (highlights_.empty()) return;
  std::vector<HighlightRecord> all = highlights_;
  for (HighlightRecord& record : all) record.type = kHighlightAll;
  ApplyHighlight(true, all);
}

void ClickHighlighter::OnPicked(const PickInfo& info) {
  PickItem item;
  if (!info.items.empty()) {
    item = info.items.front();
  } else {
    item.kind = kPickKindNone;
  }
  // The highlight is applied before the host is told, so a callback that reads GetHighlights sees
  // the new state.
  MakeHighlight(item);
  if (!callback_) return;
  VITREL_LOGI(kHighlightLogTag, "[this=%p]highlight type=%d, guid=%" PRId64 ", entityId=%" PRId64 ", info=%s\n",
              static_cast<void*>(this), item.kind, item.guid, item.entity_id, state_.info.c_str());
  callback_(state_);
}

// --- position highlighter -------------------------------------------------------------

PositionHighlighter::PositionHighlighter(vitrel::Framework* framework, HighlightViewServices* services)
    : framework_(framework), services_(services), picker_(FindPicker(framework)) {}

PositionHighlighter::~PositionHighlighter() = default;

void PositionHighlighter::AddPositions(const std::vector<std::pair<double, double>>& positions) {
  pending_.insert(pending_.end(), positions.begin(), positions.end());
}

bool PositionHighlighter::CanRequest() {
  if (services_ == nullptr) return true;
  return services_->IsFirstContentReady() && services_->IsSecondContentReady();
}

void PositionHighlighter::RequestPick() {
  // Positions stay pending while the highlighter is disabled or the content is not ready, and are
  // tried again on the next frame.
  if (!enabled_ || pending_.empty() || !CanRequest()) return;
  double west = 0.0;
  double south = 0.0;
  double east = 0.0;
  double north = 0.0;
  if (services_ == nullptr || !services_->GetVisibleRect(&west, &south, &east, &north)) return;
  PickRequest request;
  std::vector<std::pair<double, double>> still_pending;
  for (const auto& position : pending_) {
    // The tolerance keeps positions on the edge: with east at 116.5, a longitude of 116.50000005
    // still counts as inside. A position also has to project to the screen, or it waits for a
    // later frame.
    const bool inside =
        position.first >= west - kPositionRectTolerance && position.first <= east + kPositionRectTolerance &&
        position.second >= south - kPositionRectTolerance && position.second <= north + kPositionRectTolerance;
    float x = 0.0f;
    float y = 0.0f;
    if (inside && services_->ProjectToScreen(position.first, position.second, &x, &y)) {
      // All visible positions share one request, so their features come back in a single answer.
      // Screen coordinates are truncated to whole units.
      request.points.emplace_back(static_cast<int32_t>(x), static_cast<int32_t>(y));
    } else {
      still_pending.push_back(position);
    }
  }
  pending_ = std::move(still_pending);
  if (request.points.empty() || !picker_) return;
  request.callback = [this](const PickInfo& info, const vitrel::SmartPtr<vitrel::RefCounted>&) { OnPicked(info); };
  picker_->AddPickRequest(request, kPickModeNoHeight);
}

void PositionHighlighter::OnPicked(const PickInfo& info) {
  for (const PickItem& item : info.items) {
    HighlightRecord record;
    record.guid = item.guid;
    record.entity_id = item.entity_id;
    AddItemTiles(item, &record);
    // Records add up over successive answers, and the whole list is sent each time. A feature
    // found twice is listed twice here but merges in the sets ApplyHighlight builds.
    highlights_.push_back(std::move(record));
  }
  ApplyHighlight(true, highlights_);
}

void PositionHighlighter::ApplyHighlight(bool on, const std::vector<HighlightRecord>& records) {
  PositionHighlightTarget* target = services_ != nullptr ? services_->FindPositionTarget() : nullptr;
  if (target == nullptr) return;
  vitrel::StateMachine* states = framework_ != nullptr ? framework_->GetStateMachine() : nullptr;
  int32_t bits = 0;
  // Parameter 202 selects sets keyed by guid; without a state machine, or with the parameter off,
  // entity ids are used. For example, type 1 with guid 7 on two tiles gives two tile entries
  // holding 7, type 2 with guid 9 goes into guids, and bits become 3.
  if (states != nullptr && states->GetBool(kBoolStateHighlightByTile)) {
    TileGuidMap tiles;
    GuidSet guids;
    if (on) {
      for (const HighlightRecord& record : records) {
        if (record.guid == 0) continue;
        bits |= record.type;
        if ((record.type & kHighlightModel) != 0) {
          for (uint32_t id : record.tile_ids) tiles[HighlightTileKey(id)].insert(record.guid);
        }
        if ((record.type & kHighlightBuilding) != 0) guids.insert(record.guid);
      }
    }
    target->SetHighlightByTile(on, tiles, guids, bits);
    return;
  }
  EntityIdSet entities;
  TileKeySet tiles;
  if (on) CollectHighlight(records, &entities, &tiles, &bits);
  target->SetHighlight(on, entities, tiles, bits);
}

// --- manager ---------------------------------------------------------------------------

ClickManager::ClickManager(vitrel::Framework* framework, HighlightViewServices* services)
    : framework_(framework), services_(services) {}

ClickManager::~ClickManager() {
  if (hooked_ && framework_ != nullptr) {
    // This runs before the members are destroyed, so the hook is gone by the time the highlighters
    // go.
    framework_->RemoveFrameListener(kClickFrameHookPhase, vitrel::StateObserver::Bind(this, &ClickManager::OnFrame));
  }
}

bool ClickManager::Init() {
  if (!click_) click_ = std::make_unique<ClickHighlighter>(framework_, services_);
  // Calling Init again neither replaces the highlighter nor hooks twice; it retries a hook that
  // was not accepted.
  if (!hooked_ && framework_ != nullptr) {
    hooked_ =
        framework_->AddFrameListener(kClickFrameHookPhase, vitrel::StateObserver::Bind(this, &ClickManager::OnFrame));
  }
  return true;
}

void ClickManager::OnFrame() {
  if (click_) {
    click_->RequestPick(
        [this](const PickInfo& info, const vitrel::SmartPtr<vitrel::RefCounted>& user) { OnPicked(info, user); });
  }
  if (position_) position_->RequestPick();
}

void ClickManager::OnPicked(const PickInfo& info, const vitrel::SmartPtr<vitrel::RefCounted>& user_object) {
  (void)user_object;
  if (click_) click_->OnPicked(info);
}

// The manager keeps ownership and returns the same object on later calls.
PositionHighlighter* ClickManager::EnsurePositionHighlighter() {
  if (!position_) position_ = std::make_unique<PositionHighlighter>(framework_, services_);
  return position_.get();
}

}  // namespace maco
