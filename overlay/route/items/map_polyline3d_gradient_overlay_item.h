// The 3D gradient polyline item: a route line drawn flat from the 2D points
// or at height from its own 3D points, coloured per point by explicit
// colours or by status codes a palette turns into colours, with each
// vertex's distance along the route. It picks one of four line builders per
// build, clips the line to the region around the view (runs of at most
// 2000 points), feeds the points with their colour or status and distance,
// uploads the finished mesh into one vertex and one index buffer through the
// view's resource queue and publishes the buffer layout for the route line
// item's renderers. The route line item derives from it.
//
// Locking: the setters marked "locked" take the owner overlay's lock when
// the item was created thread-safe (the polyline item's rule);
// recalculate, the builds and the click tests take none (logic thread).
#pragma once

#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/route/items/gradient_line_colors.h"
#include "overlay/route/items/map_polyline3d.h"
#include "overlay/route/items/map_polyline3d_distance_overlay_item.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class IndexBuffer;
class VertexBuffer;
}  // namespace vitrel

namespace veld {

class IMapView;
class IOverlayTexture;

// Item type bits of the gradient item: per-point statuses or per-point
// colours. The colour bit is the coloured 3D line item's too: code that
// tells route items apart tests the route bit (0x400) first.
inline constexpr uint64_t kItemTypeBitStatusProperty = 0x200ull;
inline constexpr uint64_t kItemTypeBitColorProperty = kMapOverlayItemTypePolyline3DColorAlt;

// The stream table: eleven streams (6 is the index stream) over one vertex
// buffer and one index buffer.
inline constexpr int32_t kGradientStreamCount = 11;
inline constexpr int32_t kGradientIndexStream = 6;

struct GradientMeshBuffers {
  int32_t strides[kGradientStreamCount] = {};
  int32_t offsets[kGradientStreamCount] = {};
  vitrel::SmartPtr<vitrel::VertexBuffer> buffers[kGradientStreamCount];
  int32_t values[kGradientStreamCount] = {};
  vitrel::SmartPtr<vitrel::IndexBuffer> indexBuffer;
  int32_t vertexCount = 0;
  int32_t indexCount = 0;
  bool present = false;
};

// Uploads: the wrapper's trace id, the buffers' usage and trace value.
inline constexpr int32_t kGradientBufferTraceId = 2004;
inline constexpr int32_t kGradientBufferUsage = 0x200001;
inline constexpr int32_t kGradientBufferValue = 22;
inline constexpr uint8_t kGradientIndexSize = 2;
// A texture coordinate or alpha within this of 0 counts as 0.
inline constexpr double kGradientEpsilon = 1e-8;
// 3D click test: the screen rectangle grows by this.
inline constexpr double kGradientScreenTolerance = 1e-7;

// The builder kinds of constructLineBuilder.
enum class GradientBuilderKind { kNone, kPlain, kStatus, kColor, kPoint };

// New GPU buffers holding a copy of `bytes`, created on the render side:
// the wrapper is committed to the view's resource queue. Null without a
// view, a render system or bytes. The caller holds the one reference.
vitrel::VertexBuffer* createVbo(IMapView* view, const uint8_t* bytes, uint32_t size);
vitrel::IndexBuffer* createIbo(IMapView* view, const uint16_t* indexes, uint32_t size);

class MapPolyline3DGradientOverlayItem : public MapPolyline3DDistanceOverlayItem {
 public:
  MapPolyline3DGradientOverlayItem(int32_t code, bool useColorProperty, bool threadSafe);
  ~MapPolyline3DGradientOverlayItem() override;

  // --- polyline item operations
  // In 3D the 3D click test, else the polyline item's over the 2D points.
  bool isIntersectCircle(double x, double y, int32_t radius) const override;
  bool isIntersectRect(double left, double top, double right, double bottom) const override;
  bool recalculate(IMapView* view, bool is3D) override;
  bool intersectRectKeptPoints(double left, double right, double top, double bottom,
                               std::vector<Rect<double>>* out) const override;
  bool acceptSegment(int32_t from, int32_t to) const override;
  // The 2D form: updateBuildRegion(view, false).
  void updateBuildRegion(IMapView* view) override;
  bool isSpecialPair(int32_t first, int32_t second) const override;
  void moveTo(double x, double y, double z, bool first, int32_t pointIndex) override;
  void lineTo(double x, double y, double z, int32_t pointIndex) override;
  void constructLineBuilder(IMapView* view) override;
  void destroyLineBuilder() override;

  // --- the line's colour data (colours or traffic statuses per point and
  // their palettes)
  GradientLineColors& colors() { return m_colors; }
  const GradientLineColors& colors() const { return m_colors; }

  // --- own operations
  // Recomputes _show3D and keeps the mesh only for a zoom within 0.3 of
  // the build's, the same _show3D and a build region holding the view.
  virtual void updateBuildRegion(IMapView* view, bool is3D);
  virtual void setPoints3D(const Coord3D<double>* points, int32_t numPoint, OverlayCoordType coordType);  // locked
  virtual void set3DTextures(const PolylineTexturePair& textures);                                        // locked
  virtual void get3DTextures(PolylineTexturePair& textures) const;                                        // locked
  virtual void set3DTextureLayout(const PolylineTextureLayout& layout);                                   // locked
  virtual void set3DBorderTextureLayout(const float layout[4]);                                           // locked
  // Appends 2D points; the arrays grow when they hold fewer entries than
  // the new count (whatever the capacity hint says).
  virtual void addPoints(const Coord3D<double>* points, int32_t numPoint, OverlayCoordType coordType);    // locked
  virtual void addPointFlags(const uint8_t* flags, int32_t num);                                          // locked
  virtual void addPoints3D(const Coord3D<double>* points, int32_t numPoint, OverlayCoordType coordType);  // locked
  virtual void clipAndBuildLine3D(IMapView* view, bool is3D);
  virtual int32_t getSideColor() const;
  virtual int32_t getFillColor() const;
  virtual const float* getSidePalette() const;
  virtual const float* getFillPalette() const;
  virtual bool getColorCount(int32_t& count) const;
  virtual void getLineTexture(int32_t& id, vitrel::SmartPtr<IOverlayTexture>& texture) const;
  virtual void getBorderTexture(int32_t& id, vitrel::SmartPtr<IOverlayTexture>& texture) const;

  // --- plain operations
  // An empty list keeps the previous one.
  void set3DPointRanges(const std::vector<std::pair<int32_t, int32_t>>& ranges);
  void set3DColorRoute(bool on) { m_3DColorRoute = on; }
  void setPointFlags(const uint8_t* flags, int32_t num) override;
  bool is3DColorRoute() const { return m_3DColorRoute; }
  // Releases the GPU buffers of the last upload (their GL names go on the
  // render thread) and zeroes the stream table.
  void releaseMeshBuffers();
  // Uploads the builder's mesh and fills the stream table (run by
  // recalculate after a build).
  virtual void createMeshBuffers(IMapView* view);

  // --- state for the route line item, the overlay and tests
  bool isShow3D() const { return _show3D; }
  bool isColorBuilder() const { return _isColorBuilder; }
  float statusZoom() const { return m_statusZoom; }
  GradientBuilderKind builderKind() const { return m_builderKind; }
  const GradientMeshBuffers& meshBuffers() const { return m_meshBuffers; }
  bool textureHasHeight3D() const { return m_3DTextureHasHeight; }
  const MapPolyline3D* store3D() const { return m_store.get(); }
  const std::vector<std::pair<int32_t, int32_t>>* pointRanges3D() const { return m_3DPointRanges.get(); }

  // --- status smoothing by zoom grade (smoothing file)
  // A stretch of consecutive status segments being judged.
  struct SmoothBox {
    int32_t kind = 0;  // bit 1: holds status-3 length, bit 2: the other's
    int32_t start = 0;
    int32_t end = 0;
    double greenLength = 0.0;
    double rapidLength = 0.0;
    double total = 0.0;
  };
  // One grade run: merge length M = 2e, rapid floor R = 0.2e, green floor
  // G = 0.25e and the boxes pushed so far.
  class Smoother {
   public:
    explicit Smoother(int32_t threshold);
    void mergeSmoothBox(SmoothBox& open, SmoothBox& current);
    void push(const SmoothBox& box) { m_boxes.push_back(box); }
    const std::vector<SmoothBox>& boxes() const { return m_boxes; }
    int32_t mergeLength() const { return m_merge; }
    int32_t rapidFloor() const { return m_rapid; }
    int32_t greenFloor() const { return m_green; }

   private:
    int32_t m_merge;
    int32_t m_rapid;
    int32_t m_green;
    std::vector<SmoothBox> m_boxes;
  };
  // Runs every grade, stopping at the first that fails. Nothing without a
  // view or status property, or when the 2D distances do not match the
  // points one to one.
  void smoothingColor(IMapView* view);
  // Computes one grade from the 2D statuses (grade 0) or the grade before;
  // true when the grade is done.
  bool makeSmoothColorGrade(int32_t grade);

 protected:
  // The 3D click test (tolerance in pixels, screen x and y).
  bool hitTest3D(int32_t tolerance, double x, double y) const;
  // The distance of point i of the line being built (0 when missing).
  float pointDistance(int32_t index) const;
  // Point i of the line into the builder of the line's kind: a move to it
  // (`first`: the line's first point) or a line to it.
  void addBuilderPoint(double x, double y, double z, bool move, bool first, int32_t i);

  std::unique_ptr<MapPolyline3D> m_store;
  GradientLineColors m_colors;
  std::unique_ptr<std::vector<std::pair<int32_t, int32_t>>> m_3DPointRanges;
  float m_statusZoom = 0.0f;
  bool m_3DColorRoute = false;
  bool _show3D = false;
  bool _isColorBuilder = false;
  GradientMeshBuffers m_meshBuffers;
  bool m_3DTextureHasHeight = false;
  GradientBuilderKind m_builderKind = GradientBuilderKind::kNone;
  // Entries the point-flag array holds.
  int32_t m_pointFlagCapacity = 0;
};

}  // namespace veld
