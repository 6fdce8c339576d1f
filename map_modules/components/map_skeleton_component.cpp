/*
 * Loads a skeletal model, places it on the map and hands it to the renderer once per frame. Model
 * bytes come either from a URI, fetched through the bundle cache, or from setData(), which parks
 * them until the next frame; both ways end in initSkeleton(). From there update() drives
 * everything: it waits until the model is ready, takes over animated values, builds the matrices
 * and calls layout(). The resource holder carries position, heading, scale and alpha between these
 * steps, while m_initialised says that loading was tried and m_dataSet that it succeeded. Setting
 * a URI or new bytes clears the configuration, so the configuration has to be set afterwards.
 */
#include "map_modules/components/map_skeleton_component.h"

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <utility>

#include "glyph/resource/map_resource_cache.h"
#include "glyph/text/string_hash_key.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/param/core_frame_requests.h"
#include "map_base/core/param/custom_model_api.h"
#include "map_modules/components/animation_attribute.h"
#include "qtk/codec/zip_archive.h"
#include "qtk/geo_converter.h"
#include "render/base/engine_types.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"
#include "render/system/technique.h"

namespace veld {

namespace {

// Archives packed on macOS can carry this folder of metadata files, whose names end like those of
// the real entries.
constexpr char kMacMetadataDir[] = "__MACOSX/";
constexpr size_t kModelSuffixLength = 4;
constexpr uint32_t kUnzipChunkBytes = 64u << 10;
// The corner a point with w near 0 stands for.
constexpr double kUnprojectedCorner = -1000.0;
constexpr double kProjectedWEpsilon = 1e-13;
constexpr float kSkeletonDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kUprightDegrees = 90.0f;
// The frame request key of skeleton components.
constexpr int32_t kSkeletonFrameRequestKey = 23;
// Tolerance of the in-view test, level-20 world pixels.
constexpr double kSkeletonInViewTolerance = 1e-7;

#define SKELETON_LOG(...) SkeletonComponentLog(kSkeletonLogInfo, __func__, __LINE__, __VA_ARGS__)
#define SKELETON_DETAIL(...) SkeletonComponentLog(kSkeletonLogDetail, __func__, __LINE__, __VA_ARGS__)
#define SKELETON_ERROR(...) SkeletonComponentLog(kSkeletonLogError, __func__, __LINE__, __VA_ARGS__)

// The length test comes first because text.size() - n would wrap around for a text shorter than
// the suffix.
bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The name must be longer than the suffix: "a.dat" passes, a bare ".dat" does not.
bool IsModelEntry(const std::string& name) {
  if (name.find(kMacMetadataDir) != std::string::npos) return false;
  return name.size() > kModelSuffixLength && (EndsWith(name, ".dat") || EndsWith(name, ".ske"));
}

// Reads the entry `name` whole into `out` (the block takes a C allocation
// over); false when it cannot be allocated, on a read error or checksum
// failure, and when the entry's bytes differ from its listed size.
void CopyBox(const vitrel::AABBox3d& box, BoundingBox3d* out) {
  out->min[0] = box.minimum.x;
  out->min[1] = box.minimum.y;
  out->min[2] = box.minimum.z;
  out->max[0] = box.maximum.x;
  out->max[1] = box.maximum.y;
  out->max[2] = box.maximum.z;
}

// The listed size sets the allocation and is also what the bytes read are checked against, so
// `out` is touched only after the whole entry has been read and verified.
bool ReadEntry(vitrel::ZipArchive& archive, const char* name, uint32_t expected, vitrel::DataBlock* out) {
  if (expected == 0 || expected > kSkeletonMaxEntryBytes) return false;
  if (!archive.LocateFile(name)) return false;
  std::unique_ptr<vitrel::ZipReadStream> stream = archive.OpenCurrentFile();
  if (!stream) return false;
  // Allocated with malloc because the block takes over a C allocation; until release() below, the
  // deleter frees it on each early return.
  std::unique_ptr<uint8_t, decltype(&free)> buffer(static_cast<uint8_t*>(malloc(expected)), &free);
  if (!buffer) {
    stream->FinishedReading();
    return false;
  }
  // An entry listed with 100,000 bytes is asked for in pieces of at most 65,536, and then once
  // more with one spare byte that has to report the end. `filled` cannot pass `expected`, since a
  // byte read into `extra` ends the function.
  uint32_t filled = 0;
  for (;;) {
    const uint32_t room = expected - filled;
    uint8_t extra = 0;
    // One byte of room past the listed size shows an entry that is longer.
    const int32_t n = room != 0 ? stream->ReadDataWithBuffer(buffer.get() + filled, std::min(room, kUnzipChunkBytes))
                                : stream->ReadDataWithBuffer(&extra, 1);
    if (n < 0 || (room == 0 && n > 0)) {
      stream->FinishedReading();
      return false;
    }
    if (n == 0) break;
    filled += static_cast<uint32_t>(n);
  }
  // A stream that ended early is caught here, by a `filled` below the listed size.
  if (stream->FinishedReading() != 0 || filled != expected) return false;
  void* bytes = buffer.release();
  uint32_t length = filled;
  // SetData frees an earlier model entry the block held.
  if (!out->SetData(bytes, length, vitrel::kDataBlockTakeOver)) {
    // Ownership had already left the smart pointer, so a refused buffer has to be freed by hand.
    free(bytes);
    return false;
  }
  return true;
}

// A point inside the rectangle widened by the in-view tolerance.
bool SkeletonPointInRect(const maco::RectD& rect, double x, double y) {
  return x >= rect.x0 - kSkeletonInViewTolerance && x <= rect.x1 + kSkeletonInViewTolerance &&
         y >= rect.y0 - kSkeletonInViewTolerance && y <= rect.y1 + kSkeletonInViewTolerance;
}

// World length of the screen pixel right of (x, y), on the plane at the
// camera-relative height z.
double PixelGroundLength(vitrel::Camera* camera, float x, float y, float z) {
  vitrel::Vector3d a, b;
  camera->ScreenToWorld(a, vitrel::Vector2f{x, y}, z);
  camera->ScreenToWorld(b, vitrel::Vector2f{x + 1.0f, y}, z);
  return hypot(b.x - a.x, b.y - a.y);
}

// The box's eight corners through model, view and projection (clip space);
// false when the box is not valid.
bool SkeletonClipCorners(const BoundingBox3d& box, const vitrel::Matrix4x4f& model, const vitrel::Matrix4x4f& view,
                         const vitrel::Matrix4x4f& projection, vitrel::Vector4f (&out)[8]) {
  if (!BoundingBox3d::isValid(box)) return false;
  vitrel::Matrix4x4f mvp;
  vitrel::Matrix4x4f::Multiply(mvp, model, view);
  vitrel::Matrix4x4f::Multiply(mvp, mvp, projection);
  // The bits of `corner` choose the side on each axis: corner 5 (binary 101) takes the maximum x,
  // the minimum y and the maximum z.
  for (int corner = 0; corner < 8; ++corner) {
    const float p[4] = {static_cast<float>((corner & 1) ? box.max[0] : box.min[0]),
                        static_cast<float>((corner & 2) ? box.max[1] : box.min[1]),
                        static_cast<float>((corner & 4) ? box.max[2] : box.min[2]), 1.0f};
    out[corner] = vitrel::Matrix4x4f::TransformVector4(p, mvp);
  }
  return true;
}

// The smallest rectangle holding the points added to it.
struct SkeletonPointSpan {
  double minX = 0, maxX = 0, minY = 0, maxY = 0;
  bool empty = true;
  // The first point sets all four limits through `empty`; without that the zero defaults would
  // pull the origin into each span.
  void add(double x, double y) {
    if (empty || x < minX) minX = x;
    if (empty || x > maxX) maxX = x;
    if (empty || y < minY) minY = y;
    if (empty || y > maxY) maxY = y;
    empty = false;
  }
};

}  // namespace

// Compares how much ground one pixel covers at the model with the same at the viewport centre, on
// the plane at the model's height. Where a pixel spans 2 units at the model and 1 at the centre
// the result is 2, which makes up for the model looking smaller with distance. A result of 1 means
// no correction and is the answer whenever something cannot be measured.
float SkeletonPerspectiveScale(vitrel::Camera* camera, const double world[3]) {
  if (camera == nullptr) return 1.0f;
  vitrel::Vector3f screen;
  if (!camera->WorldToScreen(screen, vitrel::Vector3d(world[0], world[1], world[2]), true)) return 1.0f;
  const vitrel::CameraViewport& viewport = camera->GetViewport();
  const float height = static_cast<float>(world[2] - camera->GetOrigin().z);
  const double atModel = PixelGroundLength(camera, screen.x, screen.y, height);
  const double atCentre =
      PixelGroundLength(camera, viewport.x + 0.5f * viewport.width, viewport.y + 0.5f * viewport.height, height);
  // The negated comparisons also turn away a zero length, so the division below cannot fail.
  if (!std::isfinite(atModel) || !std::isfinite(atCentre) || !(atModel > 0.0) || !(atCentre > 0.0)) return 1.0f;
  return static_cast<float>(atModel / atCentre);
}

// Strict on each axis, so a box that is flat in one direction counts as invalid.
bool BoundingBox3d::isValid(const BoundingBox3d& box) {
  return box.min[0] < box.max[0] && box.min[1] < box.max[1] && box.min[2] < box.max[2];
}

CMapSkeletonComponent::CMapSkeletonComponent() : CMapSkeletonComponent(vitrel::SmartPtr<SkeletonData>()) {}

// m_holder is a plain pointer into the holder handed to the base class, so it is valid only as
// long as the base keeps that same object. Without a data item the component still gets its
// holder, but no model source.
CMapSkeletonComponent::CMapSkeletonComponent(const vitrel::SmartPtr<SkeletonData>& data)
    : MapComponent(vitrel::SmartPtr<MapData>(data.Get())) {
  setKind(kComponentKindSkeleton);
  auto holder = std::make_shared<SkeletonResourceHolder>();
  m_holder = holder.get();
  setResourceHolder(std::move(holder));
  borderColor = {0.337f, 0.514f, 0.91f, 1.0f};
  SKELETON_LOG("[this=%p]CMapSkeletonComponent new", static_cast<void*>(this));
  if (!data) return;
  // The order matters: setting the URI clears the configuration, so the configuration text has to
  // follow it, and the holder's scale and alpha can be read only after that text has been parsed.
  setZipDataHttpQuery(data->m_resourceUrl, 0);
  setConfigWithString(data->configuration);
  m_holder->position[0] = data->position.x;
  m_holder->position[1] = data->position.y;
  m_holder->position[2] = data->position.z;
  m_holder->scale = m_config.scale();
  m_holder->alpha = m_config.alpha();
}

CMapSkeletonComponent::~CMapSkeletonComponent() {
  SKELETON_LOG("[this=%p]CMapSkeletonComponent delete", static_cast<void*>(this));
  clearDataAndSkeleton();
  m_actions.discardTasks();
}

// --- the instance -----------------------------------------------------------------------

renderer::SkeletonFactory* CMapSkeletonComponent::findFactory(vitrel::Framework* framework) const {
  if (m_factory != nullptr) return m_factory;
  if (framework == nullptr) return nullptr;
  vitrel::SmartPtr<maco::ModelApiFactory> models = maco::FindModelApiFactory(framework);
  // The view's custom component owns the factory for the view's life.
  return models ? models->GetSkeletonFactory() : nullptr;
}

// Does nothing when an instance exists. The factory that made the instance is remembered, so that
// destroySkeleton() gives it back to the same one; m_actions gets the plain pointer and has to be
// detached when the instance goes.
void CMapSkeletonComponent::createSkeleton(vitrel::Framework* framework) {
  if (m_skeleton) return;
  renderer::SkeletonFactory* factory = findFactory(framework);
  SKELETON_DETAIL("[this=%p]create m_skeletonFactory:%p", static_cast<void*>(this), static_cast<void*>(factory));
  if (factory == nullptr) return;
  m_skeleton = factory->CreateSkeletonInstance();
  m_usedFactory = m_skeleton ? factory : nullptr;
  m_actions.attach(m_skeleton.get());
  SKELETON_LOG("[this=%p]createSkeleton m_skeleton:%p", static_cast<void*>(this), static_cast<void*>(m_skeleton.get()));
  m_initialised = false;
}

void CMapSkeletonComponent::initSkeleton(vitrel::Framework* framework, const std::string& key,
                                         vitrel::DataBlock& block) {
  if (!m_skeleton) return;
  SKELETON_LOG("[this=%p]initSkeleton", static_cast<void*>(this));
  m_skeleton->SetKeepEntity(m_keepEntity);
  m_dataSet = m_skeleton->SetData(framework, key, block);
  if (m_dataSet) m_skeleton->SetRenderMode(m_renderMode);
  SKELETON_LOG("[this=%p]m_setSkeletonDataSuccess:%i", static_cast<void*>(this), m_dataSet ? 1 : 0);
  if (m_dataSet) {
    // The animations are read again once the model is ready.
    m_infoPending = true;
    m_actions.setAnimations({}, false);
    m_dataName = key;
  }
  m_currentAnimation.clear();
  // Set even when the data was refused, so that checkEffectBundleCacheStatus() does not load the
  // same model again in each frame. prepareFrame() tests m_dataSet separately and keeps such a
  // model from being drawn.
  m_initialised = true;
}

// Leaves the component as it was before createSkeleton(), so the next update() can build a new
// instance. The URI, the configuration and the resolved name stay.
void CMapSkeletonComponent::destroySkeleton() {
  if (!m_skeleton) return;
  SKELETON_LOG("[this=%p]destroySkeleton m_skeleton:%p", static_cast<void*>(this),
               static_cast<void*>(m_skeleton.get()));
  if (m_usedFactory != nullptr) {
    m_usedFactory->DestroySkeletonInstance(std::move(m_skeleton));
  }
  m_skeleton.reset();
  m_usedFactory = nullptr;
  m_initialised = m_dataSet = false;
  m_looks.setApplied(false);
  m_infoPending = false;
  m_actions.attach(nullptr);
}

// --- model data -------------------------------------------------------------------------

bool CMapSkeletonComponent::setZipDataHttpQuery(const std::string& uri, int64_t contextId) {
  if (uri.empty()) return false;
  SKELETON_DETAIL("[this=%p]setZipDataHttpQuery url:%s", static_cast<void*>(this), SkeletonUriForLog(uri).c_str());
  // Drops waiting bytes, the configuration and queued actions, but not a model already on display.
  // Nothing is fetched here; the first update() that gets past its visibility test starts that.
  clearData();
  m_queryUri = uri;
  m_queryContextId = contextId;
  return true;
}

// Copies the bytes, so the caller's buffer may go after the call. They wait in m_pending for
// doSetData(), which runs at the next prepareFrame(), where a framework is at hand.
bool CMapSkeletonComponent::setData(const uint8_t* data, uint32_t size, std::string uri) {
  if (data == nullptr || size == 0) return false;
  SKELETON_DETAIL("[this=%p]setData dataSize:%i,uri:%s", static_cast<void*>(this), static_cast<int>(size),
                  SkeletonUriForLog(uri).c_str());
  clearData();
  m_pending.assign(data, data + size);
  m_dataUri = std::move(uri);
  return true;
}

// The result tells whether the archive could be opened; an entry that is too large or unreadable
// is logged and skipped. When several entries qualify, each one read replaces the one before, so
// the last readable one stays in `out`.
bool UnzipSkeletonModel(const uint8_t* data, uint32_t size, vitrel::DataBlock* out) {
  if (data == nullptr || size == 0 || out == nullptr) return false;
  SKELETON_LOG("[this=%p]UnzipSkeletonFile dataSize:%i", static_cast<const void*>(out), static_cast<int>(size));
  vitrel::ZipArchive archive(data, size);
  if (archive.GetOpenError() != 0) return false;
  uint32_t count = 0;
  vitrel::ZipEntryInfo* entries = archive.ListEntries(&count);
  std::unique_ptr<vitrel::ZipEntryInfo, std::function<void(vitrel::ZipEntryInfo*)>> listing(
      entries, [count](vitrel::ZipEntryInfo* e) { vitrel::ZipArchive::FreeEntryList(e, count); });
  SKELETON_LOG("[this=%p]unFileCount:%u", static_cast<const void*>(out), count);
  for (uint32_t i = 0; entries != nullptr && i < count; ++i) {
    if (entries[i].name == nullptr) continue;
    const std::string name(entries[i].name);
    if (!IsModelEntry(name)) continue;
    if (entries[i].uncompressed_size > kSkeletonMaxEntryBytes) {
      SKELETON_ERROR("[this=%p]model entry too large: %u", static_cast<const void*>(out), entries[i].uncompressed_size);
      continue;
    }
    if (!ReadEntry(archive, entries[i].name, entries[i].uncompressed_size, out)) {
      SKELETON_ERROR("[this=%p]model entry unreadable", static_cast<const void*>(out));
    }
  }
  archive.Close();
  return true;
}

// Called by each update() and returns true once loading has been tried, also for an instance
// filled through setData(). A bundle that has not arrived gives false, and the next update() asks
// again.
bool CMapSkeletonComponent::checkEffectBundleCacheStatus(vitrel::Framework* framework) {
  if (m_skeleton && m_initialised) return true;
  if (m_effectBundleCache == nullptr || m_queryUri.empty()) return false;
  if (!m_skeleton) createSkeleton(framework);
  if (!m_skeleton) return false;
  m_resolvedName = m_effectBundleCache->ResolveUri(m_queryUri, nullptr, nullptr);
  if (m_skeleton->HasSharedData(m_resolvedName)) {
    // Another instance of the view holds the model: no download.
    vitrel::DataBlock empty;
    initSkeleton(framework, m_resolvedName, empty);
    return true;
  }
  zrc::CZvBundleParams params;
  params.bundleType = kSkeletonBundleType;
  params.requestTag = m_queryContextId;
  vitrel::SmartPtr<zrc::MapEffectBundle> bundle = m_effectBundleCache->GenerateBundleAsync(m_queryUri, params);
  if (!bundle || bundle->IsFailed()) return false;
  auto* binary = dynamic_cast<zrc::MapCommonBinaryBundle*>(bundle.Get());
  if (binary == nullptr || !binary->HasData()) return false;
  const uint8_t* bytes = binary->GetData();
  const size_t size = binary->GetSize();
  // The data block and the unzip calls take 32-bit lengths, so a larger bundle is refused here and
  // not cut short by the cast below.
  if (bytes == nullptr || size == 0 || size > UINT32_MAX) return false;
  vitrel::DataBlock block(vitrel::kDataBlockTakeOver);
  const uint32_t length = static_cast<uint32_t>(size);
  // Three ways to get the model out of the bundle: an unzip function set on the component goes
  // first, then a configured data type other than 0 takes the bytes as they are, and otherwise the
  // built-in ZIP reader looks for the model entry.
  if (m_unzip) {
    std::vector<uint8_t> model;
    if (!m_unzip(bytes, length, &model)) {
      SKELETON_ERROR("[this=%p]UnzipSkeletonFile Falid. dataSize:%i", static_cast<void*>(this),
                     static_cast<int>(length));
      return false;
    }
    if (!model.empty() && model.size() <= UINT32_MAX) {
      block.SetData(model.data(), static_cast<uint32_t>(model.size()), vitrel::kDataBlockCopy);
    }
  } else if (m_config.dataType() != 0) {
    // The bundle is the model itself.
    block.SetData(const_cast<uint8_t*>(bytes), length, vitrel::kDataBlockCopy);
  } else if (!UnzipSkeletonModel(bytes, length, &block)) {
    SKELETON_ERROR("[this=%p]UnzipSkeletonFile Falid. dataSize:%i", static_cast<void*>(this), static_cast<int>(length));
    return false;
  }
  initSkeleton(framework, m_resolvedName, block);
  // Comes last because `bytes` points into the bundle: the block must have its own data before the
  // bundle may be reclaimed.
  bundle->SetReclaimImmediately();
  return true;
}

// Resolves the URI again and compares the name with the one the model was loaded under. When they
// differ the instance is dropped, and the next update() loads the new resource. An empty
// m_resolvedName means that no load was tried yet, so there is nothing to compare.
void CMapSkeletonComponent::checkResourceUpdate() {
  if (m_effectBundleCache == nullptr || m_queryUri.empty() || m_resolvedName.empty()) return;
  const std::string now = m_effectBundleCache->ResolveUri(m_queryUri, nullptr, nullptr);
  if (now == m_resolvedName) return;
  destroySkeleton();
  m_actions.replayOnReload();
  m_resolvedName = now;
}

void CMapSkeletonComponent::doSetData(vitrel::Framework* framework) {
  if (m_pending.empty()) return;
  // createSkeleton() keeps an existing instance, so the tracks of the old model have to be stopped
  // and removed before new data goes into it.
  if (m_skeleton) {
    m_skeleton->StopAllAnimationTrack();
    m_skeleton->RemoveAllAnimationTrack();
    m_actions.forgetTrack();
  }
  SKELETON_LOG("[this=%p]doSetData m_dataSize:%zu", static_cast<void*>(this), m_pending.size());
  createSkeleton(framework);
  // Without an instance the bytes stay in m_pending, and the next frame tries again.
  if (!m_skeleton) return;
  std::string key = m_dataUri;
  // Models are looked up by name, so bytes without a URI get a unique one and are not mistaken for
  // another component's model.
  if (key.empty()) key = "skeleton_uri_" + std::to_string(vitrel::NextUniqueId());
  vitrel::DataBlock block(vitrel::kDataBlockCopy);
  block.SetData(m_pending.data(), static_cast<uint32_t>(m_pending.size()), vitrel::kDataBlockCopy);
  initSkeleton(framework, key, block);
  m_pending.clear();
  m_pending.shrink_to_fit();
}

// Waiting bytes are loaded first, so a new model can replace the old one within the same frame.
// Returns true only when the model can be drawn now, and then refreshes the local box, the current
// animation's name and the playing flag that update() reads.
bool CMapSkeletonComponent::prepareFrame(vitrel::Framework* framework) {
  doSetData(framework);
  if (!m_skeleton || !m_initialised || !m_dataSet) return false;
  if (!m_skeleton->IsDataReady(std::string())) {
    // A parsed model still needs its buffers made on the render side.
    m_skeleton->Update(framework);
    if (!m_skeleton->IsDataReady(std::string())) return false;
  }
  vitrel::AABBox3d box;
  if (m_skeleton->GetBox(box, false)) CopyBox(box, &localModelBox);
  m_currentAnimation = m_skeleton->GetCurrentAnimation(m_actions.currentTrackId());
  m_playing = m_skeleton->IsPlaying();
  return true;
}

bool CMapSkeletonComponent::isDataLoaded(const std::string& name) const {
  return m_skeleton && m_skeleton->IsDataReady(name);
}

// `out` is left unchanged when the result is false.
bool CMapSkeletonComponent::getModelBox(BoundingBox3d& out, bool world) const {
  if (!m_skeleton) return false;
  vitrel::AABBox3d box;
  if (!m_skeleton->GetBox(box, world)) return false;
  CopyBox(box, &out);
  return true;
}

// Resets what belongs to the model data but leaves the instance, m_queryUri and m_resolvedName
// alone; clearDataAndSkeleton() is the call that also removes the instance.
void CMapSkeletonComponent::clearData() {
  SKELETON_LOG("[this=%p]clearData", static_cast<void*>(this));
  m_config.reset();
  m_pending.clear();
  m_pending.shrink_to_fit();
  m_dataUri.clear();
  localModelBox = BoundingBox3d();
  worldModelBox = BoundingBox3d();
  m_actions.discardTasks();
}

void CMapSkeletonComponent::clearDataAndSkeleton() {
  SKELETON_LOG("[this=%p]clearDataAndSkeleton", static_cast<void*>(this));
  // The holder goes back to the item's position and the configured scale and alpha. This has to
  // happen before clearData(), which resets the configuration those two values are read from.
  if (auto* data = dynamic_cast<SkeletonData*>(getData())) {
    m_holder->position[0] = data->position.x;
    m_holder->position[1] = data->position.y;
    m_holder->position[2] = data->position.z;
    m_holder->scale = m_config.scale();
    m_holder->alpha = m_config.alpha();
  }
  clearData();
  m_looks.clearPack();
  m_dataName.clear();
  destroySkeleton();
}

// --- configuration ----------------------------------------------------------------------

bool CMapSkeletonComponent::setConfigWithString(const std::string& json) {
  if (json.empty()) return false;
  SKELETON_DETAIL("[this=%p]setConfigWithString %zu bytes", static_cast<void*>(this), json.size());
  // Settings are reset before parsing, so those of an earlier text do not linger; an empty text
  // returns above and changes nothing.
  m_config.reset();
  m_config.parseJson(json);
  applyConfig();
  return true;
}

bool CMapSkeletonComponent::setConfig(const CMapSkeletonConfig& config) {
  SKELETON_LOG("[this=%p]setConfig", static_cast<void*>(this));
  m_config = config;
  applyConfig();
  return true;
}

// Copies the configuration into the fields that layout() hands to the model. The alpha set here
// lasts until the next update(), which puts the holder's alpha in its place.
void CMapSkeletonComponent::applyConfig() {
  alpha = m_config.alpha();
  const float* border = m_config.borderColor();
  borderColor = {border[0], border[1], border[2], border[3]};
  borderWidth = m_config.borderWidth();
  m_actions.configure(m_config.actionNames(), m_config.repeatTimes(), m_config.hasActions());
  m_looks.setIblUri(m_config.iblUri());
}

bool CMapSkeletonComponent::hasLightingSetup() const {
  return m_renderMode != 0 || m_looks.hasIblPack() || !m_looks.getIblUri().empty() || m_looks.isIblApplied();
}

// Only stores the mode; layout() passes it to the instance in each frame, so it may be set before
// a model exists.
bool CMapSkeletonComponent::setRenderMode(int32_t mode) {
  SKELETON_LOG("[this=%p]Render Mode: %d", static_cast<void*>(this), mode);
  m_renderMode = mode;
  return true;
}

bool CMapSkeletonComponent::setCollisionProperty(int32_t mask) {
  SKELETON_LOG("[this=%p]Collision Mask: %d", static_cast<void*>(this), mask);
  m_collisionMask = mask;
  return true;
}

void CMapSkeletonComponent::setBlendColor(const vitrel::Vector4f& color) {
  blendColor = color;
  if (m_skeleton) m_skeleton->SetBlendColor(color);
}

// --- frame ------------------------------------------------------------------------------

const double* CMapSkeletonComponent::getScreenRect(double width, double height) {
  // Four zeros are the answer when the box is invalid or a corner cannot be projected. The
  // returned pointer is to a member array that the next call overwrites.
  for (double& v : m_screenRect) v = 0.0;
  vitrel::Vector4f corners[8];
  if (!SkeletonClipCorners(localModelBox, modelMatrix, viewMatrix, projectionMatrix, corners)) return m_screenRect;
  SkeletonPointSpan span;
  for (const vitrel::Vector4f& c : corners) {
    // A corner at or behind the camera has no usable screen position, so the whole rectangle is
    // given up. Written as a negation, the test also catches a NaN.
    if (!(c.w > 0.0f) || !isfinite(c.w)) return m_screenRect;
    // Maps -1..1 to pixels and flips y, because clip space points up and the screen down. In a
    // view of 800 by 600, the projected point (0.5, 0.5) lands at x 600, y 150.
    span.add((c.x / c.w + 1.0) * 0.5 * width, (1.0 - c.y / c.w) * 0.5 * height);
  }
  m_screenRect[0] = span.minX;
  m_screenRect[1] = span.minY;
  m_screenRect[2] = span.maxX;
  m_screenRect[3] = span.maxY;
  return m_screenRect;
}

// Unlike getScreenRect(), this does not give up on a corner behind the camera: it divides by any w
// that is not near 0 and puts a fixed far corner in for the rest. At a width of 800 that
// substitute lies at x = (0.5 * -1000 + 0.5) * 800 = -399,600, so the bound reaches far off
// screen. An invalid box gives a default bound.
SkeletonScreenBound SkeletonScreenBoundOf(const CMapSkeletonComponent& component, double width, double height) {
  SkeletonScreenBound out;
  vitrel::Vector4f corners[8];
  if (!SkeletonClipCorners(component.localModelBox, component.modelMatrix, component.viewMatrix,
                           component.projectionMatrix, corners)) {
    return out;
  }
  SkeletonPointSpan span;
  for (const vitrel::Vector4f& c : corners) {
    const bool projected = fabs(c.w) > kProjectedWEpsilon;
    span.add(projected ? c.x / c.w : kUnprojectedCorner, projected ? c.y / c.w : kUnprojectedCorner);
  }
  out.left = (0.5 * span.minX + 0.5) * width;
  // The largest projected y is the highest point, so it gives the top edge, and the smallest gives
  // the bottom.
  out.top = (0.5 - 0.5 * span.maxY) * height;
  out.right = (0.5 * span.maxX + 0.5) * width;
  out.bottom = (0.5 - 0.5 * span.minY) * height;
  return out;
}

bool CMapSkeletonComponent::isFrameworkActive(vitrel::Framework* framework) const {
  // The framework's life state with the initialised bit ignored: only a
  // started framework (running, not stopped) draws its skeletons; an
  // initialised or stopped one has no frames to lay a model out in.
  if (framework == nullptr) return false;
  return (framework->GetLifeState() & ~vitrel::kFrameworkInitialised) != 0;
}

// Needs the matrices and alpha that update() sets beforehand. Without a loaded model it still
// counts the call and reports the state through statusCode.
void CMapSkeletonComponent::layout(vitrel::LayoutParameter* layout) {
  ++m_layoutCount;
  statusCode = kSkeletonStatusLaidOut;
  if (!m_dataSet || !m_skeleton) {
    statusCode = kSkeletonStatusNoModel;
    return;
  }
  // Runs once per loaded model: initSkeleton() raises the flag and empties the animation list, and
  // the list is filled here as soon as the model reports ready.
  if (m_infoPending && m_skeleton->IsDataReady(m_dataUri)) {
    std::vector<renderer::AnimationItemInfo> animations;
    m_skeleton->GetAnimationInfo(&animations);
    m_actions.setAnimations(std::move(animations), true);
    m_infoPending = false;
  }
  m_looks.apply(layout != nullptr ? layout->GetFramework() : nullptr, m_skeleton.get());
  m_skeleton->SetTransform(modelMatrix, viewMatrix, projectionMatrix);
  renderer::ModelRenderParam param;
  param.alpha = alpha;
  param.override_pass = clearDepth;
  param.outline_pass = resolveConflict;
  param.outline_alpha = conflictAlpha;
  m_skeleton->SetRenderParam(param);
  m_skeleton->SetBorder(borderColor, borderWidth);
  m_skeleton->SetCollision(m_collisionMask, collisionParam);
  vitrel::AABBox3d world;
  // Asked for after SetTransform(), so that the world box goes with this frame's placement; a
  // failed query keeps the previous box.
  if (m_skeleton->GetBox(world, true)) CopyBox(world, &worldModelBox);
  m_actions.layout(statusCode);
  m_skeleton->SetRenderMode(m_renderMode);
  m_skeleton->Layout(layout);
}

// --- scenes' driver ----------------------------------------------------------------------

vitrel::Matrix4x4f SkeletonPlacementMatrix(const double translation[3], float xDegrees, float zDegrees, float scale) {
  const float ca = cosf(xDegrees * kSkeletonDegToRad), sa = sinf(xDegrees * kSkeletonDegToRad);
  const float cb = cosf(zDegrees * kSkeletonDegToRad), sb = sinf(zDegrees * kSkeletonDegToRad);
  // Rz x Rx, row by row.
  const float r[3][3] = {{cb, -sb * ca, sb * sa}, {sb, cb * ca, -cb * sa}, {0.0f, sa, ca}};
  vitrel::Matrix4x4f m = vitrel::Matrix4x4f::Identity();
  for (int c = 0; c < 3; ++c) {
    // r is indexed by row and column while the matrix stores column after column, hence the
    // swapped indexes. With 90 degrees about x and 0 about z, the model's y axis comes out as (0,
    // 0, 1), so the model stands upright on the map.
    for (int row = 0; row < 3; ++row) m.m[c * 4 + row] = r[row][c] * scale;
  }
  // The translation is not scaled. It is narrowed to float here, so callers should pass an offset
  // from the camera and not a world position.
  m.m[12] = static_cast<float>(translation[0]);
  m.m[13] = static_cast<float>(translation[1]);
  m.m[14] = static_cast<float>(translation[2]);
  return m;
}

// Drives one frame from loading to layout and may stop at any step that is not ready, to be taken
// up again in the next call. A hidden item returns at once and so does not start a download
// either.
void CMapSkeletonComponent::update(vitrel::LayoutParameter* layout) {
  auto* data = dynamic_cast<SkeletonData*>(getData());
  if (data == nullptr || layout == nullptr || !data->show || !data->showFlag2) return;
  vitrel::Framework* framework = layout->GetFramework();
  m_lastFramework = framework;
  if (!checkEffectBundleCacheStatus(framework) || !prepareFrame(framework)) return;
  // Placed before the position, heading, scale and alpha are read, so an animated change shows in
  // this very frame.
  applyAnimationAttributes();
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (camera == nullptr || states == nullptr) return;
  double world[3] = {0.0, 0.0, 0.0};
  LonLatToPixel20WithHeight(m_holder->position[0], m_holder->position[1], m_holder->position[2], world[0], world[1],
                            world[2]);
  const vitrel::Vector3d origin = camera->GetOrigin();
  // Subtracted in double: a float holds about seven digits, too few to place a model smoothly at a
  // large world coordinate.
  const double relative[3] = {world[0] - origin.x, world[1] - origin.y, world[2] - origin.z};
  const float pitch = states->GetFloat(vitrel::kFloatStateCameraPitch);
  // At a camera pitch of 30 a model that pitches with the map gets 60 degrees about x; any other
  // stays at 90 whatever the camera does.
  const float xRotation = m_config.pitchWithMap() ? kUprightDegrees - pitch : kUprightDegrees;
  float zRotation = m_holder->heading + m_config.rotate();
  if (m_config.rotateWithMap()) zRotation += states->GetFloat(vitrel::kFloatStateCameraThirdAngle);
  // Three factors multiply: the scale for the current zoom, the holder's scale, which starts from
  // the configuration and may be animated, and the optional perspective correction.
  float scale = scaleAtZoom(states->GetFloat(vitrel::kFloatStateZoom)) * m_holder->scale;
  if (m_config.scaleWithMap()) scale *= SkeletonPerspectiveScale(camera, world);
  modelMatrix = SkeletonPlacementMatrix(relative, xRotation, zRotation, scale);
  viewMatrix = camera->GetViewMatrix();
  projectionMatrix = camera->GetProjectionMatrix();
  alpha = m_holder->alpha;
  // Written with this-> because the parameter `layout` hides the method of the same name.
  this->layout(layout);
  // A playing animation needs new frames even when the map is still; with nothing playing, or no
  // frame rate configured, no extra frames are asked for.
  if (m_config.frameRate() > 0 && m_playing) {
    CoreFrameRequests::RequireRenderEx(framework, kSkeletonFrameRequestKey, m_config.frameRate());
  }
}

bool CMapSkeletonComponent::isInView(float zoom) const {
  const MapData* data = getData();
  if (data == nullptr) return false;
  // The fraction is cut off, so zoom 15.9 counts as level 15 and still passes a maximum of 15.
  // Both ends of the range are included.
  const int32_t level = static_cast<int32_t>(zoom);
  if (level < data->getMinZoom() || level > data->getMaxZoom()) return false;
  // The view's bound rectangle is the ground its camera showed in the last
  // frame the component was driven in. Before the first one (the scenes
  // ask before they drive) the component knows no view yet, and a record
  // in its zoom range counts as in view, so that it gets that frame.
  const maco::FrameContext* frame = maco::GetFrameContext(m_lastFramework);
  if (frame == nullptr) return true;
  const maco::FamilyView& view = frame->area.families[maco::kViewFamilyDefault];
  if (!view.known) return true;
  double x = 0.0, y = 0.0, z = 0.0;
  LonLatToPixel20WithHeight(m_holder->position[0], m_holder->position[1], m_holder->position[2], x, y, z);
  // Tests the item's position alone; the size of the model does not enter.
  return SkeletonPointInRect(view.worldRect, x, y);
}

void CMapSkeletonComponent::getPosition(double& lon, double& lat, double& height) const {
  lon = m_holder->position[0];
  lat = m_holder->position[1];
  height = m_holder->position[2];
}

// Moves animated values into the holder, taking only those whose flag is set. The flags are
// cleared afterwards, so a value is used once and does not overwrite a later change from
// elsewhere.
void CMapSkeletonComponent::applyAnimationAttributes() {
  if (AnimationAttribute* transform = findAnimationAttribute(kAnimAttrKeyTransform)) {
    if (transform->hasFlag(kAnimAttrFlagTranslation)) {
      const double* t = transform->getTranslation();
      // The data item is written too, because clearDataAndSkeleton() restores the holder's
      // position from it.
      if (auto* data = dynamic_cast<SkeletonData*>(getData())) data->position = {t[0], t[1], t[2]};
      m_holder->position[0] = t[0];
      m_holder->position[1] = t[1];
      m_holder->position[2] = t[2];
    }
    if (transform->hasFlag(kAnimAttrFlagYaw)) m_holder->heading = static_cast<float>(transform->getYaw());
    if (transform->hasFlag(kAnimAttrFlagScale)) {
      const double* k = transform->getScale();
      // The model has one uniform scale, so the three axes are averaged: (1, 2, 3) gives 2.
      m_holder->scale = static_cast<float>((k[0] + k[1] + k[2]) / 3.0);
    }
    transform->clearFlags();
  }
  if (AnimationAttribute* fade = findAnimationAttribute(kAnimAttrKeyScalarA)) {
    if (fade->hasFlag(kAnimAttrFlagScalarA)) m_holder->alpha = fade->getValue();
    fade->clearFlags();
  }
}

// Adds only the attributes that are missing, so it can be called again without losing values
// already being animated.
void CMapSkeletonComponent::createAnimationAttributes() {
  if (findAnimationAttribute(kAnimAttrKeyTransform) == nullptr) {
    addAnimationAttribute(vitrel::MakeSmart<AnimationAttribute>(kAnimAttrKeyTransform).Get());
  }
  if (findAnimationAttribute(kAnimAttrKeyScalarA) == nullptr) {
    vitrel::SmartPtr<AnimationAttribute> fade = vitrel::MakeSmart<AnimationAttribute>(kAnimAttrKeyScalarA);
    fade->setValue(1.0f);
    addAnimationAttribute(fade.Get());
  }
}

namespace {

// The order of the four slots is shared with commitState(), which writes them back by the same
// indexes; change both together.
void ReadFlags(const MapData& data, bool flags[4]) {
  flags[0] = data.popped;
  flags[1] = data.autoPopped;
  flags[2] = data.show;
  flags[3] = data.showFlag2;
}

}  // namespace

// Takes over the flags of the component this one replaces. They rest in the holder, marked as
// pending, until commitState() writes them to the data item. A null pointer, another kind of
// component or the component itself changes nothing.
void CMapSkeletonComponent::copyStateFrom(MapComponent* previous) {
  auto* other = dynamic_cast<CMapSkeletonComponent*>(previous);
  if (other == nullptr || other == this) return;
  if (getData() != nullptr) ReadFlags(*getData(), m_holder->flags);
  // Refreshes the other holder from its data item first, so the flags copied below are the current
  // ones; without an item, those its holder last had are used.
  if (other->getData() != nullptr) ReadFlags(*other->getData(), other->m_holder->flags);
  for (int i = 0; i < 4; ++i) m_holder->flags[i] = other->m_holder->flags[i];
  m_holder->pending = true;
}

void CMapSkeletonComponent::commitState(vitrel::Framework* /*framework*/) {
  MapData* data = getData();
  if (data == nullptr || !m_holder->pending) return;
  data->popped = m_holder->flags[0];
  data->autoPopped = m_holder->flags[1];
  // Goes through SetShow() and not the field, so that an item type with its own override reacts to
  // the change.
  data->SetShow(m_holder->flags[2]);
  data->showFlag2 = m_holder->flags[3];
  // Clearing the mark makes later calls do nothing, so flags changed on the item after this are
  // not put back.
  m_holder->pending = false;
}

#undef SKELETON_LOG
#undef SKELETON_DETAIL
#undef SKELETON_ERROR

}  // namespace veld
