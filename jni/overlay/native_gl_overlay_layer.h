// The native peer of the SDK's option-based overlay layer
// (OrvoNativeGlOverlayLayer). It keeps each overlay under the id the Java
// side chose as a pair of native options and overlay, files the pair with
// the map's overlay container, runs the options reader of the overlay's type
// code at creation and at every update, assigns each overlay a draw level
// from its z-index and draws the levels in fixed groups per render pass.
//
// The host's calls take the peer's recursive lock; a property handler that
// uses an overlay it found holds the lock (LockTable) for as long as it uses
// it, so a concurrent removal cannot free it under the handler. Render takes
// no lock of the peer: after every change of the table the peer publishes
// the table whole (the filing target, the map it belongs to and the counted
// entries), and the drawing thread picks the newest up at the start of its
// next Render and holds it for the frame, so an overlay removed meanwhile is
// freed only once the frame that may draw it has let go of it. A host call
// that writes what a pass reads of an overlay (the options readers, the
// pop-up, the top marker, the tile switches) holds the target's passes off
// while it writes (LockPasses). The host's changes of a marker (clickable,
// animation, listener, start) are commands instead (PostMarkerChange): the
// thread that draws the layer applies them at the start of its next Render,
// finding the marker in the table it draws, so a host thread never waits for
// a draw and the drawing thread is the one writer of the markers it draws.
// The call-backs into Java (overlay_layer_callbacks.h) take no lock of the
// peer; marker animation listeners are called by Render after its draw.
#pragma once

#include <jni.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_container.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_overlay_providers.h"
#include "OrvoCommon/gl_popup_overlay.h"
#include "jni/engine/native_engines.h"
#include "jni/overlay/java_binding.h"
#include "jni/overlay/overlay_layer_callbacks.h"
#include "jni/overlay/overlay_layer_target.h"
#include "jni/values/java_ref_holders.h"
#include "overlay/core/base_overlay/overlay_command_queue.h"

class GLMarkerOverlay;
class OrvoEngineHandle;

namespace orvo_jni {

class OptionsReaderRegistry;
class PropertyHandlerRegistry;

// Range and groups of the draw-level assignment.
inline constexpr int32_t kZUnset = INT32_MIN;
inline constexpr int32_t kZOpenTop = INT32_MAX;
inline constexpr int32_t kLevelTop = 9;
inline constexpr int32_t kLevelEarlyBand = 2;
inline constexpr int32_t kLevelLowBand = 5;
inline constexpr int32_t kLevelMiddleBand = 6;
// Render types 0..4 and the levels each draws, in order (0 ends a group).
inline constexpr int32_t kRenderTypeCount = 5;
inline constexpr int32_t kLevelsPerRenderType = 3;
inline constexpr int32_t kRenderTypeLevels[kRenderTypeCount][kLevelsPerRenderType] = {
    {1, 2, 0}, {4, 7, 8}, {9, 0, 0}, {5, 0, 0}, {6, 0, 0}};

// Java hit-test kind indexes 1, 2, 3 and the type codes they ask for; any
// other index asks for every kind (0).
int32_t HitKindTypeCode(int32_t kindIndex);

// The options class of a Java options `type` string: its type code, or 0
// for a string that names none (exact comparison).
int32_t OptionsTypeCodeOf(const std::string& typeName);

// The table id of the info-window pop-up.
inline constexpr char kPopupOverlayId[] = "PopupOverlay";

// Level-20 world coordinates of a geographic point (longitude clamped to
// +-360 degrees, latitude to the Mercator limit).
void LatLngToP20(const LatLngValue& point, double* x, double* y);

// Where a layer on the map of `handle` files its overlays: the wrapper's
// overlay dispatcher for a map made through the SDK map-engine wrapper,
// else the engine's overlay container (empty without an engine).
OverlayLayerTarget OverlayLayerTargetOf(const OrvoEngineHandle* handle);

// Makes the overlay of a type code. Stateless; shared between peers.
class OverlayFactory {
 public:
  virtual ~OverlayFactory() = default;
  // A new overlay for the options' type code; null for null options or a
  // code without an overlay kind.
  virtual std::unique_ptr<GLOverlay> CreateOverlay(GLOverlayOptions* options) const;
};

class NativeGlOverlayLayer : public GLOverlayListener, public MapHolder {
 public:
  // `manager` is the map's overlay container (not owned, may be null);
  // `managerOwner` keeps whatever owns it alive for the peer's life.
  // `factory` null takes the plain factory.
  NativeGlOverlayLayer(int64_t engine, GLOverlayContainer* manager, std::shared_ptr<void> managerOwner,
                       std::shared_ptr<const OverlayFactory> factory = nullptr);
  // The same over a target, which may be a map's overlay dispatcher: the
  // layer then files through it and its passes draw both its containers.
  NativeGlOverlayLayer(int64_t engine, OverlayLayerTarget target, std::shared_ptr<void> managerOwner,
                       std::shared_ptr<const OverlayFactory> factory = nullptr);
  ~NativeGlOverlayLayer() override;
  NativeGlOverlayLayer(const NativeGlOverlayLayer&) = delete;
  NativeGlOverlayLayer& operator=(const NativeGlOverlayLayer&) = delete;

  int64_t engine() const { return engine_; }

  // The map the peer files into: the peer holds it until the map is
  // destroyed (ReleaseMap) or the peer goes.
  void BindMap(std::shared_ptr<NativeEngine> map);
  // MapHolder: takes every overlay out of the map's container, drops them
  // and lets go of the map; the peer then works without a map.
  void ReleaseMap() override;
  // The Java layer object was finalized: hands `peer` to its map's GL
  // thread, which tears it down after its next render (or when the map is
  // destroyed). A peer without a map is released here; it holds nothing of
  // a map.
  static void RetireToGlThread(std::shared_ptr<NativeGlOverlayLayer> peer);

  // Where the peer finds the map's engine handle (null: none) for the view
  // bound and the screen projection; asked at each use.
  void SetEngineHandleSource(std::function<OrvoEngineHandle*()> source);

  // The cell holding the Java layer object; the layer takes it over (null
  // releases the one it had) once no call-back into Java runs on another
  // thread.
  void setJavaLayer(std::unique_ptr<GlobalRefHolder> cell);
  GlobalRefHolder* javaLayer() const;
  // The call-backs into the Java layer, shared with the map's vector style
  // and the pop-up.
  const std::shared_ptr<OverlayLayerCallbacks>& Callbacks() const { return callbacks_; }

  // The readers and handlers the peer runs (shared; null: none).
  void SetReaderRegistry(std::shared_ptr<OptionsReaderRegistry> readers);
  void SetPropertyHandlers(std::shared_ptr<PropertyHandlerRegistry> handlers);

  // Creates the options of the Java options' `type`, files them with a new
  // overlay and reads the Java fields into them. Nothing for an unknown
  // type, without a manager, or for an id the table holds already.
  void CreateOverlay(const std::string& id, jobject* javaOptions);
  // The same for options whose `type` string was read already.
  void CreateOverlayOfType(const std::string& id, const std::string& typeName, jobject* javaOptions);
  // Reads the Java options again into the overlay of `id`; true always.
  bool UpdateOverlay(const std::string& id, jobject* javaOptions);
  void RemoveOverlay(const std::string& id);
  // Removes every overlay whose id is not in `keep` (empty: all).
  void ClearOverlays(const std::vector<std::string>& keep);
  // Picks up the table published last, applies the host's marker changes
  // queued since the last Render (this thread drives the queue from now
  // on), assigns the draw levels and draws the levels of `renderType`; then
  // calls the listeners of the animations that came due in the draw (on
  // this thread). Takes no lock of the peer and allocates nothing in a frame
  // without changes. One thread draws a layer: a Render that starts while
  // another runs draws nothing. 0.
  int32_t Render(int32_t renderType, int32_t upperZ, int32_t lowerZ, bool foldTopBand, bool earlyBandMode);
  // Has the map draw the layer inside its 3D scene, on its render thread
  // after its buildings and before its labels (SetEngineHostSceneDraw):
  // `draw` runs there every frame (the natives' drawing: Render of each
  // render type); null takes it off. The host's GL slot then draws
  // nothing of the layer. False, with nothing changed, when the map cannot
  // (no map or engine id, the SDK map-engine wrapper, no view). The peer
  // leaves the scene when its map goes and when it goes. Taking it off
  // waits for a drawing under way, which may call the host, whose calls take
  // the peer's lock: this call takes it only around its own reads.
  bool SetMapSceneDraw(std::function<void()> draw);
  // The id of the overlay of `kind` (0: any) hit at `point`, the last in
  // the manager's draw order winning; "" for none.
  std::string FindOverlayAt(const LatLngValue& point, int32_t kind);
  // The options' bound rectangle; (-1, -1, -1, -1) for an unknown id.
  GLOverlayOptions::Rect GetOverlayBoundRect(const std::string& id);
  // The property call `name` through the handler registry; null for a null
  // id or name (also for handlers that use no id), or without handlers.
  jobject GetProperty(jobject* id, jobject* name, jobject* parameter);
  bool HasNoParticleOverlay();
  // The largest z-index of the manager's options; kZOpenTop without a
  // manager or with an empty one.
  int32_t TopZIndex();

  // The info-window pop-up: made on first show (a "PopupOverlay" entry kept
  // from an earlier pop-up is removed first), bound to the marker or 3D
  // model of `id` and raised above every other overlay.
  void ShowInfoWindow(const std::string& id);
  void HideInfoWindow();
  // Draws the shown pop-up's window again (the Java side asked).
  void RefreshInfoWindow();
  // Whether screen (x, y) lands on the shown pop-up.
  bool OnInfoWindowTap(int32_t x, int32_t y);
  // Passes the flag to a marker's or 3D model's info-window switch.
  void SetInfoWindowShown(const std::string& id, bool shown);
  // The pop-up overlay (null before the first show or after a clear).
  GLPopupOverlay* PopupOverlay() const;
  // Moves the top flag from the marker raised last to the marker of `id`;
  // nothing for other kinds.
  void SetToTop(const std::string& id);
  // Every tile overlay of the layer.
  void SetFlingState(bool flinging);
  void ClearTileCaches();
  // The map's visible rectangle in level-20 units; zeros without an engine.
  GLOverlayOptions::Rect GetViewBound();
  // Appends, in id order, the ids whose options meet the view bound.
  void CollectOverlaysInView(std::vector<std::string>* ids);
  // Level-20 world point to screen through the map state of the Java
  // layer's engine; (0, 0) without one.
  void P20ToScreen(float x, float y, double* screenX, double* screenY);
  void P20ToScreen3(float x, float y, float z, double* screenX, double* screenY);

  // A host change of the marker of `id`: applied by the thread that draws
  // the layer, at the start of its next Render, to the marker of the table
  // that Render draws (at once before the first Render, after ReleaseMap,
  // and on the drawing thread itself, to the table published last);
  // nothing when no marker has the id by then. True when queued. Never
  // called under LockTable (the queue's lock comes first).
  bool PostMarkerChange(const std::string& id, std::function<void(GLMarkerOverlay*)> change);
  // Changes queued for the next Render.
  size_t pendingMarkerChanges() const { return markerChanges_.pendingCount(); }

  // Services of the property handlers; hold LockTable while using what
  // they return.
  std::unique_lock<std::recursive_mutex> LockTable() { return std::unique_lock<std::recursive_mutex>(lock_); }
  // Holds off the passes of the layer's target; taken after LockTable by a
  // handler that writes or reads what a pass writes of an overlay.
  OverlayLayerTarget::PassGuard LockPasses();
  // How many tables have been published (for tests).
  uint64_t publishedTables() const { return tableVersion_.load(std::memory_order_acquire); }
  GLOverlayOptions* FindOptions(const std::string& id);
  GLOverlay* FindOverlay(const std::string& id);
  // The marker of `id`, or null when the id names no marker.
  GLMarkerOverlay* FindMarker(const std::string& id);

  size_t overlayCount() const;
  bool hasOverlay(const std::string& id) const;

  // GLOverlayListener: an overlay for options the manager got
  // without one; the peer keeps it until the pair is filed or removed. Takes
  // only the lock of the made overlays (never the peer's: the manager calls
  // it with its own lock released, possibly while another thread holds the
  // peer's lock and leaves the manager, which waits for this call).
  GLOverlay* CreateOverlay(GLOverlayOptions* options) override;
  // GLOverlayListener: an overlay asked for a redraw: setRunLowFrame(false)
  // on the Java layer; an overlay's pop-up content changed:
  // redrawInfoWindow() on it. Neither takes the peer's lock (they come from
  // passes the engine draws without it).
  void RequestRedraw() override;
  void RedrawInfoWindow() override;

 private:
  struct OverlayEntry {
    explicit OverlayEntry(std::string entryId) : id(std::move(entryId)) {}
    const std::string id;
    std::unique_ptr<GLOverlayOptions> options;
    std::unique_ptr<GLOverlay> overlay;
  };
  // The pairs removed while one table was the latest: they live as long as
  // that table or any older one (each keeps the graveyards after its own).
  struct Graveyard {
    Graveyard() = default;
    ~Graveyard();
    Graveyard(const Graveyard&) = delete;
    Graveyard& operator=(const Graveyard&) = delete;
    std::vector<std::shared_ptr<OverlayEntry>> removed;
    std::shared_ptr<Graveyard> next;
  };
  // What Render reads of the peer, published whole after every change of
  // the table and never changed afterwards (but for its graveyard).
  struct DrawTable {
    OverlayLayerTarget target;
    // The map (or the container's owner) the target belongs to; the frame
    // holds it while it draws. Expired: the map is gone, nothing draws.
    std::weak_ptr<void> owner;
    bool owned = false;
    // In id order; kept alive by the table's graveyard chain or the peer.
    std::vector<const OverlayEntry*> entries;
    std::shared_ptr<Graveyard> graveyard;
    std::vector<GLAnimationEventQueue*> events;
    // The marker of `id`, or null.
    GLMarkerOverlay* Marker(const std::string& id) const;
  };
  // Publishes the table as it is now; under lock_, after each change (a
  // change of many entries publishes once).
  void PublishLocked();
  // The table published last.
  std::shared_ptr<const DrawTable> LatestTable() const;
  void AssignLevels(const DrawTable& table, int32_t upperZ, int32_t lowerZ, bool foldTopBand, bool earlyBandMode);

  void ReadUpdateFlags(jobject* javaOptions);
  void RemoveLocked(const std::string& id);
  void RemoveAllLocked();
  void CreatePopupLocked();
  void ForgetPopupLocked();
  // Takes the peer's overlays out of the manager and leaves it.
  void LeaveManagerLocked();
  // The overlay CreateOverlay made for `options` (null: none), taken out.
  std::unique_ptr<GLOverlay> TakeMadeOverlay(GLOverlayOptions* options);
  OrvoEngineHandle* EngineHandle() const;

  const int64_t engine_;
  OverlayLayerTarget overlayManager_;
  std::shared_ptr<void> managerOwner_;
  std::shared_ptr<NativeEngine> map_;
  // The engine id whose scene draws the peer (SetMapSceneDraw), or none.
  bool inMapScene_ = false;
  int32_t mapSceneEngineId_ = 0;
  std::shared_ptr<const OverlayFactory> overlayFactory_;
  std::shared_ptr<OptionsReaderRegistry> readerRegistry_;
  std::shared_ptr<PropertyHandlerRegistry> propertyHandlers_;
  std::map<std::string, std::shared_ptr<OverlayEntry>> overlays_;
  // Overlays made through CreateOverlay, not filed in the table; under
  // madeLock_ (a leaf lock, taken inside lock_ or alone).
  std::mutex madeLock_;
  std::map<GLOverlayOptions*, std::unique_ptr<GLOverlay>> madeForManager_;
  mutable std::recursive_mutex lock_;
  const std::shared_ptr<OverlayLayerCallbacks> callbacks_;
  // The animations whose listeners are due, reused from frame to frame.
  // The drawing thread's own.
  std::vector<std::shared_ptr<GLOverlayAnimation>> dueAnimations_;
  std::function<OrvoEngineHandle*()> engineHandleSource_;
  // The pop-up's pair, also filed under kPopupOverlayId (not owned here).
  GLOverlayOptions* popupOptions_ = nullptr;
  GLPopupOverlay* popupOverlay_ = nullptr;
  std::string topMarkerId_;
  // The table published last, under tableMutex_, and how many have been.
  mutable std::mutex tableMutex_;
  std::shared_ptr<const DrawTable> latestTable_;
  std::atomic<uint64_t> tableVersion_{0};
  // A host reported a z-index update (the draw order is sorted again).
  std::atomic<bool> zOrderChanged_{false};
  // The drawing thread's own: claimed by the Render that runs.
  std::atomic<bool> rendering_{false};
  std::shared_ptr<const DrawTable> drawTable_;
  uint64_t drawnVersion_ = 0;
  int32_t upperZ_ = kZUnset;
  int32_t lowerZ_ = kZUnset;
  bool foldTopBand_ = true;
  bool earlyBandMode_ = true;
  bool levelsForced_ = false;
  bool resortEveryPass_ = false;
  // The host's marker changes; driven by the thread that renders. Commands
  // hold the passes off as they run, not lock_.
  veld::OverlayCommandQueue markerChanges_;
};

// The peer of a layer id (null when there is none), and how many layers
// have one.
std::shared_ptr<NativeGlOverlayLayer> findOverlayLayer(int64_t id);
size_t overlayLayerCount();

}  // namespace orvo_jni
