#include "map_modules/framework/view_framework/scene_points/zv_smart_point_components.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "canvas/canvas_view.h"
#include "collision/core/collision_item.h"
#include "collision/core/collision_records.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/text_layout.h"
#include "glyph/resource/map_image.h"
#include "labels/text/label_text.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/style/map_base_style.h"
#include "map_base/poi/point_label_services.h"
#include "qtk/geo_converter.h"
#include "qtk/strings.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_system.h"
#include "scene/placemark/smart_map_label_item.h"
#include "smartmap/smart_styles.h"

namespace veld {

namespace {

// The trace id of the label textures of scene points.
constexpr int32_t kSceneLabelTextureTrace = 2027;
// The most UTF-16 units a measured text holds (the label texts' limit).
constexpr int kMaxMeasuredUnits = static_cast<int>(kMaxLabelTextUnits);
constexpr char16_t kReplacementUnit = 0xFFFD;
// Shorter quad edges (pixels) give no direction.
constexpr float kEdgeEpsilon = 1e-4f;
constexpr float kRadiansPerDegree = 0.017453292519943f;
// Boxes closer than this (pixels) only touch.
constexpr double kTouchTolerance = 1e-6;
// The collision item of a point follows the camera from its longitude,
// latitude and height.
constexpr int32_t kCollisionProjectLonLat = 1;
// The most candidate slots a collision item holds.
constexpr size_t kMaxCollisionSlots = 32;

bool IsCardShape(const PlacemarkShape& shape) { return shape.kind == smartmap::CZvSmartMapIconLabelItem::kKindCard; }

// The shape of `list` that enters the collision item's candidates: the
// first one with candidates that is no card and may not overlap; -1 when
// there is none.
int32_t CollidedShape(const std::vector<PlacemarkShape>& list) {
  for (size_t i = 0; i < list.size(); ++i) {
    const PlacemarkShape& shape = list[i];
    if (!IsCardShape(shape) && !shape.overlap && !shape.candidates.empty()) return static_cast<int32_t>(i);
  }
  return -1;
}

// One candidate part of `shape`: a slot per candidate (up to the item's
// limit), each one box placed from the main box's corner.
void FillCandidatePart(const PlacemarkShape& main, const PlacemarkShape& shape,
                       collision::MapCollisionCandidatePart& part) {
  const double originX = static_cast<double>(static_cast<int32_t>(-main.anchor.x * main.width));
  const double originY = static_cast<double>(static_cast<int32_t>(-main.anchor.y * main.height));
  part.resultId = static_cast<int32_t>(shape.itemId);
  const size_t count = std::min(shape.candidates.size(), kMaxCollisionSlots);
  for (size_t i = 0; i < count; ++i) {
    collision::MapCollisionCandidate candidate;
    candidate.slot = static_cast<int32_t>(i);
    double box[4];
    if (ScenePointCandidateBox(main, shape.candidates[i], box)) {
      collision::MapCollisionGlyphSource glyph;
      glyph.offsetX = static_cast<int32_t>(lround(box[0] - originX));
      glyph.offsetY = static_cast<int32_t>(lround(box[1] - originY));
      glyph.width = static_cast<float>(box[2]);
      glyph.height = static_cast<float>(box[3]);
      candidate.glyphs.push_back(glyph);
    }
    // A candidate its direction places nowhere keeps its slot with no
    // box: the item's layout passes it over.
    if (candidate.glyphs.empty()) candidate.slot = -1;
    part.candidates.push_back(std::move(candidate));
  }
}

// The record of `shape` placed at its candidate `chosen` (-1: hidden).
void RecordAt(const PlacemarkShape& shape, int32_t chosen, PlacemarkCollisionRecord& record) {
  record.itemId = shape.itemId;
  record.shapeKind = IsCardShape(shape) ? 1 : 0;
  record.valid = true;
  record.shapes.clear();
  if (chosen >= 0 && static_cast<size_t>(chosen) < shape.candidates.size()) {
    const PlacemarkCandidate& candidate = shape.candidates[static_cast<size_t>(chosen)];
    record.direction = candidate.direction;
    record.shapes.push_back(candidate);
  } else {
    record.direction = shape.candidates.empty() ? kDirectionCentre : kDirectionNone;
  }
}

// The slot chosen for the part of result id `itemId`, or -1.
int32_t ChosenSlot(const std::vector<collision::MapCollisionPartResult>& parts, uint32_t itemId) {
  for (const collision::MapCollisionPartResult& part : parts) {
    if (part.resultId == static_cast<int32_t>(itemId)) return part.slot;
  }
  return -1;
}

void CopyLevelValues(const std::vector<smartmap::SmartLevelValue>& from, std::vector<smartmap::ZoomValue>& to) {
  to.clear();
  for (const smartmap::SmartLevelValue& level : from) to.push_back({level.fromLevel, level.toLevel, level.value});
}

// The fields a card, icon and label style share.
void CopyPlacement(const smartmap::CZvSmartCardStyle& from, smartmap::CZvSmartMapCardStyle& to) {
  to.anchor[0] = from.m_dAnchorX;
  to.anchor[1] = from.m_dAnchorY;
  to.absoluteAnchor = from.m_bAbsoluteAnchor;
  to.overlap = from.m_bOverlap[0];
  to.mapOverlap = from.m_bOverlap[1];
  to.cascadeCollision = from.m_bOverlap[2];
}

}  // namespace

smartmap::CardStyleRef PointStyleOfSceneStyle(const maco::CMapBaseStyle& style) {
  // Most derived first: a label style is an icon style too.
  if (const auto* label = dynamic_cast<const smartmap::CZvSmartLabelStyle*>(&style)) {
    auto text = vitrel::MakeSmart<smartmap::CZvSmartMapCardStyle>();
    text->styleType = smartmap::CZvSmartMapCardStyle::kTypeText;
    CopyPlacement(*label, *text);
    text->fontSize = static_cast<float>(label->m_nFontSize);
    text->fontWeightIndex = label->m_nWeight;
    text->textOffset[0] = label->m_dOffsetX;
    text->textOffset[1] = label->m_dOffsetY;
    text->textColor = label->m_nTextColor;
    text->borderColor = label->m_nBorderColor;
    text->borderWidth = label->m_nBorderColor != 0 ? label->m_fStrokeWidth : 0.0f;
    CopyLevelValues(label->m_vecLevelValues, text->zoomTable);
    return text;
  }
  if (const auto* icon = dynamic_cast<const smartmap::CZvSmartIconStyle*>(&style)) {
    auto made = vitrel::MakeSmart<smartmap::CZvSmartMapCardStyle>();
    made->styleType = smartmap::CZvSmartMapCardStyle::kTypeIcon;
    CopyPlacement(*icon, *made);
    made->textureName = icon->m_strIconName;
    made->iconScale = icon->m_dScale;
    CopyLevelValues(icon->m_vecLevelValues, made->zoomTable);
    return made;
  }
  const auto* card = dynamic_cast<const smartmap::CZvSmartCardStyle*>(&style);
  // A card style without a template has nothing to lay out.
  if (card != nullptr && card->kind() == smartmap::kSmartStyleKindCard && !card->m_strTemplate.empty()) {
    auto made = vitrel::MakeSmart<smartmap::CZvSmartMapCardStyle>();
    made->styleType = smartmap::CZvSmartMapCardStyle::kTypeCard;
    CopyPlacement(*card, *made);
    made->cardXmlTemplate = card->m_strTemplate;
    return made;
  }
  return smartmap::CardStyleRef();
}

float MeasureLabelText(const std::string& text, float fontSize) {
  if (text.empty() || !(fontSize > 0.0f)) return 0.0f;
  std::vector<char16_t> units(static_cast<size_t>(kMaxMeasuredUnits) + 1, 0);
  const int count = qtk::Utf8ToUtf16(text.c_str(), units.data(), kMaxMeasuredUnits, kReplacementUnit);
  if (count <= 0) return 0.0f;
  units[static_cast<size_t>(std::min(count, kMaxMeasuredUnits))] = 0;
  LabelClusters clusters;
  clusters.SetText(reinterpret_cast<const uint16_t*>(units.data()), static_cast<size_t>(count), nullptr);
  const int32_t width = clusters.TotalWidth();
  return width > 0 ? static_cast<float>(width) * fontSize / kLabelMeasureFontSize : 0.0f;
}

SceneLabelTexture::SceneLabelTexture(vitrel::SmartPtr<vitrel::TextureResource> resource, uint16_t width,
                                     uint16_t height)
    : m_resource(std::move(resource)), m_width(width), m_height(height) {}

SceneLabelTexture::~SceneLabelTexture() = default;

bool SceneLabelTexture::isReady() const { return m_resource != nullptr && m_resource->GetTexture() != nullptr; }

vitrel::Texture* SceneLabelTexture::texture() const {
  return m_resource != nullptr ? m_resource->GetTexture().Get() : nullptr;
}

void ScenePointServices::getStyleRecords(int64_t styleKey, const std::string& state,
                                         std::vector<smartmap::StyleRecordRef>& out) {
  m_records.clear();
  m_styles->findPointStyles(styleKey, state, m_records);
  for (const smartmap::SmartStylePtr& record : m_records) {
    if (!record) continue;
    auto made = vitrel::MakeSmart<smartmap::CZvSmartMapStyleRecord>();
    for (const auto& style : record->styles()) {
      if (!style) continue;
      smartmap::CardStyleRef point = PointStyleOfSceneStyle(*style);
      if (point) made->styles.push_back(point);
    }
    if (!made->styles.empty()) out.push_back(made);
  }
  m_records.clear();
}

bool ScenePointServices::hasTexture(const std::string& name) const {
  if (name.empty()) return false;
  if (m_textures.count(name) != 0) return true;
  const std::shared_ptr<zrc::CZvMapImage> image = m_styles->findLabelImage(name);
  return image != nullptr && image->HasPixels();
}

PlacemarkTexturePtr ScenePointServices::getTexture(const std::string& name, const PlacemarkImageRequest& request,
                                                   bool load) {
  (void)request;
  auto found = m_textures.find(name);
  if (found != m_textures.end()) return found->second;
  if (!load || name.empty() || m_framework == nullptr) return nullptr;
  const std::shared_ptr<zrc::CZvMapImage> image = m_styles->findLabelImage(name);
  vitrel::RenderSystem* system = m_framework->GetRenderSystem();
  vitrel::ResourceQueue* queue = m_framework->GetResourceQueue();
  if (image == nullptr || !image->HasPixels() || image->Width() == 0 || image->Height() == 0 || system == nullptr ||
      queue == nullptr) {
    return nullptr;
  }
  const size_t bytes = static_cast<size_t>(image->Width()) * image->Height() * 4;
  if (image->Pixels().data.size() < bytes) return nullptr;
  vitrel::ImageData data;
  data.format = vitrel::kPixelFormatRGBA8;
  data.width = image->Width();
  data.height = image->Height();
  if (!data.data.SetData(const_cast<uint8_t*>(image->PixelBytes()), static_cast<uint32_t>(bytes),
                         vitrel::kDataBlockCopy)) {
    return nullptr;
  }
  vitrel::SmartPtr<vitrel::Texture> texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(system->CreateTexture());
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
  // Sampled plainly (linear, clamped, no mipmaps), as the screen quads
  // that draw it expect.
  if (!texture || !resource->Initialize(texture.Get(), data, false, kSceneLabelTextureTrace) ||
      !resource->SetSamplerPreset(canvas_2d::kCanvasSamplerPlain) || !queue->Commit(resource.Get(), false)) {
    return nullptr;
  }
  PlacemarkTexturePtr made = std::make_shared<SceneLabelTexture>(resource, data.width, data.height);
  m_textures.emplace(name, made);
  return made;
}

bool ScenePointServices::findImage(const std::string& name, bool& loadable) {
  loadable = true;
  return hasTexture(name);
}

PlacemarkTexturePtr ScenePointServices::loadImage(const std::string& name, const PlacemarkImageRequest& request) {
  return getTexture(name, request, true);
}

void ScenePointServices::buildTexts() {
  if (m_texts.size() == 0) return;
  for (auto& entry : m_texts.take()) {
    smartmap::TextLabelElement* text = entry.second.Get();
    if (text == nullptr) continue;
    const float size = static_cast<float>(text->fontSize) * text->density;
    const float width = MeasureLabelText(text->text, size);
    if (width <= 0.0f) {
      text->state = smartmap::TextLabelElement::kUnbuilt;
      continue;
    }
    text->width = width;
    text->height = size;
    text->boxWidth = width;
    text->state = smartmap::TextLabelElement::kBuilt;
  }
}

void ScreenIconQuads::begin(vitrel::LayoutParameter* layout, maco::MapCoreCamera* camera, const double origin[3],
                            float mapAngle) {
  m_layout = layout;
  m_mapAngle = mapAngle;
  m_camera = camera;
  std::copy(origin, origin + 3, m_origin);
  m_used = 0;
  m_queued = 0;
  if (camera == nullptr) return;
  // Screen pixels (x right, y down from the top-left) to clip space.
  const vitrel::CameraViewport& viewport = camera->GetViewport();
  const float w = viewport.width > 0 ? static_cast<float>(viewport.width) : 1.0f;
  const float h = viewport.height > 0 ? static_cast<float>(viewport.height) : 1.0f;
  std::fill(m_matrix, m_matrix + 16, 0.0f);
  m_matrix[0] = 2.0f / w;
  m_matrix[5] = -2.0f / h;
  m_matrix[10] = 1.0f;
  m_matrix[12] = -1.0f;
  m_matrix[13] = 1.0f;
  m_matrix[15] = 1.0f;
}

void ScreenIconQuads::submit(const IconQuad& quad) {
  if (m_layout == nullptr || m_camera == nullptr || !quad.texture || quad.texture->texture() == nullptr) return;
  // The anchor's screen point; the quad's corners keep their pixel offsets
  // from it (up on the map is up on the screen).
  const vitrel::Vector3d world(quad.anchor[0] + m_origin[0], quad.anchor[1] + m_origin[1],
                               quad.anchor[2] + m_origin[2]);
  vitrel::Vector3f screen;
  if (!m_camera->WorldToScreenPoint(world, screen, false)) return;
  float box[4];
  float angle = 0.0f;
  if (!ScreenQuadBox(quad, m_mapAngle, box, &angle)) return;
  if (m_used == m_builders.size()) m_builders.push_back(std::make_unique<canvas_2d::ImageQuadMeshBuilder>());
  canvas_2d::ImageQuadMeshBuilder& builder = *m_builders[m_used++];
  // The label texture holds the engine texture; a plain pointer keeps the
  // callback free of allocations.
  vitrel::Texture* texture = quad.texture->texture();
  builder.setImageCallback(
      [texture](vitrel::Framework*, const std::string&) { return vitrel::SmartPtr<vitrel::Texture>(texture); });
  builder.setRect(box[0], box[1], box[2], box[3]);
  const float alpha = std::max(0.0f, std::min(1.0f, quad.color[3]));
  builder.setColor((static_cast<uint32_t>(lroundf(alpha * 255.0f)) << 24) | 0x00FFFFFFu);
  // The box about the anchor, turned by the quad's angle and moved to the
  // anchor's screen point, then to clip space. The builder copies it.
  const float c = cosf(angle);
  const float s = sinf(angle);
  float matrix[16];
  std::copy(m_matrix, m_matrix + 16, matrix);
  matrix[0] = m_matrix[0] * c;
  matrix[1] = m_matrix[5] * s;
  matrix[4] = -m_matrix[0] * s;
  matrix[5] = m_matrix[5] * c;
  matrix[12] = m_matrix[0] * screen.x + m_matrix[12];
  matrix[13] = m_matrix[5] * screen.y + m_matrix[13];
  if (builder.layout(m_layout, m_layout->GetFramework(), matrix, 0.0, 0.0)) ++m_queued;
}

bool ScreenIconQuads::ScreenQuadBox(const IconQuad& quad, float mapAngle, float box[4], float* angle) {
  // Corner offsets from the anchor in screen pixels (y down): the map's
  // turn on the screen applied to the quad's map-space offsets. The
  // quad's strip order is p0, p1, p3, p2: p0 to p1 runs along its bottom
  // edge.
  const float m = -mapAngle * kRadiansPerDegree;
  const float mc = cosf(m);
  const float ms = sinf(m);
  float x[4];
  float y[4];
  for (int i = 0; i < 4; ++i) {
    const float dx = quad.positions[i][0] - quad.anchor[0];
    const float dy = quad.positions[i][1] - quad.anchor[1];
    x[i] = mc * dx - ms * dy;
    y[i] = -(ms * dx + mc * dy);
  }
  const float ex = x[1] - x[0];
  const float ey = y[1] - y[0];
  const float turned = (fabsf(ex) > kEdgeEpsilon || fabsf(ey) > kEdgeEpsilon) ? atan2f(ey, ex) : 0.0f;
  const float c = cosf(turned);
  const float s = sinf(turned);
  box[0] = box[1] = 1e30f;
  box[2] = box[3] = -1e30f;
  for (int i = 0; i < 4; ++i) {
    // Turned back by the angle: the quad's own axes.
    const float u = c * x[i] + s * y[i];
    const float v = -s * x[i] + c * y[i];
    box[0] = std::min(box[0], u);
    box[1] = std::min(box[1], v);
    box[2] = std::max(box[2], u);
    box[3] = std::max(box[3], v);
  }
  *angle = turned;
  return box[0] < box[2] && box[1] < box[3];
}

void ScreenPointTexts::begin(vitrel::LayoutParameter* layout, vitrel::Framework* framework) {
  m_layout = layout;
  m_framework = framework;
  m_queued = 0;
}

void ScreenPointTexts::TextOrigin(const PlacemarkTextRequest& request, float out[2]) {
  const bool custom = request.anchorMode == kIconAnchorCustom;
  const double ax = custom ? request.anchor[0] : 0.5;
  const double ay = custom ? request.anchor[1] : 0.5;
  out[0] = static_cast<float>(request.screen[0] + request.offset[0] - ax * request.width);
  out[1] = static_cast<float>(request.screen[1] + request.offset[1] - ay * request.height);
}

void ScreenPointTexts::drawTexts(const std::vector<PlacemarkTextRequest>& texts, float alpha) {
  if (m_layout == nullptr || m_framework == nullptr || texts.empty()) return;
  // The view's renderer, asked every time: it is made after the first
  // frames and made again for a new render system.
  const maco::PointLabelServices* services = maco::GetPointLabelServices(m_framework);
  glyph::RenderRS* renderer = services != nullptr ? services->cardText : nullptr;
  if (renderer != m_renderer) {
    // Another renderer: its atlas holds other glyphs.
    m_renderer = renderer;
    m_render.setEngine(maco::kCardTextGlyphEngine, renderer);
  }
  const glyph::Context* context = glyph::GlyphEngine::getContext(maco::kCardTextGlyphEngine);
  vitrel::Camera* camera = m_layout->GetCamera();
  if (m_renderer == nullptr || context == nullptr || camera == nullptr) return;
  const float w = static_cast<float>(camera->GetViewport().width);
  const float h = static_cast<float>(camera->GetViewport().height);
  if (!(w > 0.0f) || !(h > 0.0f)) return;
  // Pixels (y down) to clip space.
  vitrel::Matrix4x4f transform = vitrel::Matrix4x4f::Identity();
  transform.m[0] = 2.0f / w;
  transform.m[5] = -2.0f / h;
  transform.m[10] = -1.0f;
  transform.m[12] = -1.0f;
  transform.m[13] = 1.0f;
  m_render.reset();
  int32_t built = 0;
  for (const PlacemarkTextRequest& request : texts) {
    if (request.text.empty() || !(request.fontSize >= glyph::Font::kMinSize) ||
        request.fontSize > glyph::Font::kMaxSize) {
      continue;
    }
    const glyph::Font font(context, request.fontSize);
    m_span.clear();
    glyph::TextLayout::layoutText(*context, request.text.data(), request.text.size(), font, glyph::TextLayoutParam(),
                                  m_span);
    if (m_span.glyphs.empty()) continue;
    zrc::CardTextStyle style;
    style.s0 = zrc::kCardGlyphBaseSize;
    style.s1 = request.fontSize;
    style.fillColor = request.fillColor;
    style.borderColor = request.borderColor;
    style.borderWidth = request.borderWidth;
    style.s6 = 0.5f;
    float origin[2];
    TextOrigin(request, origin);
    // Every line starts at the box's left edge, one line height apart.
    m_offsets.clear();
    const size_t lines = std::max<size_t>(m_span.lines.size(), 1);
    for (size_t line = 0; line < lines; ++line) {
      m_offsets.push_back(origin[0]);
      m_offsets.push_back(origin[1]);
    }
    m_render.build(m_span, m_offsets, &style, transform, nullptr, nullptr, alpha, 0.0f);
    ++built;
  }
  if (built == 0 || (m_render.batches().empty() && m_render.haloBatches().empty() && m_render.colorBatches().empty())) {
    return;
  }
  m_render.produceRenderers(m_layout);
  m_queued += built;
}

ScenePointComponent::ScenePointComponent(vitrel::SmartPtr<PointData> point, vitrel::Framework* framework,
                                         ScenePointStylesFinder findStyles)
    : MapPointComponent(std::move(point)), m_framework(framework), m_findStyles(findStyles) {}

ScenePointComponent::~ScenePointComponent() = default;

bool ScenePointComponent::isInView(float zoom) const {
  const MapData* data = getData();
  const int32_t level = static_cast<int32_t>(zoom);
  return data != nullptr && level >= data->getMinZoom() && level <= data->getMaxZoom();
}

bool ScenePointComponent::readCamera(vitrel::LayoutParameter* layout) {
  auto* camera = layout != nullptr ? dynamic_cast<maco::MapCoreCamera*>(layout->GetCamera()) : nullptr;
  if (camera == nullptr) return false;
  camera->UpdateMatrices();
  m_camera = camera;
  PointViewState view = viewState();
  if (!view.project) {
    // Reads the camera of the frame it is called in.
    view.project = [this](const double world[3], double screen[2]) {
      if (m_camera == nullptr) return false;
      vitrel::Vector3f out;
      if (!m_camera->WorldToScreenPoint(vitrel::Vector3d(world[0], world[1], world[2]), out, false)) return false;
      screen[0] = out.x;
      screen[1] = out.y;
      return true;
    };
  }
  const vitrel::CameraViewport& viewport = camera->GetViewport();
  const vitrel::Vector3d& target = camera->GetTargetPoint();
  view.zoom = camera->GetZoomLevel();
  view.viewportWidth = viewport.width;
  view.viewportHeight = viewport.height;
  view.mapAngle = camera->GetOrbitRotationDegrees();
  view.pitch = camera->GetOrbitPitchDegrees();
  view.origin[0] = target.x;
  view.origin[1] = target.y;
  view.origin[2] = target.z;
  // The screen's density (1 when the view sets none).
  vitrel::StateMachine* states = m_framework != nullptr ? m_framework->GetStateMachine() : nullptr;
  const float density = states != nullptr ? states->GetFloat(vitrel::kFloatStateDensity) : 0.0f;
  view.density = density > 0.0f ? density : 1.0f;
  view.icons = &m_icons;
  view.texts = &m_texts;
  setViewState(view);
  m_icons.begin(layout, camera, view.origin, view.mapAngle);
  m_texts.begin(layout, m_framework);
  return true;
}

bool ScenePointCandidateBox(const PlacemarkShape& main, const PlacemarkCandidate& c, double box[4]) {
  double x = 0.0;
  double y = 0.0;
  if (!smartmap::CZvSmartMapIconLabelItem::TextAnchorFor(c.direction, c.width, c.height, c.anchor.x, c.anchor.y,
                                                         c.mainAnchor.x, c.mainAnchor.y, main.width, main.height, 0.0,
                                                         0.0, x, y)) {
    return false;
  }
  box[0] = -x * c.width;
  box[1] = -y * c.height;
  box[2] = c.width;
  box[3] = c.height;
  return true;
}

int32_t ScenePointComponent::ClearCandidate(const PlacemarkShape& main, const PlacemarkShape& shape) {
  if (shape.candidates.empty()) return -1;
  if (shape.overlap) return 0;
  // Boxes about the point's screen position (pixels, y down): the main
  // shape's by its anchor, each candidate's by its anchor beside it.
  const double mw = main.width;
  const double mh = main.height;
  const double left = -main.anchor.x * mw;
  const double top = -main.anchor.y * mh;
  for (size_t i = 0; i < shape.candidates.size(); ++i) {
    double box[4];
    if (!ScenePointCandidateBox(main, shape.candidates[i], box)) continue;
    const double cl = box[0];
    const double ct = box[1];
    const bool apart = cl + box[2] <= left + kTouchTolerance || left + mw <= cl + kTouchTolerance ||
                       ct + box[3] <= top + kTouchTolerance || top + mh <= ct + kTouchTolerance;
    if (apart || !(mw > 0.0) || !(mh > 0.0)) return static_cast<int32_t>(i);
  }
  return -1;
}

bool FillScenePointCollisionItem(const PlacemarkCollisionItem& point, const double lonLatHeight[3],
                                 collision::MapCollisionItem& item) {
  const PlacemarkShape& main = point.main;
  collision::MapCollisionPointData* data = item.getPointData();
  if (data == nullptr || !main.enabled || !(main.width > 0.0f) || !(main.height > 0.0f)) return false;
  item.setLevelRange(point.minZoom, point.maxZoom);
  item.setPriority(static_cast<int32_t>(std::min<uint32_t>(point.priority, INT32_MAX)), point.subPriority);
  item.setOrderKey(point.id);
  item.setProjectionMode(kCollisionProjectLonLat);
  item.setWorldPosition(lonLatHeight[0], lonLatHeight[1], lonLatHeight[2]);
  data->anchorWord = static_cast<int32_t>(main.itemId);
  data->width = main.width;
  data->height = main.height;
  data->anchorX = static_cast<float>(main.anchor.x);
  data->anchorY = static_cast<float>(main.anchor.y);
  // A main shape that may overlap takes no room of its own.
  data->ownBoxIncluded = !main.overlap;
  size_t slots = 0;
  for (int list = 0; list < 2; ++list) {
    const int32_t index = CollidedShape(point.shapes[list]);
    collision::MapCollisionCandidateList* candidates = item.getCandidateList(list == 0);
    if (index < 0 || candidates == nullptr) continue;
    collision::MapCollisionCandidatePart part;
    FillCandidatePart(main, point.shapes[list][static_cast<size_t>(index)], part);
    slots = std::max(slots, part.candidates.size());
    candidates->push_back(std::move(part));
  }
  item.setSlotCount(static_cast<int32_t>(slots));
  return true;
}

void ScenePointResultOf(const collision::MapCollisionResult& result, const PlacemarkCollisionItem& point,
                        PlacemarkCollisionResult& out, PlacemarkCollisionRecord& placement) {
  const PlacemarkShape& main = point.main;
  PlacemarkCandidate at;
  at.direction = kDirectionCentre;
  at.mainAnchor = main.anchor;
  at.anchor = main.anchor;
  at.width = main.width;
  at.height = main.height;
  placement.itemId = main.itemId;
  placement.shapeKind = 0;
  placement.direction = kDirectionCentre;
  placement.valid = true;
  placement.shapes.assign(1, at);
  out.visible = result.shown;
  out.itemId = main.itemId;
  out.main = placement;
  for (int list = 0; list < 2; ++list) {
    out.further[list].clear();
    const int32_t collided = CollidedShape(point.shapes[list]);
    const std::vector<collision::MapCollisionPartResult>& parts =
        list == 0 ? result.primaryParts : result.secondaryParts;
    for (size_t i = 0; i < point.shapes[list].size(); ++i) {
      const PlacemarkShape& shape = point.shapes[list][i];
      int32_t chosen = -1;
      if (static_cast<int32_t>(i) == collided) {
        chosen = ChosenSlot(parts, shape.itemId);
      } else if (IsCardShape(shape)) {
        chosen = shape.candidates.empty() ? -1 : 0;
      } else {
        chosen = ScenePointComponent::ClearCandidate(main, shape);
      }
      PlacemarkCollisionRecord record;
      RecordAt(shape, chosen, record);
      out.further[list].push_back(std::move(record));
    }
  }
}

void ScenePointComponent::place() {
  // A view without a collision pass: a point that is ready is shown with
  // its main item at its anchor and each further item at its first
  // candidate clear of the main item's box (a text never covers its own
  // icon); a shape with no clear candidate is hidden. A point the view's
  // collision took in waits for its results instead.
  if (m_placed || m_collisionDriven || !CanCollision(m_framework) || !fillCollisionItem(m_collision)) return;
  collision::MapCollisionResult none;
  ScenePointResultOf(none, m_collision, m_result, m_placement);
  // No collision part was chosen: the shapes that would have entered the
  // item take their first candidate clear of the main box here.
  for (int list = 0; list < 2; ++list) {
    const int32_t collided = CollidedShape(m_collision.shapes[list]);
    if (collided < 0) continue;
    const PlacemarkShape& shape = m_collision.shapes[list][static_cast<size_t>(collided)];
    RecordAt(shape, ClearCandidate(m_collision.main, shape), m_result.further[list][static_cast<size_t>(collided)]);
  }
  m_result.visible = true;
  applyCollisionResult(m_result, m_placement);
  m_placed = true;
}

bool ScenePointComponent::fillCollisionItems(collision::MapCollisionItem* item, vitrel::Framework* framework,
                                             bool inLevelRange) {
  (void)inLevelRange;
  if (item == nullptr || !CanCollision(framework != nullptr ? framework : m_framework) ||
      !fillCollisionItem(m_collision)) {
    return false;
  }
  double position[3] = {0.0, 0.0, 0.0};
  getPosition(position[0], position[1], position[2]);
  if (!FillScenePointCollisionItem(m_collision, position, *item)) return false;
  m_collisionDriven = true;
  return true;
}

void ScenePointComponent::onCollisionResult(const collision::MapCollisionResult& result, int32_t placementId) {
  (void)placementId;
  if (!m_collisionDriven) return;
  ScenePointResultOf(result, m_collision, m_result, m_placement);
  applyCollisionResult(m_result, m_placement);
  m_placed = result.shown;
}

void ScenePointComponent::update(vitrel::LayoutParameter* layout) {
  if (!readCamera(layout)) return;
  // The view's scene styles, found once.
  if (m_styles == nullptr && m_findStyles != nullptr) m_styles = m_findStyles(m_framework, &m_stylesKeep);
  ScenePointServices* services = m_styles != nullptr ? m_styles->pointServices(m_framework) : nullptr;
  if (services == nullptr) return;
  if (!m_bound) {
    setViewResources(services, services);
    bindScene(PointSceneBinding{services->texts(), services});
    m_bound = true;
  }
  // The first update asks for the point's textures and queues its texts;
  // later ones find them built and the point placed.
  services->buildTexts();
  // The cards measure their texts with the engine they draw them with,
  // before collision takes their boxes.
  const maco::PointLabelServices* labelServices = maco::GetPointLabelServices(m_framework);
  glyph::RenderRS* cardText = labelServices != nullptr ? labelServices->cardText : nullptr;
  if (labels() != nullptr) {
    for (const auto& item : labels()->items()) {
      if (CardContainer* cards = item != nullptr ? item->cards() : nullptr) {
        cards->setTextEngine(maco::kCardTextGlyphEngine, cardText);
      }
    }
  }
  place();
  MapPointComponent::update(layout);
  drawCards(layout);
}

void ScenePointComponent::drawCards(vitrel::LayoutParameter* layout) {
  m_drawnCards = 0;
  if (!m_placed || layout == nullptr || m_framework == nullptr || labels() == nullptr) return;
  // The cards' texts go through the glyph renderer the view's point labels
  // offer (none: the cards draw without texts).
  const maco::PointLabelServices* services = maco::GetPointLabelServices(m_framework);
  glyph::RenderRS* text = services != nullptr ? services->cardText : nullptr;
  // The point's screen point, where the cards stand by their anchors.
  double lon = 0.0, lat = 0.0, height = 0.0;
  getPosition(lon, lat, height);
  double world[3];
  LonLatToPixel20WithHeight(lon, lat, height, world[0], world[1], world[2]);
  double screen[2];
  if (!viewState().hasCamera() || !viewState().project(world, screen)) return;
  for (const auto& item : labels()->items()) {
    CardContainer* cards = item != nullptr ? item->cards() : nullptr;
    if (cards == nullptr || item->displayMode() != smartmap::CZvSmartMapIconLabelItem::kDisplayShown) continue;
    // A card beside the main shape (the icon or text) meets it at the
    // mirror of its own anchor: a card anchored at its bottom centre
    // stands on the main shape's top edge; the main card stands on the
    // point.
    double at[2] = {screen[0], screen[1]};
    const PlacemarkShape& main = m_collision.main;
    const CardContainer::CardItemRecord* record = cards->currentRecord();
    if (record != nullptr && main.enabled && !IsCardShape(main) && main.itemId != item->itemId()) {
      at[0] += ((1.0 - record->effectiveAnchor[0]) - main.anchor.x) * main.width;
      at[1] += ((1.0 - record->effectiveAnchor[1]) - main.anchor.y) * main.height;
    }
    if (cards->drawCurrent(layout, static_cast<float>(at[0]), static_cast<float>(at[1]), maco::kCardTextGlyphEngine,
                           text)) {
      ++m_drawnCards;
    }
  }
}

}  // namespace veld
