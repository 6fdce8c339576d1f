/*
 * Plays a particle effect in the map: it unpacks a zip package in memory, keeps the members it
 * needs and feeds them, with camera matrices, to a renderer made on the first layout. Bytes come
 * through setZipData or setData, or from a query that checkResourceCache repeats until the cache
 * has the bundle. update is the frame's entry: it fetches, restarts, tests zoom, pitch and screen,
 * picks the camera and calls layout. The renderer is set up with a pointer into m_files, so code
 * that replaces the files drops the renderer first, and m_boundsHandle returns to -1 with it.
 */
#include "scene/particle/map_particle_component.h"

#include <math.h>
#include <string.h>

#include <chrono>
#include <memory>

#include "glyph/resource/map_resource_cache.h"
#include "map_base/core/param/core_frame_requests.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "particle/runtime/effect_manager.h"
#include "qtk/codec/zip_archive.h"
#include "qtk/dyobj.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"

namespace veld {

namespace {

// The size test is strict, so a name that is nothing but the suffix does not count: with the
// suffix ".x", "a.x" matches and ".x" does not.
bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = strlen(suffix);
  return text.size() > n && text.compare(text.size() - n, n, suffix) == 0;
}

// Members under "__MACOSX/" are the resource forks of archives packed on a
// Mac ("__MACOSX/._a.efk", "__MACOSX/fx/._a.efk"), never part of the
// effect.
constexpr const char* kResourceForkFolder = "__MACOSX/";

bool IsPackageMember(const std::string& name) {
  // The prefix test finds the folder at the top of the archive, the search with a leading slash
  // finds it deeper down, as in "pack/__MACOSX/a". A folder that merely ends the same way, such as
  // "my__MACOSX/", is not caught.
  if (name.compare(0, strlen(kResourceForkFolder), kResourceForkFolder) == 0 ||
      name.find(std::string("/") + kResourceForkFolder) != std::string::npos) {
    return false;
  }
  return EndsWith(name, particle::kEffectSuffix) || EndsWith(name, particle::kModelSuffix) ||
         EndsWith(name, particle::kConfigSuffix) || EndsWith(name, particle::kImageSuffix);
}

// The listing of an archive, freed with the archive's own release.
struct EntryList {
  vitrel::ZipEntryInfo* entries = nullptr;
  uint32_t count = 0;
  ~EntryList() { vitrel::ZipArchive::FreeEntryList(entries, count); }
};

// Reads the current entry whole; false when it holds more or fewer bytes
// than declared or fails its check.
bool ReadMember(vitrel::ZipArchive& archive, uint32_t declared, std::vector<uint8_t>* out) {
  std::unique_ptr<vitrel::ZipReadStream> stream = archive.OpenCurrentFile();
  if (!stream) return false;
  // The declared size is allocated up front, which relies on the caller having held it against the
  // entry and total limits.
  out->assign(declared, 0);
  uint32_t at = 0;
  uint8_t spare = 0;
  // A read may return less than was asked for, so the loop goes on from at. For a declared size of
  // 10 and reads of 6 and 4, room becomes 4 and then 0, and the spare read must return 0 to end
  // the loop.
  for (;;) {
    const uint32_t room = declared - at;
    int32_t got = 0;
    if (room > 0) {
      got = stream->ReadDataWithBuffer(out->data() + at,
                                       room < particle::kUnpackChunkBytes ? room : particle::kUnpackChunkBytes);
    } else {
      // At the declared end: one more byte means the entry lied.
      got = stream->ReadDataWithBuffer(&spare, 1);
      if (got > 0) return false;
    }
    if (got < 0) return false;
    if (got == 0) break;
    at += static_cast<uint32_t>(got);
  }
  // An entry that ends early leaves the loop with at below the declared size, for example 6 of 10.
  if (at != declared) return false;
  return stream->FinishedReading() == 0;
}

int32_t ConfigFrameRate(const std::vector<uint8_t>& json) {
  // The bytes carry no terminator, so they are copied into a string before c_str is parsed. Bad
  // JSON, a missing key and a value that Get refuses all give the same unset result.
  const std::string text(json.begin(), json.end());
  qtk::dyobj::Dyobj config(qtk::dyobj::details::SimpleAllocator::Instance());
  if (!config.ParseJson(text.c_str()) || !config.HasMember(particle::kFrameRateKey)) return particle::kFrameRateUnset;
  int32_t rate = particle::kFrameRateUnset;
  if (!config.GetMember(particle::kFrameRateKey).Get(rate)) return particle::kFrameRateUnset;
  return rate;
}

const ParticleEffectPackage& EmptyPackage() {
  // Static, so that getEffect can return a reference that stays valid even when there are no
  // files.
  static const ParticleEffectPackage empty;
  return empty;
}

// The steady clock does not jump when the wall clock is set, so the difference of two readings is
// true elapsed time; a single reading means nothing by itself.
int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Integer part of the camera pitch, as every pitch test of the scene.
bool PitchOf(vitrel::Framework* framework, int32_t* pitch) {
  // The cast below drops the fraction, so with a maximum of 45 a pitch of 45.9 still passes. On
  // false the output is left unwritten, so callers test the result before using it.
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states == nullptr) return false;
  *pitch = static_cast<int32_t>(states->GetFloat(vitrel::kFloatStateCameraPitch));
  return true;
}

float AspectOf(vitrel::Framework* framework) {
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  if (camera == nullptr) return 1.0f;
  const vitrel::CameraViewport& viewport = camera->GetViewport();
  // A viewport without height would make the division fail; the 1.0 used instead counts as
  // landscape in layout.
  if (viewport.height < 1) return 1.0f;
  return static_cast<float>(viewport.width) / static_cast<float>(viewport.height);
}

// The frustum projection of particle type 2 (column-major).
void FrustumProjection(const ParticleConfig& config, float aspect, float m[16]) {
  const float n = config.perspectiveNear;
  const float f = config.perspectiveFar;
  // fov is the full vertical angle in degrees, so fov * pi / 360 is half of it in radians. With
  // fov 90, near 1 and aspect 2, h is 2, left and right are -2 and 2, m[0] is 0.5 and m[5] is 1.
  const float h = 2.0f * n * tanf(config.fov * 3.14159265358979f / 360.0f);
  const float left = -aspect * h * 0.5f;
  const float right = left + aspect * h;
  const float bottom = -h * 0.5f;
  const float top = bottom + h;
  memset(m, 0, 16 * sizeof(float));
  m[0] = 2.0f * n / (right - left);
  m[5] = 2.0f * n / (top - bottom);
  m[8] = (right + left) / (right - left);
  m[9] = (top + bottom) / (top - bottom);
  // Near must be above 0 and differ from far, or the divisions here have no finite result. A point
  // on the near plane maps to depth -1, one on the far plane to 1.
  m[10] = -(f + n) / (f - n);
  m[11] = -1.0f;
  m[14] = -2.0f * f * n / (f - n);
}

}  // namespace

// Capacity counts bytes without a terminator. After a false return the output may hold the
// characters converted so far, so it must not be used.
bool ParticlePathToUtf8(const char16_t* path, size_t capacity, std::string* out) {
  if (path == nullptr || out == nullptr) return false;
  out->clear();
  for (const char16_t* p = path; *p != 0; ++p) {
    uint32_t c = *p;
    if (c >= 0xD800 && c <= 0xDBFF) {
      // Reading p[1] stays inside the string: when the high half is the last unit, p[1] is the
      // terminating 0, which fails the range test.
      const uint32_t low = p[1];
      if (low < 0xDC00 || low > 0xDFFF) return false;
      // For the pair D83D DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as
      // F0 9F 98 80.
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      // Skips the low half, which the next round would otherwise refuse as unpaired.
      ++p;
    } else if (c >= 0xDC00 && c <= 0xDFFF) {
      return false;
    }
    char bytes[4];
    size_t n = 0;
    if (c < 0x80) {
      bytes[n++] = static_cast<char>(c);
    } else if (c < 0x800) {
      bytes[n++] = static_cast<char>(0xC0 | (c >> 6));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      bytes[n++] = static_cast<char>(0xE0 | (c >> 12));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    } else {
      bytes[n++] = static_cast<char>(0xF0 | (c >> 18));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      bytes[n++] = static_cast<char>(0x80 | (c & 0x3F));
    }
    // Tested for the whole character before appending, so the output does not end in half a
    // sequence.
    if (out->size() + n > capacity) return false;
    out->append(bytes, n);
  }
  return true;
}

// Takes the first match in the container's order, or null when there is none. The pointer goes
// into m_package and is good only as long as that member stays.
const std::vector<uint8_t>* ParticlePackageFiles::effect() const {
  for (const auto& member : m_package.members) {
    if (EndsWith(member.first, particle::kEffectSuffix)) return &member.second;
  }
  return nullptr;
}

// Looks a file up by the name as given and then in the effect's own folder, and hands out a copy
// of the bytes. The output is left alone when nothing is found.
bool ParticlePackageFiles::Read(const char16_t* path, std::vector<uint8_t>* bytes) {
  std::string name;
  if (bytes == nullptr || !ParticlePathToUtf8(path, particle::kMaxEffectPathBytes, &name) || name.empty()) {
    return false;
  }
  for (char& c : name) {
    // Zip member names use forward slashes, so "tex\a" has to become "tex/a" before the lookup.
    if (c == '\\') c = '/';
  }
  const std::vector<uint8_t>* found = m_package.find(name);
  if (found == nullptr) {
    // Beside the effect member: the effect names its files relative to
    // itself.
    for (const auto& member : m_package.members) {
      if (!EndsWith(member.first, particle::kEffectSuffix)) continue;
      // With the effect in "fx/" and the name "tex/a", the second lookup is "fx/tex/a". An effect
      // at the top has no folder to add, and the first lookup has already covered that name.
      const size_t slash = member.first.rfind('/');
      if (slash == std::string::npos) break;
      found = m_package.find(member.first.substr(0, slash + 1) + name);
      break;
    }
  }
  if (found == nullptr) return false;
  *bytes = *found;
  return true;
}

const std::vector<uint8_t>* ParticleEffectPackage::find(const std::string& name) const {
  auto it = members.find(name);
  return it != members.end() ? &it->second : nullptr;
}

// Goes over the listing twice: the first pass adds up the declared sizes and can refuse without
// unpacking anything, the second unpacks. ReadMember holds each entry to its declared size, so the
// limits apply to the real bytes as well. The output is written only for kPackageOk.
ParticlePackageResult UnpackParticlePackage(const uint8_t* data, uint32_t size, ParticleEffectPackage* out) {
  if (data == nullptr || size == 0 || out == nullptr) return kPackageNoData;
  vitrel::ZipArchive archive(data, size);
  if (archive.GetOpenError() != 0) return kPackageNotZip;
  EntryList list;
  list.entries = archive.ListEntries(&list.count);
  // This limit counts all entries, even those skipped later, while the byte limits below count
  // package members only.
  if (list.count > particle::kMaxPackageEntries) return kPackageTooManyEntries;
  uint64_t total = 0;
  for (uint32_t i = 0; i < list.count; ++i) {
    const std::string name = list.entries[i].name != nullptr ? list.entries[i].name : "";
    if (!IsPackageMember(name)) continue;
    const uint32_t declared = list.entries[i].uncompressed_size;
    if (declared > particle::kMaxPackageEntryBytes) return kPackageEntryTooLarge;
    // The sum has 64 bits and is compared after each 32-bit addition, so it cannot wrap past the
    // limit.
    total += declared;
    if (total > particle::kMaxPackageTotalBytes) return kPackageTotalTooLarge;
  }
  ParticleEffectPackage package;
  bool hasEffect = false;
  for (uint32_t i = 0; i < list.count; ++i) {
    const std::string name = list.entries[i].name != nullptr ? list.entries[i].name : "";
    // A name listed twice is unpacked once, at its first place in the listing.
    if (!IsPackageMember(name) || package.members.count(name) != 0) continue;
    if (!archive.LocateFile(name.c_str())) return kPackageDamaged;
    std::vector<uint8_t> bytes;
    if (!ReadMember(archive, list.entries[i].uncompressed_size, &bytes)) return kPackageDamaged;
    if (EndsWith(name, particle::kEffectSuffix)) hasEffect = true;
    // The first configuration that gives a rate wins; one without a rate leaves it unset, and the
    // next is tried.
    if (EndsWith(name, particle::kConfigSuffix) && package.frameRate == particle::kFrameRateUnset) {
      package.frameRate = ConfigFrameRate(bytes);
    }
    package.members.emplace(name, std::move(bytes));
  }
  if (!hasEffect) return kPackageNoEffect;
  *out = std::move(package);
  return kPackageOk;
}

CMapParticleComponent::CMapParticleComponent() : MapComponent(nullptr) { setKind(kComponentKindParticle); }

CMapParticleComponent::CMapParticleComponent(const vitrel::SmartPtr<ParticleData>& data)
    : MapComponent(vitrel::SmartPtr<MapData>(data.Get())), m_sceneItem(true) {
  setKind(kComponentKindParticle);
  // The gap checkPlayTime measures starts at construction, so the first check does not take the
  // whole clock value for an absence.
  m_playCheckSeconds = nowSeconds();
  if (!data) return;
  // The cache is the owner's to give before the first update.
  m_queryUri = data->m_resourceUrl;
  m_queryContextId = 0;
  setConfigWithString(data->configuration);
  // The item's position is in longitude and latitude, hence the conversion.
  setPosition(data->position.x, data->position.y, data->position.z, true);
}

CMapParticleComponent::~CMapParticleComponent() { clearData(); }

bool CMapParticleComponent::setZipData(const uint8_t* data, uint32_t size) {
  ParticleEffectPackage package;
  // Unpacked into a local first, so a refused package leaves the current effect, its configuration
  // and its renderer as they were.
  const ParticlePackageResult result = UnpackParticlePackage(data, size, &package);
  if (result != kPackageOk) {
    VELD_LOGE(particle::kLogTag, "[this=%p]effect package refused: %d, size:%u", this, static_cast<int>(result), size);
    return false;
  }
  VELD_LOGI(particle::kLogTag, "[this=%p]setZipData dataSize:%u", this, size);
  // Has to come before the configuration is applied, because it puts m_config back to its base.
  clearData();
  for (const auto& member : package.members) {
    // Only the first configuration member counts; further ones are kept in the package but not
    // applied.
    if (!EndsWith(member.first, particle::kConfigSuffix)) continue;
    setConfigWithString(std::string(member.second.begin(), member.second.end()));
    break;
  }
  m_files = vitrel::MakeSmart<ParticlePackageFiles>(std::move(package));
  return true;
}

// Wraps a bare effect as a package with one member, so that both sources take the same path to the
// renderer. effect() searches by suffix, so kUnpackedEffectName has to end in kEffectSuffix.
bool CMapParticleComponent::setData(const uint8_t* data, uint32_t size) {
  if (data == nullptr || size == 0) return false;
  VELD_LOGI(particle::kLogTag, "[this=%p]setData dataSize:%u", this, size);
  clearData();
  ParticleEffectPackage package;
  package.members.emplace(particle::kUnpackedEffectName, std::vector<uint8_t>(data, data + size));
  m_files = vitrel::MakeSmart<ParticlePackageFiles>(std::move(package));
  return true;
}

bool CMapParticleComponent::setConfigWithString(const std::string& text) {
  if (text.empty()) return false;
  VELD_LOGI(particle::kLogTag, "[this=%p]setConfigWithString size:%zu", this, text.size());
  if (!m_config.parse(text)) return false;
  // Runs after each successful parse, so the configuration's scale replaces an earlier setScale
  // even when the text names none. Text that does not parse leaves the scale alone.
  setScale(m_config.scale[0], m_config.scale[1], m_config.scale[2]);
  return true;
}

const ParticleEffectPackage& CMapParticleComponent::getEffect() const {
  return m_files != nullptr ? m_files->package() : EmptyPackage();
}

// Only notes the request; checkResourceCache does the asking. The cache has to be set beforehand,
// or the call returns false and keeps nothing.
bool CMapParticleComponent::setZipDataHttpQuery(const std::string& uri, int64_t contextId) {
  if (uri.empty() || m_cache == nullptr) return false;
  m_queryUri = uri;
  m_queryContextId = contextId;
  return true;
}

// Can be called on each frame. False with m_queryUri kept means the bundle is not there yet, false
// with it cleared means the request is over, and true means a new effect is in place.
bool CMapParticleComponent::checkResourceCache() {
  if (m_queryUri.empty() || m_cache == nullptr) return false;
  zrc::CZvBundleParams params;
  params.bundleType = particle::kEffectBundleType;
  params.requestTag = m_queryContextId;
  vitrel::SmartPtr<zrc::MapEffectBundle> bundle = m_cache->GenerateBundleAsync(m_queryUri, params);
  if (!bundle) return false;
  if (bundle->IsFailed() || bundle->GetType() != particle::kEffectBundleType) {
    // Without the URI's query, which may carry tokens.
    VELD_LOGE(particle::kLogTag, "[this=%p]effect bundle failed: %s", this,
              m_queryUri.substr(0, m_queryUri.find('?')).c_str());
    m_queryUri.clear();
    return false;
  }
  if (!bundle->HasData()) return false;
  auto* binary = dynamic_cast<zrc::MapCommonBinaryBundle*>(bundle.Get());
  // A copy is needed because the member is cleared here and again by clearData inside setZipData.
  // Clearing it before unpacking also keeps a refused package from being requested again on the
  // next frame.
  const std::string uri = m_queryUri;
  m_queryUri.clear();
  if (binary == nullptr) return false;
  const size_t size = binary->GetSize();
  const uint8_t* bytes = binary->GetData();
  // setZipData takes a 32-bit size, so a larger bundle is turned down before the cast could cut
  // it.
  const bool taken = bytes != nullptr && size <= UINT32_MAX && setZipData(bytes, static_cast<uint32_t>(size));
  if (taken) {
    uint64_t bundleId = 0;
    // checkResourceUpdate later resolves this URI again and compares the result with m_localPath.
    m_loadedUri = uri;
    m_localPath = m_cache->ResolveUri(uri, &bundleId, nullptr);
  }
  // The package is unpacked (or refused): the cache may let go of it.
  bundle->SetReclaimImmediately();
  return taken;
}

void CMapParticleComponent::clearData() {
  // The renderer goes before the files because its settings were given a raw pointer into their
  // bytes.
  m_renderer.reset();
  m_boundsHandle = -1;
  m_files = vitrel::SmartPtr<ParticlePackageFiles>();
  m_config.reset();
  // A scene item's own configuration is the base the package's overrides.
  const auto* item = dynamic_cast<const ParticleData*>(getData());
  if (item != nullptr && !item->configuration.empty()) m_config.parse(item->configuration);
  // Drops a request still waiting as well, so an older download cannot replace data that was set
  // directly after it.
  m_queryUri.clear();
  m_queryContextId = 0;
  // -1 marks a play time that has not started; animateTimeExpired fills it in.
  m_playStartMs = -1;
  m_active = true;
}

int64_t CMapParticleComponent::now() const { return m_clock ? m_clock() : SteadyMilliseconds(); }

int64_t CMapParticleComponent::nowSeconds() const {
  return m_secondsClock ? m_secondsClock() : SteadyMilliseconds() / 1000;
}

void CMapParticleComponent::checkPlayTime() {
  const int64_t t = nowSeconds();
  // Back after a while unseen (the owner stopped updating it) or off
  // screen: the effect starts over.
  if (m_restartRequested || t - m_playCheckSeconds > particle::kParticleRestartSeconds) startOver();
  // Written on each call, so the gap is the time since the last update that got this far, not
  // since the effect began.
  m_playCheckSeconds = t;
}

void CMapParticleComponent::startOver() {
  // Dropping the renderer is what rewinds the effect: layout makes a new one from the same files,
  // and the configuration stays.
  m_renderer.reset();
  m_boundsHandle = -1;
  m_playStartMs = -1;
  m_active = true;
  m_restartRequested = false;
}

bool CMapParticleComponent::isInView(float zoom) const {
  const MapData* item = getData();
  if (item == nullptr) return false;
  // The zoom is cut to a whole level and both ends count: with a range of 12 to 18, 18.9 is in
  // view and 11.9 is not.
  const int32_t level = static_cast<int32_t>(zoom);
  return level >= item->getMinZoom() && level <= item->getMaxZoom();
}

bool CMapParticleComponent::isInScreen(vitrel::LayoutParameter* layout) {
  const MapData* item = getData();
  vitrel::Framework* framework = layout != nullptr ? layout->GetFramework() : nullptr;
  if (item == nullptr || framework == nullptr) return false;
  int32_t pitch = 0;
  if (PitchOf(framework, &pitch) && (pitch < m_config.minPitchAngle || pitch > m_config.maxPitchAngle)) return false;
  vitrel::StateMachine* states = framework->GetStateMachine();
  const float zoom = states != nullptr ? states->GetFloat(vitrel::kFloatStateZoom) : 0.0f;
  if (!isInView(zoom)) return false;
  // The screen test applies to this type alone. Items refused by pitch or zoom have returned
  // before this point, so m_onScreen does not change and such a spell is not counted as time off
  // screen.
  if (m_config.particleType != kParticleTypeMapCamera) return true;
  vitrel::Camera* camera = framework->GetCamera();
  if (camera == nullptr) return false;
  vitrel::Vector3f screen{0.0f, 0.0f, 0.0f};
  // The point is tested at height 0, not at the height in m_position[2].
  const vitrel::Vector3d world(m_position[0], m_position[1], 0.0);
  const vitrel::CameraViewport& viewport = camera->GetViewport();
  constexpr float kTolerance = 1e-7f;
  const bool inside = camera->WorldToScreen(screen, world, false) && screen.x >= -kTolerance &&
                      screen.y >= -kTolerance && screen.x <= static_cast<float>(viewport.width) + kTolerance &&
                      screen.y <= static_cast<float>(viewport.height) + kTolerance;
  const int64_t t = nowSeconds();
  if (inside) {
    // update calls checkPlayTime before this test, so the restart takes place on the next update.
    if (!m_onScreen && t - m_offScreenSince > particle::kParticleRestartSeconds) m_restartRequested = true;
    m_onScreen = true;
    return true;
  }
  // Only the step from visible to hidden sets the time; later hidden frames leave it, so the
  // difference covers the whole absence.
  if (m_onScreen) m_offScreenSince = t;
  m_onScreen = false;
  return false;
}

void CMapParticleComponent::checkResourceUpdate() {
  // There is nothing to compare until checkResourceCache has loaded a package.
  if (m_cache == nullptr || m_loadedUri.empty() || m_localPath.empty()) return;
  uint64_t bundleId = 0;
  const std::string path = m_cache->ResolveUri(m_loadedUri, &bundleId, nullptr);
  if (path == m_localPath) return;
  m_renderer.reset();
  m_boundsHandle = -1;
  m_files = vitrel::SmartPtr<ParticlePackageFiles>();
  // Stored now and not after the fetch, so the next check finds equal paths and does not drop the
  // files once more.
  m_localPath = path;
  // Fetched again at the next check.
  m_queryUri = m_loadedUri;
}

void CMapParticleComponent::copyStateFrom(MapComponent* previous) {
  auto* other = dynamic_cast<CMapParticleComponent*>(previous);
  if (other == nullptr || other == this) return;
  // Play state is taken over, but neither renderer nor files: the new component goes on from the
  // old start time. setZipData and setData reset these values through clearData, so the copy has
  // to come after them to last.
  m_active = other->m_active;
  m_playStartMs = other->m_playStartMs;
  m_playCheckSeconds = other->m_playCheckSeconds;
}

bool CMapParticleComponent::animateTimeExpired() {
  // A negative time never runs out. Otherwise the first call starts the clock: with animateTime
  // 2000 and a first call at 5000, a call at 7000 gives false and one at 7001 gives true.
  if (m_config.animateTime < 0) return false;
  const int64_t t = now();
  if (m_playStartMs < 0) m_playStartMs = t;
  return m_config.animateTime < t - m_playStartMs;
}

void CMapParticleComponent::stopEmission() {
  // Set even when there is no renderer, so that createRenderer can stop one made later.
  m_active = false;
  ::particle::ParticleEffectEntity* entity = m_renderer ? m_renderer->getEntity() : nullptr;
  if (entity != nullptr && entity->GetManager() != nullptr) entity->GetManager()->StopRoots(entity->GetHandle());
}

void CMapParticleComponent::computeScreenCamera(float aspect) {
  float boxMin[3];
  float boxMax[3];
  ComputeScreenCamera(m_config, aspect, m_screenView, m_screenProjection, boxMin, boxMax);
  if (m_renderer) {
    // The area of the earlier camera is taken out first, so that this method leaves just one in
    // the renderer.
    if (m_boundsHandle >= 0) m_renderer->removeVisibleArea(m_boundsHandle);
    m_boundsHandle = m_renderer->addVisibleArea(::particle::Vector3{boxMin[0], boxMin[1], boxMin[2]},
                                                ::particle::Vector3{boxMax[0], boxMax[1], boxMax[2]});
  }
  // layout recomputes the screen camera only when this flag flips: 1920 by 1080 gives 1.78 and
  // true, 1080 by 1920 gives 0.56 and false.
  m_landscape = aspect >= 1.0f;
  m_parametersSet = true;
}

void CMapParticleComponent::createRenderer(vitrel::LayoutParameter* layout, float aspect) {
  const std::vector<uint8_t>* effect = m_files != nullptr ? m_files->effect() : nullptr;
  // The settings carry the size as a signed 32-bit value, hence the upper limit. Returning here
  // leaves m_renderer empty, and layout tries again on its next call.
  if (effect == nullptr || effect->empty() || effect->size() > static_cast<size_t>(INT32_MAX)) return;
  VELD_LOGI(particle::kLogTag, "[this=%p]create CMapParticleRenderer", this);
  m_renderer.reset();
  m_boundsHandle = -1;
  m_renderer = m_factory ? m_factory() : ::particle::createParticleRenderer();
  if (!m_renderer) return;
  ::particle::ParticleRendererSettings settings;
  settings.mode = m_placementMode == particle::kPlacementCamera ? ::particle::kParticleModeWorld : 0;
  settings.framework = layout->GetFramework();
  settings.context = layout;
  settings.maxInstances = m_config.maxParticleCount;
  settings.effectData = effect->data();
  settings.effectSize = static_cast<int32_t>(effect->size());
  settings.textureFiles = m_files;
  settings.modelFiles = m_files;
  m_renderer->init(settings);
  // Comes after the renderer has been made, because the screen camera also registers its visible
  // area there.
  if (m_placementMode != particle::kPlacementCamera) computeScreenCamera(aspect);
  // Carries an ended play time over to the new renderer, for example after a change of placement
  // mode or after copyStateFrom.
  if (!m_active) stopEmission();
}

void CMapParticleComponent::layout(vitrel::LayoutParameter* layout) {
  if (layout == nullptr) return;
  const float aspect = AspectOf(layout->GetFramework());
  if (!m_renderer) {
    createRenderer(layout, aspect);
    if (!m_renderer) return;
  } else if ((aspect >= 1.0f) != m_landscape && m_placementMode != particle::kPlacementCamera) {
    computeScreenCamera(aspect);
  }
  if (m_placementMode == particle::kPlacementCamera) {
    // The setters raise this flag and nothing here lowers it, so once one has run the values are
    // handed over on each layout.
    if (m_parametersSet) {
      m_renderer->setCameraMatrix(m_viewMatrix);
      m_renderer->setProjectionMatrix(m_projectionMatrix);
      // Subtracted in double before the cast: 200000000.25 - 200000000 gives 0.25, while floats of
      // that size lie 16 apart.
      const float relative[3] = {static_cast<float>(m_position[0] - m_mapCenter[0]),
                                 static_cast<float>(m_position[1] - m_mapCenter[1]),
                                 static_cast<float>(m_position[2] - m_mapCenter[2])};
      m_renderer->setPosition(relative);
      m_renderer->setScale(m_scale);
      m_renderer->setRotation(m_rotation);
    }
  } else {
    m_renderer->setCameraMatrix(m_screenView);
    m_renderer->setProjectionMatrix(m_screenProjection);
  }
  m_renderer->frame(layout);
}

void CMapParticleComponent::update(vitrel::LayoutParameter* layout) {
  if (layout == nullptr) return;
  if (m_sceneItem) {
    // A scene item fetches its own package and restarts when it comes
    // back into view.
    if (hasPendingQuery()) checkResourceCache();
    if (!hasEffect()) return;
    checkPlayTime();
    // An item that is out of view is neither drawn nor does it ask for another frame.
    if (!isInScreen(layout)) return;
  } else if (m_restartRequested) {
    startOver();
  }
  if (!hasEffect()) return;
  // Comes before the pitch test, so a component that is not a scene item still reaches the end of
  // its play time while its pitch range hides it.
  if (m_active && animateTimeExpired()) stopEmission();
  vitrel::Framework* framework = layout->GetFramework();
  int32_t pitch = 0;
  const bool hasPitch = PitchOf(framework, &pitch);
  if (hasPitch && (pitch < m_config.minPitchAngle || pitch > m_config.maxPitchAngle)) return;
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  if (m_config.particleType == kParticleTypeCameraFollow || m_config.particleType == kParticleTypeMapCamera) {
    if (camera == nullptr) return;
    // Both camera types take the live view matrix on each update and differ only in projection and
    // position.
    setViewMatrix(camera->GetViewMatrix().m);
    if (m_config.particleType == kParticleTypeCameraFollow) {
      // The effect travels with the camera: at the centre it looks at,
      // drawn with the configuration's own frustum so that it is never
      // culled by the map's planes.
      m_position[0] = m_mapCenter[0];
      m_position[1] = m_mapCenter[1];
      m_position[2] = m_mapCenter[2];
      float projection[16];
      FrustumProjection(m_config, AspectOf(framework), projection);
      setProjectionMatrix(projection);
    } else {
      setProjectionMatrix(camera->GetProjectionMatrix().m);
    }
    if (m_placementMode != particle::kPlacementCamera) {
      // The renderer was made for the other mode.
      m_renderer.reset();
      setPlacementMode(particle::kPlacementCamera);
    }
  }
  this->layout(layout);
  // The request is renewed by each update that draws while the effect is active. Once stopEmission
  // has run, or with a frameRate of 0, none is made here.
  if (m_active && m_config.frameRate != 0 && framework != nullptr) {
    CoreFrameRequests::RequireRenderEx(framework, particle::kParticleRenderRequestKey, m_config.frameRate);
  }
}

// With convert, x is a longitude and y a latitude; z is taken as it is in either case. Without it,
// x and y must already be in the units of the map centre, because layout subtracts the two.
void CMapParticleComponent::setPosition(double x, double y, double z, bool convert) {
  if (convert) {
    LonLatToPixel20(x, y, m_position[0], m_position[1]);
  } else {
    m_position[0] = x;
    m_position[1] = y;
  }
  m_position[2] = z;
  m_parametersSet = true;
}

void CMapParticleComponent::getPosition(double& x, double& y, double& z) const {
  x = m_position[0];
  y = m_position[1];
  z = m_position[2];
}

void CMapParticleComponent::setPlacementMode(int32_t mode) {
  // Setting the current mode again keeps the renderer and the running effect.
  if (mode == m_placementMode) return;
  m_placementMode = mode;
  m_changed = true;
  m_parametersSet = true;
  // The renderer's mode is set when it is made.
  m_renderer.reset();
  m_boundsHandle = -1;
}

// A later setConfigWithString that parses overwrites these values.
void CMapParticleComponent::setScale(float x, float y, float z) {
  m_scale[0] = x;
  m_scale[1] = y;
  m_scale[2] = z;
  m_parametersSet = true;
}

void CMapParticleComponent::setRotation(float x, float y, float z) {
  m_rotation[0] = x;
  m_rotation[1] = y;
  m_rotation[2] = z;
  m_parametersSet = true;
}

// For kParticleTypeCameraFollow this is also where the effect is placed, so it has to be current
// before update runs.
void CMapParticleComponent::setMapCenter(double x, double y, double z) {
  m_mapCenter[0] = x;
  m_mapCenter[1] = y;
  m_mapCenter[2] = z;
  m_parametersSet = true;
}

void CMapParticleComponent::getMapCenter(double& x, double& y, double& z) const {
  x = m_mapCenter[0];
  y = m_mapCenter[1];
  z = m_mapCenter[2];
}

void CMapParticleComponent::setViewMatrix(const float matrix[16]) {
  // Null keeps the previous matrix. For the two camera types update calls this itself and so
  // overwrites a matrix set from outside.
  if (matrix == nullptr) return;
  memcpy(m_viewMatrix, matrix, sizeof m_viewMatrix);
  m_parametersSet = true;
}

// layout reads this matrix in camera placement only; the other placement uses m_screenProjection.
void CMapParticleComponent::setProjectionMatrix(const float matrix[16]) {
  if (matrix == nullptr) return;
  memcpy(m_projectionMatrix, matrix, sizeof m_projectionMatrix);
  m_parametersSet = true;
}

}  // namespace veld
