// The line component: one line of one or more polylines in longitude and
// latitude, drawn as styled wide lines. It keeps its geometry, render
// description, mesh cache, mesh piece and render object; each frame its
// owner hands it the view's state and calls `update`, which rebuilds the
// meshes only when the zoom moved more than 0.3 or the screen left the
// 3 x 3-screen area of the last rebuild (every frame for flowing lines),
// uploads new meshes and queues one renderer per mesh and pass. The mesh
// piece and render object are chosen from the description on the first
// successful rebuild and kept. Logic thread only.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_modules/components/animation_attribute.h"
#include "map_modules/components/map_component.h"
#include "map_modules/components/map_data_items.h"
#include "render/system/texture.h"
#include "scene/line_component/line_geometry.h"
#include "scene/line_component/line_mesh_data_cache.h"
#include "scene/line_component/line_mesh_pieces.h"
#include "scene/line_component/line_rebuild_area.h"
#include "scene/line_component/line_render_description.h"
#include "scene/line_component/line_render_objects.h"
#include "scene/line_component/line_style_mapping.h"

namespace veld {

inline constexpr int32_t kMapComponentKindLine = 32;
// The draw key's mesh bits (11-17): the mesh's place in its list modulo 16,
// in steps of 16384, and 2048 more for the first list.
inline constexpr int32_t kLineDrawKeyMeshBits = 0x3F800;
inline constexpr int32_t kLineDrawKeyMeshes = 16;
inline constexpr int32_t kLineDrawKeyMeshStep = 16384;
inline constexpr int32_t kLineDrawKeyFirstList = 2048;
// The style state that stands for the line's own.
inline constexpr int32_t kLineStyleStateOfData = -1;
// Polylines are simplified within this share of the line's width.
inline constexpr double kLineSimplifyShare = 0.5;
inline constexpr int kLineComponentWorldLevel = 20;
// The collision item of a line: its priority, sub-priority and kind.
inline constexpr int32_t kLineCollisionPriority = 400;
inline constexpr int32_t kLineCollisionSubPriority = -1;
inline constexpr uint32_t kLineCollisionItemKind = 1;
// The engine's float parameters the texture repeat follows at each
// rebuild: the repeat scale and the density scale (a value that is not a
// number above 0 counts as 1).
inline constexpr int32_t kLineRepeatScaleParameter = 10;
inline constexpr int32_t kLineDensityScaleParameter = 58;
// The animation attributes a line takes: its opacity and the drawn
// fraction of its length.
inline constexpr int32_t kLineOpacityAttribute = kAnimAttrKeyScalarA;
inline constexpr int32_t kLineDrawnFractionAttribute = kAnimAttrKeyScalarB;
// The second pass's render class drawn without the road draw.
inline constexpr int32_t kLineSecondClassPlain = 2;

// The owner view's state for one frame: the camera centre (world units at
// zoom 20), the zoom, the screen bounds in world units (min x, min y, max
// x, max y), world units per pixel, the camera's view-projection matrix,
// and the weight of the style transitions and the line width scale.
struct LineViewState {
  double center[3] = {0, 0, 0};
  float zoom = 0;
  double screen[4] = {0, 0, 0, 0};
  float cameraScale = 1.0f;
  float viewProjection[kLineMatrixFloats] = {};
  float transitionWeight = 1.0f;
  float widthScale = 1.0f;
};

class MapLineComponent : public MapComponent {
 public:
  // A null data leaves the component empty: it draws and picks nothing.
  MapLineComponent(vitrel::Framework* framework, vitrel::SmartPtr<LineData> data);
  ~MapLineComponent() override;

  // Nothing: all per-frame work happens in update.
  void layout(vitrel::LayoutParameter* layout) override;
  // Empties the geometry and both mesh lists (piece and render object stay).
  void clearData() override;
  // Applies the changed animation attributes, rebuilds when needed, then
  // queues the meshes' renderers.
  void update(vitrel::LayoutParameter* layout) override;
  // A changed opacity attribute becomes the line's and its render
  // parameters' opacity, a changed drawn-fraction attribute the render
  // parameters' drawn fraction; each consumed change is cleared. Nothing
  // (the changes wait) without render parameters.
  void applyAnimationAttributes() override;
  float opacity() const { return opacity_; }

  // The view state the next update uses.
  void setViewState(const LineViewState& state) { view_ = state; }
  // The description the line is drawn with; a change forces a rebuild.
  LineRenderSet& renderSet() { return render_set_; }
  void invalidate() { force_rebuild_ = true; }
  // Installs the description a line style record gives, chooses the mesh
  // piece and render object afresh and forces a rebuild; false, with the
  // description unchanged, for a record that is not a line record.
  bool applyStyle(const LineStyle& style, const LineStyleFlags& flags);
  // Looks the line's style up again in `source` (key, state, the view's
  // whole zoom) and installs it, keeping the previous width and colour so
  // that the change fades. A state of -1 takes the line's own. False, with
  // the description unchanged, when the source has no record (logged) or
  // the record is not a line record.
  bool refreshStyle(const LineStyleSource& source, uint64_t key, int32_t state);
  // The source and key UpdateStyleData looks the style up in.
  void setStyleSource(LineStyleSource source, uint64_t key) {
    style_source_ = std::move(source);
    style_key_ = key;
  }
  // refreshStyle with the source set; false without one.
  bool UpdateStyleData(int32_t styleState) override;
  // The texture the render object draws with (resolved by the owner).
  void setTexture(vitrel::SmartPtr<vitrel::Texture> texture) { texture_ = std::move(texture); }

  // Whether a polyline meets the screen widened by (dx, dy) world units on
  // each side, within the data's zoom range; one-point polylines never do.
  bool isInScreen(double dx, double dy) const;
  // Whether the world point (x, y) lies within 25 pixels of a segment of
  // the kept geometry.
  bool pick(double x, double y) const;

  // Both the line's collision flags are set.
  bool CanCollision(vitrel::Framework* framework) const override;
  // The line's points and width on `item` (priority 400, kind 1, the data's
  // zoom range); false without data, off screen or without collision.
  bool fillCollisionItems(collision::MapCollisionItem* item, vitrel::Framework* framework, bool inLevelRange) override;

  bool isReady() const { return ready_; }
  // Whether the line has a line style: the one its data's style source
  // gave at construction, or one applied since.
  bool hasLineStyle() const { return has_line_style_; }
  // Whether the line's passes draw with its style's texture (resolved).
  bool hasTexture() const { return texture_ != nullptr; }
  bool isFlowing() const { return flowing_; }
  const LineFlowState& flowState() const { return flow_; }
  const LineMeshPiece* meshPiece() const { return builder_.get(); }
  int32_t rebuildCount() const { return rebuilds_; }
  const LineMeshDataCache& meshCache() const { return mesh_cache_; }
  const LineGeometryList& geometry() const { return geometry_; }

 private:
  // The first look: the line record the data's style source gives
  // (InitialComponentLineStyle), with its texture when that is created.
  void initFromStyle();
  bool needsRebuild();
  void rebuildGeometry();
  // Simplifies the part in world_ into kept_ and kept_indexes_ run by run
  // of equal per-point values, so that a value's change is never
  // simplified away.
  void simplifyByValueRuns(const std::vector<uint32_t>& values, double tolerance);
  bool prepareMeshes();
  bool submit(vitrel::Framework* framework, vitrel::LayoutParameter* layout);

  vitrel::Framework* framework_ = nullptr;
  vitrel::SmartPtr<LineData> data_;
  bool ready_ = false;
  bool has_line_style_ = false;
  bool force_rebuild_ = true;
  int32_t rebuilds_ = 0;
  int32_t drawKey_ = 0;
  std::unique_ptr<LineMeshPiece> builder_;
  std::unique_ptr<LineRenderObject> render_object_;
  LineRenderSet render_set_;
  LineGeometryList geometry_;
  LineMeshDataCache mesh_cache_;
  LineRebuildArea rebuild_area_;
  LineViewState view_;
  vitrel::SmartPtr<vitrel::Texture> texture_;
  bool flowing_ = false;
  float opacity_ = 1.0f;
  LineStyleSource style_source_;
  uint64_t style_key_ = 0;
  LineFlowState flow_;
  // Scratch of the rebuild (kept between rebuilds for their storage).
  std::vector<vitrel::Vector3d> world_;
  std::vector<vitrel::Vector3d> kept_;
  std::vector<uint32_t> indexes_;
  std::vector<uint32_t> kept_indexes_;
  std::vector<vitrel::Vector3d> run_world_;
  std::vector<uint32_t> run_indexes_;
  std::vector<vitrel::Vector3d> run_kept_;
  std::vector<uint32_t> run_kept_indexes_;
};

}  // namespace veld
