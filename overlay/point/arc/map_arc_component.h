// The arc component: keeps the arc descriptions of one sector or arc item,
// builds them with its fan or band builder and hands the meshes to drawing
// with the item's colours, fading, tilt and texture.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_modules/components/map_component.h"
#include "overlay/point/arc/map_arc_builder.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class IndexBuffer;
class RenderSystem;
class Texture;
class VertexBuffer;
}  // namespace vitrel

namespace veld {

class IMapPosture;

// The geometry of one draw.
struct ArcInput {
  const float* positions = nullptr;
  uint32_t vertexBufSize = 0;
  const uint16_t* indexes = nullptr;
  uint32_t indexBufSize = 0;
  const float* texCoords = nullptr;
  uint32_t texCoordBufSize = 0;
  const float* alphas = nullptr;
  uint32_t alphaBufSize = 0;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;
  int32_t primitive = arc::kPrimitiveTriangles;
};

struct ArcDrawStyle {
  int32_t color = arc::kColorUnset;
  int32_t secondColor = arc::kColorUnset;
  float centerX = 0.0f;
  float centerY = 0.0f;
  float centerZ = 0.0f;
  float tilt = arc::kTiltUnset;
  float alpha = arc::kDefaultAlpha;
  vitrel::Texture* texture = nullptr;
  int32_t gradientColors[3] = {arc::kColorUnset, 0, arc::kColorUnset};
  bool gradientOn = false;
  float gradientSpanRadians = 0.0f;
  float referenceX = 0.0f;
  float referenceY = 0.0f;
};

// The camera an arc is drawn with: the view-projection matrix
// (column-major) of positions relative to the view centre, the camera pitch
// and the map's rotation in degrees.
struct ArcCamera {
  bool valid = false;
  float viewProjection[16] = {};
  float pitch = 0.0f;
  float mapAngle = 0.0f;
};

// The camera of a view's posture; an invalid camera without a posture.
ArcCamera ArcCameraOf(IMapPosture* posture);

// Turns `count` positions about the centre for a tilt that differs from the
// camera pitch and is not above it: about z by -mapAngle, about x by
// (tilt - pitch), about z by +mapAngle. Answers whether it moved anything.
bool ApplyArcTilt(float* positions, uint32_t count, float cx, float cy, float cz, float tilt, float pitch,
                  float mapAngle);

class CMapArcComponent : public MapComponent {
 public:
  explicit CMapArcComponent(int32_t builderKind);
  ~CMapArcComponent() override;

  // The owner's layout pass lays the arc out.
  void update(vitrel::LayoutParameter* layout) override { this->layout(layout); }
  void layout(vitrel::LayoutParameter* layout) override;
  void clearData() override;

  void setColor(int32_t color) { m_color = color; }
  void setSecondColor(int32_t color) { m_secondColor = color; }
  void setAlpha(float alpha) { m_alpha = alpha; }
  void setTilt(float tilt) { m_tilt = tilt; }
  // The camera of the next layouts; without a valid one nothing is drawn.
  void setCamera(const ArcCamera& camera) { m_camera = camera; }
  // The texture is borrowed; its size feeds the band's coordinate generators.
  void setTexture(int32_t kind, vitrel::Texture* texture, int16_t width, int16_t height, float edgeRatio);
  void setGradientColors(int32_t first, int32_t second, int32_t third);
  void setGradientOn(bool on) { m_gradientOn = on; }
  void setGradientSpan(float degrees) { m_gradientSpan = degrees; }

  // False when the component has no builder or the entry was refused.
  bool addArc(const ArcDesc& desc);
  bool build();
  bool hasGeometry() const;
  void reset();

  int32_t builderKind() const { return m_builderKind; }
  CArcBuilderBase* builder() const { return m_builder.get(); }
  // The style and the geometry of the draws `layout` makes: two draws, the
  // second of each pair under the builder kind's second key.
  ArcDrawStyle drawStyle() const;
  uint32_t drawCount() const { return 2; }
  bool drawInput(uint32_t draw, ArcInput* input, ArcDrawStyle* style, uint64_t* key) const;
  // The draws the last layout queued.
  uint32_t queuedDraws() const { return m_queuedDraws; }

  // The renderer a draw goes through.
  enum class ArcRendererKind { kColor, kTexture, kGradient };
  static ArcRendererKind RendererKindOf(const ArcInput& input, const ArcDrawStyle& style);

 private:
  // A draw's vertex and index bytes with the GPU buffers made from them.
  // Unchanged bytes draw again from the same buffers; changed bytes get new
  // ones, so that a buffer a frame in flight still reads is never
  // rewritten.
  struct Upload {
    vitrel::RenderSystem* renderSystem = nullptr;
    std::vector<uint8_t> vertices;
    std::vector<uint16_t> indexes;
    vitrel::SmartPtr<vitrel::VertexBuffer> vertexBuffer;
    vitrel::SmartPtr<vitrel::IndexBuffer> indexBuffer;
  };
  static constexpr size_t kUploadSlots = 4;

  // Queues one draw of `input` into `layout`: false (nothing queued) for
  // geometry whose sizes do not hold its counts, an index beyond its
  // vertices, no render system or camera, or a buffer or renderer that
  // cannot be made.
  bool drawArc(vitrel::LayoutParameter* layout, const ArcInput& input, const ArcDrawStyle& style, uint64_t key);
  // The vertex bytes of a draw into m_vertexScratch: positions (turned for
  // the tilt), then for textured draws u, v and alpha per vertex.
  bool fillVertices(const ArcInput& input, const ArcDrawStyle& style, ArcRendererKind kind);
  Upload* uploadFor(vitrel::RenderSystem* rs, const uint16_t* indexes, uint32_t indexCount);

  const int32_t m_builderKind;
  std::unique_ptr<CArcBuilderBase> m_builder;
  int32_t m_color = arc::kColorUnset;
  int32_t m_secondColor = arc::kColorUnset;
  float m_alpha = arc::kDefaultAlpha;
  float m_tilt = arc::kTiltUnset;
  int32_t m_textureKind = arc::kTextureNone;
  vitrel::Texture* m_texture = nullptr;
  float m_edgeRatio = arc::kDefaultEdgeRatio;
  int32_t m_gradientColors[3] = {arc::kColorUnset, 0, arc::kColorUnset};
  bool m_gradientOn = false;
  float m_gradientSpan = 0.0f;
  ArcCamera m_camera;
  std::vector<uint8_t> m_vertexScratch;
  Upload m_uploads[kUploadSlots];
  size_t m_uploadCursor = 0;
  uint32_t m_queuedDraws = 0;
};

}  // namespace veld
