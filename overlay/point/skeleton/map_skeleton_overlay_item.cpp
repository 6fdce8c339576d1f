/*
 * Puts a locking front on one skeletal model: settings are checked, then passed under the item
 * lock to a component that the constructor makes. Model data comes either as bytes, handed
 * straight to the component, or as a URI that is only recorded until preloadData starts the query.
 * Positions live apart from the component in one placement record, which getters load whole. When
 * the item loses its owner or is destroyed, the component is moved out and its teardown goes to
 * the render thread; the pointer is null from then on, so methods test it. Node events travel back
 * through a callback to the item's listener.
 */
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"

#include <math.h>
#include <pthread.h>

#include <atomic>
#include <utility>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/overlay_texture_types.h"
#include "overlay/core/item/item_value_rules.h"
#include "overlay/core/map_base_overlay.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace veld {

namespace {

constexpr char kLogTag[] = "skeleton";
constexpr double kPositionTolerance = 1e-8;

// Zero test for coordinates, made after narrowing to float: 1e-9 counts as zero, 0.001 does not.
bool NearZero(double v) { return fabs(static_cast<float>(v)) <= kPositionTolerance; }

// Shared by all items, so two unnamed models never get the same generated name: the first gets the
// prefix plus 1, the next the prefix plus 2. It is atomic because it is advanced outside the item
// lock.
std::atomic<int64_t> g_nextDataId{1};

}  // namespace

// The owner lock rule of the item base, timed from this file's line.
#ifndef SKELETON_LOCKED
#define SKELETON_LOCKED() ItemLock itemLock_(this, __LINE__)
// Both macros declare a local called itemLock_, so the lock lasts to the end of the enclosing
// braces. Methods that must call out unlocked put the macro in a block of their own.
#define SKELETON_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)
#endif

MapSkeletonOverlayItem::MapSkeletonOverlayItem(int32_t code, bool threadSafe)
    : MapBaseOverlayItem(code, threadSafe), m_component(std::make_unique<CMapSkeletonComponent>()) {
  Placement at;
  at.position.z = kDefaultHeight;
  at.position3D.z = kDefaultHeight;
  m_placement.store(at);
  addItemType(kMapOverlayItemTypeSkeleton);
  // The type has to be added first, since the flag is derived from getItemType(). recalculate
  // reads the flag to decide whether the item takes part on the globe.
  ZoomState().setShowInStateMode(IsDepthKindType(true, getItemType()));
  // The lambda holds a bare this, and the component is given the address of the member itself.
  // Each path that moves the component out must therefore unregister the callback first.
  m_componentCallback = [this](int32_t nodeId, int32_t status) { onComponentEvent(nodeId, status); };
  m_component->actions().addEventListener(&m_componentCallback, 0, this);
  VELD_LOGI(kLogTag, "[this=%p]gpuresource-construct created:%p", this, this);
}

MapSkeletonOverlayItem::~MapSkeletonOverlayItem() {
  std::unique_ptr<CMapSkeletonComponent> component;
  IMapView* view = nullptr;
  {
    SKELETON_LOCKED();
    VELD_LOGI(kLogTag, "[this=%p]gpuresource-deconstruct-this:%p,threadid:%lu", this, this,
              static_cast<unsigned long>(pthread_self()));
    if (m_component != nullptr) {
      // The component may outlive the item while its teardown waits in the render queue. Without
      // this removal a late node event would call into a destroyed item.
      m_component->actions().removeEventListener(&m_componentCallback);
      component = std::move(m_component);
      view = ownerView();
    }
  }
  // The component owns GPU resources: like releaseSkeleton, its destruction
  // goes to the render thread when the item still knows its view.
  if (component != nullptr) destroyOnRenderThread(view, std::move(component));
}

// Takes no lock itself. Null means the item has no owner or the owner has no view, and callers
// must handle both.
IMapView* MapSkeletonOverlayItem::ownerView() const {
  MapBaseOverlay* owner = getOwnerUnlocked();
  return owner != nullptr ? owner->getMapView() : nullptr;
}

// Takes sole ownership and tears the component down on the render thread. It does so in place when
// the caller already runs there or when there is no view to post to. Call it with the item lock
// released, as both callers do, because the in-place path runs the whole teardown before
// returning.
void MapSkeletonOverlayItem::destroyOnRenderThread(IMapView* view, std::unique_ptr<CMapSkeletonComponent> component) {
  if (component == nullptr) return;
  if (view == nullptr || view->isOnGLThread()) {
    component->clearDataAndSkeleton();
    component.reset();
    return;
  }
  // std::function needs a copyable callable; the shared holder keeps sole
  // ownership inside the task.
  auto holder = std::make_shared<std::unique_ptr<CMapSkeletonComponent>>(std::move(component));
  view->postTask(
      kExecutorGL,
      [holder]() {
        // The holder is emptied at the end of the task, so a second run would find null here and
        // do nothing.
        if (*holder == nullptr) return;
        (*holder)->clearDataAndSkeleton();
        holder->reset();
      },
      0, nullptr);
}

// --- base operations -------------------------------------------------------

void MapSkeletonOverlayItem::setRotateAngle(double angle) { m_pose.setYawAngle(angle); }

// Placements are kept in world pixels. The two longitude/latitude types convert x and y on the way
// out; any other type gets the stored numbers unchanged.
void MapSkeletonOverlayItem::readPosition(const Coord3D<double>& source, Coord3D<double>& out,
                                          OverlayCoordType type) const {
  if (type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt) {
    KeptPixel20ToLonLat(source.x, source.y, true, out.x, out.y);
  } else {
    out.x = source.x;
    out.y = source.y;
  }
  out.z = source.z;
}

void MapSkeletonOverlayItem::getPosition(Coord3D<double>& out, OverlayCoordType type, bool /*withOffset*/) const {
  readPosition(m_placement.load().position, out, type);
}

void MapSkeletonOverlayItem::getPosition3D(Coord3D<double>& out, OverlayCoordType type) const {
  readPosition(m_placement.load().position3D, out, type);
}

void MapSkeletonOverlayItem::storePosition(bool threeD, const Coord3D<double>& pos, OverlayCoordType type) {
  // A world position with x or y at zero is dropped and the old one stays: (0, 500) is ignored.
  // Longitude/latitude input skips this test, so longitude 0 is accepted.
  if (type == kOverlayCoordWorld20 && (NearZero(pos.x) || NearZero(pos.y))) return;
  {
    SKELETON_LOCKED();
    // The record holds both the 2D and the 3D position, so changing one is a load, an edit and a
    // store. The lock keeps two setters from overwriting each other's half; getters load without
    // it.
    Placement at = m_placement.load();
    Coord3D<double>& target = threeD ? at.position3D : at.position;
    if (type == kOverlayCoordLonLat || type == kOverlayCoordLonLatAlt) {
      LonLatToPixel20(pos.x, pos.y, target.x, target.y);
      target.z = convertLength(pos.z, type);
    } else {
      target = pos;
    }
    m_placement.store(at);
  }
  // Runs after the store and outside the lock, so whoever reacts to the request finds the new
  // position.
  setNeedUpdate(true);
}

void MapSkeletonOverlayItem::setPosition(const Coord3D<double>& pos, OverlayCoordType type, bool /*flag*/) {
  VELD_LOGI(kLogTag, "[this=%p]pos:%f,%f,%f type:%d", this, pos.x, pos.y, pos.z, static_cast<int>(type));
  storePosition(false, pos, type);
}

void MapSkeletonOverlayItem::setPosition3D(const Coord3D<double>& pos, OverlayCoordType type, bool /*flag*/) {
  VELD_LOGI(kLogTag, "[this=%p]3d pos:%f,%f,%f type:%d", this, pos.x, pos.y, pos.z, static_cast<int>(type));
  storePosition(true, pos, type);
}

// False means the item sits out this round: no view, hidden, component already released, or not
// shown on the globe. Item animation does not advance in those cases.
bool MapSkeletonOverlayItem::recalculate(IMapView* view, bool /*force*/) {
  if (view == nullptr || !isItemVisible() || m_component == nullptr) return false;
  vitrel::StateMachine* states = view->getStateMachine();
  // The globe state is read only if the state table knows its id; without a state machine or that
  // id the map counts as flat.
  const bool globe = states != nullptr && states->IsValidId(vitrel::kStateTableBool, vitrel::kBoolStateGlobe) &&
                     states->GetBool(vitrel::kBoolStateGlobe);
  if (globe && !ZoomState().isShowInStateMode()) return false;
  StepItemAnimation(this, view);
  return true;
}

void MapSkeletonOverlayItem::setOwner(MapBaseOverlay* owner) {
  // The release must come before the base call, because releaseSkeleton finds the view through the
  // owner that the base is about to replace. Moving from one owner straight to another keeps the
  // component.
  if (owner == nullptr && getOwnerUnlocked() != nullptr) releaseSkeleton();
  MapBaseOverlayItem::setOwner(owner);
}

void MapSkeletonOverlayItem::setAnimatedValue(uint32_t attribute, double value) {
  // Attribute 0 is a uniform scale, so a value of 2 doubles all three axes. Other attributes have
  // no effect here.
  if (attribute == 0) pose().setScale3D(value, value, value);
}

// --- model data ------------------------------------------------------------

bool MapSkeletonOverlayItem::setBinaryData(const uint8_t* data, int32_t size, const std::string& uri) {
  VELD_LOGI(kLogTag, "[this=%p]setBinaryData int32_t:%i,uir:%s", this, size, uri.c_str());
  SKELETON_LOCKED();
  // A negative size is refused before the cast to unsigned, where -1 would become 4294967295.
  // Nothing has been changed at this point.
  if (m_component == nullptr || size < 0) return false;
  const bool result = m_component->setData(data, static_cast<uint32_t>(size), uri);
  if (!m_resourceUri.empty()) VELD_LOGI(kLogTag, "[this=%p]already has uir:%s", this, m_resourceUri.c_str());
  // Direct bytes replace a URI source. Clearing the pending flag keeps preloadData from starting
  // the old query over them. This happens even when the component refused the bytes, so a false
  // result also leaves the item without URI and bounds.
  m_resourceUri.clear();
  m_contextId = 0;
  m_uriLoadPending = false;
  m_effectiveScreenBound = Rect<int32_t>();
  m_givenScreenBound = Rect<int32_t>();
  m_pendingDataName.clear();
  return result;
}

bool MapSkeletonOverlayItem::setBinaryDataAndScreenBound(const uint8_t* data, int32_t size, const std::string& name,
                                                         const Rect<int32_t>& bound) {
  std::string n = name;
  if (n.empty()) n = std::string(kUnnamedDataPrefix) + std::to_string(g_nextDataId.fetch_add(1));
  Rect<int32_t> kept;
  {
    SKELETON_LOCKED();
    // setBinaryData clears the effective bound, so the present value is saved here and put back
    // after the call.
    kept = m_effectiveScreenBound;
  }
  VELD_LOGI("overlay.sksleton", "[this=%p]Screen Bound: %d, %d, %d, %d", this, bound.left, bound.right, bound.top,
            bound.bottom);
  const bool ok = setBinaryData(data, size, n);
  SKELETON_LOCKED();
  m_effectiveScreenBound = kept;
  // The name and the given bound are recorded only once the component has taken the data. On
  // failure both keep the state setBinaryData left. The name must be set after that call, which
  // clears it.
  if (ok) {
    m_pendingDataName = n;
    m_givenScreenBound = bound;
  }
  return ok;
}

bool MapSkeletonOverlayItem::setSkeletonResourceUri(const std::string& uri, int64_t contextId) {
  // The query string may carry the host's tokens: it stays out of the log.
  MapLogPrint(kMapLogDetail, kLogTag, __func__, __LINE__, "[this=%p]setSkeletonResourceUri: uri:%s,contextId:%ld",
              static_cast<void*>(this), SkeletonUriForLog(uri).c_str(), static_cast<long>(contextId));
  SKELETON_LOCKED();
  // An empty or repeated URI changes nothing, not even the context id, and still answers true. A
  // new URI is only recorded here; preloadData hands it to the component.
  if (!uri.empty() && uri != m_resourceUri) {
    m_resourceUri = uri;
    m_contextId = contextId;
    m_uriLoadPending = true;
    m_pendingDataName.clear();
    if (m_component != nullptr) m_component->setDataChanged(true);
  }
  return true;
}

void MapSkeletonOverlayItem::preloadData() {
  IMapView* view = ownerView();
  if (view == nullptr || m_component == nullptr) return;
  {
    // The lock covers the handover of the URI but not the cache status check at the end, which
    // runs after it is released.
    SKELETON_LOCKED();
    if (m_resourceUri.empty()) return;
    if (m_uriLoadPending) {
      // The view's effect-bundle cache downloads the archive; without one
      // the URI stays pending and every layout tries again.
      zrc::IMapResourceCache* cache = view->getMapResourceCache();
      if (cache == nullptr) {
        VELD_LOGI("overlay.sksleton", "[this=%p]getMapEffectBundleCache is NULL", this);
        return;
      }
      m_component->setEffectBundleCache(cache);
      m_component->setZipDataHttpQuery(m_resourceUri, m_contextId);
      // setZipDataHttpQuery clears the component's data, so it must run once per URI. With the
      // flag down, later calls skip to the status check and just poll for the result.
      m_uriLoadPending = false;
    }
  }
  vitrel::Framework* env = view->GetMapEnv();
  if (env == nullptr) return;
  m_component->checkEffectBundleCacheStatus(env);
}

bool MapSkeletonOverlayItem::prepareSkeleton(vitrel::Framework* framework) {
  return m_component != nullptr && m_component->prepareFrame(framework);
}

// --- settings forwarded to the component ----------------------------------

void MapSkeletonOverlayItem::setBorder(const vitrel::Vector4f& color, float width) {
  SKELETON_LOCKED();
  VELD_LOGI(kLogTag, "[this=%p]color:%f,%f,%f,%f width:%f", this, color.x, color.y, color.z, color.w, width);
  if (m_component == nullptr) return;
  // Colour channels are limited to 0..1, so 1.5 becomes 1 and -0.2 becomes 0. The width is stored
  // as given.
  auto clamp01 = [](float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); };
  m_component->borderColor = {clamp01(color.x), clamp01(color.y), clamp01(color.z), clamp01(color.w)};
  m_component->borderWidth = width;
}

std::string MapSkeletonOverlayItem::getSkeletonDataUri() const {
  SKELETON_LOCKED_READ();
  return m_component != nullptr ? m_component->getDataName() : std::string();
}

void MapSkeletonOverlayItem::setDebugMode(bool /*on*/) {
  SKELETON_LOCKED();
  VELD_LOGI(kLogTag, "[this=%p]DebugMode not support", this);
}

void MapSkeletonOverlayItem::releaseSkeleton() {
  std::unique_ptr<CMapSkeletonComponent> component;
  IMapView* view = nullptr;
  {
    SKELETON_LOCKED();
    view = ownerView();
    // Without a view nothing is released and the component stays for the destructor. After a
    // release, later calls end here too, so repeating the call is harmless.
    if (m_component == nullptr || view == nullptr) return;
    m_component->actions().removeEventListener(&m_componentCallback);
    component = std::move(m_component);
  }
  // Runs after the lock block, since on the render thread the teardown happens inside this call.
  destroyOnRenderThread(view, std::move(component));
}

void MapSkeletonOverlayItem::getScreenBound(float out[4]) const {
  SKELETON_LOCKED_READ();
  // Zeros are written first, so the caller gets defined values from each early return below.
  for (int i = 0; i < 4; ++i) out[i] = 0.0f;
  IMapView* view = ownerView();
  IMapViewPosture* posture = view != nullptr ? view->getPosture() : nullptr;
  if (posture == nullptr || m_component == nullptr) return;
  float width = 0, height = 0;
  posture->getScreenSize(width, height);
  // The order is left, top, right, bottom. The result is a pointer handed out by the component, so
  // it is copied while the lock is still held.
  const double* r = m_component->getScreenRect(width, height);
  for (int i = 0; i < 4; ++i) out[i] = static_cast<float>(r[i]);
}

void MapSkeletonOverlayItem::setIsClearZBuffer(bool on) {
  VELD_LOGI(kLogTag, "[this=%p]Scale ClearZBuffer : %d", this, on ? 1 : 0);
  SKELETON_LOCKED();
  if (m_component != nullptr) m_component->clearDepth = on;
}

void MapSkeletonOverlayItem::setResolveConflict(bool on) {
  VELD_LOGI(kLogTag, "[this=%p]ResolveConflict : %d", this, on ? 1 : 0);
  SKELETON_LOCKED();
  if (m_component != nullptr) m_component->resolveConflict = on;
}

void MapSkeletonOverlayItem::setResolveConflictAlpha(float alpha) {
  VELD_LOGI(kLogTag, "[this=%p]ResolveConflict Alpha : %f", this, alpha);
  SKELETON_LOCKED();
  if (m_component != nullptr) m_component->conflictAlpha = alpha;
}

void MapSkeletonOverlayItem::getModelBound2D(float out[4]) const {
  SKELETON_LOCKED_READ();
  if (m_component == nullptr) return;
  const BoundingBox3d& box = m_component->localModelBox;
  // An invalid box gives four zeros rather than the huge limits of an empty one. A valid box gives
  // min x, min y, max x, max y in model space.
  if (!BoundingBox3d::isValid(box)) {
    for (int i = 0; i < 4; ++i) out[i] = 0.0f;
    return;
  }
  out[0] = static_cast<float>(box.min[0]);
  out[1] = static_cast<float>(box.min[1]);
  out[2] = static_cast<float>(box.max[0]);
  out[3] = static_cast<float>(box.max[1]);
}

Coord3D<double> MapSkeletonOverlayItem::getDisplayPosition() const {
  IMapView* view = ownerView();
  const Placement at = m_placement.load();
  // In the ghost draw state the 3D position is used, but only if its x and y are both away from
  // zero. A 3D position of (0, 500) falls back to the ordinary one.
  if (view != nullptr && view->isGhostDrawState() && !NearZero(at.position3D.x) && !NearZero(at.position3D.y)) {
    return at.position3D;
  }
  return at.position;
}

bool MapSkeletonOverlayItem::SetBinaryIbl(const uint8_t* data, int32_t size, const std::string& uri) {
  VELD_LOGI(kLogTag, "[this=%p]SetIbl Texture dataSize:%i", this, size);
  // Arguments are tested before locking, so a bad call does not wait for other threads.
  if (data == nullptr || size < 1) return false;
  SKELETON_LOCKED();
  return m_component != nullptr && m_component->looks().SetBinaryIbl(data, size, uri);
}

namespace {
// Pixels of a width x height RGBA image need width * height * 4 bytes; a
// shorter buffer would be read past its end when the texture is made.
bool MaterialArgumentsValid(const std::string& name, const uint8_t* data, uint32_t length, uint32_t width,
                            uint32_t height) {
  // Shared by the material and the mesh setter; the name is whichever of the two they look up by.
  // For example, a 64 x 64 image needs 64 * 64 * 4 = 16384 bytes: exactly that or more passes,
  // 16383 fails.
  if (width == 0 || height == 0 || length == 0 || data == nullptr || name.empty()) return false;
  const uint64_t needed = static_cast<uint64_t>(width) * height * 4u;
  return length >= needed;
}
}  // namespace

bool MapSkeletonOverlayItem::setSkeletonMaterial(const std::string& materialName, const uint8_t* data, uint32_t length,
                                                 uint32_t width, uint32_t height) {
  VELD_LOGI(kLogTag, "[this=%p]SetReplaceTexture materialName:%s,dataLength:%i,width:%i,height:%i", this,
            materialName.c_str(), static_cast<int>(length), static_cast<int>(width), static_cast<int>(height));
  if (!MaterialArgumentsValid(materialName, data, length, width, height)) return false;
  SKELETON_LOCKED();
  return m_component != nullptr && m_component->looks().setSkeletonMaterial(materialName, data, length, width, height);
}

bool MapSkeletonOverlayItem::setSkeletonMeshMaterial(const std::string& meshName, const uint8_t* data, uint32_t length,
                                                     uint32_t width, uint32_t height) {
  VELD_LOGI(kLogTag, "[this=%p]SetReplaceTexture meshName:%s,dataLength:%i,width:%i,height:%i", this, meshName.c_str(),
            static_cast<int>(length), static_cast<int>(width), static_cast<int>(height));
  if (!MaterialArgumentsValid(meshName, data, length, width, height)) return false;
  SKELETON_LOCKED();
  return m_component != nullptr && m_component->looks().setSkeletonMeshMaterial(meshName, data, length, width, height);
}

bool MapSkeletonOverlayItem::setRenderMode(int32_t mode) {
  SKELETON_LOCKED();
  return m_component != nullptr && m_component->setRenderMode(mode);
}

int32_t MapSkeletonOverlayItem::getRenderMode() const {
  SKELETON_LOCKED_READ();
  // A released item reports mode 0, so it no longer makes the overlay announce a clear.
  return m_component != nullptr ? m_component->getRenderMode() : 0;
}

void MapSkeletonOverlayItem::setCollisionProperty(int32_t mask) {
  SKELETON_LOCKED();
  if (m_component != nullptr) m_component->setCollisionProperty(mask);
}

void MapSkeletonOverlayItem::setCustomBox(int16_t width, int16_t height) {
  SKELETON_LOCKED();
  m_customBoxWidth = width;
  m_customBoxHeight = height;
}

void MapSkeletonOverlayItem::getCustomBox(int16_t& width, int16_t& height) const {
  SKELETON_LOCKED_READ();
  width = m_customBoxWidth;
  height = m_customBoxHeight;
}

bool MapSkeletonOverlayItem::isRenderStateActive() const {
  SKELETON_LOCKED_READ();
  IMapView* view = ownerView();
  if (m_component == nullptr || view == nullptr) return false;
  return m_component->isFrameworkActive(view->GetMapEnv());
}

bool MapSkeletonOverlayItem::getGeoBoundingBox(double out[6]) const {
  SKELETON_LOCKED_READ();
  if (m_component == nullptr) return false;
  const BoundingBox3d& box = m_component->worldModelBox;
  // The raw corners are written before the validity test, so out is filled even when the answer is
  // false. Callers must go by the return value.
  for (int i = 0; i < 3; ++i) {
    out[i] = box.min[i];
    out[3 + i] = box.max[i];
  }
  if (!BoundingBox3d::isValid(box)) return false;
  // Only a valid box is converted, overwriting the raw values: x and y of each corner become
  // longitude and latitude, z goes through ConvertScreenLength. The min corner fills out[0] to
  // out[2], the max corner out[3] to out[5].
  Pixel20ToLonLat(box.min[0], box.min[1], true, out[0], out[1]);
  Pixel20ToLonLat(box.max[0], box.max[1], true, out[3], out[4]);
  out[2] = ConvertScreenLength(0, box.min[2]);
  out[5] = ConvertScreenLength(0, box.max[2]);
  return true;
}

void MapSkeletonOverlayItem::setScreenBound(const Rect<int32_t>& bound) {
  SKELETON_LOCKED();
  m_givenScreenBound = bound;
}

bool MapSkeletonOverlayItem::hasScreenBoundOrPendingData() const {
  // The owner mutex is recursive, so callers inside a locked operation may
  // ask as well; the string is never read while another thread writes it.
  SKELETON_LOCKED_READ();
  // Either condition is enough: a valid effective bound, or the name left by a successful
  // setBinaryDataAndScreenBound. New bytes or a new URI clear that name.
  if (m_effectiveScreenBound.isValid()) return true;
  return !m_pendingDataName.empty();
}

bool MapSkeletonOverlayItem::getBoundingBox(double out[6]) const {
  SKELETON_LOCKED_READ();
  if (m_component == nullptr) return false;
  const BoundingBox3d& box = m_component->localModelBox;
  for (int i = 0; i < 3; ++i) {
    out[i] = box.min[i];
    out[3 + i] = box.max[i];
  }
  // As in getGeoBoundingBox, out already holds the corners when this answers false; here they stay
  // in model space.
  return BoundingBox3d::isValid(box);
}

void MapSkeletonOverlayItem::setUnzipCallback(const CMapSkeletonComponent::UnzipCallback& callback) {
  if (m_component != nullptr) m_component->setUnzipCallback(callback);
}

bool MapSkeletonOverlayItem::SetMeshPartDesc(const std::string& meshName, bool visible, float alpha) {
  VELD_LOGI(kLogTag, "[this=%p]SetMeshPartDesc meshName:%s MeshPartDesc:[%f,%d]", this, meshName.c_str(), alpha,
            visible ? 1 : 0);
  if (meshName.empty()) return false;
  SKELETON_LOCKED();
  return m_component != nullptr && m_component->looks().setMeshPartDesc(meshName, visible, alpha);
}

bool MapSkeletonOverlayItem::setSkeletonMaterialByOverlayTexture(const std::string& materialName,
                                                                 IOverlayTexture* texture, bool forMesh) {
  VELD_LOGI(kLogTag, "[this=%p]setSkeletonMaterialByOverlayTexture materialName:%s formesh:%d", this,
            materialName.c_str(), forMesh ? 1 : 0);
  if (texture == nullptr || materialName.empty()) return false;
  // The component's layer does not know overlay textures: it gets the
  // render texture along.
  const vitrel::SmartPtr<vitrel::Texture> render = texture->GetTexture();
  // render keeps its reference until the method returns, so the raw pointer passed below stays
  // valid throughout the call.
  SKELETON_LOCKED();
  return m_component != nullptr &&
         m_component->looks().setSkeletonMaterialByOverlayTexture(materialName, texture, forMesh, render.Get());
}

// --- listener notifications ------------------------------------------------

void MapSkeletonOverlayItem::notifySkeletonStatus() {
  constexpr int32_t kFirstStatus = 1;
  constexpr int32_t kLastStatus = 6;
  if (m_component == nullptr) return;
  const int32_t status = m_component->statusCode;
  // Codes 1 to 6 are reported; the initial 0 and anything outside the range stay silent. The code
  // is not reset here, so another call with the same code notifies again.
  if (status < kFirstStatus || status > kLastStatus) return;
  // The shared pointer keeps the listener alive through notify even if it is replaced meanwhile.
  std::shared_ptr<OverlayItemListener> listener = Listeners().getItemListenerShared();
  if (listener == nullptr) return;
  OverlayItemListenerData data;
  data.value = status;
  listener->notify(getProxy(), &data, kItemEventSkeletonStatus, nullptr);
}

// Target of the callback registered in the constructor. The status is passed on unfiltered, so
// despite the event's name a listener also hears of nodes that could not start or were removed,
// and must look at the second value.
void MapSkeletonOverlayItem::onComponentEvent(int32_t nodeId, int32_t status) {
  DurationMonitor monitor(__FILE__, __LINE__, nullptr);
  OverlayItemListener* listener = Listeners().getItemListener();
  if (listener == nullptr) return;
  // Node id first, status second. The array lives on this stack frame, so a listener that needs
  // the values after notify returns must copy them.
  int32_t values[2] = {nodeId, status};
  OverlayItemListenerData data;
  listener->notify(getProxy(), &data, kItemEventSkeletonNodeFinished, values);
}

}  // namespace veld
