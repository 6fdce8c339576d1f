/*
 * Runs a particle effect and an optional light that share one position. Effect data comes either
 * as bytes, which the component takes at once, or as a URI, which is stored and requested in
 * Layout because the resource cache belongs to the view. Light settings come as JSON and are
 * merged into a style record kept by the item. m_running gates both ends: position and placement
 * can change while the item is stopped, and the effect is updated while it runs. A caller
 * therefore sets data and position first and then calls start.
 */
#include "overlay/point/map_particle_overlay_item.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <vector>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_base_overlay.h"
#include "qtk/dyobj.h"
#include "qtk/file.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

constexpr char kParticleTag[] = "particle";
constexpr char kOverlayParticleTag[] = "overlay.particle";
constexpr char kTinyParticleTag[] = "overlay.tinyparticle";
constexpr char kParticleUriTag[] = "skeleton";
constexpr const char* kParticlePackageEndings[] = {".data", ".zip"};
// The hexadecimal digits of a 32-bit colour.
constexpr size_t kParticleColorDigits = 8;

#define PARTICLE_LOCKED() ItemLock itemLock_(this, __LINE__)
#define PARTICLE_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

using qtk::dyobj::Dyobj;

// The length test comes first because size() - n would wrap around for a text shorter than the
// suffix. For "fx.zip" and ".zip" the comparison starts at 6 - 4 = 2.
bool ParticlePathEndsWith(const std::string& text, const char* suffix) {
  const size_t n = strlen(suffix);
  return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

// The comparison is case-sensitive, so a path ending in ".ZIP" is not taken as a package.
bool IsPackagePath(const std::string& path) {
  for (const char* ending : kParticlePackageEndings)
    if (ParticlePathEndsWith(path, ending)) return true;
  return false;
}

// The whole file, when it exists, is no larger than `limit` and reads
// whole; else empty.
std::vector<uint8_t> ReadPackageFile(const std::string& path, int64_t limit) {
  std::vector<uint8_t> bytes;
  const int64_t size = qtk::FileSize(path.c_str());
  // Checked before the buffer is sized, so a file over the limit costs no allocation.
  if (size <= 0 || size > limit) return bytes;
  FILE* file = qtk::OpenFile(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  bytes.resize(static_cast<size_t>(size));
  const size_t got = fread(bytes.data(), 1, bytes.size(), file);
  qtk::CloseFile(file);
  if (got != bytes.size()) bytes.clear();
  return bytes;
}

// An unsigned hexadecimal colour text ("ff00ff00", also with a "0x"
// prefix); anything else reads as 0.
uint32_t ParticleHexColor(const Dyobj& value) {
  std::string text;
  if (!value.GetString(text)) return 0;
  size_t at = 0;
  // The prefix needs at least one character after it. A bare "0x" is read from its start and fails
  // at the 'x', giving 0.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) at = 2;
  const size_t digits = text.size() - at;
  // Past eight digits the shifts would push the leading ones out of the 32-bit result.
  if (digits == 0 || digits > kParticleColorDigits) return 0;
  uint32_t color = 0;
  for (size_t i = at; i < text.size(); ++i) {
    const char c = text[i];
    if (!isxdigit(static_cast<unsigned char>(c))) return 0;
    // OR with 0x20 turns an upper-case letter into lower case, so one formula serves both. "1F"
    // gives 1, then (1 << 4) | 15 = 31.
    const uint32_t digit =
        (c >= '0' && c <= '9') ? static_cast<uint32_t>(c - '0') : static_cast<uint32_t>((c | 0x20) - 'a' + 10);
    color = (color << 4) | digit;
  }
  return color;
}

bool IsJsonObject(const Dyobj& value) { return value.Kind() == qtk::dyobj::kDyobjObject; }

// A missing key leaves out as it was, so the caller's earlier value acts as the default.
void ReadIntIfPresent(const Dyobj& object, const char* key, int32_t& out) {
  if (object.HasMember(key)) out = object.GetMember(key).getInt();
}

bool ReadLightBool(const Dyobj& object, const char* key, bool fallback) {
  if (!object.HasMember(key)) return fallback;
  bool value = fallback;
  // The fallback also covers a value that is present but cannot be read as a boolean.
  return object.GetMember(key).Get(value) ? value : fallback;
}

// Merges into config: keys that are absent keep the values already there.
void ReadSparkling(const Dyobj& sparkling, SparklingConfig& config, const void* self) {
  ReadIntIfPresent(sparkling, "delayTime", config.delayTime);
  ReadIntIfPresent(sparkling, "fadeinTime", config.fadeinTime);
  ReadIntIfPresent(sparkling, "sparklingTime", config.sparklingTime);
  ReadIntIfPresent(sparkling, "fadeoutTime", config.fadeoutTime);
  ReadIntIfPresent(sparkling, "frequencies", config.frequencies);
  if (!sparkling.HasMember("keyFrames")) return;
  const Dyobj frames = sparkling.GetMember("keyFrames");
  // An empty list or a value that is not an array leaves the earlier key frames in place.
  if (frames.Kind() != qtk::dyobj::kDyobjArray || frames.Size() <= 0) return;
  uint32_t count = static_cast<uint32_t>(frames.Size());
  if (count > particle::kMaxSparklingKeyFrames) {
    VELD_LOGE(kParticleTag, "[this=%p]keyFrames cut from %u to %u", self, count, particle::kMaxSparklingKeyFrames);
    count = particle::kMaxSparklingKeyFrames;
  }
  // When the config is reused, resizing keeps the frames that still fit, so fields absent from the
  // new JSON retain their old values.
  config.keyFrames.resize(count);
  const Dyobj first = frames.At(0);
  // The first frame decides which fields are read from the whole list: if it lacks "radius", a
  // radius in a later frame is skipped unless an earlier call had already set that bit.
  if (first.HasMember("color")) config.keyFrameFlags |= particle::kKeyFrameColor;
  if (first.HasMember("energy")) config.keyFrameFlags |= particle::kKeyFrameEnergy;
  if (first.HasMember("radius")) config.keyFrameFlags |= particle::kKeyFrameRadius;
  if (first.HasMember("time")) config.keyFrameFlags |= particle::kKeyFrameTime;
  const uint8_t flags = config.keyFrameFlags;
  for (uint32_t i = 0; i < count; ++i) {
    const Dyobj element = frames.At(i);
    SparklingKeyFrame& frame = config.keyFrames[i];
    if ((flags & particle::kKeyFrameColor) && element.HasMember("color")) {
      frame.color = ParticleHexColor(element.GetMember("color"));
    }
    if ((flags & particle::kKeyFrameEnergy) && element.HasMember("energy")) {
      frame.energy = element.GetMember("energy").getFloat();
    }
    if ((flags & particle::kKeyFrameRadius) && element.HasMember("radius")) {
      frame.radius = element.GetMember("radius").getFloat();
    }
    if ((flags & particle::kKeyFrameTime) && element.HasMember("time")) {
      frame.time = element.GetMember("time").getInt();
    }
  }
}

// Changes the fields named in the JSON and leaves the rest of the record alone, so a partial style
// works as an update.
void ReadLightStyle(const Dyobj& style, LightStyleRecord& record, const void* self) {
  if (style.HasMember("type")) {
    std::string type;
    if (style.GetMember("type").GetString(type)) record.type = type;
  }
  if (style.HasMember("color")) record.color = ParticleHexColor(style.GetMember("color"));
  if (style.HasMember("shadowColor")) record.shadowColor = ParticleHexColor(style.GetMember("shadowColor"));
  // Pairs a JSON key with a member pointer so that one loop reads the float fields; another float
  // needs just a new row.
  struct FloatField {
    const char* key;
    float LightStyleRecord::*field;
  };
  static constexpr FloatField kFloats[] = {
      {"energy", &LightStyleRecord::energy}, {"radius", &LightStyleRecord::radius},
      {"att", &LightStyleRecord::att},       {"specular", &LightStyleRecord::specular},
      {"angle", &LightStyleRecord::angle},   {"angleAtt", &LightStyleRecord::angleAtt},
      {"height", &LightStyleRecord::height},
  };
  for (const FloatField& f : kFloats)
    if (style.HasMember(f.key)) record.*(f.field) = style.GetMember(f.key).getFloat();
  if (style.HasMember("main")) record.main = ReadLightBool(style, "main", record.main);
  if (style.HasMember("sparkling")) {
    const Dyobj sparkling = style.GetMember("sparkling");
    if (IsJsonObject(sparkling)) {
      // Created at the first sparkling object and then reused, so later calls merge into the same
      // settings.
      if (!record.sparkling) record.sparkling = std::make_unique<SparklingConfig>();
      ReadSparkling(sparkling, *record.sparkling, self);
    }
  }
}

}  // namespace

// Both components exist from the start. The type bit added here is what MapParticleOverlay tests
// before it casts an item.
MapParticleOverlayItem::MapParticleOverlayItem(int32_t itemCode, bool threadSafe)
    : MapBaseOverlayItem(itemCode, threadSafe),
      m_particle(std::make_unique<CMapParticleComponent>()),
      m_light(std::make_unique<CMapLightComponent>()) {
  addItemType(kItemTypeBit);
}

MapParticleOverlayItem::~MapParticleOverlayItem() {
  PARTICLE_LOCKED();
  m_particle.reset();
  // The light goes before m_lightStyle because setLightData gave it a raw pointer to that record.
  m_light.reset();
  m_lightStyle.reset();
}

IMapView* MapParticleOverlayItem::ownerView() const {
  MapBaseOverlay* owner = getOwnerUnlocked();
  return owner != nullptr ? owner->getMapView() : nullptr;
}

zrc::IMapResourceCache* MapParticleOverlayItem::resourceCacheOf(IMapView* view) const {
  return view != nullptr ? view->getMapResourceCache() : nullptr;
}

void MapParticleOverlayItem::setResource(const std::string& path) {
  std::vector<uint8_t> bytes;
  // A path with another ending, an unreadable file or one over the limit leaves bytes empty; the
  // item then keeps its current data and the log shows size 0. The file is read before setData
  // takes the lock.
  if (IsPackagePath(path)) bytes = ReadPackageFile(path, kMaxResourceFileBytes);
  if (!bytes.empty()) setData(bytes.data(), static_cast<uint32_t>(bytes.size()), true);
  VELD_LOGI(kTinyParticleTag, "[this=%p]setResource: resPath=%s, size=%ld", this, path.c_str(),
            static_cast<long>(bytes.size()));
}

bool MapParticleOverlayItem::setData(const uint8_t* data, uint32_t size, bool isZip) {
  PARTICLE_LOCKED();
  if (data == nullptr || size == 0 || !m_particle) return false;
  VELD_LOGI(kParticleTag, "[this=%p]setData: isZip:%i datasize:%i", this, isZip ? 1 : 0, static_cast<int>(size));
  // Data the component refuses change nothing (an earlier URI stays).
  const bool taken = isZip ? m_particle->setZipData(data, size) : m_particle->setData(data, size);
  if (!taken) return false;
  // A rate below 1 is not taken over, so m_frameRate keeps its last usable value.
  if (m_particle->getFrameRate() >= 1) m_frameRate = m_particle->getFrameRate();
  if (!m_resourceUri.empty()) VELD_LOGI(kParticleUriTag, "[this=%p]already has uir:%s", this, m_resourceUri.c_str());
  // Bytes replace a URI: with the URI cleared, Layout will not request the old resource over the
  // new data.
  m_resourceUri.clear();
  m_contextId = 0;
  m_uriPending = false;
  return true;
}

bool MapParticleOverlayItem::setLightData(const std::string& json) {
  if (json.empty()) return false;
  PARTICLE_LOCKED();
  VELD_LOGI(kParticleTag, "[this=%p]setLightData: data:%s datasize:%i", this, json.c_str(),
            static_cast<int>(json.size()));
  Dyobj document(qtk::dyobj::details::SimpleAllocator::Instance());
  // False means the text does not parse, is not an object or has no "lightConfig".
  if (!document.ParseJson(json.c_str()) || !IsJsonObject(document) || !document.HasMember("lightConfig")) return false;
  const Dyobj config = document.GetMember("lightConfig");
  // From here the result is true even when nothing is applied, for example when "lightConfig"
  // holds a number.
  if (!IsJsonObject(config) || !m_light) return true;
  if (config.HasMember("height")) m_light->setHeight(config.GetMember("height").getInt());
  // The limits are set as a pair. With just "minzoom": 5, the maximum goes back to
  // kLightDefaultMaxZoom; with neither key, both limits stay.
  if (config.HasMember("minzoom") || config.HasMember("maxzoom")) {
    int32_t minZoom = particle::kLightDefaultMinZoom;
    int32_t maxZoom = particle::kLightDefaultMaxZoom;
    ReadIntIfPresent(config, "minzoom", minZoom);
    ReadIntIfPresent(config, "maxzoom", maxZoom);
    m_light->setMinZoom(minZoom);
    m_light->setMaxZoom(maxZoom);
  }
  // Also handled as a pair: naming just "visibleIn2DModel" sets the 3D flag to true.
  if (config.HasMember("visibleIn2DModel") || config.HasMember("visibleIn3DModel")) {
    m_light->setVisibleIn2DModel(ReadLightBool(config, "visibleIn2DModel", true));
    m_light->setVisibleIn3DModel(ReadLightBool(config, "visibleIn3DModel", true));
  }
  if (config.HasMember("lightStyle")) {
    const Dyobj style = config.GetMember("lightStyle");
    if (IsJsonObject(style)) {
      // The record is initialised once, before its first read; later calls build on the values it
      // already holds.
      if (!m_lightStyle) {
        m_lightStyle = std::make_unique<LightStyleRecord>();
        CMapLightComponent::InitStyleRecord(m_lightStyle.get());
      }
      ReadLightStyle(style, *m_lightStyle, this);
      // The item remains the owner of the record and passes a raw pointer, so the record has to
      // stay alive while the light uses it.
      m_light->setLightStyle(m_lightStyle.get());
    }
  }
  return true;
}

// Loads nothing itself. The raised flag makes a later Layout issue the request, and the result is
// true for whatever URI is given.
bool MapParticleOverlayItem::setParticleResourceUri(const std::string& uri, int64_t contextId) {
  PARTICLE_LOCKED();
  m_resourceUri = uri;
  m_contextId = contextId;
  m_uriPending = true;
  VELD_LOGI(kParticleTag, "[this=%p]setParticleResourceUri: uri:%s,contextId:%ld", this, uri.c_str(),
            static_cast<long>(contextId));
  return true;
}

void MapParticleOverlayItem::clearData() {
  PARTICLE_LOCKED();
  VELD_LOGI(kParticleTag, "[this=%p]particle clearData", this);
  // Drops the component's data alone; the URI, the pending flag and the running state stay as they
  // are.
  if (m_particle) m_particle->clearData();
}

void MapParticleOverlayItem::start() {
  PARTICLE_LOCKED();
  VELD_LOGI(kParticleTag, "[this=%p]particle start", this);
  // The particle component is not told of the start; the flag lets Layout go on to its update.
  m_running = true;
  if (m_light) {
    m_light->setState(particle::kLightStateStarted);
    m_light->SetVisible(true);
  }
}

void MapParticleOverlayItem::stop() {
  PARTICLE_LOCKED();
  VELD_LOGI(kParticleTag, "[this=%p]particle stop", this);
  // The effect's data is kept, so a later start can go on without a new load.
  m_running = false;
  if (m_light) m_light->SetVisible(false);
}

void MapParticleOverlayItem::restartEmission() {
  PARTICLE_LOCKED();
  if (m_particle) m_particle->restartEmission();
}

bool MapParticleOverlayItem::isRunning() const {
  PARTICLE_LOCKED_READ();
  return m_running;
}

void MapParticleOverlayItem::setPosition(const Coord3D<double>& pos, OverlayCoordType type) {
  PARTICLE_LOCKED();
  // A running effect keeps its place: the call is logged and dropped, so a caller has to stop the
  // item before moving it.
  if (m_running || !m_particle) {
    VELD_LOGI(kOverlayParticleTag, "[this=%p]set position failed for component is null: %d, is running: %d.", this,
              m_particle ? 0 : 1, m_running ? 1 : 0);
    return;
  }
  const bool geographic = type == kOverlayCoordLonLat;
  // Particle and light get the same coordinates, unconverted, together with the flag, which keeps
  // them in one spot.
  m_particle->setPosition(pos.x, pos.y, pos.z, geographic);
  if (m_light) m_light->setPosition(pos.x, pos.y, pos.z, geographic);
}

void MapParticleOverlayItem::setPlacedMode(bool placed) {
  PARTICLE_LOCKED();
  if (m_running || !m_particle) {
    VELD_LOGI(kOverlayParticleTag, "[this=%p]set place mode failed for component is null: %d, is running: %d.", this,
              m_particle ? 0 : 1, m_running ? 1 : 0);
    return;
  }
  // In camera placement Layout also passes the map centre and the view and projection matrices on
  // to the component.
  m_particle->setPlacementMode(placed ? particle::kPlacementCamera : particle::kPlacementMap);
}

int32_t MapParticleOverlayItem::getFrameRate() const {
  PARTICLE_LOCKED_READ();
  return m_frameRate;
}

std::string MapParticleOverlayItem::getResourceUri() const {
  PARTICLE_LOCKED_READ();
  return m_resourceUri;
}

int64_t MapParticleOverlayItem::getContextId() const {
  PARTICLE_LOCKED_READ();
  return m_contextId;
}

bool MapParticleOverlayItem::isUriPending() const {
  PARTICLE_LOCKED_READ();
  return m_uriPending;
}

void MapParticleOverlayItem::setOwner(MapBaseOverlay* owner) {
  if (owner == nullptr && getOwnerUnlocked() != nullptr) {
    PARTICLE_LOCKED();
    // The lock is already held, so the component is cleared directly instead of through clearData,
    // which takes the lock as well.
    if (m_particle) m_particle->clearData();
  }
  MapBaseOverlayItem::setOwner(owner);
}

void MapParticleOverlayItem::stepAnimation(IMapView* view) { StepItemAnimation(this, view); }

void MapParticleOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  // The view is looked up before the item lock is taken; null ends the pass below.
  IMapView* view = ownerView();
  PARTICLE_LOCKED();
  if (!isItemVisible() || !m_particle || view == nullptr) return;
  if (!m_resourceUri.empty()) {
    if (m_uriPending) {
      zrc::IMapResourceCache* cache = resourceCacheOf(view);
      // Returning with m_uriPending still set makes the next pass try again.
      if (cache == nullptr) {
        VELD_LOGI(kOverlayParticleTag, "[this=%p]getmapResourceCache is NULL", this);
        return;
      }
      VELD_LOGI(kOverlayParticleTag, "[this=%p]particle create from uri: uri:%s,contextId:%ld", this,
                m_resourceUri.c_str(), static_cast<long>(m_contextId));
      m_particle->setResourceCache(cache);
      m_particle->setZipDataHttpQuery(m_resourceUri, m_contextId);
      // Lowered once the request is made, so a URI is requested one time and not at each layout.
      m_uriPending = false;
    }
    // Asked in each pass that has a URI, since the data may arrive well after the request; its
    // frame rate is taken over once it is at least 1.
    if (m_particle->checkResourceCache() && m_particle->getFrameRate() >= 1) {
      m_frameRate = m_particle->getFrameRate();
    }
  }
  // Comes before the running test, so item animations advance while the effect is stopped.
  stepAnimation(view);
  if (!m_running) return;
  // The camera can move between passes, so its centre and matrices are refreshed before update
  // uses them.
  if (m_particle->getPlacementMode() == particle::kPlacementCamera) {
    if (IMapViewPosture* posture = view->getPosture()) {
      double x = 0.0;
      double y = 0.0;
      double z = 0.0;
      posture->getMapCenter(x, y, z);
      m_particle->setMapCenter(x, y, z);
      float matrix[16];
      posture->getViewMatrix(matrix);
      m_particle->setViewMatrix(matrix);
      posture->getProjectionMatrix(matrix);
      m_particle->setProjectionMatrix(matrix);
    }
  }
  m_particle->update(layout);
  // The light takes part once setLightData has supplied a style; until then the particles are
  // updated alone.
  if (m_light && m_lightStyle) m_light->layout(layout);
}

}  // namespace veld
