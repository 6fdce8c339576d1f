/*
 * Connects an arc overlay to the mesh builder chosen by its kind, and turns the built buffers into
 * draw inputs. Arcs go in through addArc, build makes the geometry, and layout then asks drawInput
 * for each draw and passes the result to drawArc. Colours, tilt and gradient stay in the component
 * and are gathered by drawStyle, while the vertices stay in the builder, whose buffers the inputs
 * point into. Without a builder the calls do nothing or return false.
 */
#include "map_modules/business/overlay/arc/map_arc_component.h"

#include <math.h>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

namespace {

// Both results are computed before either is written, because each needs the old x and y.
void RotateZ(float* x, float* y, double radians) {
  const double c = cos(radians);
  const double s = sin(radians);
  const double nx = *x * c - *y * s;
  const double ny = *x * s + *y * c;
  *x = static_cast<float>(nx);
  *y = static_cast<float>(ny);
}

void RotateX(float* y, float* z, double radians) {
  const double c = cos(radians);
  const double s = sin(radians);
  const double ny = *y * c - *z * s;
  const double nz = *y * s + *z * c;
  *y = static_cast<float>(ny);
  *z = static_cast<float>(nz);
}

}  // namespace

// Leans the vertices about the centre, around the screen's horizontal axis whatever the map's
// rotation. Each offset is turned by minus the map angle, leaned about x, then turned back, so a
// vertex at the centre does not move. With tilt 20 and pitch 50 the lean is -30 degrees.
bool ApplyArcTilt(float* positions, uint32_t count, float cx, float cy, float cz, float tilt, float pitch,
                  float mapAngle) {
  // Just a tilt below the pitch has an effect; in the other cases the positions stay untouched and
  // false tells the caller so.
  if (positions == nullptr || tilt == arc::kTiltUnset || tilt == pitch || tilt > pitch) return false;
  const double toNorth = -mapAngle * arc::kDegToRad;
  const double lean = (tilt - pitch) * arc::kDegToRad;
  for (uint32_t i = 0; i < count; ++i) {
    float x = positions[i * 3] - cx;
    float y = positions[i * 3 + 1] - cy;
    float z = positions[i * 3 + 2] - cz;
    RotateZ(&x, &y, toNorth);
    RotateX(&y, &z, lean);
    RotateZ(&x, &y, -toNorth);
    positions[i * 3] = x + cx;
    positions[i * 3 + 1] = y + cy;
    positions[i * 3 + 2] = z + cz;
  }
  return true;
}

CMapArcComponent::CMapArcComponent(int32_t builderKind)
    : MapComponent(nullptr), m_builderKind(builderKind), m_builder(CreateArcBuilder(builderKind)) {}

CMapArcComponent::~CMapArcComponent() = default;

// Width and height go to the builder alone; the texture itself is also kept here because drawStyle
// hands it to the draw.
void CMapArcComponent::setTexture(int32_t kind, const void* texture, int16_t width, int16_t height, float edgeRatio) {
  m_textureKind = kind;
  m_texture = texture;
  m_edgeRatio = edgeRatio;
  if (m_builder) m_builder->setTexture(kind, texture, width, height, edgeRatio);
}

void CMapArcComponent::setGradientColors(int32_t first, int32_t second, int32_t third) {
  m_gradientColors[0] = first;
  m_gradientColors[1] = second;
  m_gradientColors[2] = third;
}

bool CMapArcComponent::addArc(const ArcDesc& desc) { return m_builder && m_builder->addArc(desc); }

// The comma runs the build first and then answers from hasGeometry, so a build that leaves no
// geometry counts as failed.
bool CMapArcComponent::build() { return m_builder && (m_builder->build(), m_builder->hasGeometry()); }

bool CMapArcComponent::hasGeometry() const { return m_builder && m_builder->hasGeometry(); }

void CMapArcComponent::reset() {
  if (m_builder) m_builder->reset();
}

void CMapArcComponent::clearData() { reset(); }

ArcDrawStyle CMapArcComponent::drawStyle() const {
  ArcDrawStyle s;
  s.color = m_color;
  s.secondColor = m_secondColor;
  s.alpha = m_alpha;
  s.tilt = m_tilt;
  s.texture = m_texture;
  s.gradientOn = m_gradientOn;
  for (int i = 0; i < 3; ++i) s.gradientColors[i] = m_gradientColors[i];
  // Centre and reference point come from the builder; without one they keep the defaults of
  // ArcDrawStyle.
  if (m_builder) {
    s.centerX = m_builder->centre().x;
    s.centerY = m_builder->centre().y;
    s.centerZ = m_builder->centre().z;
    s.referenceX = m_builder->keptPoint().x;
    s.referenceY = m_builder->keptPoint().y;
  }
  // The span is kept in degrees and converted here.
  s.gradientSpanRadians = m_gradientSpan * arc::kSpanPi / 180.0f;
  return s;
}

// Fills the input, style and key for one draw and returns false when there is nothing to draw. The
// input borrows the builder's arrays, so it must be used before the builder is reset or rebuilt. A
// builder with an inner fan gives two indexed triangle draws; one without gives a filled fan and
// then its outline.
bool CMapArcComponent::drawInput(uint32_t draw, ArcInput* input, ArcDrawStyle* style, uint64_t* key) const {
  if (!m_builder || !m_builder->hasGeometry() || draw >= drawCount()) return false;
  *style = drawStyle();
  const ArcBuffers* fan = m_builder->innerFan();
  if (fan != nullptr) {
    // Band first, then its inner fan in the second colour.
    const ArcBuffers& b = draw == 0 ? m_builder->buffers() : *fan;
    // An empty inner fan skips the second draw, while the band of draw 0 is still given.
    if (draw == 1 && b.vertexCount == 0) return false;
    input->positions = b.positions.data();
    input->vertexBufSize = b.vertexCount * arc::kPositionStride;
    input->indexes = b.indexes.data();
    input->indexBufSize = b.indexCount * arc::kIndexStride;
    input->texCoords = b.texCoords.data();
    input->texCoordBufSize = b.vertexCount * arc::kTexCoordStride;
    input->alphas = b.alphas.data();
    input->alphaBufSize = b.vertexCount * arc::kAlphaStride;
    input->vertexCount = b.vertexCount;
    input->indexCount = b.indexCount;
    input->primitive = arc::kPrimitiveTriangles;
    // drawStyle put the first colour in the style, so the inner fan has to replace it.
    if (draw == 1) style->color = m_secondColor;
    *key = arc::RenderKey(arc::kBandKeyA, draw, draw == 0 ? arc::kBandKeyC0 : arc::kBandKeyC1);
    return true;
  }
  const ArcBuffers& b = m_builder->buffers();
  input->positions = b.positions.data();
  input->vertexBufSize = b.vertexCount * arc::kPositionStride;
  input->texCoords = nullptr;
  input->alphas = nullptr;
  if (draw == 0) {
    input->indexes = b.indexes.data();
    input->indexBufSize = b.indexCount * arc::kIndexStride;
    input->vertexCount = b.vertexCount;
    input->indexCount = b.indexCount;
    input->primitive = arc::kPrimitiveTriangles;
  } else {
    // The outline runs over every vertex but the closing copy.
    input->indexes = nullptr;
    input->indexBufSize = 0;
    // With 10 vertices, the last repeating an earlier one, the strip takes 9 and needs no indexes.
    input->vertexCount = b.vertexCount - 1;
    input->indexCount = 0;
    input->primitive = arc::kPrimitiveLineStrip;
  }
  // The default colours apply just when none was set; fill and outline have separate defaults, but
  // a set colour serves both.
  if (m_color == arc::kColorUnset) {
    style->color = static_cast<int32_t>(draw == 0 ? arc::kFanDefaultFillColor : arc::kFanDefaultOutlineColor);
  }
  *key = arc::RenderKey(arc::kFanKeyA, draw, draw == 0 ? arc::kFanKeyC0 : arc::kFanKeyC1);
  return true;
}

void CMapArcComponent::layout(vitrel::LayoutParameter* layout) {
  if (layout == nullptr || !hasGeometry()) return;
  for (uint32_t draw = 0; draw < drawCount(); ++draw) {
    ArcInput input;
    ArcDrawStyle style;
    uint64_t key = 0;
    // A refused draw does not stop the loop, so later draws still get their turn.
    if (!drawInput(draw, &input, &style, &key)) continue;
    drawArc(layout, input, style, key);
  }
}

bool CMapArcComponent::drawArc(vitrel::LayoutParameter* layout, const ArcInput& input, const ArcDrawStyle& style,
                               uint64_t key) {
  (void)layout;
  (void)style;
  (void)key;
  // The flag limits the message to one per component, although layout comes here for each draw.
  if (m_drawMissingLogged) return false;
  m_drawMissingLogged = true;
  VELD_LOGE(arc::kLogTag, "[this=%p]arc draw not available, arcInput->vertexBufSize:[%u]", static_cast<void*>(this),
            input.vertexBufSize);
  return false;
}

}  // namespace veld
