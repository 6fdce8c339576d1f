// The flat-mesh builders of overlay items and scene components. Each holds
// the item's points (one vector of world points and one count per contour)
// and its drawing settings, and takes three strategy objects by its mesh
// kind from the view's mesh registries: a geometry strategy, a renderer
// strategy and a style record.
//
//  - OverlayMeshBuilder: untextured meshes (polygon overlay items, the
//    ribbon and style meshes of polygon placemarks) in one colour.
//  - AreaMeshBuilder: the fill of polygon placemarks; it asks a callback for
//    its colour and texture before it builds, and draws nothing until the
//    callback has answered.
//  - ImageQuadMeshBuilder: one textured rectangle (raster and ground
//    overlays), its image asked from a callback at every layout.
//
// Geometry is built once per change of points or origin; colour, opacity,
// scale and stencil reach the style record at the next layout. Logic thread
// only.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "canvas/overlay_mesh_geometry.h"
#include "canvas/overlay_mesh_renderers.h"
#include "canvas/overlay_mesh_styles.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
class Texture;
}  // namespace vitrel

namespace canvas_2d {

// The camera of one layout: its position (world units) and its
// view-projection matrix (column-major) for positions relative to it.
struct OverlayMeshCamera {
  bool valid = false;
  double position[3] = {0, 0, 0};
  float viewProjection[16] = {};
};

// The fewest points a builder builds from.
inline constexpr size_t kMeshMinPoints = 3;

// The three strategy slots of a builder, filled from the registries.
struct MeshStrategies {
  vitrel::SmartPtr<MeshStyle> style;
  vitrel::SmartPtr<MeshGeometry> geometry;
  vitrel::SmartPtr<MeshData> mesh;
  vitrel::SmartPtr<MeshRenderer> renderer;

  // Fills the empty slots for `kind` (the style only when `withStyle`).
  void create(uint32_t kind, bool withStyle);
  void clear();
};

// The translation of a builder's origin (or its x offset, when above 0) to
// the camera, times the camera's view-projection.
void MeshTranslationMatrix(const OverlayMeshCamera& camera, double originX, double originY, float out[16]);

// What the texture callback of an area answers.
struct AreaTextureResult {
  int32_t color = -1;
  vitrel::SmartPtr<vitrel::Texture> texture;
};

class OverlayMeshBuilder {
 public:
  OverlayMeshBuilder();
  virtual ~OverlayMeshBuilder();
  OverlayMeshBuilder(const OverlayMeshBuilder&) = delete;
  OverlayMeshBuilder& operator=(const OverlayMeshBuilder&) = delete;

  virtual void setMeshKind(uint32_t kind) { kind_ = kind; }
  uint32_t getMeshKind() const { return kind_; }
  // Sets the origin, creates the strategies and builds; the mesh data (null
  // for a kind without strategies).
  MeshData* prepare(uint32_t originX, uint32_t originY);
  // Builds when needed and queues the mesh's renderers.
  virtual void layout(vitrel::LayoutParameter* layout, const OverlayMeshCamera& camera);
  // The even-odd test over all points as one polygon; false without points.
  bool containsPoint(double x, double y) const;
  // Replaces the points (one contour); appends a contour.
  void setPoints(const std::vector<MeshPoint>& points);
  void addPoints(const std::vector<MeshPoint>& points);
  void setOrigin(uint32_t x, uint32_t y);
  void setXOffset(int32_t offset) { x_offset_ = offset; }
  void setStencil(uint8_t enabled, int16_t reference);
  void setOpacity(float opacity) { opacity_ = opacity; }
  void setScale(float scale) { scale_ = scale; }
  // The draw-order token the renderer strategy gives its renderers.
  void setCommandToken(const vitrel::CommandToken& token) { token_ = token; }

  void setColor(uint32_t argb) { color_ = argb; }
  uint32_t getColor() const { return color_; }
  const std::vector<MeshPoint>& points() const { return points_; }
  const std::vector<int32_t>& counts() const { return counts_; }
  uint32_t originX() const { return origin_[0]; }
  uint32_t originY() const { return origin_[1]; }
  bool isBuilt() const { return built_; }
  const MeshStrategies& strategies() const { return slots_; }

 protected:
  virtual void build(const double textureBox[4]);
  void fillContext(const OverlayMeshCamera& camera, MeshDrawContext* context) const;

  uint32_t kind_ = 0;
  std::vector<int32_t> counts_;
  std::vector<MeshPoint> points_;
  uint32_t origin_[2] = {0, 0};
  uint32_t color_ = kMeshStyleDefaultColor;
  int32_t x_offset_ = 0;
  int16_t stencil_ref_ = 0;
  uint8_t stencil_enabled_ = 0;
  float opacity_ = 1.0f;
  float scale_ = 1.0f;
  MeshStrategies slots_;
  vitrel::CommandToken token_;
  bool built_ = false;
};

class AreaMeshBuilder : public OverlayMeshBuilder {
 public:
  // (framework, texture key, texture state, out result) -> whether the
  // colour and texture are known.
  using TextureCallback = std::function<bool(vitrel::Framework*, uint64_t, int32_t, AreaTextureResult*)>;

  // Also drops the strategies and asks for the texture again.
  void setMeshKind(uint32_t kind) override;
  void layout(vitrel::LayoutParameter* layout, const OverlayMeshCamera& camera) override;

  void setTextureBox(double x0, double y0, double x1, double y1);
  void setTextureCallback(TextureCallback callback) { callback_ = std::move(callback); }
  void setTextureKey(uint64_t key, int32_t state);
  void getTextureKey(uint64_t* key, int32_t* state) const;
  void markDirty() { dirty_ = true; }
  void setFactor(float factor) { factor_ = factor; }
  bool isTextureReady() const { return texture_ready_; }

 protected:
  void build(const double textureBox[4]) override;

 private:
  double texture_box_[4] = {0, 0, 0, 0};
  TextureCallback callback_;
  uint64_t texture_key_ = 0;
  int32_t texture_state_ = 0;
  float factor_ = 1.0f;
  bool texture_ready_ = false;
  bool dirty_ = true;
};

class ImageQuadMeshBuilder {
 public:
  // (framework, image name) -> the texture, or null.
  using ImageCallback = std::function<vitrel::SmartPtr<vitrel::Texture>(vitrel::Framework*, const std::string&)>;

  ImageQuadMeshBuilder();
  explicit ImageQuadMeshBuilder(ImageCallback callback);
  ~ImageQuadMeshBuilder();
  ImageQuadMeshBuilder(const ImageQuadMeshBuilder&) = delete;
  ImageQuadMeshBuilder& operator=(const ImageQuadMeshBuilder&) = delete;

  void setMeshKind(uint32_t kind);
  uint32_t getMeshKind() const { return kind_; }
  // World rectangle x0, y0, x1, y1.
  void setRect(double x0, double y0, double x1, double y1);
  const double* getRect() const { return rect_; }
  void setImageCallback(ImageCallback callback) { callback_ = std::move(callback); }
  void setImageName(const std::string& name) { name_ = name; }
  // 0xAARRGGBB.
  void setColor(uint32_t argb) { color_ = argb; }
  uint32_t getColor() const { return color_; }
  bool isDrawable() const { return rect_[0] < rect_[2] && rect_[1] < rect_[3]; }

  // Asks for the image and queues the quad: corners relative to
  // (originX, originY) carried by `matrix` (column-major; null is the zero
  // matrix). False when nothing was queued (no rectangle, no image, no
  // strategies). The image is asked also without a layout, as the layout
  // pass of a view without a render system does.
  bool layout(vitrel::LayoutParameter* layout, vitrel::Framework* framework, const float* matrix, double originX,
              double originY);
  // Layouts with a drawable rectangle, and those that found an image.
  int32_t getDrawCount() const { return draws_; }
  int32_t getTexturedCount() const { return textured_; }
  const MeshStrategies& strategies() const { return slots_; }

 private:
  uint32_t kind_ = kMeshKindImageQuad;
  double rect_[4] = {0, 0, 0, 0};
  ImageCallback callback_;
  std::string name_;
  uint32_t color_ = 0xFFFFFFFFu;
  MeshStrategies slots_;
  std::vector<MeshPoint> record_;
  int32_t draws_ = 0;
  int32_t textured_ = 0;
};

}  // namespace canvas_2d
