// The two effect items the navigation overlay controller places at the
// car: the explore item, a textured square drawn flat on the map with an
// animated shader (TECH_NAVI_EXPLORE), and the shield item, a textured
// sphere around the car (TECH_NAVI_SHIELD). Both are point items that draw
// with a renderer of their own instead of the point item's icons, and keep
// a parameter record the host sets as a whole.
//
// The geometry is built once, on the first drawing, and uploaded when the
// layout has a render system; later record changes move the scale and the
// shader values, never the geometry. The buffers live as long as the item.
#pragma once

#include <stdint.h>

#include <array>
#include <vector>

#include "overlay/navi/navi_item_constants.h"
#include "overlay/point/item/map_point_overlay_item.h"

namespace vitrel {
class IndexBuffer;
class MaterialRendererBase;
class RenderSystem;
class Texture;
class VertexBuffer;
}  // namespace vitrel

namespace veld {

class IMapPosture;

using NaviExploreRecord = std::array<float, navi::kExploreRecordSize>;
using NaviShieldRecord = std::array<float, navi::kShieldRecordSize>;

// The CPU side of one effect's geometry: positions (three floats a
// vertex) and 16-bit triangle indexes.
struct NaviEffectGeometry {
  std::vector<float> vertices;
  std::vector<uint16_t> indexes;
  size_t vertexCount() const { return vertices.size() / 3; }
};

// The explore square of half size `s`: four corners counter-clockwise from
// (-s, -s), two triangles.
NaviEffectGeometry BuildExploreGeometry(float s);
// The unit sphere of the shield: a 21 x 21 grid of (cos a cos b,
// cos a sin b, sin a), a and b in steps of 2 pi / 20, two triangles a
// cell.
NaviEffectGeometry BuildShieldGeometry();

// The part both effect items share: the effect position, the GPU buffers
// made from the geometry, the tilted model matrix and the draw hand-over.
class MapNaviEffectOverlayItem : public MapPointOverlayItem {
 public:
  MapNaviEffectOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapNaviEffectOverlayItem() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  void LayoutPoint(vitrel::LayoutParameter* layout, void* canvas, void* extra) override;

  // The 3D position of the update pass. Ignored when x or y is 0. World
  // coordinates (type 1) are stored as given; longitude and latitude
  // (types 0 and 4) become level-20 pixels with the height converted;
  // other types are stored as given with the height converted.
  void setPosition3DEffect(const Coord3D<double>& pos, OverlayCoordType type);
  Coord3D<double> getPosition3DEffect() const;

  // How often the geometry was built (once at most).
  int32_t getGeometryBuildCount() const { return m_buildCount; }
  const NaviEffectGeometry& getGeometry() const { return m_geometry; }

 protected:
  // The geometry, on the first drawing.
  virtual NaviEffectGeometry buildGeometry() const = 0;
  // The textures of one drawing, in binding order; false (nothing drawn)
  // while any is missing.
  virtual bool prepareTextures(IMapView* view, std::vector<vitrel::Texture*>& out) = 0;
  // Makes and fills the renderer of one drawing (null when it cannot be
  // made). `model` is the model matrix, `viewProjection` the camera's,
  // both column-major; `eye` the normalised direction from the item to
  // the camera eye.
  virtual vitrel::SmartPtr<vitrel::MaterialRendererBase> makeRenderer(vitrel::LayoutParameter* layout,
                                                                      const float model[16],
                                                                      const float viewProjection[16],
                                                                      const float eye[3]) = 0;
  // The model matrix's scale and the lift of its translation.
  virtual double modelScale(double pixelToWorld) const = 0;
  virtual double modelLift(double /*scale*/) const { return 0.0; }
  virtual uint32_t orderKey() const = 0;
  virtual uint32_t triangleCount() const = 0;
  // Hands the filled renderer to the layout (tests record it).
  virtual bool queueRenderer(vitrel::LayoutParameter* layout, vitrel::MaterialRendererBase* renderer);

  // Binds the uploaded buffers and `textures` to the renderer's geometry.
  bool bindGeometry(vitrel::MaterialRendererBase* renderer, const std::vector<vitrel::Texture*>& textures);
  // A built-in navigation texture of the view's map-core resource
  // component (null when it has none).
  vitrel::SmartPtr<vitrel::Texture> builtinTexture(IMapView* view, int32_t id) const;
  int32_t frameNumber(vitrel::LayoutParameter* layout) const;

 private:
  bool upload(vitrel::LayoutParameter* layout);

  Coord3D<double> m_effectPosition;
  NaviEffectGeometry m_geometry;
  int32_t m_buildCount = 0;
  vitrel::SmartPtr<vitrel::VertexBuffer> m_vertexBuffer;
  vitrel::SmartPtr<vitrel::IndexBuffer> m_indexBuffer;
  vitrel::RenderSystem* m_uploadedTo = nullptr;
};

class MapNaviExploreOverlayItem : public MapNaviEffectOverlayItem {
 public:
  MapNaviExploreOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapNaviExploreOverlayItem() override;

  void setData(const NaviExploreRecord& record);
  NaviExploreRecord getData() const;

 protected:
  NaviEffectGeometry buildGeometry() const override;
  bool prepareTextures(IMapView* view, std::vector<vitrel::Texture*>& out) override;
  vitrel::SmartPtr<vitrel::MaterialRendererBase> makeRenderer(vitrel::LayoutParameter* layout, const float model[16],
                                                              const float viewProjection[16],
                                                              const float eye[3]) override;
  double modelScale(double pixelToWorld) const override;
  uint32_t orderKey() const override { return navi::kExploreOrderKey; }
  uint32_t triangleCount() const override { return navi::kExploreTriangleCount; }

 private:
  NaviExploreRecord m_record;
  // The texture of the drawing under way.
  vitrel::SmartPtr<vitrel::Texture> m_frameTexture;
};

class MapNaviShieldOverlayItem : public MapNaviEffectOverlayItem {
 public:
  MapNaviShieldOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapNaviShieldOverlayItem() override;

  void setData(const NaviShieldRecord& record);
  NaviShieldRecord getData() const;
  // The three textures are kept once all of them were found.
  bool hasTextures() const;

 protected:
  NaviEffectGeometry buildGeometry() const override;
  bool prepareTextures(IMapView* view, std::vector<vitrel::Texture*>& out) override;
  vitrel::SmartPtr<vitrel::MaterialRendererBase> makeRenderer(vitrel::LayoutParameter* layout, const float model[16],
                                                              const float viewProjection[16],
                                                              const float eye[3]) override;
  double modelScale(double pixelToWorld) const override;
  double modelLift(double scale) const override;
  uint32_t orderKey() const override { return navi::kShieldOrderKey; }
  uint32_t triangleCount() const override { return navi::kShieldTriangleCount; }

 private:
  NaviShieldRecord m_record;
  vitrel::SmartPtr<vitrel::Texture> m_textures[navi::kShieldTextureCount];
};

}  // namespace veld
