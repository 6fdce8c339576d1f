// The flat turn arrow (item type 0x40): a thick line along a short stretch
// of route points that ends in an arrow head, drawn at a manoeuvre. It is
// a polyline item (points, width, colours, texture markers) with two ways
// of drawing the same path:
//
//  - the normal layout: a flat textured line with an arrow-head quad, built
//    by an ArrowLineBuilder and drawn in a border and a fill pass;
//  - the solid layout: a raised arrow with shadow, walls and outlines,
//    built by the solid arrow mesh builder and drawn in up to eleven
//    passes.
//
// The solid layout is chosen when it is enabled and the camera is pitched
// (or it is forced). Meshes are rebuilt only when the zoom changes (by more
// than 1e-8) or the data change; vertices are relative to the view's
// top-left world corner at build time.
//
// On a globe view (its globe state set) both meshes are built the same way
// around the path's first point, sized by the plane's world units of a
// pixel at the globe camera's target, and carried onto the sphere
// (globe/arrow_globe_mesh.h); they are drawn with the globe's camera, and not
// at all while the arrow lies behind the globe's horizon. Entering or
// leaving the globe rebuilds them.
//
// Locking: the setters and getters take the owner overlay's lock when the
// item was created thread-safe; the force-solid flag and the extra state
// are atomics read and written without it. Layout runs on the logic
// thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <vector>

#include "map_modules/business/overlay_texture_types.h"
#include "overlay/arrow/arrow_mesh_builder.h"
#include "overlay/arrow/arrow_part_renderer.h"
#include "overlay/arrow/arrow_solid_style.h"
#include "overlay/arrow/globe/arrow_globe_mesh.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "render/handoff/command_system.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class IMapView;

// Business-data value telling the map mode, and the modes that give the
// arrows their special look (the solid arrow's environment image without
// edge parts, the built-in flow texture).
inline constexpr int32_t kArrowMapModeBusinessValue = 28;
inline constexpr int32_t kArrowSpecialMapModes[] = {4, 15, 22, 24};
// Room for the map-mode record that value answers (13 bytes, rounded up).
inline constexpr size_t kArrowMapModeRecordBytes = 16;

// The view's map mode: the first word of the map-mode record the business
// data facet answers for kArrowMapModeBusinessValue (the whole record is
// read, never into a smaller variable); 0 without the facet or the value.
int32_t ReadArrowMapMode(IMapView* view);

class ArrowLineBuilder;
class IMapView;
class IMapViewPosture;

// Log tag of the flat arrow.
inline constexpr char kArrowItemTag[] = "overlay.arrow";

// Mesh states of the item.
inline constexpr int32_t kArrowMeshNone = 0;
inline constexpr int32_t kArrowMeshNormal = 1;
inline constexpr int32_t kArrowMeshSolid = 2;
// The meshes built along points with heights (the 3D turn arrow).
inline constexpr int32_t kArrowMeshNormal3D = 3;
inline constexpr int32_t kArrowMeshSolid3D = 4;

// Defaults set by the constructor.
inline constexpr int32_t kArrowDefaultLineWidth = 24;
inline constexpr int32_t kArrowDefaultAvoidancePriority = 48;

// Zoom rebuild tolerance; solid attenuation (0.8 per level below 19).
inline constexpr double kArrowZoomTolerance = 1e-8;
inline constexpr float kArrowAttenuationZoom = 19.0f;
inline constexpr double kArrowAttenuationBase = 0.8;
// The solid half width is scaled by this.
inline constexpr double kArrowSolidWidthFactor = 0.67;
inline constexpr float kArrowSolidExtent = 10.0f;
// Sharp-turn cut of the normal mesh: the distance is the width / 4 in
// pixels, the angle 15 degrees.
inline constexpr int32_t kArrowCutWidthShift = 2;

// Render keys: (group, flag, id) of TileCoordKey.
inline constexpr uint32_t kArrowRenderGroup = 2000013;
inline constexpr uint32_t kFlatArrowKeyNormalBorder = 12344;
inline constexpr uint32_t kFlatArrowKeyNormalFill = 12345;
inline constexpr uint32_t kFlatArrowKeyShadow = 12344;
inline constexpr uint32_t kFlatArrowKeyOutlineC = 12345;
inline constexpr uint32_t kFlatArrowKeyPart3 = 12346;
inline constexpr uint32_t kFlatArrowKeyOutlineB = 12347;
inline constexpr uint32_t kFlatArrowKeyOutlineALower = 12348;
inline constexpr uint32_t kFlatArrowKeyPart1Textured = 12349;
inline constexpr uint32_t kFlatArrowKeyPart1Plain = 12351;
inline constexpr uint32_t kFlatArrowKeyPart1PlainRepeat = 12352;
inline constexpr uint32_t kFlatArrowKeyOutlineAUpper = 12353;
inline constexpr uint32_t kFlatArrowKeyOutlineAUpperRepeat = 12354;
// Pass values of the solid passes.
inline constexpr float kArrowShadowPassValue = 1.6f;
inline constexpr float kArrowPassValue = 1.0f;
inline constexpr float kArrowShadowLift = 1.0f;
// The view environment's built-in flow texture.
inline constexpr int32_t kArrowFlowTextureId = 17;

// The drawing operations of the solid passes.
// kGlobeLine is the flat mesh carried onto the globe.
enum class ArrowPassDrawing { kLine, kShadow, kPart, kOutline, kTextured, kGlobeLine };

// What one pass of the arrow hands to the painter besides its part.
struct ArrowPassRecord {
  ArrowPassDrawing drawing = ArrowPassDrawing::kLine;
  int32_t part = 0;
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // TileCoordKey(kArrowRenderGroup, flag, id).
  vitrel::CommandToken token;
  bool first = false;
  bool second = false;
  bool third = false;
  float distance = 0.0f;
  float passValue = 0.0f;
  float progress = 0.0f;
};

// Where the passes go: the arrow painter in the engine; tests record them.
class IArrowPassSink {
 public:
  virtual ~IArrowPassSink() {}
  virtual void drawPass(IMapView* view, vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh,
                        const ArrowPartStyle& style, const ArrowPassRecord& pass) = 0;
};

class MapArrowOverlayItem : public MapPolylineOverlayItem {
 public:
  MapArrowOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapArrowOverlayItem() override;

  // --- polyline item operations it replaces
  void Layout(vitrel::LayoutParameter* layout) override;
  // Copies the points (geographic repeats dropped); fewer than two kept
  // points leave the path as it was.
  void setPoints(const Coord3D<double>* points, int32_t count, OverlayCoordType type) override;
  // The changes that alter the arrow's mesh (widths, texture layouts, flag
  // C) rebuild it at the next layout, as the arrow's own shape setters do.
  void setWidths(int32_t lineWidth, int32_t borderWidth) override;
  void setTextureLayout(const PolylineTextureLayout& layout) override;
  void setBorderTextureLayout(const float layout[4]) override;
  void setFlagC(bool flag) override;
  // No hit.
  bool intersectRect(double left, double right, double top, double bottom,
                     std::vector<Rect<double>>* out) const override;
  // The screen rectangles of the drawn mesh's line pieces and of its arrow
  // head inside the rectangle.
  bool intersectRectKeptPoints(double left, double right, double top, double bottom,
                               std::vector<Rect<double>>* out) const override;
  // No hit.
  bool hitTestRectPoints(double left, double right, double top, double bottom, const vitrel::Vector3d* points,
                         int32_t count) const override;
  bool intersectRectPoints(double left, double right, double top, double bottom, const vitrel::Vector3d* points,
                           int32_t count, std::vector<Rect<double>>* out) const override;
  bool intersectRectPieces(double left, double right, double top, double bottom, const vitrel::Vector3d* points,
                           int32_t count, std::vector<Rect<double>>* out) const override;

  // --- the look of the flat head and of the solid arrow (a part of its own)
  ArrowSolidStyle& solidStyle() { return m_solidStyle; }
  const ArrowSolidStyle& solidStyle() const { return m_solidStyle; }
  // Drops the built mesh; the next layout rebuilds it.
  void forceRecalculate() { m_recalculateStatus = kArrowMeshNone; }

  // --- own operations
  void setExtraMarker(int32_t marker);
  int32_t getExtraMarker() const;
  void setPathOffset(int32_t pixels);
  int32_t getPathOffset() const;
  void setForceSolid(bool on) { m_forceSolid.store(on); }
  bool getForceSolid() const { return m_forceSolid.load(); }
  void setExtraState(int32_t state) { m_extraState.store(state); }
  int32_t getExtraState() const { return m_extraState.load(); }
  // Clamped to [0, 1]; the mesh is rebuilt.
  void setProgressRatio(float ratio);
  float getProgressRatio() const;
  // The winged arrow's switch of the environment's flow texture.
  void setBuiltInFlowTexture(bool on);

  // The points of the path up to `ratio` of its 2D length, the last one
  // interpolated; false with fewer than two points, a path of no length or
  // a ratio beyond it.
  bool getPointsUntilRatio(std::vector<Coord3D<double>>& out, double ratio);

  // The ground the drawn arrow covers, for collision: a line whose band,
  // as wide as the arrow is drawn, covers its shaft and its head as the
  // last built mesh gives them (world points), at its foot and, for the
  // raised solid arrow, again at its top. Empty before a mesh is built;
  // every build changes it and marks the item for a collision update.
  std::vector<vitrel::Vector3d> collisionFootprint() const;

  int32_t getRecalculateStatus() const { return m_recalculateStatus; }
  // Whether the built mesh was carried onto the globe, and where to.
  bool builtOnGlobe() const { return m_builtOnGlobe; }
  const ArrowGlobePlacement& globePlacement() const { return m_globe; }
  // Where the passes go (null: the arrow painter). Not owned; for tests.
  void setPassSink(IArrowPassSink* sink) { m_passSink = sink; }

 protected:
  void recalculateNormalMesh(IMapView* view, int32_t unused);
  void recalculateSolidMesh(IMapView* view, int32_t unused);
  void LayoutNormal(IMapView* view, vitrel::LayoutParameter* layout);
  void LayoutSolid(IMapView* view, vitrel::LayoutParameter* layout);
  // The flat and the solid mesh along `count` points; with `withHeight`
  // the points' heights are kept (built status kArrowMeshNormal3D or
  // kArrowMeshSolid3D), else the mesh lies at height 0 (kArrowMeshNormal or
  // kArrowMeshSolid). The flat mesh with heights is not rebuilt on zoom.
  void buildNormalMesh(IMapView* view, const vitrel::Vector3d* points, int32_t count, bool withHeight);
  void buildSolidMesh(IMapView* view, const vitrel::Vector3d* points, int32_t count, bool withHeight);
  // The passes of the built mesh when the status is `built`.
  void drawNormalMesh(IMapView* view, vitrel::LayoutParameter* layout, int32_t built);
  void drawSolidMesh(IMapView* view, vitrel::LayoutParameter* layout, int32_t built);
  // Whether the solid layout is drawn for `view`.
  bool usesSolid(IMapView* view) const;
  // The solid mesh builder of a first solid build (tests record it).
  virtual std::unique_ptr<IArrow3DMeshBuilder> createSolidMesh();
  const ArrowLineBuilder* normalMesh() const { return m_normalMesh.get(); }
  // For the kinds that build meshes of their own (the winged arrow): the
  // mesh state and the path-offset switch, which their setters reset.
  void setRecalculateStatus(int32_t status) { m_recalculateStatus = status; }
  void clearPathOffsetApplied() { m_pathOffsetApplied = false; }

  // True when the item has a path of two points or more and the view its
  // business message facet; logs the refusal.
  bool hasDrawablePoints(IMapView* view) const;
  // The fill texture (required, uploaded) and the border texture (none, or
  // uploaded); false and a log line when one is not ready.
  bool lineTexturesReady(IMapView* view, vitrel::SmartPtr<IOverlayTexture>& fill,
                         vitrel::SmartPtr<IOverlayTexture>& border);
  // Whether the mesh built as `built` (`hasMesh`: it is there) is drawn
  // now: the build is current and its line textures are ready; logs why not.
  bool builtMeshDrawable(IMapView* view, int32_t built, bool hasMesh, vitrel::SmartPtr<IOverlayTexture>& fill,
                         vitrel::SmartPtr<IOverlayTexture>& border);
  // The plane's world units of a pixel the meshes are sized with (at the
  // globe camera's target on the globe); 0 when unknown.
  static double BuildUnitsPerPixel(IMapView* view, bool globe);
  // For the looks whose meshes have no globe placement (the twisted
  // arrow): true while the view shows the globe, when such a
  // look is not drawn (a plane mesh under the globe's camera would lie
  // anywhere); says so once each time the view enters the globe.
  bool refusedOnGlobe(IMapView* view, const char* look);
  // The screen rectangles of the pieces along `points` and of the built
  // solid or flat mesh's head inside the rectangle.
  bool meshPiecesInRect(double left, double right, double top, double bottom, const vitrel::Vector3d* points,
                        int32_t count, bool solid, std::vector<Rect<double>>* out) const;
  // Takes the collision footprint of the mesh just built along `count`
  // points (`solid`: the solid mesh's head, else the flat mesh's head quad),
  // its top `topHeight` world units over its foot (0: flat on the ground).
  void takeCollisionFootprint(IMapViewPosture& posture, const vitrel::Vector3d* points, int32_t count, bool solid,
                              double topHeight);

 private:
  void drawPass(IMapView* view, vitrel::LayoutParameter* layout, const ArrowPartMesh& mesh, const ArrowPartStyle& style,
                const ArrowPassRecord& pass);
  // Whether the mesh built as `built` is still good for the view: the same
  // globe mode, zoom (unless `anyZoom`) and, on the globe, units of a pixel.
  bool builtMeshHolds(int32_t built, bool globe, double zoom, double units, bool anyZoom) const;
  // Where a mesh build stands: the view's posture, zoom level, globe mode
  // and units of a pixel.
  struct MeshBuild {
    IMapViewPosture* posture = nullptr;
    double zoom = 0.0;
    bool globe = false;
    double units = 0.0;
  };
  // Starts building the mesh `built` (`anyZoom` as builtMeshHolds has it):
  // false while the built one still holds, or when there is nothing to
  // build (no posture, no units of a pixel, no line width); the built mesh
  // is dropped unless it holds.
  bool beginMeshBuild(IMapView* view, int32_t built, bool anyZoom, MeshBuild* build);
  // Takes a finished build of `built` at `origin` along the `count`
  // source points (the footprint as takeCollisionFootprint has it).
  void takeBuiltMesh(const MeshBuild& build, int32_t built, const vitrel::Vector3d& origin,
                     const vitrel::Vector3d* source, int32_t count, bool solid, double topHeight);
  // Records the mode of a finished build; on the globe carries its parts
  // (the flat mesh's meshes, or the solid mesh's parts) onto the sphere.
  void takeGlobeMode(bool globe, double units);
  // Grows the stored points' arrays to `count` (the offset path may have
  // more points than they hold).
  void ensurePointCapacity(int32_t count);
  // The texture of `id` when it exists; `ready` tells whether it is
  // uploaded for the view.
  static vitrel::SmartPtr<IOverlayTexture> FindTexture(IMapView* view, int32_t id, bool& ready);

  int32_t m_extraMarker = -1;
  std::unique_ptr<ArrowLineBuilder> m_normalMesh;
  std::unique_ptr<IArrow3DMeshBuilder> m_solidMesh;
  int32_t m_recalculateStatus = kArrowMeshNone;
  int32_t m_pathOffset = 0;
  bool m_pathOffsetApplied = false;
  std::vector<vitrel::Vector3d> m_scratch;
  std::atomic<bool> m_forceSolid{false};
  bool m_builtInFlowTexture = false;
  std::atomic<int32_t> m_extraState{0};
  std::vector<vitrel::Vector3d> m_pointCopy;
  std::vector<double> m_cumulative;
  float m_progressRatio = 0.0f;
  double m_builtZoom = -1.0;
  IArrowPassSink* m_passSink = nullptr;
  std::vector<vitrel::Vector3d> m_collisionFootprint;
  bool m_builtOnGlobe = false;
  bool m_globeRefusalSaid = false;
  double m_builtUnits = 0.0;
  ArrowGlobePlacement m_globe;
  // The carried streams: one per flat mesh, or per solid part id.
  std::vector<ArrowGlobePart> m_globeParts;
  ArrowSolidStyle m_solidStyle{*this, [this] { forceRecalculate(); }};
};

// Whether a fine mesh built at `builtZoom`, on the globe or not
// (`builtGlobe`) and at `builtUnits` of a pixel there, still holds at
// `zoom` (within `zoomTolerance`), `globe` and `units` (within the share
// `unitsTolerance`): on the globe the units of a pixel change with the
// camera's distance, not always with the zoom value.
bool ArrowFineMeshHolds(double builtZoom, bool builtGlobe, double builtUnits, double zoom, bool globe, double units,
                        double zoomTolerance, double unitsTolerance);
// The origin of a fine mesh: on the globe `anchor` on the ground (the
// plane's bound means nothing under the globe's camera), else the view's
// top-left corner at the height of its centre; the view's centre in
// `centre` (x, y). False when the posture gives no bound or centre off
// the globe.
bool ArrowFineMeshOrigin(IMapViewPosture* posture, bool globe, const vitrel::Vector3d& anchor, vitrel::Vector3d* origin,
                         double centre[2]);

}  // namespace veld
