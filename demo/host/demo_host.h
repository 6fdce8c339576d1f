// The demo host's parts, shared by mapdemo and the whole-path benchmarks:
// what an app embedding the map engine does through the engine's native
// entry points. The host's network (the fixture city's tile server on
// loopback, the engine's network service pointed at it and the host proxy
// doing the HTTP), the engine process start-up with its data folder, maps
// created as engine handles with a window surface each, the camera placed
// through the map-state operations, screen shots, and what the host reads
// back about the tiles' progress.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/resource_request.h"
#include "demo/host/demo_effects.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/tile_server/fault_proxy.h"
#include "devkit/tile_server/host_network_proxy.h"
#include "devkit/tile_server/loopback_tile_server.h"
#include "engine/orvo_engine_callback.h"
#include "engine/orvo_engine_handle.h"
#include "map_modules/framework/controller/device_event_delegate.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_devices_manager.h"
#include "network/orvo_network_service.h"
#include "platform/native_window.h"
#include "render/gles/egl_helper.h"

class CZvMapResourceProvider;
class RefreshLabelController;

namespace veld {
class CMapView;
class MapCollisionController;
}  // namespace veld

namespace maco {
class GridBase;
}  // namespace maco

namespace vitrel {
class Framework;
class MemoryTable;
}  // namespace vitrel

namespace demo_host {

// The seed of the fixture city the server serves.
constexpr uint64_t kDemoCitySeed = 23;

// A language the demo shows the map's names in (--language): its name, the
// fixture city's language the server writes the tiles' names in (a map
// server answers in the language the map asks), and the engine's language
// index (EngineInitParams::languageIndex).
struct DemoLanguage {
  const char* name;
  int32_t engineIndex;
};
inline constexpr DemoLanguage kDemoLanguages[] = {{"en", 2}, {"zh", 0}, {"he", 12}, {"ar", 10}};
// English, the fixture city's own language: the map's default.
inline constexpr DemoLanguage kDemoDefaultLanguage = kDemoLanguages[0];
// "en, zh, he or ar", for messages.
inline constexpr char kDemoLanguageNames[] = "en, zh, he or ar";
// The language named `name`; false for another name.
bool DemoFindLanguage(const char* name, DemoLanguage* out);

struct DemoSurfaceSize {
  int width = 1080;
  int height = 1920;
  // The screen's density (pixels per density-independent pixel) the host
  // hands the map: 3 for the 1080 x 1920 phone screen the demo stands in
  // for.
  float density = 3.0f;
  // The samples a pixel the host's device asks the engine for (the
  // anti-aliasing request of its init record); 0 or 1 asks for none: the
  // window surface and the view's frame buffer are single-sampled and the
  // map's post chain smooths the edges. A phone's host asks only where the
  // device's GPU multisamples cheaply.
  int samples = 0;
};

// Creates `path` and its missing parents.
bool DemoMakeDirs(const std::string& path);
double DemoMillisSince(std::chrono::steady_clock::time_point start);
// Removes the folder and what is below it (symbolic links are removed,
// never followed); true when it is gone.
bool DemoRemoveTree(const std::string& path);
long DemoPeakRssKb();
long DemoCurrentRssKb();

// A point of the fixture city (its world-grid units) where the map shows
// it, and back: the city's level-14 tile is served as the anchor tile, each
// axis stretched over the anchor's world rectangle. False when the grid
// gives no rectangle for the anchor.
bool DemoCityToMap(double x, double y, double* wx, double* wy);
bool DemoMapToCity(double wx, double wy, double* x, double* y);

// The network service's report of every tile request it ended, written as
// "ok|failed <kind>:<tileId>:<tileType> <ms>" per line.
class DemoRequestLog : public lbs::network::TileLoadCallback {
 public:
  ~DemoRequestLog() override;
  bool Open(const std::string& path);
  void onTileLoad(bool success, int64_t elapsedMs, const std::string& info) override;
  void Counts(uint64_t* ok, uint64_t* failed);

 private:
  std::mutex mutex_;
  FILE* file_ = nullptr;
  uint64_t ok_ = 0;
  uint64_t failed_ = 0;
};

// The host's network. Start before the engine application starts, which
// reads the hosts; the network service takes its routes once per process.
class DemoNetwork {
 public:
  // Online: the server serves the fixture city's base-map and subway tiles
  // under the longitude/latitude keys, and the mall's and car park's
  // indoor tiles and parking status (demo_indoor_server.h). Offline: the server only takes a
  // loopback port for the hosts and is stopped before this returns, so
  // every request fails: the port stays held by a socket that does not
  // listen, so connections are refused and no other server of the machine
  // (another test's) can take it. `log` (may be null) outlives the network.
  // `scripts`: the names the city's base-map and road tiles carry;
  // `language` the language of their own names, `roadNames` how the
  // three-script city's roads are named (DemoServeCity).
  bool Start(bool offline, DemoRequestLog* log, bmd::FixtureNameScripts scripts = bmd::FixtureNameScripts::kThree,
             const DemoLanguage& language = kDemoDefaultLanguage,
             bmd::FixtureRoadNames roadNames = bmd::FixtureRoadNames::kShort);
  // Before Start: the requests go through a fault proxy in front of the
  // server that applies `rules` (picks by `seed`); its stalls last until
  // the network stops. No rules: straight to the server.
  void SetFaults(std::vector<host_network::FaultRule> rules, uint64_t seed);
  // Before Start: the traffic tiles carry depth information for their
  // congested stretches (DemoServeCity).
  void SetTrafficDepth(bool on) { trafficDepth_ = on; }
  // The fault proxy (null without fault rules).
  host_network::FaultProxy* faults() { return faults_.get(); }
  // The proxy goes first (it cancels what is still running), then the
  // fault proxy, then the server.
  void Stop();
  ~DemoNetwork() { ReleasePort(); }
  // The base URL the engine's requests go to: the fault proxy's when there
  // is one, else the server's.
  std::string url() const { return faults_ != nullptr ? faults_->baseUrl() : server_.baseUrl(); }
  size_t served() const { return served_; }
  // The running server, for a host that serves other tiles in place of the
  // city's (a tile set replaced while it runs serves from the next request).
  host_network::LoopbackTileServer* server() { return &server_; }

 private:
  // Binds the stopped server's port again without listening (offline).
  void HoldPort();
  void ReleasePort();

  host_network::LoopbackTileServer server_;
  std::vector<host_network::FaultRule> faultRules_;
  uint64_t faultSeed_ = 0;
  bool trafficDepth_ = false;
  std::unique_ptr<host_network::FaultProxy> faults_;
  int heldPort_ = -1;  // socket holding the offline port
  std::unique_ptr<host_network::InstalledHostNetwork> host_;
  size_t served_ = 0;
};

// The tiles' way through the engine, summed over the maps: asked for
// online, filed in the store, expanded, on the GPU.
struct DemoFlow {
  uint64_t requested = 0;
  uint64_t stored = 0;
  uint64_t expanded = 0;
  uint64_t onGpu = 0;
};
DemoFlow DemoReadFlow();

// The labels one logic frame of a view shows, counted at its commit: the
// labels of the labels manager's show groups (both show classes) whose
// last collision result showed them.
struct DemoLabelCounts {
  // Point labels (POI, area and station names) and road names shown.
  size_t points = 0;
  size_t lines = 0;
  // Labels of the current map, and those still fading out.
  size_t collected = 0;
  size_t fading = 0;
  // The logic frame counted (0: the view has no label scene yet).
  int64_t frame = 0;
  // What kept this commit's labels from counting as settled: a word of
  // kDemoLabelsWaiting* bits, 0 once they count.
  uint32_t waiting = 0;
  // While the collection waits: the label-bearing grids not loaded, as
  // "scene:state" words (the first few), and the refresh controller's view
  // of it (it asks again while its last collection was incomplete).
  std::string loadingGrids;
  bool collectIncomplete = false;
  bool collectWindowOpen = false;
  // Shown road names whose fade waits on an anchor switch, and those of
  // them not drawn at all yet (alpha 0).
  size_t switching = 0;
  size_t switchingUndrawn = 0;
};

// What a commit's labels still wait for before they count as settled.
inline constexpr uint32_t kDemoLabelsWaitingShown = 1u << 0;       // other labels shown than the last commit
inline constexpr uint32_t kDemoLabelsWaitingFading = 1u << 1;      // labels fading out or in, or switching
inline constexpr uint32_t kDemoLabelsWaitingImages = 1u << 2;      // a shown card misses an image
inline constexpr uint32_t kDemoLabelsWaitingGlyphs = 1u << 3;      // glyphs left out or not uploaded
inline constexpr uint32_t kDemoLabelsWaitingCollection = 1u << 4;  // the last collection found tiles loading
inline constexpr uint32_t kDemoLabelsWaitingTiles = 1u << 5;       // the host has not seen every tile ready
inline constexpr uint32_t kDemoLabelsWaitingPlacement = 1u << 6;   // the placement at rest is not done
inline constexpr uint32_t kDemoLabelsWaitingWork = 1u << 7;        // a label refresh or collision pass under way

// The waiting word as words ("collection, glyphs"); "nothing" for 0.
std::string DemoLabelsWaitingText(uint32_t waiting);

// A shown label of a committed frame: a point label or a road name, its
// label key (made from its feature, text and place, so the same map gives
// the same keys in every host and run), its text (UTF-8) and its collision
// rectangles in screen pixels (y down): a point label's card rectangles, a
// road name's glyph boxes (the bounds of each glyph's turned box). A road
// name also has its glyphs' places on the road: the point each glyph is
// placed at on the road's line and the line's direction there, in degrees
// (the direction (cos, sin) in screen pixels, y down).
struct DemoShownLabel {
  struct Rect {
    float left, top, right, bottom;
  };
  struct Glyph {
    float x, y, degrees;
  };
  // What a road name's glyph box shows and where: the first UTF-16 unit
  // of its character, the centre of its glyph's cell as drawn (the box's
  // centre moved back across the line as the glyph is) and the box's
  // shorter side.
  struct BoxGlyph {
    uint32_t unit;
    float x, y, side;
  };
  // An element a point's card draws: its id ("" for none) and its screen
  // rectangle, placed as the card is drawn in the frame.
  struct CardElement {
    std::string id;
    Rect rect;
  };
  bool road = false;
  uint64_t key = 0;
  std::string name;
  std::vector<Rect> rects;
  std::vector<Glyph> glyphs;
  std::vector<BoxGlyph> boxGlyphs;
  std::vector<CardElement> cardElements;
  // A road name's reading direction on the screen: the angle in degrees
  // (-180..180, y down) from its first glyph as laid out to its last.
  bool hasReading = false;
  float readingDegrees = 0.0f;
  // A road name's alpha as its glyphs were last drawn (its distance fade
  // among the factors).
  float drawnAlpha = 1.0f;
  // A point's card is hidden by what stands in front of it (a building of
  // a tilted view, by the view's depth read-back).
  bool occluded = false;
};

// The shown label as both demo hosts list it: "point|road <key> <n>
// <left> <top> <right> <bottom>... <name>", the key as 16 hexadecimal
// digits, n rectangles with one decimal each, the name last (it may hold
// spaces).
std::string DemoLabelLine(const DemoShownLabel& label);
// A road name's glyph places as mapdemo lists them: "<key> <n> <x> <y>
// <degrees>...", one decimal each.
std::string DemoGlyphLine(const DemoShownLabel& label);
// A road name's glyph boxes as mapdemo lists them: "<key> <n> <unit> <x>
// <y> <side>...", the unit as 4 hexadecimal digits, the others with one
// decimal, in box order (as the label's rectangles).
std::string DemoGlyphTextLine(const DemoShownLabel& label);
// A point's card elements as mapdemo lists them: "<key> <n> <id> <left>
// <top> <right> <bottom>...", an element without an id as "-", one
// decimal each.
std::string DemoCardLine(const DemoShownLabel& label);
// A road name's reading direction as mapdemo lists it: "<key> <degrees>".
std::string DemoReadingLine(const DemoShownLabel& label);
// A road name's drawn alpha as mapdemo lists it: "<key> <alpha>", three
// decimals.
std::string DemoAlphaLine(const DemoShownLabel& label);
// A point's occlusion as mapdemo lists it: "<key> hidden|visible".
std::string DemoOcclusionLine(const DemoShownLabel& label);

// The CPU time the view's logic thread spent per logic frame, measured from
// one commit to the next (the demo host's own work at the commit left out).
// Where the logic half runs on the host's render call (one thread for both
// halves, as the demo's host drives its maps), from that call to the commit:
// the render half and the present of the frame before, on the same thread,
// are not the logic thread's work.
struct DemoLogicCpu {
  int64_t frames = 0;
  double millis = 0;
  double MillisPerFrame() const { return frames > 0 ? millis / static_cast<double>(frames) : 0.0; }
};

// The visible tiles of a map's view over all its tile scenes, and how many
// of them are ready for a screen shot (DemoGridReady).
struct DemoVisible {
  size_t visible = 0;
  size_t ready = 0;
  // The traffic tiles the roads draw this frame, and those a drawn frame
  // showed; `trafficGap` when a road scene that showed traffic tiles has
  // none in this frame (its traffic is being culled again).
  size_t traffic = 0;
  size_t trafficReady = 0;
  bool trafficGap = false;
  // The sky of a drawn frame shows its textures as they stay
  // (DemoDrawnFrames::SkyShown).
  bool skyShown = false;
  // A drawn frame shows the map's style as it stays, no style change
  // blending in (DemoDrawnFrames::StyleShown).
  bool styleShown = false;
  // A drawn frame shows the labels as they stay
  // (DemoDrawnFrames::LabelsShown).
  bool labelsShown = false;
  // The labels of the newest committed frame.
  DemoLabelCounts labels;
};

// Whether a drawn frame shows every traffic tile the roads draw.
inline bool DemoTrafficShown(const DemoVisible& visible) {
  return visible.trafficReady >= visible.traffic && !visible.trafficGap;
}

// Which logic frame of a view its render half drew last. The logic half
// publishes frame F at its commit; the render half takes the newest
// published frame after its begin-render step and draws it. A frame noted
// as published at begin-render is therefore drawn (or a newer one is) once
// the render half ends, so Drawn() never runs ahead of what reached the
// surface.
class DemoDrawnFrames {
 public:
  DemoDrawnFrames() = default;
  // Does not touch the framework (it may be gone): Detach before the view
  // goes.
  ~DemoDrawnFrames() = default;
  DemoDrawnFrames(const DemoDrawnFrames&) = delete;
  DemoDrawnFrames& operator=(const DemoDrawnFrames&) = delete;

  // Listens to the frame phases of `framework` (once; a second call for
  // another framework is refused). With `sky` (the view's resource
  // provider, not owned, outliving the watch) each commit also notes
  // whether the sky textures the frame shows are settled (see SkyShown).
  // False when the listeners are not added.
  bool Watch(vitrel::Framework* framework, CZvMapResourceProvider* sky = nullptr);
  // The view's label refresh and collision controllers (not owned; null
  // to forget them before the view goes). The labels a collection finds
  // depend on the order in which the tiles arrived: a road tile counts as
  // loaded before its names have anchors (then no refresh collects them
  // until the next period). So once every visible tile is ready
  // (NoteTilesReady) the commit asks for one more label refresh, and the
  // labels count as settled only once the view has placed that refresh's
  // labels from scratch at rest (MapCollisionController::isSettledAtRest):
  // they then depend only on the tiles. Without the controllers the labels
  // settle as they stay.
  void WatchLabels(RefreshLabelController* refresh, veld::MapCollisionController* collision) {
    refresh_.store(refresh, std::memory_order_release);
    collision_.store(collision, std::memory_order_release);
  }
  // Whether the host found every visible tile ready (DemoGridReady), as of
  // its last look.
  void NoteTilesReady(bool ready) { tiles_ready_.store(ready, std::memory_order_release); }
  // Removes the listeners while the framework still lives.
  void Detach();
  bool IsWatching() const { return framework_ != nullptr; }
  // The newest logic frame (FrameRecord::logic_frame_count) a render half
  // drew; 0 before one did.
  int64_t Drawn() const { return drawn_.load(std::memory_order_acquire); }
  // Whether a drawn frame shows the sky as it stays: from some logic frame
  // on, every commit found the sky textures of its frame settled
  // (DemoSkySettled), and a frame from then on has been drawn. True
  // without a resource provider to watch.
  bool SkyShown() const;
  // Whether a drawn frame shows the style as it stays: from some logic
  // frame on, no commit found a style change running (DemoStyleSettled),
  // and a frame from then on has been drawn.
  bool StyleShown() const;
  // The labels of the newest committed frame.
  DemoLabelCounts Labels() const;
  // From the next commit on, every commit also notes its shown labels with
  // their collision rectangles (ShownLabels).
  void ListLabels() { list_labels_.store(true, std::memory_order_release); }
  std::vector<DemoShownLabel> ShownLabels() const;
  // Whether a drawn frame shows the labels as they stay: from some logic
  // frame on, every commit found the same labels shown, none fading in or
  // out, every shown card with all the images it draws, every glyph the
  // label texts draw placed in the view's glyph atlas and on the GPU
  // (DemoLabelGlyphsDrawn) and labels collected, after the placement at
  // rest (see WatchLabels) with no label refresh or collision pass under
  // way (nothing left that could change them), and a frame from then on
  // has been drawn.
  bool LabelsShown() const;
  // From the next commit on, the logic thread's CPU time per frame is summed
  // (LogicCpu).
  void MeasureLogicCpu() { measure_cpu_.store(true, std::memory_order_release); }
  DemoLogicCpu LogicCpu() const;
  // The host is about to make the render call of the view's device (on the
  // host's thread; DemoRenderFrame): a logic half that commits on this
  // thread counts its CPU time from here.
  void NoteRenderCall();

  // The phase listeners: commit (logic thread), begin and end of a render
  // half (GL thread).
  void OnCommit();
  void OnBeginRender();
  void OnEndRender();

 private:
  vitrel::Framework* framework_ = nullptr;
  CZvMapResourceProvider* sky_ = nullptr;
  // The first logic frame of the current run of commits with the sky
  // settled; 0 while it is not (logic thread writes, host reads).
  std::atomic<int64_t> sky_settled_from_{0};
  // The same for the style: the first logic frame of the current run of
  // commits without a style change running.
  std::atomic<int64_t> style_settled_from_{0};
  // The labels counted at the last commit (logic thread writes, host
  // reads), the shown keys they were counted from, and the first frame of
  // the current run of commits with the same shown keys and nothing
  // fading (0 while there is none).
  mutable std::mutex labels_mutex_;
  DemoLabelCounts labels_;
  std::vector<uint64_t> shown_keys_;
  std::vector<uint64_t> counted_keys_;
  std::atomic<int64_t> labels_settled_from_{0};
  std::atomic<bool> list_labels_{false};
  std::vector<DemoShownLabel> shown_;
  // The label refresh the host asks for once every visible tile is ready
  // (sent since the labels were last incomplete), and the view's count of
  // placements at rest before it (logic thread).
  std::atomic<RefreshLabelController*> refresh_{nullptr};
  std::atomic<veld::MapCollisionController*> collision_{nullptr};
  std::atomic<bool> tiles_ready_{false};
  bool tiles_refresh_sent_ = false;
  uint64_t rest_placements_before_ = 0;
  // The glyph atlas's count of glyphs left out of drawn texts at the last
  // commit (logic thread).
  uint64_t unplaced_glyphs_ = 0;
  void CountLabels(int64_t frame);
  // Whether the view's labels rest as placed from scratch after the
  // refresh asked for once the tiles were ready (asks for it when due);
  // true without the controllers.
  bool RestedAfterTilesReady();
  // Whether a label refresh is asked for, collecting or due again, or a
  // collision pass is under way or its placement at rest is not done.
  bool LabelWorkPending() const;
  // The logic thread's CPU clock at the last commit and the host's own time
  // in that commit (logic thread only), and the sums (under labels_mutex_).
  std::atomic<bool> measure_cpu_{false};
  int64_t last_commit_cpu_ns_ = 0;
  int64_t host_commit_cpu_ns_ = 0;
  // The host's thread and its CPU clock at its last render call (written on
  // that thread, the clock read only by a commit on the same thread).
  std::atomic<std::thread::id> render_call_thread_{};
  int64_t render_call_cpu_ns_ = 0;
  DemoLogicCpu logic_cpu_;
  std::atomic<int64_t> published_{0};
  std::atomic<int64_t> taking_{0};
  std::atomic<int64_t> drawn_{0};
};

// Whether the texts of the view's labels (road names, point names and
// cards, all drawn through the view's card glyph atlas) draw every glyph:
// the atlas has every glyph placed in it on the GPU side, and no text built
// since the count `unplaced` was last taken left a glyph out (a glyph
// without a raster or a place is asked for again, and counted again, at
// every build). `unplaced` becomes the atlas's count. True without an
// atlas.
bool DemoLabelGlyphsDrawn(vitrel::Framework* framework, uint64_t* unplaced);

// Whether the sky a logic frame of the view shows is settled: no sky switch
// is still fading, and none of its textures is still being made by the
// render side. They are the band's
// texture of the environment scene's sky type and, while the fog plane is
// drawn, the fog plane's texture. A texture the frame did not ask for (the
// sky is not in view) or one without an image counts as settled: waiting
// would not change the frame. Logic thread (it reads the provider).
bool DemoSkySettled(vitrel::Framework* framework, const CZvMapResourceProvider* sky);

// Whether the view's style is settled: no style change is blending the
// previous style's colours and widths into the current one's (the blend
// runs on the wall clock, so a frame shot during it depends on timing).
// Logic thread.
bool DemoStyleSettled(vitrel::Framework* framework);

// Whether a visible grid counts as ready for a screen shot after the
// render half that drew logic frame `drawn_frame`: a tile known to have no
// data; a road tile (data type 2) once its lines went into the render
// queues of a logic frame that has been drawn (a road tile has its GPU
// objects a frame or more before its lines are laid out: the style pass and
// the layout of a later frame put them into the queues); any other tile
// once its GPU objects exist.
bool DemoGridReady(const maco::GridBase* grid, int64_t drawn_frame);

// The host's answers to the engine container's resource requests, as an
// app's resource listener gives them: the fixture's POI icons
// (asset://icons/poi_<code>.png, bmd::FixtureIconUri) as decoded pixels, the
// way a host decodes the pictures it ships. A request is queued as it comes
// and answered later on the host's GL thread (AnswerQueued, before each
// frame), as a host answers on its own time; a request for anything else
// fails with its reason. Requests still queued when the listener goes are
// cancelled.
class DemoResourceListener : public orvo_app::IResourceRequestListener {
 public:
  // Files a scene ships by URI (answered as bytes of `type`), served before
  // the icons; process-wide.
  static void ServeFile(const std::string& uri, std::string bytes, int32_t type);
  ~DemoResourceListener() override;
  void requireMapResource(const orvo_app::MapResourceRequestRecord& record,
                          const orvo_app::ResourceCallbackPeer& peer) override;
  // Answers every queued request (outside the queue's lock); how many.
  size_t AnswerQueued();

 private:
  struct Queued {
    std::string uri;
    orvo_app::ResourceCallbackPeer peer;
  };
  std::mutex mutex_;
  std::vector<Queued> queued_;
};

// The host's callback object of one map (the bridge's adaptor). Of the
// map resources it serves the fixture city's feature profile (by its
// resource name, bmd::FixtureFeatureProfileResource()); the engine
// container's resource requests go to its resource listener; the sky box
// takes the host's sky (DemoSkyBoxFaces); every other operation keeps its
// default.
class DemoEngineCallback : public IOrvoEngineCallback {
 public:
  bool requireMapResource(int32_t engineId, const MapResourceRequest& request, std::vector<uint8_t>* out) override;
  std::vector<orvo_common::ImageRef> getSkyBoxImages() override;
  std::shared_ptr<orvo_app::IResourceRequestListener> getResourceListener() override { return resources; }
  // The map's answers to taps (on its logic thread), kept for the host.
  void onMapPOIClick(int32_t engineId, const std::vector<ClickedPoiInfo>& pois) override;
  void onMapBlandClick(int32_t engineId, double x, double y) override;

  // The answer to the last tap: the first POI of a POI click, or the blank
  // point; false while no tap was answered.
  struct TapAnswer {
    bool poi = false;
    ClickedPoiInfo first;
    double blankX = 0.0;
    double blankY = 0.0;
  };
  bool lastTap(TapAnswer* out) const;

  std::shared_ptr<DemoResourceListener> resources = std::make_shared<DemoResourceListener>();

 private:
  mutable std::mutex tapMutex_;
  bool tapped_ = false;
  TapAnswer tap_;
};

// The host's answer to a view's request for a map resource by name: the
// fixture's feature profile; false (nothing written) for any other name.
bool DemoServeMapResource(const char* name, std::vector<uint8_t>* out);

// The host's observer of device events: counts the frames each device
// presented (all on the host's GL thread).
class DemoRenderEvents : public veld::IEGLDeviceEventObserver {
 public:
  void onRenderEvent(const veld::EGLRenderEventParam& param) override;
  int64_t presented[veld::kMaxRenderDevices] = {};
};

// The host keeps its EGL display for the life of the process, as a window
// system does: the maps' devices share it and never end it, so the driver
// stays loaded while the process runs.
class DemoDisplayHold : public vitrel::EglHelper {
 public:
  bool Hold() { return HasDisplay() || doCreateEGLDisplay(); }
};

struct DemoWindowDeleter {
  void operator()(platform::NativeWindow* window) const { platform::NativeWindowRelease(window); }
};

struct DemoShotFree {
  void operator()(uint8_t* pixels) const { free(pixels); }
};

struct DemoRouteBubblePlacement;

// One map of the host: its engine handle, the window its render device
// draws into, and what the host measured.
struct DemoMap {
  int index = 0;
  // Whether the map shows live traffic and the subway lines (an offline run
  // has neither: traffic is live and the stores keep no subway tiles).
  bool overlays = true;
  // Whether the map shows its POI layer: the POIs and the labels of the
  // label frame (POI, road and area names). Without it the label queue
  // draws nothing: the base map alone.
  bool labels = true;
  int32_t engineId = 0;
  int32_t deviceId = -1;
  OrvoEngineHandle* handle = nullptr;
  DemoEngineCallback callback;
  std::unique_ptr<platform::NativeWindow, DemoWindowDeleter> window;
  // Kept until the device's EGL side is torn down after the map is gone.
  veld::RenderDeviceWrap device;
  std::vector<double> frameMillis;
  // The logic frame the map's view last drew (watched from the first count
  // of visible tiles on).
  DemoDrawnFrames drawn;
  // Whether the sky follows the sun at the map centre (the demo's sunshine
  // provider), else the map time only (day or night).
  bool followSun = true;
  // Whether the view's environment scene has the demo's sunshine provider.
  bool sunshineInstalled = false;
  // A road scene of the view had traffic tiles in a frame.
  bool trafficSeen = false;
  // Whether the view's resource provider serves the fixture's sky textures.
  bool skyImagesInstalled = false;
  std::string png;
  uint8_t firstPixel[4] = {0, 0, 0, 0};
  // The screen shot of the last frame until it is written; its read-back
  // time (part of that frame) and the PNG time (not part of any frame).
  std::unique_ptr<uint8_t, DemoShotFree> shot;
  double shotMillis = 0;
  double pngMillis = 0;
  // What the host set up on the view and must take down while the view
  // lives (DemoDestroyMaps calls it before the map goes).
  std::function<void()> beforeDestroy;
  // The host's own GL drawing of every frame, between the engine's push and
  // pop of the render state (none: nothing is drawn there).
  std::function<void()> hostDraw;
  // Whether the scenes set up on the map show what their picture is taken
  // for (none: nothing to wait for beyond the tiles and labels); asked on
  // the host thread in the frames in which the map shows its tiles and
  // labels.
  std::function<bool()> sceneSettled;
  // The traffic bar's car rectangle in screen pixels (left, top, right,
  // bottom) while the map has one (DemoSetUpTrafficBar).
  std::function<bool(int32_t rect[4])> trafficBarCarRect;
  // The card placement of a route bubble while the map has them
  // (DemoSetUpRouteBubbles).
  std::function<bool(int32_t index, DemoRouteBubblePlacement* out)> routeBubblePlacement;
  // The effects the host writes into the view's pipeline (DemoStartDayLighting).
  std::unique_ptr<DemoEffects> effects;
};

// Starts the effects of `mask` (of `managed`) on the view of `map` once the
// view exists (false while it does not). They are kept in `map->effects`, so
// they live as long as the map, and `map->beforeDestroy` stops them.
bool DemoStartEffects(DemoMap* map, uint32_t mask, uint32_t managed = kDemoEffectsAll);
// The day configuration's lighting stages (kDemoEffectsDay of
// kDemoEffectsLighting) on the view of `map`, kept in `map->effects`; for
// hosts that call it in every frame until it answers true.
bool DemoStartDayLighting(DemoMap* map);
// Sets the mask of the effects started on the view of `map` (DemoStartEffects)
// as a task on the view's logic thread, which also asks for a frame; once
// the task ran, `*appliedBefore` holds the effects' AppliedFrames count of
// that moment (so a count past it is a frame with the new mask). False
// when the map has no started effects or no view.
bool DemoSetEffectsMask(DemoMap* map, uint32_t mask, std::atomic<int64_t>* appliedBefore);

// The camera of a map: centre (longitude, latitude), zoom, pitch and
// rotation in degrees.
struct DemoCamera {
  double longitude;
  double latitude;
  float zoom;
  float pitch;
  float rotate;
};

// The EGL display of the process and the engine process start-up with its
// data folder; false (reported on stderr) when either fails.
// Installs the engine's logger for the demo process: the engine's lines
// (the route parsers' refusals among them) go to the system log stand-in,
// stderr, from priority `minPriority` up (platform::LogPriority). Lines
// below it are dropped before they are formatted.
void DemoInstallEngineLogger(int minPriority);
bool DemoOpenDisplay();
// `language`: the language of the map's names. The engine keeps the data
// folder of the process's first call for the life of the process (a later
// call with another folder is reported on stderr): the folder must outlive
// every map of the process.
bool DemoInitEngine(const std::string& dataFolder, const DemoLanguage& language = kDemoDefaultLanguage);
// The engine's observer of device events (set once per process).
DemoRenderEvents* DemoEvents();
// Creates map `map->index` as the map-creation natives do: a handle with a
// bare engine, its callbacks, `init`, the device's surface, then the view.
bool DemoCreateMap(DemoMap* map, const DemoSurfaceSize& size);
// Gives an initialised map (its handle) a window of the surface size on its
// render device, as the bridge's surface natives do on the GL thread; a map
// beyond the device limit (deviceId -1) gets the window only. False
// (reported on stderr) when the window or the surface is not made.
bool DemoAttachWindow(DemoMap* map, const DemoSurfaceSize& size);
// Tears down the device's surface and EGL side after the map is gone.
void DemoReleaseWindow(DemoMap* map);
// Gives the map's window a new size as a host's surface-changed call does:
// the window's buffers take the size, and the device's surface change runs
// as its GL thread runs it (the surface made again at the new size; the
// views follow on their logic thread). False (reported on stderr) for a map
// without a render device or a surface the device did not take.
bool DemoResizeWindow(DemoMap* map, const DemoSurfaceSize& size);
// Serves the fixture city's base-map, subway, road and traffic tiles from
// `server` (not started yet); `served` gets the number of tiles. The
// three-script city's base-map, road and subway tiles write their own names
// in `language` (bmd::FixtureCity's constructor), its roads named as
// `roadNames` says; with `trafficDepth` the traffic tiles carry depth
// information (bmd::FixtureCity::MakeTrafficDepthTile).
bool DemoServeCity(host_network::LoopbackTileServer* server, size_t* served,
                   bmd::FixtureNameScripts scripts = bmd::FixtureNameScripts::kThree,
                   const DemoLanguage& language = kDemoDefaultLanguage,
                   bmd::FixtureRoadNames roadNames = bmd::FixtureRoadNames::kShort, bool trafficDepth = false);
// Destroys the maps in creation order, as the destroy native does.
void DemoDestroyMaps(std::vector<std::unique_ptr<DemoMap>>* maps);
// Destroys one map as the destroy native does (its device's surface and EGL
// side after it).
void DemoDestroyMap(DemoMap* map);
// Moves the camera through the map-state operations.
bool DemoSetCamera(DemoMap* map, const DemoCamera& camera);
// Shows the map's view on the globe: its posture takes the globe camera at
// the same centre and zoom (the view's globe state follows). False without
// the map's view.
bool DemoShowGlobe(DemoMap* map);
// Sets the view's fog type (0 none, 1 the fog pass, 2 the fog plane) as a
// host does: business data SET_FOG_TYPE, which the view's logic thread
// applies at its next frame.
void DemoSetFogType(DemoMap* map, int32_t type);
// Turns the view's periodic debug capture on as a host does: business data
// ON_OFF_FB_CAPTURE with at least `intervalMs` milliseconds between
// captures, which the view writes as PNG files below the data engine's map
// log directory ("debugpicture/map-screen").
void DemoSetPeriodicCapture(DemoMap* map, int32_t intervalMs);
// Whether the engine this host runs was built with the views' debug picture
// capture (the ENGINE_DEBUG_CAPTURE build option): without it the capture
// writes nothing.
bool DemoCaptureCompiled();
// Reads the map's surface in its frame; the pixels are kept for
// DemoWriteScreenShot, which writes DIR/map-<m><suffix>.png outside the
// frame.
bool DemoTakeScreenShot(DemoMap* map, const DemoSurfaceSize& size);
bool DemoWriteScreenShot(DemoMap* map, const DemoSurfaceSize& size, const std::string& out, const char* suffix = "");
// Walks the visible grids of every tile scene of the map's view.
DemoVisible DemoCountVisible(DemoMap* map);
// Gives the map's view the host's sky sources once: the demo's sunshine
// provider (when the sky follows the sun) and the fixture's sky textures.
// DemoCountVisible does it too; a host that does it before the first frame,
// with the camera placed and the map mode set, has the view start with the
// sky it keeps instead of switching to it (and cross-fading) a frame later.
void DemoInstallSkySources(DemoMap* map);

// A scene's set-up on one view: it adds its content for map `index` at
// (longitude, latitude) and hands back in *remove what takes it down.
using DemoViewSceneSetUp = bool (*)(veld::CMapView* view, int index, double longitude, double latitude,
                                    std::function<void()>* remove);
// Sets a scene up on the map's view and takes it down before the map goes
// (after what was set to go before it).
bool DemoSetUpSceneOnMap(DemoMap* map, DemoViewSceneSetUp setUp, double longitude, double latitude);
// What the map's render device and view hold (veld::CollectDeviceMemory),
// read on the host's GL thread between frames; false for a map without a
// render device.
bool DemoCollectMemory(DemoMap* map, vitrel::MemoryTable* table);
// Prints the table of map `index`, one line per row ("mapdemo: memory map
// <m>: <name> <bytes> ..."; detail rows indented, entries and caps where
// the row has them) and a total line of the rows that are not details.
void DemoPrintMemory(FILE* out, int index, const vitrel::MemoryTable& table);

// One frame of the host for the map: render, the host's own GL work between
// push and pop of the render state, post-render.
void DemoRenderFrame(DemoMap* map);

// The screen position (pixels from the top-left corner) of a point on the
// ground at longitude/latitude in degrees, through the conversion of the
// map's own map state (its view's posture): where the map's current camera
// shows the point. False when the map has no view or the point does not
// project in front of the camera.
bool DemoScreenOf(DemoMap* map, double longitude, double latitude, float* x, float* y);

// The name of the map profile every view of the demo loads (the engine's
// default name).
inline constexpr char kDemoMapProfileName[] = "mapprofile_1";
// Copies the map profile document `profile` (a file) into `mapDataDir`
// (made when missing) under the profile's name, where the views look for
// it; an empty `profile` removes one an earlier run installed. False when
// it cannot be read, written or removed, or is larger than the engine
// reads.
bool DemoInstallMapProfile(const std::string& mapDataDir, const std::string& profile);
// Writes the map profile `document` into `mapDataDir` (made when missing)
// under the profile's name; false when it cannot be written or is empty or
// larger than the engine reads.
bool DemoInstallMapProfileDocument(const std::string& mapDataDir, const std::string& document);

// What a view shows of its content: its show-option word, whether it shows
// indoor maps (the word's indoor content) and whether its indoor maps are
// active (shown, switched on by the view, configured for the map mode and
// within their zoom levels).
struct DemoViewContent {
  uint32_t word = 0;
  bool indoorShown = false;
  bool indoorActive = false;
};
bool DemoReadViewContent(DemoMap* map, DemoViewContent* content);

}  // namespace demo_host
