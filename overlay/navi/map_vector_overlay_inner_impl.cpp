/*
 * Draws the enlarged junction picture from a package handed in by setVectorData. Setters store
 * their input in the shared scene and view parameters under the owner's lock; Layout later turns
 * that state into render commands: pending rectangle, viewport, optional offscreen target, then
 * the full or the captured drawing. The junction service parses the package and draws the junction
 * and its labels, while the code here adds background, scenery, guide line, exit names and car.
 * Setting a package clears earlier state, so the car and the view rectangle belong after it.
 * Screenshots are queued and committed by a later Layout in the same mode.
 */
#include "overlay/navi/map_vector_overlay_inner_impl.h"

#include <limits.h>
#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "app/scoped_statistics_event.h"
#include "canvas/quad_mesh_builder.h"
#include "junction/cross_render_object_kinds.h"
#include "labels/point/point_card_screen.h"
#include "map_base/core/node/render_command_keys.h"
#include "map_base/core/node/render_target_base.h"
#include "map_base/core/util/duration_monitor.h"
#include "map_base/geometry/contour/polyline_geometry.h"
#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/components/card_component/card_layout_pass.h"
#include "map_modules/components/card_component/map_card_component_helper.h"
#include "map_modules/components/card_content/map_card_ext_fbo.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/host_cache.h"
#include "map_modules/components/map_card_component.h"
#include "overlay/navi/vector_cross_route_mesh.h"
#include "overlay/navi/vector_overlay_constants.h"
#include "overlay/navi/vector_overlay_owner.h"
#include "qtk/checksum.h"
#include "qtk/geo_converter.h"
#include "qtk/host_hooks.h"
#include "render/base/state_machine.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/texture.h"

namespace veld {

namespace {

constexpr int32_t kMatrixSize = 16;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kVecDegToRad = kPi / 180.0f;
// Per vertex: x, y, 0 and 1 for the position, then u across the line and v along it.
constexpr int32_t kGuideFloatsPerVertex = 6;
constexpr int32_t kGuideVerticesPerSegment = 4;
constexpr int32_t kGuideIndexesPerSegment = 6;
// The guide indexes are 16-bit. 16383 segments need 65532 vertices and fit; 16384 would need
// 65536, which buildGuideMesh refuses.
constexpr uint32_t kMaxGuideVertices = 65535;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr size_t kQuadCapacity = 64;
// Id in the engine's float table; drawExitLabels uses its value as the density of the exit cards,
// with 1 as the fallback.
constexpr int32_t kFloatDisplayScale = 10;
constexpr float kExitLayoutScale = 2.0f;
constexpr float kExitAnchor = 0.5f;
constexpr int32_t kExitRenderMode = 3;
constexpr int32_t kExitDrawCount = 1;
// The labels stand across the labels' heading.
constexpr float kExitLabelTurn = 90.0f;
constexpr int32_t kHostSinkErrorLevel = 6;
constexpr const char* kLogModule = "map";
constexpr const char* kExitLayout =
    "<div style = \"justify-content:center;align-items:center;\"><label style = "
    "\"flex-direction:row;font-size:30px;font-weight:bold;color:#FFFFFFFF\" text = \"${name}\" id = \"1\"/></div>";
constexpr const char* kExitNamePrefix = "\xE5\x87\xBA\xE5\x8F\xA3";  // "exit"
// Placeholder in the layout above that drawExitLabels replaces with the prefix and the exit
// number.
constexpr const char* kExitNameKey = "${name}";

// Error lines also go to the host's log sink.
void LogError(const char* tag, const char* function, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
// Formats once into a fixed buffer, so a message longer than 511 characters is cut. Both sinks get
// the finished text through "%s", which keeps a percent sign inside it from being read as a format
// again.
void LogError(const char* tag, const char* function, int line, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  MapLogPrint(kMapLogError, tag, function, line, "%s", text);
  if (qtk::IHostLogSink* sink = qtk::HostHooks::GetLogSink()) {
    sink->Log(kLogModule, tag, function, line, 0, kHostSinkErrorLevel, "%s", text);
  }
}

// A macro so that __func__ and __LINE__ name the place of the error and not the helper.
#define VECTOR_LOG_ERROR(tag, ...) LogError(tag, __func__, __LINE__, __VA_ARGS__)
// Declares a local lock object, so the lock lasts to the end of the enclosing block. Several
// methods open a bare block to limit it, and a block can hold one such line, because the variable
// name is fixed.
#define VECTOR_LOCKED() VectorOverlayOwner::Lock vectorLock_(m_owner, __FILE__, __LINE__)

// The diagonal of a 4x4 matrix sits at the indexes 0, 5, 10 and 15, the multiples of 5.
void Identity(float m[kMatrixSize]) {
  for (int32_t i = 0; i < kMatrixSize; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

// out = a * b (column-major).
void Multiply(const float a[kMatrixSize], const float b[kMatrixSize], float out[kMatrixSize]) {
  // The product is built in a local array, so out may be the same array as a or b.
  float r[kMatrixSize];
  for (int32_t c = 0; c < 4; ++c) {
    for (int32_t row = 0; row < 4; ++row) {
      float v = 0.0f;
      for (int32_t k = 0; k < 4; ++k) v += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = v;
    }
  }
  for (int32_t i = 0; i < kMatrixSize; ++i) out[i] = r[i];
}

// projection * view * translate(x, y, z) * rotate-about-z(degrees).
void PlaceMatrix(const CrossViewParams& params, float x, float y, float z, float degrees, float out[kMatrixSize]) {
  // A point is rotated first and moved afterwards: the rotation fills the first two columns and
  // the translation the last one. With 90 degrees, a point (1, 0) lands at (x, y + 1).
  float place[kMatrixSize];
  Identity(place);
  const float c = cosf(degrees * kVecDegToRad);
  const float s = sinf(degrees * kVecDegToRad);
  place[0] = c;
  place[1] = s;
  place[4] = -s;
  place[5] = c;
  place[12] = x;
  place[13] = y;
  place[14] = z;
  float pv[kMatrixSize];
  Multiply(params.projectionMatrix, params.viewMatrix, pv);
  Multiply(pv, place, out);
}

// Pixels of a w x h viewport, top-left origin, to clip space.
void ViewportToClip(float w, float h, float out[kMatrixSize]) {
  // With w = 200, x = 100 becomes 100 * 2 / 200 - 1 = 0, the centre. For y the scale is negative,
  // so 0 maps to 1 (top) and h maps to -1 (bottom).
  Identity(out);
  out[0] = 2.0f / w;
  out[5] = -2.0f / h;
  out[12] = -1.0f;
  out[13] = 1.0f;
}

uint32_t PackRgba(float r, float g, float b, float a) {
  // Rounds to the nearest step and clamps: 0.5 gives 127.5 + 0.5 = 128, and 1.0 gives 255.5, which
  // the clamp brings to 255. Red ends up in the highest byte and alpha in the lowest.
  auto byte = [](float v) { return static_cast<uint32_t>(std::min(255.0f, std::max(0.0f, v * 255.0f + 0.5f))); };
  return byte(r) << 24 | byte(g) << 16 | byte(b) << 8 | byte(a);
}

}  // namespace

// The camera's zoom scale, or 1 when there is no view, no posture, or the value is zero, negative
// or not finite. Callers can therefore multiply viewport sizes by it without a further check.
float VectorViewRenderScale(IMapView* view) {
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  const float scale = posture != nullptr ? posture->getCameraZoomScale() : 1.0f;
  return scale > 0.0f && isfinite(scale) ? scale : 1.0f;
}

// A NaN becomes the minimum, so the scale stored in the scene is a number inside the two limits.
float ClampVectorLabelScale(float scale) {
  if (isnan(scale)) return kVectorLabelScaleMin;
  return std::min(kVectorLabelScaleMax, std::max(kVectorLabelScaleMin, scale));
}

// The screen size is cut to whole pixels before the test: a width of 1080.9 counts as 1080. The
// maximum edges may equal the screen size, while an empty or inverted rectangle fails because each
// minimum must be below its maximum.
bool VectorViewportFits(const VectorCrossAttr& attr, float width, float height) {
  const int32_t w = static_cast<int32_t>(width);
  const int32_t h = static_cast<int32_t>(height);
  return attr.minX >= 0 && attr.minX < attr.maxX && attr.minY >= 0 && attr.minY < attr.maxY && attr.maxX <= w &&
         attr.maxY <= h;
}

// Derives the car's size from the guide line's width, then bounds the height against the area. A
// texture without a positive size returns false and leaves width and height untouched.
bool VectorCarSize(float guideLineWidth, int32_t textureW, int32_t textureH, float pixelRatio, int32_t areaHeight,
                   float& width, float& height) {
  if (textureW <= 0 || textureH <= 0) return false;
  const float tw = static_cast<float>(textureW);
  const float th = static_cast<float>(textureH);
  width = guideLineWidth * kVectorCarWidthFactor;
  height = width * th / tw;
  // At least 1, so the division below cannot be by zero and a small ratio does not enlarge the
  // compared height.
  const float ratio = std::max(pixelRatio, 1.0f);
  const float area = static_cast<float>(areaHeight);
  if (height / ratio < area * kVectorCarMinHeightRatio) {
    height = ratio * area * kVectorCarMinHeightRatio;
  } else if (height > area * kVectorCarMaxHeightRatio) {
    height = ratio * area * kVectorCarMaxHeightRatio;
  }
  // The width is taken again from the final height, which keeps the texture's proportions after a
  // clamp. For a 50 x 100 texture, a height bounded to 80 gives a width of 40.
  width = height * tw / th;
  return true;
}

// Besides creating the scene and parameter objects, this wires one texture provider per quad
// builder. Each provider returns a member that the matching draw method fills just before
// layoutQuad and empties right after, so a provider yields a texture only in between. The lambdas
// capture this, so the object must stay at its address.
MapVectorOverLayInnerImpl::MapVectorOverLayInnerImpl(VectorOverlayOwner* owner, bool lockEnabled)
    : m_owner(owner),
      m_lockEnabled(lockEnabled),
      m_scene(std::make_unique<VectorCrossOverlayData>()),
      m_params(std::make_unique<CrossViewParams>()),
      m_backgroundQuads(std::make_unique<QuadMeshBuilder>(kQuadCapacity)),
      m_carQuads(std::make_unique<QuadMeshBuilder>(kQuadCapacity)),
      m_guideQuads(std::make_unique<QuadMeshBuilder>(kQuadCapacity)),
      m_sceneryQuads(std::make_unique<QuadMeshBuilder>(kQuadCapacity)),
      m_boardQuads(std::make_unique<QuadMeshBuilder>(kQuadCapacity)) {
  // The junction draws its guide route as raised arrows.
  m_scene->routeMeshFactory = VectorCrossRouteMeshFactory();
  // Its cards write their texts with the view's card text renderer.
  m_scene->cardTextSource = [](const vitrel::Framework* framework) {
    // The renderer is looked up for the framework passed in, and the same call fills in the engine
    // id that goes with it.
    CrossCardText text;
    text.renderer = ViewCardTextRenderer(framework, &text.engineId);
    return text;
  };
  m_backgroundQuads->setTextureProvider([this](vitrel::Framework*, const std::string&) { return m_frameBackground; });
  m_carQuads->setTextureProvider([this](vitrel::Framework*, const std::string&) { return m_frameCar; });
  m_guideQuads->setTextureProvider([this](vitrel::Framework*, const std::string&) { return m_frameGuide; });
  m_sceneryQuads->setTextureProvider([this](vitrel::Framework*, const std::string&) { return m_frameScenery; });
  m_boardQuads->setTextureProvider([this](vitrel::Framework*, const std::string&) { return m_frameBoard; });
}

MapVectorOverLayInnerImpl::~MapVectorOverLayInnerImpl() {}

IMapView* MapVectorOverLayInnerImpl::view() const { return m_owner->getMapView(); }

// Looked up anew on each call through the current view, and null without one. Callers keep the
// returned smart pointer for the length of their work and test it before use.
vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> MapVectorOverLayInnerImpl::service() const {
  IMapView* v = view();
  return v != nullptr ? FindVectorCrossOperator(v->GetMapEnv()) : vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase>();
}

// Reads as false when there is no view, no state machine, or the id is not in the table, so an
// unknown switch behaves as off.
bool MapVectorOverLayInnerImpl::engineBool(int32_t id) const {
  IMapView* v = view();
  vitrel::StateMachine* states = v != nullptr ? v->getStateMachine() : nullptr;
  return states != nullptr && states->IsValidId(vitrel::kStateTableBool, id) && states->GetBool(id);
}

// The fallback covers the same cases as in engineBool: no view, no state machine or an id the
// table does not have.
float MapVectorOverLayInnerImpl::engineFloat(int32_t id, float fallback) const {
  IMapView* v = view();
  vitrel::StateMachine* states = v != nullptr ? v->getStateMachine() : nullptr;
  if (states == nullptr || !states->IsValidId(vitrel::kStateTableFloat, id)) return fallback;
  return states->GetFloat(id);
}

void MapVectorOverLayInnerImpl::setViewState(bool shown) {
  IMapView* v = view();
  // A view on its way out (the overlay is cleared as the view goes) keeps
  // no state to tell, and asking it for its facets is an error.
  if (v == nullptr || !v->isAlive()) return;
  // Adopt takes over the reference returned by getInterfaceInner, so the facet is released when
  // this pointer goes out of scope.
  vitrel::SmartPtr<IInterfaceBase> facet =
      vitrel::SmartPtr<IInterfaceBase>::Adopt(v->getInterfaceInner(kFacetViewStates));
  auto* states = dynamic_cast<CMapViewStatesOperatorImpl*>(facet.Get());
  if (states != nullptr) states->set(kViewStateVectorShown, shown ? 1 : 0, nullptr);
}

// Sends one statistics entry with either text or value, chosen by withText; the other argument is
// ignored. That is why the callers pass nullptr or 0 for the one they do not use.
void MapVectorOverLayInnerImpl::track(const char* key, const char* text, int64_t value, bool withText) const {
  orvo_app::IStatisticsService* statistics = orvo_app::GetStatisticsService();
  if (statistics == nullptr || !statistics->isEnabled(kVectorTrackMainType, kVectorTrackSubType)) return;
  orvo_app::ScopedStatisticsEvent event(statistics, kVectorTrackMainType, kVectorTrackSubType);
  if (withText) {
    event.addText(key, text);
  } else {
    event.addInt(key, value);
  }
}

// ---------------------------------------------------------------------------
// Setters

int32_t MapVectorOverLayInnerImpl::setVectorData(const VectorCrossAttr& attr, const uint8_t* data, int32_t length,
                                                 VectorCrossModelInfo* out) {
  // Stays the result when there is no view or no junction service. In that case clearAll is not
  // reached, but the closing block still drops the data flag.
  int32_t result = kVectorDataBadInput;
  IMapView* v = view();
  vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> cross = service();
  if (v != nullptr && cross) {
    // The old picture goes before the input is checked, so a rejected package leaves the overlay
    // empty instead of showing the previous junction. It takes the lock itself and therefore runs
    // before the locked block below.
    clearAll();
    // Preset for the viewport branch below, which only logs; the other branches overwrite it.
    result = kVectorDataViewportError;
    float width = 0.0f;
    float height = 0.0f;
    IMapViewPosture* posture = v->getPosture();
    if (posture != nullptr) posture->getScreenSize(width, height);
    if (data == nullptr || length <= 0) {
      VECTOR_LOG_ERROR(kVectorDataTag, "[this=%p]input error, pBufData = %p,nBufLen = %d", static_cast<void*>(this),
                       static_cast<const void*>(data), length);
      // The viewport is compared with the screen only in mode 0. Offscreen modes draw into a
      // target of the area's own size, so their area may be larger than the screen.
      result = kVectorDataBadInput;
    } else if (m_displayMode.load() == kVectorDisplayNormal && !VectorViewportFits(attr, width, height)) {
      VECTOR_LOG_ERROR(kVectorDataTag, "[this=%p]vector viewport parameter error min[%d,%d],max[%d,%d] [%f %f]",
                       static_cast<void*>(this), attr.minX, attr.minY, attr.maxX, attr.maxY, width, height);
    } else {
      VELD_LOGI(kVectorDataTag, "[this=%p]pBufData = %p,nBufLen = %d", static_cast<void*>(this),
                static_cast<const void*>(data), length);
      VECTOR_LOCKED();
      // Remembered because the service may write a new area into the parameters. A difference
      // marks the viewport as changed, and bindFBO then recreates targets that were sized for the
      // old area.
      const VectorCrossAreaRect before = m_params->areaRect;
      m_scene->attr = attr;
      m_scene->attr.labelScale = ClampVectorLabelScale(attr.labelScale);
      VELD_LOGI(kVectorDataTag, "[this=%p]set labelScale:%.3f  labelScale:%.3f, viewport: min[%d,%d],max[%d,%d]",
                static_cast<void*>(this), attr.labelScale, m_scene->attr.labelScale, attr.minX, attr.minY, attr.maxX,
                attr.maxY);
      result = cross->SetVectorData(data, length, m_scene.get(), m_params.get());
      if (m_params->areaRect != before) m_viewportChanged = true;
      if (result != kVectorDataOk) {
        VECTOR_LOG_ERROR(kVectorDataTag, "[this=%p]setVectorData failure. nResult = %d.", static_cast<void*>(this),
                         result);
      } else {
        // Built only after the service has succeeded, since the points and the line width are read
        // from the scene it was given.
        buildGuideMesh();
        setViewState(true);
        // Makes the captured path draw the scene afresh for this package instead of blitting the
        // copy of the last one.
        m_captured = false;
        // The overlay sits in the capturing layer until drawCapturedOverlay has made its copy and
        // puts it back into the normal layer.
        if (engineBool(kEngineBoolCapturedVector))
          m_owner->Attributes().setOverlayPriority(kVectorOverlayCapturingLayer, 0);
        if (out != nullptr) out->modelType = static_cast<int32_t>(m_params->modelType);
        VELD_LOGI(kVectorDataTag, "[this=%p]end!!!!!!!!", static_cast<void*>(this));
      }
    }
  }
  {
    VECTOR_LOCKED();
    // Set for failures as well as success, so Layout draws nothing after a rejected package.
    m_hasData = result == kVectorDataOk;
    // The id is the CRC-32 of the package bytes, so equal packages get equal ids. It is also set
    // when the service refused the data, and is 0 without data.
    m_id = data != nullptr && length > 0 ? qtk::Crc32(data, static_cast<uint32_t>(length)) : 0;
  }
  orvo_app::IStatisticsService* statistics = orvo_app::GetStatisticsService();
  if (statistics != nullptr && statistics->isEnabled(kVectorTrackMainType, kVectorTrackSubType)) {
    orvo_app::ScopedStatisticsEvent event(statistics, kVectorTrackMainType, kVectorTrackSubType);
    event.addInt("id", getId());
    event.addInt("set", result);
    event.addInt("len", length);
  }
  return result;
}

// Turns the guide points into four vertices and two triangles per segment. Without a usable line
// the vertex count stays 0 and the index count -1, and drawGuideLine tests both counts before it
// draws.
void MapVectorOverLayInnerImpl::buildGuideMesh() {
  m_guideVertices.clear();
  m_guideIndexes.clear();
  m_guideVertexCount = 0;
  m_guideIndexCount = -1;
  const std::vector<VectorCrossPoint>& points = m_scene->guidePoints;
  if (m_params->noGuideLine != 0 || points.size() < 2) return;
  const size_t segments = points.size() - 1;
  if (segments * kGuideVerticesPerSegment > kMaxGuideVertices) return;
  const float half = m_scene->guideLineWidth * 0.5f;
  const float* s = m_scene->attr.styleValues;
  const float span = s[2] - s[0];
  // Texture advance per unit of length; a span near zero falls back to 1 to avoid the division.
  // With s[0] = 0, s[2] = 64 and s[3] = 1 the ratio is 1/64, so a segment 128 long advances v by
  // 2.
  const float ratio = fabsf(span) <= kVectorRatioEpsilon ? 1.0f : s[3] / span;
  m_guideVertices.reserve(segments * kGuideVerticesPerSegment * kGuideFloatsPerVertex);
  m_guideIndexes.reserve(segments * kGuideIndexesPerSegment);
  float along = 0.0f;
  for (size_t i = 0; i < segments; ++i) {
    const float x0 = static_cast<float>(points[i].x);
    const float y0 = static_cast<float>(points[i].y);
    const float x1 = static_cast<float>(points[i + 1].x);
    const float y1 = static_cast<float>(points[i + 1].y);
    const float dx = x1 - x0;
    const float dy = y1 - y0;
    const float length = sqrtf(dx * dx + dy * dy);
    // The normal scaled to half the line width. From (0, 0) to (10, 0) with half = 2 it is (0, 2),
    // which gives the corners (0, 2), (0, -2), (10, 2) and (10, -2). A segment of no length gets a
    // zero normal instead of a division by zero.
    const float nx = length > 0.0f ? -dy / length * half : 0.0f;
    const float ny = length > 0.0f ? dx / length * half : 0.0f;
    // The distance runs on across the segments, so the texture continues at a joint instead of
    // starting again.
    const float v0 = along * ratio;
    along += length;
    const float v1 = along * ratio;
    const float corners[kGuideVerticesPerSegment][4] = {{x0 + nx, y0 + ny, 0.0f, v0},
                                                        {x0 - nx, y0 - ny, 1.0f, v0},
                                                        {x1 + nx, y1 + ny, 0.0f, v1},
                                                        {x1 - nx, y1 - ny, 1.0f, v1}};
    // Fits in 16 bits because the vertex limit was tested above.
    const uint16_t base = static_cast<uint16_t>(i * kGuideVerticesPerSegment);
    for (const auto& c : corners) {
      m_guideVertices.insert(m_guideVertices.end(), {c[0], c[1], 0.0f, 1.0f, c[2], c[3]});
    }
    // Two triangles sharing the diagonal between corners 1 and 2: for the first segment 0, 1, 2
    // and 1, 3, 2.
    m_guideIndexes.insert(m_guideIndexes.end(), {base, static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2),
                                                 static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 3),
                                                 static_cast<uint16_t>(base + 2)});
  }
  m_guideVertexCount = static_cast<int32_t>(segments * kGuideVerticesPerSegment);
  m_guideIndexCount = static_cast<int32_t>(m_guideIndexes.size());
}

// Tests a rectangle given in screen or image pixels against the junction view. It only converts
// the coordinates; the service decides which part is hit. A null rectangle, the hidden mode,
// missing data or a missing service all count as no hit.
int32_t MapVectorOverLayInnerImpl::hitTest(const uint32_t rect[4]) {
  if (rect == nullptr) return kCrossHitNone;
  for (int32_t i = 0; i < 4; ++i) {
    // Larger values would not fit the signed coordinates used below.
    if (rect[i] > static_cast<uint32_t>(INT32_MAX)) return kCrossHitNone;
  }
  const int32_t mode = m_displayMode.load();
  int32_t local[4] = {static_cast<int32_t>(rect[0]), static_cast<int32_t>(rect[1]), static_cast<int32_t>(rect[2]),
                      static_cast<int32_t>(rect[3])};
  {
    VECTOR_LOCKED();
    if (mode == kVectorDisplayHidden || !m_hasData) return kCrossHitNone;
    // The scene's pixels count from the area's corner on screen.
    if (mode == kVectorDisplayNormal) {
      // With the area's corner at (100, 50), the screen rectangle 120, 60, 130, 70 becomes 20, 10,
      // 30, 20. In the offscreen modes the image starts at the area's corner, so nothing is
      // subtracted.
      const int32_t dx = m_params->areaRect.xmin;
      const int32_t dy = m_params->areaRect.ymin;
      local[0] -= dx;
      local[2] -= dx;
      local[1] -= dy;
      local[3] -= dy;
    }
  }
  vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> cross = service();
  return cross ? cross->HitTest(local) : kCrossHitNone;
}

// Stores the car in pixels of the package's zoom level. The conversion reads that level from the
// current parameters and clearInner resets the position, so the car has to be set after the
// package it belongs to.
void MapVectorOverLayInnerImpl::setVectorCar(const Coord3D<double>& position, int32_t angle) {
  VECTOR_LOCKED();
  m_scene->carX = 0.0;
  m_scene->carY = 0.0;
  // If either coordinate is the invalid marker, or NaN, the pixel position stays at 0, 0. Height
  // and angle are stored regardless.
  if (fabs(position.x - kVectorInvalidCoordinate) >= kVectorCoordinateEpsilon &&
      fabs(position.y - kVectorInvalidCoordinate) >= kVectorCoordinateEpsilon) {
    double x = 0.0;
    double y = 0.0;
    LonLatToPixel(m_params->zoomLevel, position.x, position.y, x, y);
    m_scene->carX = x;
    m_scene->carY = y;
  }
  m_scene->carZ = position.z;
  m_scene->carAngle = angle;
  VELD_LOGI(kVectorDrawTag, "[this=%p]VectorOverLay oripos=[%f,%f,%f], carPosition=[%f,%f,%f], carAngle=%d",
            static_cast<void*>(this), position.x, position.y, position.z, m_scene->carX, m_scene->carY, m_scene->carZ,
            angle);
}

// The flag picks which of two slots is written. drawGuideLine takes its texture from the off slot
// unless an alternative arrow applies.
void MapVectorOverLayInnerImpl::setArrowResId(bool flag, int32_t id) {
  VECTOR_LOCKED();
  (flag ? m_scene->arrowTextureIdOn : m_scene->arrowTextureIdOff) = id;
}

// Used by drawGuideLine in place of the ordinary arrow when the package has scenery and this id is
// not 0.
void MapVectorOverLayInnerImpl::setAlternativeArrowResId(int32_t id) {
  VECTOR_LOCKED();
  m_scene->alternativeArrowTextureId = id;
}

void MapVectorOverLayInnerImpl::setCarResId(int32_t id) {
  VECTOR_LOCKED();
  m_scene->carTextureId = id;
}

// An id below 1 makes drawBackground fail, which in normal drawing ends the frame's picture right
// after the clear.
void MapVectorOverLayInnerImpl::setBackgroundResId(int32_t id) {
  VECTOR_LOCKED();
  m_scene->bkTextureResId = id;
}

void MapVectorOverLayInnerImpl::setViewRect(const VectorCrossAreaRect& rect) {
  // An empty or inverted rectangle is ignored, and an earlier pending one stays in force.
  if (rect.xmin >= rect.xmax || rect.ymin >= rect.ymax) return;
  VECTOR_LOCKED();
  // Only noted here; applyPendingRect takes it over in the next drawn frame. clearInner drops a
  // pending rectangle, so one set before setVectorData is lost.
  m_rect = rect;
  m_rectDirty = true;
}

void MapVectorOverLayInnerImpl::notifyDrawFinish() {
  track("draw", "finish", 0, true);
  VECTOR_LOCKED();
  // Layout acts on this in a frame that draws no picture, when the overlay is hidden or has no
  // data. Clearing the overlay withdraws the request.
  m_finishPending = true;
}

void MapVectorOverLayInnerImpl::posEvent(int32_t value) {
  track("posEvent", nullptr, value, false);
  IMapView* v = view();
  vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> op =
      v != nullptr ? FindVectorCrossOperator(v->GetMapEnv()) : vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase>();
  // The service gets the address of this parameter, which is valid only during the call.
  if (op) op->SetCrossState(kCrossSvcStatePostureEvent, &value);
}

void MapVectorOverLayInnerImpl::clearAll() {
  VECTOR_LOCKED();
  clearInner();
}

// Returns the overlay to the state without a package. It takes no lock, so the caller must hold
// it. Offscreen targets, the capture texture and queued screenshots survive; they depend on the
// area or the view, not on the package.
void MapVectorOverLayInnerImpl::clearInner() {
  m_finishPending = false;
  m_hasData = false;
  // Makes captureScreenshot answer that there is nothing to read until a new picture has been
  // drawn.
  m_drawnLastFrame = false;
  IMapView* v = view();
  vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> cross = service();
  if (v != nullptr && cross) cross->Clear();
  m_guideVertices.clear();
  m_guideIndexes.clear();
  m_scene->carX = 0.0;
  m_scene->carY = 0.0;
  m_scene->carZ = 0.0;
  m_guideVertexCount = 0;
  // -1 stands for no mesh, the same value buildGuideMesh starts with.
  m_guideIndexCount = -1;
  m_drawStartReported = false;
  m_rectDirty = false;
  m_rect = VectorCrossAreaRect();
  m_id = 0;
  setViewState(false);
  // The capture texture may still hold the old junction; with this flag down it is not blitted and
  // the next captured frame overwrites it.
  m_captured = false;
  m_exitCards.clear();
}

// Runs while the view is still attached, because the junction service is found through it. It
// releases the render targets, which are created again on demand after a later attach.
void MapVectorOverLayInnerImpl::detach() {
  VECTOR_LOCKED();
  m_hasData = false;
  IMapView* v = view();
  vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> op =
      v != nullptr ? FindVectorCrossOperator(v->GetMapEnv()) : vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase>();
  if (op) op->SetCrossState(kCrossSceneStateClear, nullptr);
  m_targets[0] = nullptr;
  m_targets[1] = nullptr;
  m_capture = nullptr;
  // Requests that can no longer be read end here, without their listener.
  m_pendingReads.clear();
}

// ---------------------------------------------------------------------------
// Screenshots

int32_t MapVectorOverLayInnerImpl::captureScreenshot(int32_t x, int32_t y, int32_t width, int32_t height,
                                                     VectorScreenshotListener listener, void* context) {
  // Validates and queues a request; no pixels are read here. The checks run in order: mode, a
  // picture drawn, region inside the area, target present. So a bad region is reported as such
  // only once there is a picture.
  int32_t result = kScreenshotQueued;
  {
    VECTOR_LOCKED();
    const int32_t mode = m_displayMode.load();
    const VectorCrossAreaRect& area = m_params->areaRect;
    const int64_t areaW = static_cast<int64_t>(area.xmax) - area.xmin;
    const int64_t areaH = static_cast<int64_t>(area.ymax) - area.ymin;
    if (mode != kVectorDisplayOffscreen1 && mode != kVectorDisplayOffscreen2) {
      result = kScreenshotNotOffscreen;
    } else if (!m_drawnLastFrame) {
      // Summed in 64 bits, so a huge x plus width cannot wrap round and pass the test.
      result = kScreenshotNothingToRead;
    } else if (width <= 0 || height <= 0 || x < 0 || y < 0 || static_cast<int64_t>(x) + width > areaW ||
               static_cast<int64_t>(y) + height > areaH) {
      result = kScreenshotBadRegion;
    } else if (!m_targets[mode - 1]) {
      result = kScreenshotNothingToRead;
    } else {
      PendingRead read;
      read.mode = mode;
      read.x = x;
      // Callers count y from the top, the read from the bottom. In an area 400 high, a region at y
      // = 10 with height 100 is read from 400 - 100 - 10 = 290.
      read.y = static_cast<int32_t>(areaH - height - y);
      read.record = std::make_unique<VectorCaptureRecord>();
      read.record->listener = listener;
      read.record->context = context;
      // Ties the result to the package on show at the time of the request, even if another one is
      // set before the pixels arrive.
      read.record->id = m_id;
      read.record->width = width;
      read.record->height = height;
      m_pendingReads.push_back(std::move(read));
    }
  }
  track("ScreenshotResult", nullptr, result, false);
  return result;
}

// Turns queued requests into read commands on the given target. Layout calls it after the drawing
// commands, so the pixels are those of the finished frame. Without a target the requests stay
// queued.
void MapVectorOverLayInnerImpl::commitPendingReads(vitrel::LayoutParameter* layout, maco::RenderTargetBase* target) {
  if (m_pendingReads.empty()) return;
  const int32_t mode = m_displayMode.load();
  vitrel::RenderObjectCommiter commiter(layout);
  auto it = m_pendingReads.begin();
  while (it != m_pendingReads.end()) {
    // A request waits for a frame drawn in the mode it was made in.
    if (it->mode != mode || target == nullptr) {
      ++it;
      continue;
    }
    // The node takes over the record, leaving the queue entry empty, so the entry has to be erased
    // in the same pass.
    auto node = vitrel::MakeSmart<VectorScreenshotReadObj>(target, it->x, it->y, std::move(it->record));
    node->Commit(&commiter);
    ++m_counts.commands;
    it = m_pendingReads.erase(it);
  }
}

void MapVectorOverLayInnerImpl::failPendingReads() {
  std::vector<PendingRead> reads;
  // The queue is emptied before the first request is completed, so a request added meanwhile does
  // not disturb the loop and stays queued for a later frame.
  reads.swap(m_pendingReads);
  for (PendingRead& read : reads) {
    // An empty result tells the completion that there are no pixels.
    vitrel::ReadPixelResult nothing;
    CompleteVectorScreenshot(nothing, std::move(read.record));
  }
}

void MapVectorOverLayInnerImpl::getAreaSize(int32_t& width, int32_t& height) const {
  VECTOR_LOCKED();
  width = 0;
  height = 0;
  // Without a package both sizes stay 0, even though the parameters may still hold the area of an
  // earlier one.
  if (!m_hasData) return;
  const VectorCrossAreaRect& area = m_params->areaRect;
  // Widened before subtracting, since the difference of two 32-bit edges may not fit in 32 bits.
  const int64_t w = static_cast<int64_t>(area.xmax) - area.xmin;
  const int64_t h = static_cast<int64_t>(area.ymax) - area.ymin;
  if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return;
  width = static_cast<int32_t>(w);
  height = static_cast<int32_t>(h);
}

int32_t MapVectorOverLayInnerImpl::getExitCardCount() const {
  VECTOR_LOCKED();
  return static_cast<int32_t>(m_exitCards.size());
}

// ---------------------------------------------------------------------------
// Layout

void MapVectorOverLayInnerImpl::applyPendingRect() {
  if (!m_rectDirty) return;
  // Cleared before the comparison, so a rectangle equal to the current area is used up without any
  // further effect.
  m_rectDirty = false;
  VELD_LOGI(kVectorDrawTag, "[this=%p]Set the ViewRect: xmin = %d, xmax = %d, ymin = %d, ymax = %d; crossPictType = %d",
            static_cast<void*>(this), m_rect.xmin, m_rect.xmax, m_rect.ymin, m_rect.ymax, m_params->crossPictType);
  if (m_rect == m_params->areaRect) return;
  IMapView* v = view();
  vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> op =
      v != nullptr ? FindVectorCrossOperator(v->GetMapEnv()) : vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase>();
  // Passed by address to the service, so it has to live until the call returns.
  int32_t changed = 1;
  if (op) op->SetCrossState(kCrossSvcStateRefresh, &changed);
  m_params->areaRect = m_rect;
  // Tells bindFBO that targets of the old size must go.
  m_viewportChanged = true;
}

// Computes where the picture goes and returns false when it cannot be drawn in this frame.
// Offscreen the viewport starts at 0, 0 of its own target; on screen the area also has to lie
// within the current screen size, which may have changed since the package was set.
bool MapVectorOverLayInnerImpl::calViewport(int32_t mode, maco::ViewportRect& viewport) {
  const VectorCrossAreaRect& area = m_params->areaRect;
  // The viewport's fields are 16-bit: an area beyond them is not drawn.
  const int64_t areaW = static_cast<int64_t>(area.xmax) - area.xmin;
  const int64_t areaH = static_cast<int64_t>(area.ymax) - area.ymin;
  if (areaW <= 0 || areaH <= 0 || areaW > INT16_MAX || areaH > INT16_MAX) {
    VECTOR_LOG_ERROR(kVectorDataTag, "[this=%p]areaRect min[%d,%d],max[%d,%d] out of range", static_cast<void*>(this),
                     area.xmin, area.ymin, area.xmax, area.ymax);
    return false;
  }
  if (mode == kVectorDisplayOffscreen1 || mode == kVectorDisplayOffscreen2) {
    viewport.x = 0;
    viewport.y = 0;
    viewport.width = static_cast<int16_t>(area.xmax - area.xmin);
    viewport.height = static_cast<int16_t>(area.ymax - area.ymin);
    return true;
  }
  float width = 0.0f;
  float height = 0.0f;
  IMapView* v = view();
  IMapViewPosture* posture = v != nullptr ? v->getPosture() : nullptr;
  if (posture != nullptr) posture->getScreenSize(width, height);
  // Written as negated comparisons so that a NaN size fails too. Without a posture the size stays
  // 0, and an area with a positive right or lower edge is refused.
  if (!(width >= static_cast<float>(area.xmax)) || !(height >= static_cast<float>(area.ymax))) {
    VECTOR_LOG_ERROR(kVectorDataTag,
                     "[this=%p]areaRect.xmax = %d, screenWidth = %f, areaRect.ymax = %d, screenHeight = %f.",
                     static_cast<void*>(this), area.xmax, width, area.ymax, height);
    return false;
  }
  // Measured from the map's lower-left corner.
  viewport.x = static_cast<int16_t>(area.xmin);
  // On a screen 2000 high, an area whose lower edge is at 900 from the top starts at y = 1100 from
  // the bottom.
  viewport.y = static_cast<int16_t>(static_cast<int32_t>(height) - area.ymax);
  viewport.width = static_cast<int16_t>(area.xmax - area.xmin);
  viewport.height = static_cast<int16_t>(area.ymax - area.ymin);
  return true;
}

// Returns the offscreen target of this mode, creating it on first use, and commits the command
// that begins drawing into it. Layout commits the matching end command after the picture. Null
// means that nothing was bound, and Layout then skips the drawing.
maco::RenderTargetBase* MapVectorOverLayInnerImpl::bindFBO(vitrel::LayoutParameter* layout, int32_t mode) {
  // Both targets and the capture texture take their size from the area, so a change drops the
  // three together.
  if (m_viewportChanged) {
    m_targets[0] = nullptr;
    m_targets[1] = nullptr;
    m_capture = nullptr;
    m_viewportChanged = false;
  }
  // A reference into the array, so the target created below is kept for later frames. Modes 1 and
  // 2 use the slots 0 and 1.
  vitrel::SmartPtr<maco::FboTarget>& target = m_targets[mode - 1];
  if (!target) {
    const VectorCrossAreaRect& area = m_params->areaRect;
    // calViewport has already limited the sides to 1 through 32767, so the mask leaves the values
    // as they are.
    const int32_t w = (area.xmax - area.xmin) & 0xFFFF;
    const int32_t h = (area.ymax - area.ymin) & 0xFFFF;
    VELD_LOGI(kVectorDrawTag, "[this=%p]VectorOverlay FBO size: %d, %d", static_cast<void*>(this), w, h);
    if (w == 0 || h == 0) return nullptr;
    target = vitrel::MakeSmart<maco::FboTarget>(w, h, mode == kVectorDisplayOffscreen1, true);
  }
  auto bind = vitrel::MakeSmart<maco::TargetBeginRenderObj>();
  bind->SetTarget(target.Get());
  vitrel::RenderObjectCommiter commiter(layout);
  bind->Commit(&commiter);
  ++m_counts.commands;
  return target.Get();
}

// Builds one frame. The commands are nested: target begin, viewport begin, picture, viewport end,
// target end, and the screenshot reads come last. Changing that order would read an unfinished
// image or draw outside the target.
void MapVectorOverLayInnerImpl::Layout(vitrel::LayoutParameter* layout) {
  m_counts = VectorFrameCounts();
  IMapView* v = view();
  vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> cross = service();
  // One mode for the whole frame.
  const int32_t mode = m_displayMode.load();
  // The view is told that a junction is shown only for the on-screen mode; an offscreen picture
  // does not count.
  setViewState(cross && m_hasData && mode == kVectorDisplayNormal);
  // Raised by the draw methods; it decides below whether the listener hears of a drawn picture and
  // whether screenshots are accepted.
  m_drawnThisFrame = false;
  maco::RenderTargetBase* target = nullptr;
  if (mode != kVectorDisplayHidden && m_hasData && layout != nullptr) {
    applyPendingRect();
    maco::ViewportRect viewport;
    if (calViewport(mode, viewport)) {
      const bool offscreen = mode == kVectorDisplayOffscreen1 || mode == kVectorDisplayOffscreen2;
      if (offscreen) target = bindFBO(layout, mode);
      if (!offscreen || target != nullptr) {
        vitrel::RenderObjectCommiter commiter(layout);
        auto node = vitrel::MakeSmart<maco::ViewportRenderObj>();
        node->SetViewport(viewport);
        node->Begin(&commiter);
        ++m_counts.commands;
        // An offscreen target has exactly the area's size, so the camera's zoom scale applies only
        // to drawing on screen.
        const float scale = offscreen ? 1.0f : VectorViewRenderScale(v);
        if (engineBool(kEngineBoolCapturedVector)) {
          drawCapturedOverlay(layout, viewport, scale);
        } else {
          drawNormalOverlay(layout, viewport, scale);
        }
        node->End(&commiter);
        ++m_counts.commands;
        if (offscreen) {
          auto end = vitrel::MakeSmart<maco::TargetEndRenderObj>();
          end->SetTarget(target);
          end->Commit(&commiter);
          ++m_counts.commands;
        }
      }
    }
    m_drawnLastFrame = m_drawnThisFrame;
    if (m_drawnThisFrame) m_owner->notifyListener(kVectorOverlayEventDrawn);
  } else {
    if (m_drawStartReported) {
      // Pairs the "end" entry with the "start" sent by drawNormalOverlay, so it is sent once when
      // the picture goes and not in each idle frame.
      m_drawStartReported = false;
      track("draw", "end", 0, true);
      ClearHostCacheByType(kVectorTrackMainType, kVectorTrackSubType);
    }
    if (m_finishPending) {
      // The scene is cleared only here, in a frame that draws no picture, so the finish request
      // does not take it away while it is still being shown.
      if (cross) cross->SetCrossState(kCrossSceneStateClear, nullptr);
      m_finishPending = false;
      VELD_LOGI(kVectorDrawTag, "[this=%p]vectorOverlay finish show!", static_cast<void*>(this));
      m_lastCounts = m_counts;
      return;
    }
  }
  if (layout != nullptr && (mode == kVectorDisplayOffscreen1 || mode == kVectorDisplayOffscreen2)) {
    // If this frame drew nothing, the target of an earlier frame serves the waiting requests. With
    // no target at all they go on waiting.
    commitPendingReads(layout, target != nullptr ? target : m_targets[mode - 1].Get());
  } else {
    // Left the offscreen modes: nothing will be read any more; the
    // requests end with no pixels.
    failPendingReads();
  }
  // Published at the end, so lastFrameCounts reports a whole frame and not one being built.
  m_lastCounts = m_counts;
}

void MapVectorOverLayInnerImpl::pushClear(vitrel::LayoutParameter* layout, int32_t mask) {
  auto clear = vitrel::MakeSmart<maco::ClearRenderObj>(false);
  clear->mask = mask;
  clear->target_count = 1;
  clear->depth = kVectorClearDepth;
  clear->stencil = kVectorClearStencil;
  vitrel::RenderObjectCommiter commiter(layout);
  clear->Commit(&commiter, maco::kTargetCommandKey);
  ++m_counts.commands;
}

// Draws the whole picture in each frame, back to front: background, grass, junction, sky, guide
// line, labels, exit names, car. Later parts cover earlier ones, so the order of the calls decides
// what stays visible.
void MapVectorOverLayInnerImpl::drawNormalOverlay(vitrel::LayoutParameter* layout, const maco::ViewportRect& viewport,
                                                  float scale) {
  (void)scale;
  pushClear(layout, kVectorClearMask);
  // Without a background nothing else is drawn and the frame does not count as drawn.
  if (!drawBackground(layout, viewport)) return;
  vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> cross = service();
  if (!cross) return;
  VELD_LOGI(kVectorDrawTag, "[this=%p]VectorOverLay draw in.", static_cast<void*>(this));
  const bool scenery = m_params->hasScenery != 0 && m_params->sceneryOff == 0;
  if (scenery) drawScenery(layout, true);
  ++m_counts.sceneDraws;
  // Only the junction itself decides whether the frame counts; a missing guide line, exit name or
  // car does not.
  m_drawnThisFrame = cross->LayoutCross(layout);
  if (scenery) drawScenery(layout, false);
  drawGuideLine(layout);
  cross->LayoutLabels(layout);
  drawExitLabels(layout);
  drawCar(layout);
  if (!m_drawStartReported) {
    m_drawStartReported = true;
    track("draw", "start", 0, true);
  }
}

// Draws the junction once per package and copies it into a texture, which later frames blit.
// Labels, exit names and car are left out of the copy and drawn over the blit, because they can
// change while the junction stays the same.
void MapVectorOverLayInnerImpl::drawCapturedOverlay(vitrel::LayoutParameter* layout, const maco::ViewportRect& viewport,
                                                    float scale) {
  vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> cross = service();
  if (!cross) return;
  vitrel::RenderObjectCommiter commiter(layout);
  // Both are needed: the flag says that the copy belongs to the current package, and the texture
  // may have been dropped by bindFBO since then.
  if (m_captured && m_capture) {
    if (drawBackground(layout, viewport)) {
      auto blit = vitrel::MakeSmart<maco::TargetDrawRenderObj>();
      blit->SetTarget(m_capture.Get());
      blit->opacity = 1.0f;
      blit->Commit(&commiter);
      ++m_counts.captureBlits;
      cross->LayoutLabels(layout);
      drawExitLabels(layout);
      drawCar(layout);
      m_drawnThisFrame = true;
    }
    return;
  }
  // The first frame after a package: draw the scene at the origin and copy
  // it into the capture texture.
  maco::ViewportRect inner;
  // With a 400 x 300 viewport and a scale of 1.5 the scene is drawn at 600 x 450. Offscreen the
  // scale is 1 and the sizes are equal.
  inner.width = static_cast<int16_t>(viewport.width * scale);
  inner.height = static_cast<int16_t>(viewport.height * scale);
  auto outer = vitrel::MakeSmart<maco::ViewportRenderObj>();
  outer->SetViewport(inner);
  outer->Begin(&commiter);
  ++m_counts.commands;
  pushClear(layout, kVectorClearMask);
  if (drawBackground(layout, inner)) {
    const bool scenery = m_params->hasScenery != 0 && m_params->sceneryOff == 0;
    // Collects the result of each step. The later lines put the call before "&& ok", so each step
    // still runs after an earlier one has failed.
    bool ok = !scenery || drawScenery(layout, true);
    VELD_LOGI(kVectorDrawTag, "[this=%p]VectorOverLay draw in. this = %p", static_cast<void*>(this),
              static_cast<void*>(this));
    auto sceneNode = vitrel::MakeSmart<maco::ViewportRenderObj>();
    sceneNode->SetViewport(inner);
    sceneNode->Begin(&commiter);
    ++m_counts.commands;
    pushClear(layout, kVectorClearMask);
    ++m_counts.sceneDraws;
    ok = cross->LayoutCross(layout) && ok;
    sceneNode->End(&commiter);
    ++m_counts.commands;
    if (scenery) ok = drawScenery(layout, false) && ok;
    ok = drawGuideLine(layout) && ok;
    // An incomplete scene is not copied. The captured flag stays down, so the next frame tries
    // again, for instance once a texture has become available. The viewport has to be ended on
    // this way out as well.
    if (!ok) {
      outer->End(&commiter);
      ++m_counts.commands;
      return;
    }
  }
  VELD_LOGI(kVectorDrawTag, "[this=%p]VectorOverLay draw bDrawFinish=true, captureMapToTexture",
            static_cast<void*>(this));
  // Kept for following packages; it is dropped in bindFBO when the viewport has changed and in
  // detach.
  if (!m_capture) {
    m_capture =
        vitrel::MakeSmart<maco::CaptureTarget>(0, 0, viewport.width, viewport.height, viewport.width, viewport.height,
                                               kVectorCaptureFormat, kVectorCaptureFlag, kVectorCaptureOrder);
  }
  // Ending a capture target is what performs the copy here; there is no matching begin command, as
  // the scene was drawn into the current target.
  auto copy = vitrel::MakeSmart<maco::TargetEndRenderObj>();
  copy->SetTarget(m_capture.Get());
  copy->Commit(&commiter);
  ++m_counts.captureCopies;
  // Undoes the move into the capturing layer made by setVectorData.
  m_owner->Attributes().setOverlayPriority(kVectorOverlayLayer, 0);
  m_captured = true;
  m_drawnThisFrame = true;
  outer->End(&commiter);
  ++m_counts.commands;
}

// Finds an overlay texture by id and uploads it. Returns null when the handler or the texture is
// missing or the upload fails, and the outputs are then left as they were. The size is written
// only when both pointers are given.
vitrel::SmartPtr<vitrel::Texture> MapVectorOverLayInnerImpl::businessTexture(int32_t id, int32_t* width,
                                                                             int32_t* height,
                                                                             bool* premultiplied) const {
  IMapView* v = view();
  vitrel::SmartPtr<OverlayTextureHandler> handler = GetMapBusinessMessageFacet(v);
  vitrel::SmartPtr<IOverlayTexture> texture = handler ? handler->findTexture(id) : vitrel::SmartPtr<IOverlayTexture>();
  if (!texture || !texture->uploadTexture(v)) return vitrel::SmartPtr<vitrel::Texture>();
  if (width != nullptr && height != nullptr) texture->getSize(*width, *height);
  if (premultiplied != nullptr) *premultiplied = texture->isPreMulAlpha();
  return texture->GetTexture();
}

// Covers the whole viewport with the background texture. The three failures are logged separately:
// no id set, id not found, upload failed.
bool MapVectorOverLayInnerImpl::drawBackground(vitrel::LayoutParameter* layout, const maco::ViewportRect& viewport) {
  const int32_t id = m_scene->bkTextureResId;
  if (id < 1) {
    VECTOR_LOG_ERROR(kVectorDataTag, "[this=%p]background resid invalid. bkTextureResId = %d.",
                     static_cast<void*>(this), id);
    return false;
  }
  IMapView* v = view();
  vitrel::SmartPtr<OverlayTextureHandler> handler = GetMapBusinessMessageFacet(v);
  vitrel::SmartPtr<IOverlayTexture> texture = handler ? handler->findTexture(id) : vitrel::SmartPtr<IOverlayTexture>();
  if (!texture) {
    VECTOR_LOG_ERROR(kVectorDataTag, "[this=%p]background texture is null. bkTextureResId = %d.",
                     static_cast<void*>(this), id);
    return false;
  }
  // The assignment inside the condition both stores the texture for the quad's provider and tests
  // it for null.
  if (!texture->uploadTexture(v) || !(m_frameBackground = texture->GetTexture())) {
    VECTOR_LOG_ERROR(kVectorDataTag, "[this=%p]generate background texture failure. bkTextureResId = %d.",
                     static_cast<void*>(this), id);
    return false;
  }
  float matrix[kMatrixSize];
  const float w = static_cast<float>(viewport.width);
  const float h = static_cast<float>(viewport.height);
  ViewportToClip(w, h, matrix);
  const bool drawn = m_backgroundQuads->layoutQuad(layout, v != nullptr ? v->GetMapEnv() : nullptr, 0.0f, 0.0f, w, h,
                                                   matrix, kOpaqueWhite);
  // Released at once, so the member does not keep the texture alive between frames.
  m_frameBackground = nullptr;
  if (drawn) ++m_counts.backgroundDraws;
  return drawn;
}

vitrel::SmartPtr<vitrel::Texture> MapVectorOverLayInnerImpl::resourceTexture(const std::string& name) {
  vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> cross = service();
  vitrel::SmartPtr<vitrel::Texture> texture = cross ? cross->GetResourceTexture(name) : nullptr;
  // The first miss of a name is logged and remembered, which keeps a per-frame lookup from filling
  // the log. The service is still asked each time, so an image that arrives later is used.
  if (!texture && m_missingImages.find(name) == m_missingImages.end()) {
    m_missingImages.insert(name);
    VECTOR_LOG_ERROR(kVectorDataTag, "[this=%p]junction image %s not available", static_cast<void*>(this),
                     name.c_str());
  }
  return texture;
}

// The grass below the horizon line, the sky above it, each one quad in
// clip space over its named image of the junction resources (its top row
// at the band's top). A view without the image draws nothing there and
// the frame goes on.
bool MapVectorOverLayInnerImpl::drawScenery(vitrel::LayoutParameter* layout, bool grass) {
  // The names as strings once, not per frame.
  static const std::string kNames[4] = {kVectorGrassDay, kVectorGrassNight, kVectorSkyDay, kVectorSkyNight};
  const bool day = m_scene->attr.isDay != 0;
  // The names lie in pairs of day and night: grass at 0 and 1, sky at 2 and 3. The night sky is 2
  // + 1 = 3.
  m_frameScenery = resourceTexture(kNames[(grass ? 0 : 2) + (day ? 0 : 1)]);
  // A missing image counts as success, so it does not keep drawCapturedOverlay from making its
  // copy.
  if (!m_frameScenery) return true;
  IMapView* v = view();
  // The quad's texture origin is its (x0, y0) corner: y is flipped so that
  // the band's top edge takes the image's first row.
  float matrix[kMatrixSize];
  Identity(matrix);
  matrix[5] = -1.0f;
  const float top = grass ? kVectorHorizonY : 1.0f;
  const float bottom = grass ? -1.0f : kVectorHorizonY;
  // The edges are passed with their sign changed and the matrix turns them back. For the sky, y0 =
  // -1 becomes 1, the upper edge of the viewport.
  const bool drawn = m_sceneryQuads->layoutQuad(layout, v != nullptr ? v->GetMapEnv() : nullptr, -1.0f, -top, 1.0f,
                                                -bottom, matrix, kOpaqueWhite);
  m_frameScenery = nullptr;
  if (drawn) ++m_counts.sceneryDraws;
  return drawn;
}

bool MapVectorOverLayInnerImpl::drawGuideLine(vitrel::LayoutParameter* layout) {
  // A package without a guide line counts as success, while a missing mesh or texture below counts
  // as failure. The difference matters to drawCapturedOverlay, which repeats its first frame after
  // a failure.
  if (m_params->noGuideLine != 0) return true;
  if (m_guideVertexCount <= 0 || m_guideIndexCount <= 0) return false;
  const int32_t id = m_params->hasScenery != 0 && m_scene->alternativeArrowTextureId != 0
                         ? m_scene->alternativeArrowTextureId
                         : m_scene->arrowTextureIdOff;
  bool premultiplied = false;
  m_frameGuide = businessTexture(id, nullptr, nullptr, &premultiplied);
  if (!m_frameGuide) return false;
  const uint8_t* c = m_scene->attr.guideColor;
  const float alpha = c[3] / 255.0f;
  float r = c[0] / 255.0f;
  float g = c[1] / 255.0f;
  float b = c[2] / 255.0f;
  // A premultiplied texture needs its tint multiplied by alpha as well. With red 255 and alpha
  // 128, red becomes 128 / 255, which is packed as 128.
  if (premultiplied) {
    r *= alpha;
    g *= alpha;
    b *= alpha;
  }
  const uint32_t rgba = PackRgba(r, g, b, alpha);
  IMapView* v = view();
  vitrel::Framework* framework = v != nullptr ? v->GetMapEnv() : nullptr;
  bool drawn = true;
  const std::vector<VectorCrossPoint>& points = m_scene->guidePoints;
  const float half = m_scene->guideLineWidth * 0.5f;
  // Each segment as one quad along the line, in the scene's space.
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const float x0 = static_cast<float>(points[i].x);
    const float y0 = static_cast<float>(points[i].y);
    const float dx = static_cast<float>(points[i + 1].x) - x0;
    const float dy = static_cast<float>(points[i + 1].y) - y0;
    const float length = sqrtf(dx * dx + dy * dy);
    // Repeated points give no direction to draw along, so the segment is skipped; a NaN length is
    // skipped too.
    if (!(length > 0.0f)) continue;
    float matrix[kMatrixSize];
    // The quad lies along the x axis from 0 to length and is turned into place. A segment from (0,
    // 0) to (0, 10) gives atan2 = 90 degrees, so the quad runs up the y axis. PlaceMatrix expects
    // degrees, hence the division.
    PlaceMatrix(*m_params, x0, y0, 0.0f, atan2f(dy, dx) / kVecDegToRad, matrix);
    // The call stands before "&& drawn" so that one failed segment does not stop the following
    // ones from being drawn.
    drawn = m_guideQuads->layoutQuad(layout, framework, 0.0f, -half, length, half, matrix, rgba) && drawn;
    ++m_counts.guideLineDraws;
  }
  m_frameGuide = nullptr;
  return drawn;
}

// Each exit's card is made on first use and laid out every frame until its
// frame buffer holds the name; from then on the texture stands at the exit,
// turned with the labels' heading, on its board (a named image of the
// junction resources; without it the name stands alone).
void MapVectorOverLayInnerImpl::drawExitLabels(vitrel::LayoutParameter* layout) {
  if (m_params->crossPictType != 1 || layout == nullptr) return;
  // The smaller of the two counts, so the index n - 1 below stays within the list whatever
  // exitCount says.
  const int32_t count = std::min<int32_t>(m_scene->exitCount, static_cast<int32_t>(m_scene->exits.size()));
  int32_t engineId = 0;
  glyph::RenderRS* text = ViewCardTextRenderer(layout->GetFramework(), &engineId);
  // Exits count from 1: n is the key of the card and the number in its name, while the position is
  // at n - 1.
  for (int32_t n = 1; n <= count; ++n) {
    vitrel::SmartPtr<CMapCardComponent>& card = m_exitCards[n];
    if (!card) {
      card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
      card->renderBase().setFeatures(kMarkerFeatureFbo);
      card->pose().setDensity(engineFloat(kFloatDisplayScale, 1.0f));
      card->setRenderMode(kExitRenderMode, kExitDrawCount);
      const std::string name = std::string(kExitNamePrefix) + std::to_string(n);
      std::string xml = kExitLayout;
      const size_t at = xml.find(kExitNameKey);
      if (at != std::string::npos) xml.replace(at, strlen(kExitNameKey), name);
      card->setLayoutXML(xml, kExitLayoutScale, kExitAnchor, kExitAnchor);
    }
    // Set in each frame, also for cards made earlier, so a card uses the renderer of the framework
    // now drawing.
    card->setGlyphRenderer(engineId, text);
    if (card->renderBase().needsDraw()) {
      MapMarkerRenderCtx ctx;
      CMapCardComponentHelper::build(layout->GetFramework(), ctx);
      RunCardLayoutPass(*card, layout, ctx);
    }
    // The last exit gets a different board image from the others.
    drawExitLabel(layout, *card, m_scene->exits[static_cast<size_t>(n - 1)], n == count);
  }
}

// Draws one exit name standing at its exit, with the board first so that the text lies on top.
// Returns false while the card's frame buffer is not complete, so a new name may appear some
// frames after the junction.
bool MapVectorOverLayInnerImpl::drawExitLabel(vitrel::LayoutParameter* layout, CMapCardComponent& card,
                                              const VectorCrossPoint& exit, bool last) {
  MapCardExtFbo* fbo = card.renderBase().fbo();
  const MapCardFboExternal* external = fbo != nullptr ? fbo->external() : nullptr;
  if (external == nullptr || !external->context || !fbo->isDrawComplete()) return false;
  const float tw = static_cast<float>(external->context->width());
  const float th = static_cast<float>(external->context->height());
  const float h = m_scene->exitLabelHeight;
  if (!(tw > 0.0f) || !(th > 0.0f) || !(h > 0.0f) || !isfinite(h)) return false;
  // Keeps the proportions of the card: a 120 x 60 texture at a label height of 30 becomes 60 wide.
  const float w = h * tw / th;
  // projection * view * label matrix * place(exit, heading + 90).
  float place[kMatrixSize];
  Identity(place);
  const float degrees = m_params->labelHeading + kExitLabelTurn;
  const float c = cosf(degrees * kVecDegToRad);
  const float s = sinf(degrees * kVecDegToRad);
  place[0] = c;
  place[1] = s;
  place[4] = -s;
  place[5] = c;
  place[12] = static_cast<float>(exit.x);
  place[13] = static_cast<float>(exit.y);
  float pv[kMatrixSize];
  Multiply(m_params->projectionMatrix, m_params->viewMatrix, pv);
  float labelled[kMatrixSize];
  Multiply(pv, m_scene->labelMatrix, labelled);
  float matrix[kMatrixSize];
  Multiply(labelled, place, matrix);
  static const std::string kBoards[2] = {kVectorExitBoardLast, kVectorExitBoardOther};
  m_frameBoard = resourceTexture(kBoards[last ? 0 : 1]);
  if (m_frameBoard) {
    // Half sizes, because board and name are both centred on the exit. The board takes its size
    // from the name, so it grows with longer names.
    const float bw = w * kVectorExitBoardWidth * 0.5f;
    const float bh = h * kVectorExitBoardHeight * 0.5f;
    if (m_boardQuads->layoutQuad(layout, layout->GetFramework(), -bw, -bh, bw, bh, matrix, kOpaqueWhite)) {
      ++m_counts.exitBoardDraws;
    }
    m_frameBoard = nullptr;
  }
  const float rect[4] = {-w * 0.5f, -h * 0.5f, w * 0.5f, h * 0.5f};
  if (!QueueCardFboQuadIn(layout, external->context, rect, matrix, 1.0f)) return false;
  ++m_counts.exitLabelDraws;
  return true;
}

// Draws the car on the guide line. It is drawn when the engine switch is on or the package demands
// it, and only if its texture, its local position and a match on the line are available.
bool MapVectorOverLayInnerImpl::drawCar(vitrel::LayoutParameter* layout) {
  if (!engineBool(kEngineBoolDrawVectorCar) && m_params->alwaysDrawCar == 0) return false;
  int32_t tw = 0;
  int32_t th = 0;
  m_frameCar = businessTexture(m_scene->carTextureId, &tw, &th, nullptr);
  if (!m_frameCar) return false;
  vitrel::SmartPtr<CZvVectorCrossSceneOperatorBase> cross = service();
  const double car[3] = {m_scene->carX, m_scene->carY, m_scene->carZ};
  int32_t local[3] = {0, 0, 0};
  // Converts the pixel position at the package's zoom level into the scene's whole-number local
  // coordinates. The early return has to release the texture as the normal end does.
  if (!cross || !cross->ToLocal(car, m_params->zoomLevel, local)) {
    m_frameCar = nullptr;
    return false;
  }
  const float scale = m_params->positionScale;
  const vitrel::Vector3d position{local[0] * static_cast<double>(scale), local[1] * static_cast<double>(scale),
                                  local[2] * static_cast<double>(scale)};
  std::vector<maco::IntPoint3> guide;
  guide.reserve(m_scene->guidePoints.size());
  for (const VectorCrossPoint& p : m_scene->guidePoints) guide.push_back(maco::IntPoint3{p.x, p.y, p.z});
  // Starts as the car's own position; the matching below may replace it with the matched one,
  // which is what gets drawn.
  vitrel::Vector3d transform = position;
  const int32_t match = maco::CZvMapPointMatch::GetMapPointMatchInfo(
      position, static_cast<float>(m_scene->carAngle), guide.data(), static_cast<int32_t>(guide.size()), &transform);
  VELD_LOGI(kVectorDrawTag, "[this=%p]VectorOverLay stCarTransform=[%f,%f,%f], matchIndex=%d", static_cast<void*>(this),
            transform.x, transform.y, transform.z, match);
  bool drawn = false;
  float width = 0.0f;
  float height = 0.0f;
  const VectorCrossAreaRect& area = m_params->areaRect;
  // A negative match means that no place on the guide line was found, and the car is then left out
  // of the frame.
  if (match >= 0 &&
      VectorCarSize(m_scene->guideLineWidth, tw, th, m_params->pixelRatio, area.ymax - area.ymin, width, height)) {
    // Raises the car above the scene's base height by an amount that depends on the model type.
    const float lift = m_params->modelType == kVectorCarTallModelType ? kVectorCarTallLift : kVectorCarLift;
    float matrix[kMatrixSize];
    // The car's angle is subtracted from a fixed turn, so a growing angle turns the quad in the
    // negative direction of PlaceMatrix.
    PlaceMatrix(*m_params, static_cast<float>(transform.x), static_cast<float>(transform.y),
                m_params->carBaseHeight + lift, kVectorCarTurn - static_cast<float>(m_scene->carAngle), matrix);
    IMapView* v = view();
    drawn = m_carQuads->layoutQuad(layout, v != nullptr ? v->GetMapEnv() : nullptr, -width * 0.5f, -height * 0.5f,
                                   width * 0.5f, height * 0.5f, matrix, kOpaqueWhite);
    if (drawn) ++m_counts.carDraws;
  }
  m_frameCar = nullptr;
  return drawn;
}

// ---------------------------------------------------------------------------
// State for the tests

bool MapVectorOverLayInnerImpl::hasData() const {
  VECTOR_LOCKED();
  return m_hasData;
}

bool MapVectorOverLayInnerImpl::isCaptured() const {
  VECTOR_LOCKED();
  return m_captured;
}

uint32_t MapVectorOverLayInnerImpl::getId() const {
  VECTOR_LOCKED();
  return m_id;
}

// Returns a copy taken under the lock, so later setters do not change what the caller holds.
VectorCrossOverlayData MapVectorOverLayInnerImpl::getSceneData() const {
  VECTOR_LOCKED();
  return *m_scene;
}

CrossViewParams MapVectorOverLayInnerImpl::getViewParams() const {
  VECTOR_LOCKED();
  return *m_params;
}

int32_t MapVectorOverLayInnerImpl::getGuideVertexCount() const {
  VECTOR_LOCKED();
  return m_guideVertexCount;
}

// -1 without a guide line, unlike the vertex count, which is 0 then.
int32_t MapVectorOverLayInnerImpl::getGuideIndexCount() const {
  VECTOR_LOCKED();
  return m_guideIndexCount;
}

bool MapVectorOverLayInnerImpl::drawnLastFrame() const {
  VECTOR_LOCKED();
  return m_drawnLastFrame;
}

// Reports the last completed frame; the counters of a frame in progress are kept apart in
// m_counts.
VectorFrameCounts MapVectorOverLayInnerImpl::lastFrameCounts() const {
  VECTOR_LOCKED();
  return m_lastCounts;
}

}  // namespace veld
