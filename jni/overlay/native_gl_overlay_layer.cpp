#include "jni/overlay/native_gl_overlay_layer.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>

#include "OrvoCommon/core/gl_overlay_type_table.h"
#include "OrvoCommon/gl_heat_map_overlays.h"
#include "OrvoCommon/gl_marker_overlay.h"
#include "OrvoCommon/gl_multi_point_overlay.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_kinds_factory.h"
#include "OrvoCommon/gl_point_overlay.h"
#include "OrvoCommon/model/gltf_overlay.h"
#include "OrvoCommon/model/model_overlay_factory.h"
#include "OrvoCommon/tile/gl_tile_overlay.h"
#include "engine/map_state_accessor.h"
#include "engine/orvo_engine_handle.h"
#include "jni/network/java_tile_provider.h"
#include "jni/overlay/overlay_option_bindings.h"
#include "jni/overlay/property_handler_registry.h"
#include "jni/overlay/readers/options_reader_registry.h"
#include "jni/values/cached_java_method.h"
#include "jni/values/geo_constants.h"
#include "jni/values/java_calls.h"
#include "jni/values/jni_runtime.h"

namespace orvo_jni {
namespace {

// The peer whose Render runs on this thread (its commands read the table it
// draws).
thread_local const void* tRenderingPeer = nullptr;

constexpr int32_t kHitKindTypes[] = {0, orvo_common::kTypeMarker, orvo_common::kTypePolyline, orvo_common::kTypeGltf};

std::atomic<jclass>& BaseOptionsClassSlot() {
  static std::atomic<jclass> slot{nullptr};
  return slot;
}

// Java may hand over any object as options; only BaseOptions are read.
bool IsJavaOptions(JNIEnv* env, jobject object) {
  if (env == nullptr || object == nullptr) return false;
  jclass cls = findSdkClass(env, &BaseOptionsClassSlot(), "com/orvo/api/maps/model/BaseOptions");
  return cls != nullptr && env->IsInstanceOf(object, cls);
}

CachedJavaMethod gGetUpdateFlags{"com/orvo/api/maps/model/BaseOptions", "getUpdateFlags",
                                 "()Lcom/orvo/api/maps/model/BaseOptions$BaseUpdateFlags;"};

// The level of one overlay for the stored assignment inputs.
int32_t LevelFor(int32_t type, int32_t z, int32_t upperZ, int32_t lowerZ, bool fold, bool early) {
  if (fold && early) {
    if (type == orvo_common::kTypeMarker || type == orvo_common::kTypeMultiPoint || type == orvo_common::kTypeTile ||
        type == orvo_common::kTypePopup)
      return kLevelTop;
    return z > upperZ ? kLevelTop : kLevelEarlyBand;
  }
  if (type == orvo_common::kTypeMarker) return kLevelTop;
  if (!early && z <= lowerZ) return kLevelLowBand;
  if (z <= upperZ || fold) return early ? kLevelEarlyBand : kLevelMiddleBand;
  return kLevelTop;
}

}  // namespace

int32_t HitKindTypeCode(int32_t kindIndex) { return kindIndex >= 1 && kindIndex <= 3 ? kHitKindTypes[kindIndex] : 0; }

int32_t OptionsTypeCodeOf(const std::string& typeName) { return orvo_common::TypeCodeOfJavaClass(typeName); }

void LatLngToP20(const LatLngValue& point, double* x, double* y) {
  const double longitude = std::clamp(point.longitude, -kMercatorMaxLongitude, kMercatorMaxLongitude);
  const double latitude = std::clamp(point.latitude, -kMercatorMaxLatitude, kMercatorMaxLatitude);
  *x = (longitude * kGeoPi / 180.0 * kMercatorRadiusMetres + kMercatorOriginShiftMetres) / kMercatorMetresPerUnit;
  const double s = sin(latitude * kGeoPi / 180.0);
  *y =
      (-0.5 * log((1.0 + s) / (1.0 - s)) * kMercatorRadiusMetres + kMercatorOriginShiftMetres) / kMercatorMetresPerUnit;
}

std::unique_ptr<GLOverlay> OverlayFactory::CreateOverlay(GLOverlayOptions* options) const {
  if (options == nullptr) return nullptr;
  const int32_t code = options->TypeCode();
  if (!orvo_common::FactoryMakesOverlay(code)) return nullptr;
  // The SDK models' kinds first, then the tiles' (which hand the rest on to
  // the overlay engine's own).
  std::unique_ptr<GLOverlay> overlay = CreateModelOverlayOfTypeCode(code);
  if (overlay == nullptr) overlay = CreateTileOverlayOfTypeCode(code);
  if (overlay == nullptr) return nullptr;
  overlay->SetOptions(options);
  return overlay;
}

OverlayLayerTarget OverlayLayerTargetOf(const OrvoEngineHandle* handle) {
  if (GLOverlayDispatcher* dispatcher = GetEngineOverlayDispatcher(handle)) return OverlayLayerTarget(dispatcher);
  return OverlayLayerTarget(GetEngineGlOverlayContainer(handle));
}

NativeGlOverlayLayer::NativeGlOverlayLayer(int64_t engine, GLOverlayContainer* manager,
                                           std::shared_ptr<void> managerOwner,
                                           std::shared_ptr<const OverlayFactory> factory)
    : NativeGlOverlayLayer(engine, OverlayLayerTarget(manager), std::move(managerOwner), std::move(factory)) {}

NativeGlOverlayLayer::~NativeGlOverlayLayer() {
  // Whoever still holds the call-backs (a style loader in a call) keeps a
  // whole object, but no Java layer: a peer that is gone calls no Java.
  callbacks_->SetJavaLayer(nullptr);
  SetMapSceneDraw(nullptr);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  LeaveManagerLocked();
}

bool NativeGlOverlayLayer::SetMapSceneDraw(std::function<void()> draw) {
  int32_t engineId = 0;
  if (draw && !callbacks_->GetEngineId(&engineId)) return false;
  OrvoEngineHandle* handle = nullptr;
  bool leave = false;
  int32_t leftId = 0;
  // The map, and with it its handle, stays for the call.
  std::shared_ptr<NativeEngine> map;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    handle = EngineHandle();
    map = map_;
    // Off, or onto another engine id: the scene drawing the peer now lets go.
    leave = inMapScene_ && (!draw || engineId != mapSceneEngineId_);
    leftId = mapSceneEngineId_;
    if (leave) inMapScene_ = false;
  }
  if (leave && handle != nullptr) SetEngineHostSceneDraw(handle, leftId, nullptr);
  if (!draw) return true;
  if (handle == nullptr || map == nullptr || !SetEngineHostSceneDraw(handle, engineId, std::move(draw))) return false;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  inMapScene_ = true;
  mapSceneEngineId_ = engineId;
  return true;
}

void NativeGlOverlayLayer::LeaveManagerLocked() {
  ForgetPopupLocked();
  RemoveAllLocked();
  overlayManager_.LeaveListener(this);
  overlayManager_.ClearResourceProvider(callbacks_);
  overlayManager_ = OverlayLayerTarget();
  {
    std::lock_guard<std::mutex> made(madeLock_);
    madeForManager_.clear();
  }
  PublishLocked();
}

void NativeGlOverlayLayer::PublishLocked() {
  auto table = std::make_shared<DrawTable>();
  table->target = overlayManager_;
  if (map_ != nullptr) {
    table->owner = map_;
    table->owned = true;
  } else if (managerOwner_ != nullptr) {
    table->owner = managerOwner_;
    table->owned = true;
  }
  table->entries.reserve(overlays_.size());
  for (const auto& item : overlays_) table->entries.push_back(item.second.get());
  // The table replaced references what is removed from now on too: its
  // graveyard, when it holds pairs already, leads on to the new one.
  Graveyard* current = latestTable_ != nullptr ? latestTable_->graveyard.get() : nullptr;
  if (current != nullptr && current->removed.empty()) {
    table->graveyard = latestTable_->graveyard;
  } else {
    table->graveyard = std::make_shared<Graveyard>();
    if (current != nullptr) current->next = table->graveyard;
  }
  table->events = overlayManager_.AnimationEvents();
  std::shared_ptr<const DrawTable> previous;
  {
    std::lock_guard<std::mutex> guard(tableMutex_);
    previous = std::move(latestTable_);
    latestTable_ = std::move(table);
    tableVersion_.fetch_add(1, std::memory_order_release);
  }
  // The table replaced goes outside tableMutex_ (it may hold the last share
  // of a removed overlay).
}

NativeGlOverlayLayer::Graveyard::~Graveyard() {
  // A long chain goes one link at a time, not by recursion.
  std::shared_ptr<Graveyard> link = std::move(next);
  while (link != nullptr && link.use_count() == 1) {
    std::shared_ptr<Graveyard> after = std::move(link->next);
    link = std::move(after);
  }
}

std::shared_ptr<const NativeGlOverlayLayer::DrawTable> NativeGlOverlayLayer::LatestTable() const {
  std::lock_guard<std::mutex> guard(tableMutex_);
  return latestTable_;
}

GLMarkerOverlay* NativeGlOverlayLayer::DrawTable::Marker(const std::string& id) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), id,
                             [](const OverlayEntry* entry, const std::string& key) { return entry->id < key; });
  if (it == entries.end() || (*it)->id != id) return nullptr;
  const OverlayEntry& entry = **it;
  if (entry.options == nullptr || entry.options->TypeCode() != orvo_common::kTypeMarker) return nullptr;
  return dynamic_cast<GLMarkerOverlay*>(entry.overlay.get());
}

OverlayLayerTarget::PassGuard NativeGlOverlayLayer::LockPasses() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return overlayManager_.LockPasses();
}

void NativeGlOverlayLayer::BindMap(std::shared_ptr<NativeEngine> map) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  map_ = std::move(map);
  PublishLocked();
}

void NativeGlOverlayLayer::ReleaseMap() {
  // The map's scene draws the peer no more.
  SetMapSceneDraw(nullptr);
  // What the host queued applies now, before the markers go; later changes
  // apply on their callers' threads (no Render drives the queue any more).
  markerChanges_.stop();
  std::shared_ptr<NativeEngine> map;
  std::shared_ptr<void> owner;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    LeaveManagerLocked();
    engineHandleSource_ = nullptr;
    map = std::move(map_);
    owner = std::move(managerOwner_);
    PublishLocked();
  }
  // The map goes outside the peer's lock (its teardown takes its own).
}

void NativeGlOverlayLayer::RetireToGlThread(std::shared_ptr<NativeGlOverlayLayer> peer) {
  if (peer == nullptr) return;
  NativeGlOverlayLayer* self = peer.get();
  std::shared_ptr<void> held = std::move(peer);
  {
    // Under the peer's lock the map cannot be let go (ReleaseMap) between
    // the look and the hand-over; once handed over this thread holds no
    // share of the peer, so its teardown cannot run here.
    std::lock_guard<std::recursive_mutex> guard(self->lock_);
    if (self->map_ != nullptr && self->map_->retireToGlThread(held)) return;
  }
  held.reset();
}

void NativeGlOverlayLayer::SetEngineHandleSource(std::function<OrvoEngineHandle*()> source) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  engineHandleSource_ = std::move(source);
}

OrvoEngineHandle* NativeGlOverlayLayer::EngineHandle() const {
  return engineHandleSource_ ? engineHandleSource_() : nullptr;
}

void NativeGlOverlayLayer::setJavaLayer(std::unique_ptr<GlobalRefHolder> cell) {
  // Not under the peer's lock: the wait for running call-backs must not
  // hold up the draw that may be making one.
  callbacks_->SetJavaLayer(std::move(cell));
}

GlobalRefHolder* NativeGlOverlayLayer::javaLayer() const { return callbacks_->JavaLayerCell(); }

void NativeGlOverlayLayer::SetReaderRegistry(std::shared_ptr<OptionsReaderRegistry> readers) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  readerRegistry_ = std::move(readers);
}

void NativeGlOverlayLayer::SetPropertyHandlers(std::shared_ptr<PropertyHandlerRegistry> handlers) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  propertyHandlers_ = std::move(handlers);
}

void NativeGlOverlayLayer::CreateOverlay(const std::string& id, jobject* javaOptions) {
  std::string typeName;
  if (javaOptions != nullptr && IsJavaOptions(getJniEnv(), *javaOptions)) ReadOptionsTypeName(*javaOptions, &typeName);
  CreateOverlayOfType(id, typeName, javaOptions);
}

void NativeGlOverlayLayer::CreateOverlayOfType(const std::string& id, const std::string& typeName,
                                               jobject* javaOptions) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  const int32_t code = OptionsTypeCodeOf(typeName);
  if (code == 0) return;
  // Without a manager nothing would ever draw or free the pair; a second
  // create under a known id would leave a pair in the manager that no id
  // can remove. Both are refused.
  if (overlayManager_.empty() || overlays_.count(id) != 0) return;
  auto entry = std::make_shared<OverlayEntry>(id);
  entry->options = CreateOptionsOfTypeCode(code);
  if (entry->options == nullptr) return;
  entry->options->SetName(id);
  entry->overlay = overlayFactory_->CreateOverlay(entry->options.get());
  GLOverlayOptions* options = entry->options.get();
  if (!overlayManager_.Add(options, entry->overlay.get())) return;
  if (std::unique_ptr<GLOverlay> made = TakeMadeOverlay(options)) entry->overlay = std::move(made);
  GLOverlay* overlay = entry->overlay.get();
  overlays_.emplace(id, std::move(entry));
  PublishLocked();
  if (readerRegistry_ != nullptr) {
    ReadUpdateFlags(javaOptions);
    // Filed already: a pass may be drawing it.
    OverlayLayerTarget::PassGuard passes = overlayManager_.LockPasses();
    readerRegistry_->Apply(javaOptions, options, overlay);
  }
}

bool NativeGlOverlayLayer::UpdateOverlay(const std::string& id, jobject* javaOptions) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = overlays_.find(id);
  if (it == overlays_.end()) return true;
  ReadUpdateFlags(javaOptions);
  if (readerRegistry_ != nullptr) {
    OverlayLayerTarget::PassGuard passes = overlayManager_.LockPasses();
    readerRegistry_->Apply(javaOptions, it->second->options.get(), it->second->overlay.get());
  }
  return true;
}

void NativeGlOverlayLayer::ReadUpdateFlags(jobject* javaOptions) {
  if (javaOptions == nullptr || *javaOptions == nullptr) return;
  JNIEnv* env = getJniEnv();
  if (!IsJavaOptions(env, *javaOptions)) return;
  LocalRefHolder flags;
  if (!callJava(env, gGetUpdateFlags, *javaOptions, &flags) || flags.isNull()) return;
  BaseUpdateFlagsBinding update;
  update.bind(flags.get());
  if (update.zIndexUpdate != 0) zOrderChanged_.store(true, std::memory_order_release);
}

void NativeGlOverlayLayer::RemoveOverlay(const std::string& id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (overlayManager_.empty()) return;
  RemoveLocked(id);
  PublishLocked();
}

void NativeGlOverlayLayer::RemoveLocked(const std::string& id) {
  auto it = overlays_.find(id);
  if (it == overlays_.end()) return;
  OverlayEntry& entry = *it->second;
  // The pop-up and the tile requests refer to what a pass draws.
  OverlayLayerTarget::PassGuard passes = overlayManager_.LockPasses();
  const int32_t code = entry.options->TypeCode();
  if ((code == orvo_common::kTypeMarker || code == orvo_common::kTypeModel) && popupOverlay_ != nullptr)
    popupOverlay_->OnOverlayRemoved(id);
  // Tiles still on their way to this overlay have no one to take them: a
  // finish that comes later finds nothing.
  if (code == orvo_common::kTypeTile || code == orvo_common::kTypeTerrain)
    TileRequestsInFlight().CancelOwner(entry.overlay.get());
  // The pop-up's own entry going takes the pop-up with it; nothing may
  // point at its freed pair.
  if (entry.options.get() == popupOptions_) ForgetPopupLocked();
  if (!overlayManager_.empty()) overlayManager_.Remove(entry.options.get());
  TakeMadeOverlay(entry.options.get());
  // The pair goes with the tables that still list it: a frame holding one
  // keeps it until it lets go of that table.
  latestTable_->graveyard->removed.push_back(std::move(it->second));
  overlays_.erase(it);
}

void NativeGlOverlayLayer::RemoveAllLocked() {
  while (!overlays_.empty()) {
    const std::string id = overlays_.begin()->first;
    RemoveLocked(id);
  }
}

void NativeGlOverlayLayer::ClearOverlays(const std::vector<std::string>& keep) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  // A kept pop-up entry stays in the table, but is no longer the pop-up:
  // the next show makes a new one.
  ForgetPopupLocked();
  if (keep.empty()) {
    RemoveAllLocked();
    PublishLocked();
    return;
  }
  std::vector<std::string> gone;
  for (const auto& entry : overlays_) {
    if (std::find(keep.begin(), keep.end(), entry.first) == keep.end()) gone.push_back(entry.first);
  }
  for (const std::string& id : gone) RemoveLocked(id);
  PublishLocked();
}

int32_t NativeGlOverlayLayer::Render(int32_t renderType, int32_t upperZ, int32_t lowerZ, bool foldTopBand,
                                     bool earlyBandMode) {
  if (rendering_.exchange(true, std::memory_order_acquire)) return 0;
  // The table published last, taken only when there is a newer one.
  const uint64_t version = tableVersion_.load(std::memory_order_acquire);
  if (version != drawnVersion_ || drawTable_ == nullptr) {
    std::shared_ptr<const DrawTable> newer = LatestTable();
    drawTable_.swap(newer);
    drawnVersion_ = version;
    // A table let go of here may free removed pairs, on this thread.
    newer.reset();
  }
  const DrawTable& table = *drawTable_;
  // The map, and with it the containers whose passes and queues are used
  // below, stays for the whole call even if it is destroyed meanwhile.
  std::shared_ptr<void> keepMap = table.owner.lock();
  // The host's marker changes first: they find their markers in the table
  // this pass draws, and what it draws of them is written on this thread.
  tRenderingPeer = this;
  markerChanges_.applyPending();
  tRenderingPeer = nullptr;
  if (table.target.empty() || (table.owned && keepMap == nullptr)) {
    rendering_.store(false, std::memory_order_release);
    return 0;
  }
  // Once a z-index update was reported, every later pass sorts again.
  if (zOrderChanged_.exchange(false, std::memory_order_acq_rel)) resortEveryPass_ = true;
  const bool reorder = resortEveryPass_;
  {
    // The levels and z-indexes are what the passes sort by and the options
    // readers write.
    OverlayLayerTarget::PassGuard passes = table.target.LockPasses();
    AssignLevels(table, upperZ, lowerZ, foldTopBand, earlyBandMode);
    if (reorder) table.target.MarkDirty();
  }
  if (renderType >= 0 && renderType < kRenderTypeCount) {
    for (int32_t level : kRenderTypeLevels[renderType]) {
      if (level != 0) table.target.Draw(level);
    }
    // The listeners run in Java, which may call back into the layer (remove
    // the marker, start another animation): the peer holds no lock here.
    for (GLAnimationEventQueue* queue : table.events) {
      if (queue->Empty()) continue;
      queue->TakeAll(&dueAnimations_);
      for (const auto& animation : dueAnimations_) animation->DispatchNotifications();
      dueAnimations_.clear();
    }
  }
  rendering_.store(false, std::memory_order_release);
  return 0;
}

void NativeGlOverlayLayer::AssignLevels(const DrawTable& table, int32_t upperZ, int32_t lowerZ, bool foldTopBand,
                                        bool earlyBandMode) {
  if (lowerZ >= upperZ && !foldTopBand && !earlyBandMode) {
    if (lowerZ == kZOpenTop) {
      if (upperZ == kZUnset) {
        lowerZ = kZUnset;
        upperZ = kZOpenTop;
      } else {
        lowerZ = upperZ - 1;
      }
    } else {
      upperZ = lowerZ + 1;
    }
  }
  if (!levelsForced_ && upperZ == upperZ_ && lowerZ == lowerZ_ && foldTopBand == foldTopBand_ &&
      earlyBandMode == earlyBandMode_) {
    return;
  }
  upperZ_ = upperZ;
  lowerZ_ = lowerZ;
  foldTopBand_ = foldTopBand;
  earlyBandMode_ = earlyBandMode;
  // From the first assignment on, every pass assigns the levels again (a
  // z-index may have been read meanwhile).
  levelsForced_ = true;
  for (const auto& entry : table.entries) {
    GLOverlayOptions* options = entry->options.get();
    options->SetLevel(LevelFor(options->TypeCode(), options->GetZIndex(), upperZ, lowerZ, foldTopBand, earlyBandMode));
  }
}

std::string NativeGlOverlayLayer::FindOverlayAt(const LatLngValue& point, int32_t kind) {
  // A point Java could not place (NaN, infinities) hits nothing.
  if (!std::isfinite(point.latitude) || !std::isfinite(point.longitude)) return std::string();
  double x = 0.0;
  double y = 0.0;
  LatLngToP20(point, &x, &y);
  // The engine id comes from Java through the call-backs' gate, before the
  // peer's lock is taken; without one markers are not tested.
  int32_t engineId = 0;
  const bool hasEngineId = callbacks_->GetEngineId(&engineId);
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (overlayManager_.empty()) return std::string();
  OverlayLayerTarget::PassGuard passes = overlayManager_.LockPasses();
  // Markers are tested where the map's camera shows the point.
  bool onScreen = false;
  orvo_app::MapStatePoint screen{};
  if (hasEngineId) {
    OrvoEngineHandle* handle = EngineHandle();
    orvo_app::MapStateAccessor* state = handle != nullptr ? handle->getCurrentMapState(engineId) : nullptr;
    if (state != nullptr) {
      screen = state->p20ToScreenPoint(static_cast<float>(x), static_cast<float>(y), 0.0f);
      onScreen = std::isfinite(screen.x) && std::isfinite(screen.y);
    }
  }
  const std::vector<GLOverlayOptions*> sorted = overlayManager_.SortedKeys();
  for (auto it = sorted.rbegin(); it != sorted.rend(); ++it) {
    GLOverlayOptions* options = *it;
    const int32_t code = options->TypeCode();
    if (kind != 0 && code != kind) continue;
    GLOverlay* overlay = overlayManager_.Find(options);
    if (overlay == nullptr) continue;
    // Markers and glTF models are tested at the point's screen position
    // (the model's projected box outline); the passes are held, so no draw
    // moves the model's map context meanwhile.
    if (code == orvo_common::kTypeMarker && onScreen) {
      auto* marker = dynamic_cast<GLMarkerOverlay*>(overlay);
      if (marker != nullptr && marker->HitTest(static_cast<float>(screen.x), static_cast<float>(screen.y)))
        return options->GetName();
    }
    if (code == orvo_common::kTypeGltf && onScreen) {
      auto* model = dynamic_cast<GLTFOverlay*>(overlay);
      if (model != nullptr && model->HitTestScreen(screen.x, screen.y)) return options->GetName();
    }
    // Shapes at the world point: the polyline within its width, the
    // polygon and the circle inside their fill.
    const bool shape =
        code == orvo_common::kTypePolyline || code == orvo_common::kTypePolygon || code == orvo_common::kTypeCircle;
    if (shape && overlay->HitTest(x, y, 0.0)) return options->GetName();
    if (code == orvo_common::kTypeHeatMap) {
      auto* heat = dynamic_cast<GLHeatMapOverlay*>(overlay);
      std::shared_ptr<HeatMapQueryResult> found = heat != nullptr ? heat->QueryItem(x, y) : nullptr;
      if (found && !found->items.empty()) return options->GetName();
    }
    if (code == orvo_common::kTypeMultiPoint) {
      auto* points = dynamic_cast<GLMultiPointOverlay*>(overlay);
      if (points != nullptr && points->HitTest(x, y, 0.0, nullptr)) return options->GetName();
    }
  }
  return std::string();
}

GLOverlayOptions::Rect NativeGlOverlayLayer::GetOverlayBoundRect(const std::string& id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  OverlayLayerTarget::PassGuard passes = overlayManager_.LockPasses();
  auto it = overlays_.find(id);
  if (it == overlays_.end()) return GLOverlayOptions::Rect{-1.0, -1.0, -1.0, -1.0};
  return it->second->options->GetBounds();
}

jobject NativeGlOverlayLayer::GetProperty(jobject* id, jobject* name, jobject* parameter) {
  if (id == nullptr || *id == nullptr || name == nullptr || *name == nullptr) return nullptr;
  std::shared_ptr<PropertyHandlerRegistry> handlers;
  {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    handlers = propertyHandlers_;
  }
  if (handlers == nullptr) return nullptr;
  return handlers->Invoke(id, static_cast<jstring>(*name), parameter, this);
}

bool NativeGlOverlayLayer::HasNoParticleOverlay() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  for (const auto& entry : overlays_) {
    if (entry.second->options->TypeCode() == orvo_common::kTypeParticle) return false;
  }
  return true;
}

int32_t NativeGlOverlayLayer::TopZIndex() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  if (overlayManager_.empty()) return kZOpenTop;
  // The draw order is by level first: the top z-index is the largest one,
  // wherever it sorts.
  const std::vector<GLOverlayOptions*> keys = overlayManager_.Keys();
  if (keys.empty()) return kZOpenTop;
  int32_t top = keys.front()->GetZIndex();
  for (const GLOverlayOptions* options : keys) top = std::max(top, options->GetZIndex());
  return top;
}

void NativeGlOverlayLayer::ForgetPopupLocked() {
  OverlayLayerTarget::PassGuard passes = overlayManager_.LockPasses();
  // A pop-up kept in the table after it is forgotten must not point at an
  // overlay the peer may free later, nor call back into the peer.
  if (popupOverlay_ != nullptr) {
    popupOverlay_->Hide();
    popupOverlay_->OnOverlayRemoved(popupOverlay_->BoundId());
    popupOverlay_->SetInfoWindowProvider(std::shared_ptr<GLInfoWindowProvider>());
    popupOverlay_->SetPointFinder(nullptr);
  }
  popupOptions_ = nullptr;
  popupOverlay_ = nullptr;
}

void NativeGlOverlayLayer::CreatePopupLocked() {
  if (overlayManager_.empty()) return;
  // A pop-up entry kept by a clear would stay in the manager with no id to
  // remove it by once the new pair took its place in the table: it goes.
  RemoveLocked(kPopupOverlayId);
  auto options = std::make_unique<GLPopupOverlayOptions>();
  options->SetName(kPopupOverlayId);
  GLOverlayOptions* filed = options.get();
  if (!overlayManager_.Add(filed, nullptr)) return;
  auto entry = std::make_shared<OverlayEntry>(kPopupOverlayId);
  entry->options = std::move(options);
  if (std::unique_ptr<GLOverlay> made = TakeMadeOverlay(filed)) entry->overlay = std::move(made);
  GLOverlay* overlay = overlayManager_.Find(filed);
  popupOptions_ = filed;
  popupOverlay_ = dynamic_cast<GLPopupOverlay*>(overlay);
  if (popupOverlay_ != nullptr) {
    popupOverlay_->SetInfoWindowProvider(callbacks_);
    // The pop-up finds its point in the container by id whenever it needs
    // it (also on the render thread, which holds the container's lock but
    // not the peer's), so a point removed meanwhile is never used.
    const OverlayLayerTarget manager = overlayManager_;
    popupOverlay_->SetPointFinder([manager](const std::string& pointId) -> GLPointOverlay* {
      for (GLOverlayOptions* options : manager.Keys()) {
        if (options->GetName() == pointId && options->TypeCode() != orvo_common::kTypePopup)
          return dynamic_cast<GLPointOverlay*>(manager.Find(options));
      }
      return nullptr;
    });
  }
  overlays_.emplace(kPopupOverlayId, std::move(entry));
  PublishLocked();
}

void NativeGlOverlayLayer::ShowInfoWindow(const std::string& id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  OverlayLayerTarget::PassGuard passes = overlayManager_.LockPasses();
  if (popupOverlay_ == nullptr) CreatePopupLocked();
  auto it = overlays_.find(id);
  GLOverlay* overlay = it != overlays_.end() ? it->second->overlay.get() : nullptr;
  if (overlay == nullptr || popupOverlay_ == nullptr) return;
  const int32_t code = it->second->options->TypeCode();
  if (code != orvo_common::kTypeMarker && code != orvo_common::kTypeModel) return;
  auto* point = dynamic_cast<GLPointOverlay*>(overlay);
  if (point == nullptr) return;
  popupOverlay_->ShowFor(point);
  if (popupOptions_ != nullptr) {
    const int32_t top = TopZIndex();
    // Over the open top there is nothing higher: the pop-up shares it.
    popupOptions_->SetZIndex(top == kZOpenTop ? top : top + 1);
    overlay->RequestRedraw();
  }
}

void NativeGlOverlayLayer::HideInfoWindow() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  OverlayLayerTarget::PassGuard passes = overlayManager_.LockPasses();
  if (popupOverlay_ != nullptr) popupOverlay_->Hide();
}

void NativeGlOverlayLayer::RefreshInfoWindow() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  OverlayLayerTarget::PassGuard passes = overlayManager_.LockPasses();
  if (popupOverlay_ != nullptr) popupOverlay_->Update();
}

bool NativeGlOverlayLayer::OnInfoWindowTap(int32_t x, int32_t y) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  OverlayLayerTarget::PassGuard passes = overlayManager_.LockPasses();
  return popupOverlay_ != nullptr && popupOverlay_->HitTest(x, y);
}

void NativeGlOverlayLayer::SetInfoWindowShown(const std::string& id, bool shown) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  OverlayLayerTarget::PassGuard passes = overlayManager_.LockPasses();
  auto it = overlays_.find(id);
  if (it == overlays_.end()) return;
  // Markers (5) and 3D models (12); a glTF model's info window follows its
  // options' tap state instead, other kinds have none.
  const int32_t code = it->second->options != nullptr ? it->second->options->TypeCode() : 0;
  if (code != orvo_common::kTypeMarker && code != orvo_common::kTypeModel) return;
  if (auto* point = dynamic_cast<GLPointOverlay*>(it->second->overlay.get())) point->SetInfoWindowShown(shown);
}

GLPopupOverlay* NativeGlOverlayLayer::PopupOverlay() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return popupOverlay_;
}

void NativeGlOverlayLayer::SetToTop(const std::string& id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  OverlayLayerTarget::PassGuard passes = overlayManager_.LockPasses();
  auto it = overlays_.find(id);
  if (it == overlays_.end()) return;
  auto* marker = dynamic_cast<GLMarkerOptions*>(it->second->options.get());
  if (marker == nullptr) return;
  auto previous = overlays_.find(topMarkerId_);
  if (previous != overlays_.end()) {
    if (auto* raised = dynamic_cast<GLMarkerOptions*>(previous->second->options.get())) raised->SetTop(false);
  }
  topMarkerId_ = id;
  marker->SetTop(true);
}

void NativeGlOverlayLayer::SetFlingState(bool flinging) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  OverlayLayerTarget::PassGuard passes = overlayManager_.LockPasses();
  for (auto& item : overlays_) {
    if (item.second->options->TypeCode() != orvo_common::kTypeTile) continue;
    if (auto* tiles = dynamic_cast<GLTileOverlay*>(item.second->overlay.get())) tiles->SetFlingState(flinging);
  }
}

void NativeGlOverlayLayer::ClearTileCaches() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  OverlayLayerTarget::PassGuard passes = overlayManager_.LockPasses();
  for (auto& item : overlays_) {
    if (item.second->options->TypeCode() != orvo_common::kTypeTile) continue;
    if (auto* tiles = dynamic_cast<GLTileOverlay*>(item.second->overlay.get())) tiles->ClearTileCache();
  }
}

GLOverlayOptions::Rect NativeGlOverlayLayer::GetViewBound() {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  OrvoEngineHandle* handle = EngineHandle();
  if (handle == nullptr) return GLOverlayOptions::Rect{};
  const OrvoRect2D bound = GetMapBound(handle);
  return GLOverlayOptions::Rect{bound.x, bound.y, bound.width, bound.height};
}

void NativeGlOverlayLayer::CollectOverlaysInView(std::vector<std::string>* ids) {
  if (ids == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  OverlayLayerTarget::PassGuard passes = overlayManager_.LockPasses();
  const GLOverlayOptions::Rect view = GetViewBound();
  for (const auto& item : overlays_) {
    const GLOverlayOptions* options = item.second->options.get();
    if (options != nullptr && options->IntersectsView(view)) ids->push_back(item.first);
  }
}

void NativeGlOverlayLayer::P20ToScreen(float x, float y, double* screenX, double* screenY) {
  P20ToScreen3(x, y, 0.0f, screenX, screenY);
}

void NativeGlOverlayLayer::P20ToScreen3(float x, float y, float z, double* screenX, double* screenY) {
  if (screenX == nullptr || screenY == nullptr) return;
  *screenX = 0.0;
  *screenY = 0.0;
  // The engine id comes from Java through the call-backs' gate, before the
  // peer's lock is taken.
  int32_t engineId = 0;
  if (!callbacks_->GetEngineId(&engineId)) return;
  std::lock_guard<std::recursive_mutex> guard(lock_);
  OrvoEngineHandle* handle = EngineHandle();
  if (handle == nullptr) return;
  orvo_app::MapStateAccessor* state = handle->getCurrentMapState(engineId);
  if (state == nullptr) return;
  const orvo_app::MapStatePoint screen = state->p20ToScreenPoint(x, y, z);
  *screenX = screen.x;
  *screenY = screen.y;
}

GLOverlayOptions* NativeGlOverlayLayer::FindOptions(const std::string& id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = overlays_.find(id);
  return it != overlays_.end() ? it->second->options.get() : nullptr;
}

GLOverlay* NativeGlOverlayLayer::FindOverlay(const std::string& id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = overlays_.find(id);
  return it != overlays_.end() ? it->second->overlay.get() : nullptr;
}

GLMarkerOverlay* NativeGlOverlayLayer::FindMarker(const std::string& id) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  auto it = overlays_.find(id);
  if (it == overlays_.end() || it->second->options == nullptr ||
      it->second->options->TypeCode() != orvo_common::kTypeMarker)
    return nullptr;
  return dynamic_cast<GLMarkerOverlay*>(it->second->overlay.get());
}

bool NativeGlOverlayLayer::PostMarkerChange(const std::string& id, std::function<void(GLMarkerOverlay*)> change) {
  if (!change) return false;
  // The command finds the marker when it runs, in the table the drawing
  // thread draws (else the one published last): one removed meanwhile is
  // not touched, and the table's share keeps the one it finds. The queue is
  // the peer's, so no command outlives it.
  return markerChanges_.post([this, id, change = std::move(change)] {
    std::shared_ptr<const DrawTable> table = tRenderingPeer == this ? drawTable_ : LatestTable();
    if (table == nullptr) return;
    GLMarkerOverlay* marker = table->Marker(id);
    if (marker == nullptr) return;
    std::shared_ptr<void> keepMap = table->owner.lock();
    if (table->owned && keepMap == nullptr) return;
    // A host's options read may be writing the marker meanwhile.
    OverlayLayerTarget::PassGuard passes = table->target.LockPasses();
    change(marker);
  });
}

size_t NativeGlOverlayLayer::overlayCount() const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return overlays_.size();
}

bool NativeGlOverlayLayer::hasOverlay(const std::string& id) const {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  return overlays_.count(id) != 0;
}

void NativeGlOverlayLayer::RequestRedraw() { callbacks_->RequestFullFrameRate(); }

void NativeGlOverlayLayer::RedrawInfoWindow() { callbacks_->RequestInfoWindowRedraw(); }

GLOverlay* NativeGlOverlayLayer::CreateOverlay(GLOverlayOptions* options) {
  // The factory never changes; the made overlays have a lock of their own,
  // so a container may ask while another thread holds the peer's lock.
  std::unique_ptr<GLOverlay> made = overlayFactory_->CreateOverlay(options);
  if (made == nullptr) return nullptr;
  GLOverlay* overlay = made.get();
  std::lock_guard<std::mutex> guard(madeLock_);
  madeForManager_[options] = std::move(made);
  return overlay;
}

std::unique_ptr<GLOverlay> NativeGlOverlayLayer::TakeMadeOverlay(GLOverlayOptions* options) {
  std::lock_guard<std::mutex> guard(madeLock_);
  auto made = madeForManager_.find(options);
  if (made == madeForManager_.end()) return nullptr;
  std::unique_ptr<GLOverlay> overlay = std::move(made->second);
  madeForManager_.erase(made);
  return overlay;
}

}  // namespace orvo_jni
