#include "map_modules/framework/view_framework/scene_points/zv_smart_point_components.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "canvas/canvas_view.h"
#include "glyph/resource/map_image.h"
#include "labels/text/label_text.h"
#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/style/map_base_style.h"
#include "map_modules/framework/view_framework/zv_smart_component_factory.h"
#include "qtk/strings.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_system.h"
#include "smartmap/smart_styles.h"

namespace veld {

namespace {

// The trace id of the label textures of scene points.
constexpr int32_t kSceneLabelTextureTrace = 2027;
// The most UTF-16 units a measured text holds (the label texts' limit).
constexpr int kMaxMeasuredUnits = static_cast<int>(kMaxLabelTextUnits);
constexpr char16_t kReplacementUnit = 0xFFFD;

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

void ScreenIconQuads::begin(vitrel::LayoutParameter* layout, maco::MapCoreCamera* camera, const double origin[3]) {
  m_layout = layout;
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
  double box[4] = {1e30, 1e30, -1e30, -1e30};
  for (const auto& corner : quad.positions) {
    const double x = screen.x + (corner[0] - quad.anchor[0]);
    const double y = screen.y - (corner[1] - quad.anchor[1]);
    box[0] = std::min(box[0], x);
    box[1] = std::min(box[1], y);
    box[2] = std::max(box[2], x);
    box[3] = std::max(box[3], y);
  }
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
  if (builder.layout(m_layout, m_layout->GetFramework(), m_matrix, 0.0, 0.0)) ++m_queued;
}

ScenePointComponent::ScenePointComponent(vitrel::SmartPtr<PointData> point, vitrel::Framework* framework)
    : MapPointComponent(std::move(point)), m_framework(framework) {}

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
  setViewState(view);
  m_icons.begin(layout, camera, view.origin);
  return true;
}

void ScenePointComponent::place() {
  // Placeholder: scene points do not take part in the view's label
  // collision yet. A point that is ready is shown with its main item at
  // its anchor and each further item at its first candidate, whatever
  // else the screen holds.
  if (m_placed || !CanCollision(m_framework) || !fillCollisionItem(m_collision)) return;
  const PlacemarkShape& main = m_collision.main;
  PlacemarkCandidate at;
  at.direction = kDirectionCentre;
  at.mainAnchor = main.anchor;
  at.anchor = main.anchor;
  at.width = main.width;
  at.height = main.height;
  m_placement.itemId = main.itemId;
  m_placement.shapeKind = 0;
  m_placement.direction = kDirectionCentre;
  m_placement.valid = true;
  m_placement.shapes.assign(1, at);
  m_result.visible = true;
  m_result.itemId = main.itemId;
  m_result.main = m_placement;
  for (int list = 0; list < 2; ++list) {
    m_result.further[list].clear();
    for (const PlacemarkShape& shape : m_collision.shapes[list]) {
      PlacemarkCollisionRecord record;
      record.itemId = shape.itemId;
      record.shapeKind = shape.kind == smartmap::CZvSmartMapIconLabelItem::kKindCard ? 1 : 0;
      record.valid = true;
      if (!shape.candidates.empty()) {
        record.direction = shape.candidates.front().direction;
        record.shapes.assign(1, shape.candidates.front());
      } else {
        record.direction = kDirectionCentre;
      }
      m_result.further[list].push_back(std::move(record));
    }
  }
  applyCollisionResult(m_result, m_placement);
  m_placed = true;
}

void ScenePointComponent::update(vitrel::LayoutParameter* layout) {
  if (!readCamera(layout)) return;
  // The view's scene styles, found once.
  if (m_styles == nullptr) m_styles = SmartSceneStylesOf(m_framework);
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
  place();
  MapPointComponent::update(layout);
}

}  // namespace veld
