/*
 * Loads a model's bytes through the resource cache and drives the model object that draws them. A
 * request only records the URI; repeated status checks create the model object, poll the cache and
 * hand the bytes over. Setters store values and mark dirty bits, so they may be called before any
 * model exists. The bits are flushed once data is held, either by the next status check or by the
 * next layout.
 */
#include "overlay/point/map_model_component.h"

#include <stdint.h>

#include "glyph/resource/map_resource_cache.h"
#include "map_base/core/param/custom_model_api.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/codec/data_block.h"
#include "render/math/math.h"

namespace veld {

namespace {

constexpr char kModelComponentTag[] = "model";

// Settings that still have to reach the model object.
constexpr uint32_t kDirtyPosition = 1u << 0;
constexpr uint32_t kDirtyScale = 1u << 1;
constexpr uint32_t kDirtyRotation = 1u << 2;
constexpr uint32_t kDirtyAlpha = 1u << 3;
constexpr uint32_t kDirtyCollision = 1u << 4;
// The five bits together give 31 (1 + 2 + 4 + 8 + 16); a new setting needs its bit added here, or
// freshly loaded data would not receive it.
constexpr uint32_t kDirtyAll = kDirtyPosition | kDirtyScale | kDirtyRotation | kDirtyAlpha | kDirtyCollision;

}  // namespace

CMapModelComponent::CMapModelComponent() = default;

CMapModelComponent::~CMapModelComponent() = default;

// Model data already held stays in use while the new URI is pending, because neither the model
// object nor the has-data flag is touched here.
bool CMapModelComponent::setDataHttpQuery(const std::string& uri, int64_t contextId) {
  if (uri.empty()) return false;
  m_uri = uri;
  m_contextId = contextId;
  m_pending = true;
  return true;
}

// A missing cache, a null bundle or a bundle without data leaves the request pending, so the next
// check asks again. A failed bundle, or one of another type, ends the request until a new URI is
// set.
bool CMapModelComponent::pollCache() {
  if (m_cache == nullptr) return false;
  zrc::CZvBundleParams params;
  params.bundleType = kModelBundleType;
  params.requestTag = m_contextId;
  vitrel::SmartPtr<zrc::MapEffectBundle> bundle = m_cache->GenerateBundleAsync(m_uri, params);
  if (!bundle) return false;
  auto* binary = dynamic_cast<zrc::MapCommonBinaryBundle*>(bundle.Get());
  if (bundle->IsFailed() || binary == nullptr) {
    VELD_LOGE(kModelComponentTag, "[this=%p]model bundle failed: %s", static_cast<void*>(this), m_uri.c_str());
    m_pending = false;
    return false;
  }
  if (!binary->HasData()) return false;
  m_pending = false;
  const uint8_t* bytes = binary->GetData();
  const size_t size = binary->GetSize();
  bool taken = false;
  // The block takes a 32-bit size, so a larger buffer is refused here instead of being truncated
  // by the cast below.
  if (bytes != nullptr && size <= UINT32_MAX) {
    // The model object copies what it keeps; the bundle's bytes are only
    // borrowed for the call.
    vitrel::DataBlock block(vitrel::kDataBlockBorrow);
    block.SetData(const_cast<uint8_t*>(bytes), static_cast<uint32_t>(size), vitrel::kDataBlockBorrow);
    taken = m_model->SetData(m_uri, block);
  }
  if (!taken) {
    VELD_LOGE(kModelComponentTag, "[this=%p]model data refused: %s, size:%zu", static_cast<void*>(this), m_uri.c_str(),
              size);
  }
  // The data went to the model object (or was refused): the cache may let
  // go of the bundle.
  bundle->SetReclaimImmediately();
  return taken;
}

bool CMapModelComponent::checkEffectBundleCacheStatus(vitrel::Framework* framework) {
  if (framework == nullptr) return false;
  if (!m_model) {
    vitrel::SmartPtr<maco::ModelApiFactory> factory = maco::FindModelApiFactory(framework);
    if (factory) m_model = factory->CreateModelApi();
    if (!m_model) {
      // The lookup is repeated on each check, but the error is logged only once per component.
      if (!m_factoryMissingLogged) {
        VELD_LOGE(kModelComponentTag, "[this=%p]no custom model factory in the view", static_cast<void*>(this));
        m_factoryMissingLogged = true;
      }
      return false;
    }
  }
  if (m_pending && pollCache()) {
    m_hasData = true;
    // The new data must get every setting, including defaults and values pushed earlier, so all
    // bits are set.
    m_dirty = kDirtyAll;
  }
  // The box the item asks for next stands where the item put the model.
  pushSettings();
  return m_hasData;
}

void CMapModelComponent::setCollisionParam(bool enabled, bool obstacle, float priority) {
  m_collisionEnabled = enabled;
  m_collisionObstacle = obstacle;
  m_collisionPriority = priority;
  m_dirty |= kDirtyCollision;
}

void CMapModelComponent::clearData() {
  // Position, scale, rotation, alpha, collision settings and the cache pointer survive, and are
  // pushed again after a later load.
  m_model.reset();
  m_hasData = false;
  m_pending = false;
  m_uri.clear();
  m_contextId = 0;
}

void CMapModelComponent::setPosition(double x, double y, double z) {
  m_position[0] = x;
  m_position[1] = y;
  m_position[2] = z;
  m_dirty |= kDirtyPosition;
}

void CMapModelComponent::setScale(float x, float y, float z) {
  if (x == m_scale[0] && y == m_scale[1] && z == m_scale[2]) return;
  m_scale[0] = x;
  m_scale[1] = y;
  m_scale[2] = z;
  m_dirty |= kDirtyScale;
}

void CMapModelComponent::setRotation(float x, float y, float z) {
  if (x == m_rotation[0] && y == m_rotation[1] && z == m_rotation[2]) return;
  m_rotation[0] = x;
  m_rotation[1] = y;
  m_rotation[2] = z;
  m_dirty |= kDirtyRotation;
}

void CMapModelComponent::setAlpha(float alpha) {
  if (alpha == m_alpha) return;
  m_alpha = alpha;
  m_dirty |= kDirtyAlpha;
}

void CMapModelComponent::pushSettings() {
  // Without data the bits stay set, so changes made early are kept rather than lost.
  if (!m_model || !m_hasData || m_dirty == 0) return;
  if ((m_dirty & kDirtyPosition) != 0) {
    m_model->SetCoordMode(maco::kModelCoordWorld, vitrel::Vector3d(0.0, 0.0, 0.0));
    m_model->SetPosition(vitrel::Vector3d(m_position[0], m_position[1], m_position[2]));
  }
  if ((m_dirty & kDirtyScale) != 0) m_model->SetScale(vitrel::Vector3f{m_scale[0], m_scale[1], m_scale[2]});
  if ((m_dirty & kDirtyRotation) != 0)
    m_model->SetRotation(vitrel::Vector3f{m_rotation[0], m_rotation[1], m_rotation[2]});
  if ((m_dirty & kDirtyAlpha) != 0) m_model->SetAlphaParam(m_alpha);
  if ((m_dirty & kDirtyCollision) != 0) {
    // Obstacle without enabled yields only the obstacle bit; with both off, mode 0 is still sent
    // and replaces the earlier mode.
    int32_t mode = m_collisionEnabled ? maco::kCollideMutual : 0;
    if (m_collisionObstacle) mode |= maco::kCollideObstacle;
    m_model->SetCollision(mode, m_collisionPriority);
  }
  m_dirty = 0;
}

ModelBoundingBox CMapModelComponent::getBoundingBox() const {
  ModelBoundingBox out;
  vitrel::AABBox3d box;
  // The untouched box has min above max, so callers can detect this case with isValid().
  if (!m_model || !m_hasData || !m_model->HasResource() || !m_model->GetBox(box, true)) return out;
  out.min[0] = box.minimum.x;
  out.min[1] = box.minimum.y;
  out.min[2] = box.minimum.z;
  out.max[0] = box.maximum.x;
  out.max[1] = box.maximum.y;
  out.max[2] = box.maximum.z;
  return out;
}

void CMapModelComponent::layout(vitrel::LayoutParameter* layout) {
  if (!m_model || !m_hasData) return;
  // Catches setters called since the last status check, so this layout already uses their values.
  pushSettings();
  m_model->Layout(layout);
}

}  // namespace veld
