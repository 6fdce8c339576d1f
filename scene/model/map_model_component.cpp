/*
 * Loads one 3D model through the resource cache and replays the stored placement and settings onto
 * its model object at layout. Loading is polled: checkEffectBundleCacheStatus makes the model
 * object, resolves the local path and hands over the bytes once the bundle has them, and until
 * then a later call picks up where it stopped. Most setters only store values; two dirty flags
 * tell layout when to send the settings and the coordinate mode with its origin again. Both flags
 * go up when data is set or a model object is destroyed, because a new object knows none of the
 * earlier values. With a data item, update runs the check and then the layout.
 */
#include "scene/model/map_model_component.h"

#include <stdint.h>

#include "glyph/resource/map_resource_cache.h"
#include "map_base/core/param/custom_model_api.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/codec/data_block.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/math/math.h"
#include "render/system/render_manager.h"

namespace veld {

namespace {

constexpr char kModelComponentTag[] = "model";
constexpr char kModelOverlayTag[] = "overlay.model";

// A URI as the log lines show it: without its query, which may carry
// tokens.
std::string LoggedUri(const std::string& uri) { return uri.substr(0, uri.find('?')); }

}  // namespace

CMapModelComponent::CMapModelComponent()
    : MapComponent(kComponentKindModel, nullptr), m_coordMode(maco::kModelCoordWorld) {
  VELD_LOGI(kModelComponentTag, "[this=%p]CMapModelComponent()", static_cast<void*>(this));
}

// Builds the component from a scene's data item. With null data it stays without a URI, so the
// load check keeps returning false until one is set.
CMapModelComponent::CMapModelComponent(const vitrel::SmartPtr<ModelData>& data)
    : MapComponent(vitrel::SmartPtr<MapData>(data.Get())), m_coordMode(maco::kModelCoordLonLat) {
  setKind(kComponentKindModel);
  if (!data) return;
  setDataHttpQuery(data->m_resourceUrl, 0);
  // Has to come before the scale, rotation and collision calls below, which read the parsed
  // m_config. Empty text leaves the defaults of m_config in place.
  setConfigWithString(data->configuration);
  setPosition(data->position.x, data->position.y, data->position.z);
  setScale(m_config.scale, m_config.scale, m_config.scale);
  setRotation(kSceneModelTurnX, 0.0f, m_config.headingAngle);
  setCollisionParam(m_config.overlap, m_config.mapOverlap, m_config.rank);
}

CMapModelComponent::~CMapModelComponent() {
  m_visibleScenes.clear();
  m_materials.clear();
  clearData();
}

// An empty URI is refused before anything is touched, so the current model stays. Any other URI,
// even the same one again, drops the model and starts a new load. The local path is emptied
// because it belongs to the old URI and dataName() would prefer it.
bool CMapModelComponent::setDataHttpQuery(const std::string& uri, int64_t contextId) {
  if (uri.empty()) return false;
  VELD_LOGI(kModelOverlayTag, "[this=%p]setDataHttpQuery httpQuery:%s,contextId:%ld", static_cast<void*>(this),
            LoggedUri(uri).c_str(), static_cast<long>(contextId));
  clearData();
  m_uri = uri;
  m_contextId = contextId;
  m_localPath.clear();
  return true;
}

bool CMapModelComponent::setConfigWithString(const std::string& text) {
  if (text.empty()) return false;
  VELD_LOGI(kModelOverlayTag, "[this=%p]setConfigWithString size:%zu", static_cast<void*>(this), text.size());
  return m_config.parse(text);
}

// Rewrites only the two overlap bits and keeps the others, such as the default 4. From 4, refusing
// overlap with models gives 5, refusing both kinds gives 7, and allowing both returns to 4. No
// dirty flag is needed, since layout sends bits and rank each time.
void CMapModelComponent::setCollisionParam(bool overlap, bool mapOverlap, float rank) {
  m_collisionRank = rank;
  VELD_LOGI(kModelComponentTag, "[this=%p]Model collision old param: %d", static_cast<void*>(this), m_collisionBits);
  m_collisionBits &= ~(kModelCollisionNoOverlap | kModelCollisionNoMapOverlap);
  if (!overlap) m_collisionBits |= kModelCollisionNoOverlap;
  if (!mapOverlap) m_collisionBits |= kModelCollisionNoMapOverlap;
  VELD_LOGI(kModelComponentTag, "[this=%p]Model collision new param: %d", static_cast<void*>(this), m_collisionBits);
}

vitrel::SmartPtr<maco::ModelApiFactory> CMapModelComponent::findFactory() const {
  if (m_framework == nullptr) return vitrel::SmartPtr<maco::ModelApiFactory>();
  return m_findFactory ? m_findFactory(m_framework) : maco::FindModelApiFactory(m_framework);
}

// Does nothing when a model object exists. A missing factory is not final: the load check calls
// this again, so the error is logged once per component rather than at each attempt.
void CMapModelComponent::createModel() {
  if (m_model || m_framework == nullptr) return;
  vitrel::SmartPtr<maco::ModelApiFactory> factory = findFactory();
  if (!factory) {
    if (!m_factoryMissingLogged) {
      VELD_LOGE(kModelComponentTag, "[this=%p]modelFactory is NULL", static_cast<void*>(this));
      m_factoryMissingLogged = true;
    }
    return;
  }
  m_model = factory->CreateModelApi();
  VELD_LOGI(kModelComponentTag, "[this=%p]createModel m_model:%p", static_cast<void*>(this),
            static_cast<void*>(m_model.get()));
  // The new object has been given no data yet, so the load check must not take its early return.
  m_dataRequested = false;
}

// Drops the model object and all that was learned from it. The URI, local path, materials and
// other settings stay, and the raised flags make layout send them to the next object.
void CMapModelComponent::destroyModel() {
  if (!m_model) return;
  VELD_LOGI(kModelComponentTag, "[this=%p]destroyModel m_model:%p", static_cast<void*>(this),
            static_cast<void*>(m_model.get()));
  // The factory's objects are the component's own: dropping one takes it
  // out of its model layer.
  m_model.reset();
  m_dataRequested = false;
  m_dataSet = false;
  m_box = ModelBoundingBox();
  m_settingsDirty = true;
  m_transformDirty = true;
}

void CMapModelComponent::clearData() {
  VELD_LOGI(kModelComponentTag, "[this=%p]clearData", static_cast<void*>(this));
  destroyModel();
}

// Needs a model object. A refusal also counts as an answer: m_dataRequested goes up either way, so
// the load check keeps returning false without another request until the model object is
// destroyed. The return value tells only that a result was taken; m_dataSet holds the result.
bool CMapModelComponent::takeData(vitrel::DataBlock& block, const char* how) {
  m_dataSet = m_model->SetData(dataName(), block);
  m_dataRequested = true;
  VELD_LOGI(kModelComponentTag, "[this=%p]set model data, uri:%s, localBundlePath:%s, dalalength:%u, %s:%i",
            static_cast<void*>(this), LoggedUri(m_uri).c_str(), LoggedUri(m_localPath).c_str(), block.size(), how,
            m_dataSet ? 1 : 0);
  if (m_dataSet) {
    vitrel::AABBox3d box;
    // Keeps the unplaced box for getBoundingBox(false). If the model gives none, m_box stays in
    // its invalid, empty state.
    if (m_model->GetBox(box, false)) {
      m_box.min[0] = box.minimum.x;
      m_box.min[1] = box.minimum.y;
      m_box.min[2] = box.minimum.z;
      m_box.max[0] = box.maximum.x;
      m_box.max[1] = box.maximum.y;
      m_box.max[2] = box.maximum.z;
    }
    m_settingsDirty = true;
    m_transformDirty = true;
  }
  requireRefresh(m_framework);
  return true;
}

bool CMapModelComponent::checkEffectBundleCacheStatus(vitrel::Framework* framework) {
  // Once the model object has answered, the result is settled and the cache is not asked again.
  if (m_model && m_dataRequested) return m_dataSet;
  if (framework == nullptr || m_cache == nullptr || m_uri.empty()) return false;
  if (m_framework == nullptr) m_framework = framework;
  createModel();
  if (!m_model) return false;
  uint64_t bundleId = 0;
  // Resolved before HasSharedData, because dataName() uses the local path when there is one and
  // the lookup must use the same name the data is stored under.
  m_localPath = m_cache->ResolveUri(m_uri, &bundleId, nullptr);
  if (m_model->HasSharedData(dataName())) {
    // Parsed for another component of the bundle: shared, not parsed again.
    vitrel::DataBlock empty(vitrel::kDataBlockBorrow);
    takeData(empty, "m_setModelDataSuccess (already in cache)");
    return m_dataSet;
  }
  zrc::CZvBundleParams params;
  params.bundleType = kModelBundleType;
  params.requestTag = m_contextId;
  vitrel::SmartPtr<zrc::MapEffectBundle> bundle = m_cache->GenerateBundleAsync(m_uri, params);
  if (!bundle) return false;
  auto* binary = dynamic_cast<zrc::MapCommonBinaryBundle*>(bundle.Get());
  if (bundle->IsFailed() || binary == nullptr) {
    VELD_LOGE(kModelComponentTag, "[this=%p]model bundle failed: %s", static_cast<void*>(this),
              LoggedUri(m_uri).c_str());
    // Asked again at the next check (the cache retries failed loads).
    return false;
  }
  // The bytes have not arrived. m_dataRequested stays false, so the next check asks the cache
  // again.
  if (!binary->HasData()) return false;
  const uint8_t* bytes = binary->GetData();
  const size_t size = binary->GetSize();
  // The data block takes a 32-bit size, so a larger bundle is refused instead of being cut short
  // by the cast below.
  if (bytes == nullptr || size > UINT32_MAX) return false;
  // The model object copies what it keeps; the bundle's bytes are only
  // borrowed for the call.
  vitrel::DataBlock block(vitrel::kDataBlockBorrow);
  block.SetData(const_cast<uint8_t*>(bytes), static_cast<uint32_t>(size), vitrel::kDataBlockBorrow);
  takeData(block, "m_setModelDataSuccess");
  // Taken (or refused): the cache may let go of the bundle.
  bundle->SetReclaimImmediately();
  return m_dataSet;
}

// Position, scale and rotation raise no dirty flag, because layout hands them to the model each
// time.
void CMapModelComponent::setPosition(double x, double y, double z) {
  m_position[0] = x;
  m_position[1] = y;
  m_position[2] = z;
}

void CMapModelComponent::setScale(float x, float y, float z) {
  m_scale[0] = x;
  m_scale[1] = y;
  m_scale[2] = z;
}

void CMapModelComponent::setRotation(float x, float y, float z) {
  m_rotation[0] = x;
  m_rotation[1] = y;
  m_rotation[2] = z;
}

void CMapModelComponent::setCoordMode(int32_t mode) {
  if (mode == m_coordMode) return;
  m_coordMode = mode;
  m_transformDirty = true;
}

void CMapModelComponent::setRenderMode(int32_t mode) {
  m_renderMode = mode;
  m_settingsDirty = true;
}

void CMapModelComponent::setUnlit(bool unlit) {
  if (unlit == m_unlit) return;
  m_unlit = unlit;
  m_settingsDirty = true;
}

void CMapModelComponent::setVisibleScenes(std::vector<std::string> names) {
  m_visibleScenes = std::move(names);
  m_settingsDirty = true;
}

// Replaces an earlier material of the same mesh. The entry outlives the model object and is
// applied again to the next one.
void CMapModelComponent::setMeshMaterial(const std::string& mesh, vitrel::SmartPtr<vitrel::RefCounted> material) {
  m_materials[mesh] = std::move(material);
  m_settingsDirty = true;
}

// An unchanged origin is ignored, so a caller may pass it each frame without the transform being
// sent again.
void CMapModelComponent::setOrigin(double x, double y, double z) {
  if (x == m_origin[0] && y == m_origin[1] && z == m_origin[2]) return;
  m_origin[0] = x;
  m_origin[1] = y;
  m_origin[2] = z;
  m_transformDirty = true;
}

ModelBoundingBox CMapModelComponent::getBoundingBox() const { return getBoundingBox(true); }

// Returns an invalid box when there is nothing to report, so callers must check isValid(). The
// placed box also needs the model's resource, which may come later than its data.
ModelBoundingBox CMapModelComponent::getBoundingBox(bool world) const {
  if (!m_model || !m_dataSet) return ModelBoundingBox();
  if (!world) return m_box;
  ModelBoundingBox out;
  vitrel::AABBox3d box;
  if (!m_model->HasResource() || !m_model->GetBox(box, true)) return out;
  out.min[0] = box.minimum.x;
  out.min[1] = box.minimum.y;
  out.min[2] = box.minimum.z;
  out.max[0] = box.maximum.x;
  out.max[1] = box.maximum.y;
  out.max[2] = box.maximum.z;
  return out;
}

// Needs a model object. depthStencil and blend are row numbers in the default state tables, not
// state values. The alpha set here stays on the model until the next pass or layout replaces it.
void CMapModelComponent::layoutPass(vitrel::LayoutParameter* layout, float alpha, uint32_t depthStencil,
                                    uint32_t blend) {
  const vitrel::RenderStateDefaults& states = vitrel::GetDefaultRenderStateDesc();
  m_model->SetAlphaParam(alpha);
  m_model->SetDepthStencilDesc(states.depth_stencil[depthStencil]);
  m_model->SetBlendSeparateDesc(states.blend[blend]);
  m_model->Layout(layout);
}

void CMapModelComponent::layout(vitrel::LayoutParameter* layout) {
  if (!m_model || !m_dataSet) return;
  m_model->SetPosition(vitrel::Vector3d(m_position[0], m_position[1], m_position[2]));
  m_model->SetScale(vitrel::Vector3f{m_scale[0], m_scale[1], m_scale[2]});
  m_model->SetRotation(vitrel::Vector3f{m_rotation[0], m_rotation[1], m_rotation[2]});
  m_model->SetAlphaParam(m_alpha);
  m_model->SetCollision(m_collisionBits, m_collisionRank);
  if (m_settingsDirty) {
    // The model kinds that have no render mode, scene list or lighting
    // switch refuse them; that is not a reason to try again.
    m_model->SetRenderMode(m_renderMode);
    m_model->SetVisibleScenes(m_visibleScenes);
    m_model->SetUnlitPipeline(m_unlit);
    bool applied = true;
    // A refused material ends the loop and leaves the flag up, so the whole group of settings is
    // sent again at the next layout.
    for (const auto& entry : m_materials) {
      if (!m_model->SetMeshMaterial(entry.first, entry.second.Get())) {
        applied = false;
        break;
      }
    }
    if (applied) m_settingsDirty = false;
  }
  if (m_transformDirty) {
    m_model->SetCoordMode(m_coordMode, vitrel::Vector3d(m_origin[0], m_origin[1], m_origin[2]));
    m_transformDirty = false;
  }
  m_model->SetRenderUnit(m_renderUnit);
  // A translucent model lays down its depth first, so that its own hidden faces do not show
  // through when the colour pass blends it.
  if (m_alpha < 1.0f) layoutPass(layout, m_alpha, kModelPassDepthStencil, kModelPassBlendDepthOnly);
  layoutPass(layout, m_alpha, kModelPassDepthStencil, kModelPassBlend);
  // Up to here an opaque model took one pass and a translucent one two. Resolving conflicts adds
  // three more, and their order matters: both depth-only passes come before the faint colour pass.
  // At alpha 0.8 that last pass draws with 0.45 x 0.8 = 0.36.
  if (!m_resolveConflict) return;
  layoutPass(layout, m_alpha, kModelPassConflictDepthStencil, kModelPassBlendDepthOnly);
  layoutPass(layout, m_alpha, kModelPassDepthStencil, kModelPassBlendDepthOnly);
  layoutPass(layout, kModelConflictAlpha * m_alpha, kModelPassDepthStencil, kModelPassBlend);
}

void CMapModelComponent::update(vitrel::LayoutParameter* layout) {
  MapData* item = getData();
  vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : nullptr;
  if (item == nullptr || framework == nullptr || !item->isVisible()) return;
  // Loading comes before the zoom test, so a visible item fetches its model even while the zoom is
  // outside its range. A hidden item does not get this far.
  if (!checkEffectBundleCacheStatus(framework)) return;
  vitrel::StateMachine* states = framework->GetStateMachine();
  if (states == nullptr || !isInView(states->GetFloat(vitrel::kFloatStateZoom))) return;
  // The globe state is read once, on the first frame that passes the checks above. It replaces a
  // mode set earlier, while a later setCoordMode call holds.
  if (!m_coordModeRead) {
    setCoordMode(states->GetBool(vitrel::kBoolStateGlobe) ? maco::kModelCoordSphere : maco::kModelCoordLonLat);
    m_coordModeRead = true;
  }
  // The parameter hides the method of the same name, hence the explicit this.
  this->layout(layout);
}

// The zoom is cut to its integer part and both limits are inclusive: with a maximum of 15, zoom
// 15.9 is still in range and 16.0 is not.
bool CMapModelComponent::isInView(float zoom) const {
  const MapData* item = getData();
  if (item == nullptr) return false;
  const int32_t level = static_cast<int32_t>(zoom);
  return level >= item->getMinZoom() && level <= item->getMaxZoom();
}

// Picks by footprint: the screen point is projected to the ground at height 0 and compared with
// the x and y extent of the placed box, edges included. The model's height plays no part. Without
// a valid placed box nothing is picked.
vitrel::SmartPtr<MapComponentPick> CMapModelComponent::hitTest(vitrel::Framework* framework, int32_t value, float x,
                                                               float y) {
  (void)value;
  MapData* item = getData();
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  if (item == nullptr || states == nullptr || camera == nullptr || !item->clickable || !item->isVisible() ||
      !isInView(states->GetFloat(vitrel::kFloatStateZoom))) {
    return vitrel::SmartPtr<MapComponentPick>();
  }
  const ModelBoundingBox box = getBoundingBox(true);
  if (!box.isValid()) return vitrel::SmartPtr<MapComponentPick>();
  vitrel::Vector3d ground;
  camera->ScreenToWorld(ground, vitrel::Vector2f{x, y}, 0.0f);
  // The box is placed relative to the origin the model was handed.
  const double gx = ground.x - m_origin[0];
  const double gy = ground.y - m_origin[1];
  if (gx < box.min[0] || gx > box.max[0] || gy < box.min[1] || gy > box.max[1]) {
    return vitrel::SmartPtr<MapComponentPick>();
  }
  auto pick = vitrel::MakeSmart<MapComponentPick>();
  pick->itemKey = item->GetDataKeyText();
  return pick;
}

// An empty local path means that the URI has not been resolved yet, so there is nothing to compare
// and the load check will resolve it.
void CMapModelComponent::checkResourceUpdate() {
  if (m_cache == nullptr || m_uri.empty() || m_localPath.empty()) return;
  uint64_t bundleId = 0;
  const std::string path = m_cache->ResolveUri(m_uri, &bundleId, nullptr);
  if (path == m_localPath) return;
  destroyModel();
  // destroyModel returns early when there is no model object, so the flags are raised here for
  // that case too.
  m_settingsDirty = true;
  m_transformDirty = true;
  m_localPath = path;
}

}  // namespace veld
