/*
 * Turns effect bytes into a ParticleEffectPackage and holds it for the component. Zip data passes
 * through UnpackParticlePackage, which checks names and declared sizes first and reads members
 * second, into a local package that replaces the current one only on success. A package can also
 * come from the resource cache: setZipDataHttpQuery records the URI, and checkResourceCache,
 * called frame by frame, polls until the bundle has data and hands it to setZipData. The cache
 * must be set before the query is recorded.
 */
#include "particle/map_particle_component.h"

#include <string.h>

#include <memory>

#include "glyph/resource/map_resource_cache.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "qtk/codec/zip_archive.h"
#include "qtk/dyobj.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

// The text must be longer than the suffix, so a member named just ".efk" does not count.
bool EndsWith(const std::string& text, const char* suffix) {
  const size_t n = strlen(suffix);
  return text.size() > n && text.compare(text.size() - n, n, suffix) == 0;
}

bool IsPackageMember(const std::string& name) {
  return EndsWith(name, particle::kEffectSuffix) || EndsWith(name, particle::kModelSuffix) ||
         EndsWith(name, particle::kConfigSuffix) || EndsWith(name, particle::kImageSuffix);
}

// The listing of an archive, freed with the archive's own release.
struct EntryList {
  // Freed by the destructor because UnpackParticlePackage has many early returns after the listing
  // is made.
  vitrel::ZipEntryInfo* entries = nullptr;
  uint32_t count = 0;
  ~EntryList() { vitrel::ZipArchive::FreeEntryList(entries, count); }
};

// Reads the current entry whole; false when it holds more or fewer bytes
// than declared or fails its check.
bool ReadMember(vitrel::ZipArchive& archive, uint32_t declared, std::vector<uint8_t>* out) {
  std::unique_ptr<vitrel::ZipReadStream> stream = archive.OpenCurrentFile();
  if (!stream) return false;
  // Allocates the full declared size before reading, so the caller must have checked it against
  // the entry limit.
  out->assign(declared, 0);
  uint32_t at = 0;
  uint8_t spare = 0;
  for (;;) {
    // Cannot wrap: a read asks for no more than the room left, so `at` stays at or below
    // `declared`.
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
  if (at != declared) return false;
  return stream->FinishedReading() == 0;
}

// A configuration that does not parse, lacks the key or holds an unfit value yields
// kFrameRateUnset; it does not refuse the package.
int32_t ConfigFrameRate(const std::vector<uint8_t>& json) {
  // The member's bytes carry no terminating zero, which c_str() below supplies.
  const std::string text(json.begin(), json.end());
  qtk::dyobj::Dyobj config(qtk::dyobj::details::SimpleAllocator::Instance());
  if (!config.ParseJson(text.c_str()) || !config.HasMember(particle::kFrameRateKey)) return particle::kFrameRateUnset;
  int32_t rate = particle::kFrameRateUnset;
  if (!config.GetMember(particle::kFrameRateKey).Get(rate)) return particle::kFrameRateUnset;
  return rate;
}

}  // namespace

const std::vector<uint8_t>* ParticleEffectPackage::find(const std::string& name) const {
  auto it = members.find(name);
  return it != members.end() ? &it->second : nullptr;
}

ParticlePackageResult UnpackParticlePackage(const uint8_t* data, uint32_t size, ParticleEffectPackage* out) {
  if (data == nullptr || size == 0 || out == nullptr) return kPackageNoData;
  vitrel::ZipArchive archive(data, size);
  if (archive.GetOpenError() != 0) return kPackageNotZip;
  EntryList list;
  list.entries = archive.ListEntries(&list.count);
  if (list.count > particle::kMaxPackageEntries) return kPackageTooManyEntries;
  uint64_t total = 0;
  // First pass, on declared sizes only, so an oversized package is refused before any member is
  // allocated. Skipped names still count towards the entry limit but not towards the byte limits.
  for (uint32_t i = 0; i < list.count; ++i) {
    const std::string name = list.entries[i].name != nullptr ? list.entries[i].name : "";
    if (!IsPackageMember(name)) continue;
    const uint32_t declared = list.entries[i].uncompressed_size;
    if (declared > particle::kMaxPackageEntryBytes) return kPackageEntryTooLarge;
    total += declared;
    if (total > particle::kMaxPackageTotalBytes) return kPackageTotalTooLarge;
  }
  ParticleEffectPackage package;
  bool hasEffect = false;
  for (uint32_t i = 0; i < list.count; ++i) {
    const std::string name = list.entries[i].name != nullptr ? list.entries[i].name : "";
    // Of entries with the same name the first one listed wins.
    if (!IsPackageMember(name) || package.members.count(name) != 0) continue;
    if (!archive.LocateFile(name.c_str())) return kPackageDamaged;
    std::vector<uint8_t> bytes;
    if (!ReadMember(archive, list.entries[i].uncompressed_size, &bytes)) return kPackageDamaged;
    if (EndsWith(name, particle::kEffectSuffix)) hasEffect = true;
    // Looks on until some configuration gives a rate: if the first ".json" has none, the next may
    // supply it.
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

CMapParticleComponent::~CMapParticleComponent() {}

bool CMapParticleComponent::setZipData(const uint8_t* data, uint32_t size) {
  ParticleEffectPackage package;
  const ParticlePackageResult result = UnpackParticlePackage(data, size, &package);
  if (result != kPackageOk) {
    VELD_LOGE(particle::kLogTag, "[this=%p]effect package refused: %d, size:%u", this, static_cast<int>(result), size);
    return false;
  }
  m_effect = std::move(package);
  return true;
}

// The bytes are not inspected. They become the sole member, under a fixed name, and the frame rate
// goes back to unset.
bool CMapParticleComponent::setData(const uint8_t* data, uint32_t size) {
  if (data == nullptr || size == 0) return false;
  ParticleEffectPackage package;
  package.members.emplace(particle::kUnpackedEffectName, std::vector<uint8_t>(data, data + size));
  m_effect = std::move(package);
  return true;
}

bool CMapParticleComponent::setZipDataHttpQuery(const std::string& uri, int64_t contextId) {
  if (uri.empty() || m_cache == nullptr) return false;
  m_queryUri = uri;
  m_queryContextId = contextId;
  return true;
}

// A missing bundle or one without data yet keeps the URI, so the next frame asks again; the other
// outcomes clear it.
bool CMapParticleComponent::checkResourceCache() {
  if (m_queryUri.empty() || m_cache == nullptr) return false;
  zrc::CZvBundleParams params;
  params.bundleType = particle::kEffectBundleType;
  params.requestTag = m_queryContextId;
  vitrel::SmartPtr<zrc::MapEffectBundle> bundle = m_cache->GenerateBundleAsync(m_queryUri, params);
  if (!bundle) return false;
  if (bundle->IsFailed() || bundle->GetType() != particle::kEffectBundleType) {
    VELD_LOGE(particle::kLogTag, "[this=%p]effect bundle failed: %s", this, m_queryUri.c_str());
    m_queryUri.clear();
    return false;
  }
  if (!bundle->HasData()) return false;
  auto* binary = dynamic_cast<zrc::MapCommonBinaryBundle*>(bundle.Get());
  // Cleared before unpacking, so a refused package is not tried again on the next frame.
  m_queryUri.clear();
  if (binary == nullptr) return false;
  const size_t size = binary->GetSize();
  const uint8_t* bytes = binary->GetData();
  // setZipData takes a 32-bit size; a larger bundle is turned down here rather than cut short by
  // the cast.
  const bool taken = bytes != nullptr && size <= UINT32_MAX && setZipData(bytes, static_cast<uint32_t>(size));
  // The package is unpacked (or refused): the cache may let go of it.
  bundle->SetReclaimImmediately();
  return taken;
}

// Cache, position, placement mode and camera state stay, so a new query can follow without setting
// the cache again.
void CMapParticleComponent::clearData() {
  m_effect = ParticleEffectPackage();
  m_queryUri.clear();
  m_queryContextId = 0;
}

void CMapParticleComponent::layout(vitrel::LayoutParameter* /*layout*/) { ++m_layoutCount; }

// World coordinates are stored in both cases, so after a call with `convert` getPosition returns
// those and not the degrees passed in.
void CMapParticleComponent::setPosition(double x, double y, double z, bool convert) {
  if (convert) {
    LonLatToPixel20(x, y, m_position[0], m_position[1]);
  } else {
    m_position[0] = x;
    m_position[1] = y;
  }
  m_position[2] = z;
}

void CMapParticleComponent::getPosition(double& x, double& y, double& z) const {
  x = m_position[0];
  y = m_position[1];
  z = m_position[2];
}

void CMapParticleComponent::setPlacementMode(int32_t mode) {
  // Without this return, setting the same mode again would raise m_changed, which stays up until
  // clearChanged.
  if (mode == m_placementMode) return;
  m_placementMode = mode;
  m_changed = true;
}

void CMapParticleComponent::setMapCenter(double x, double y, double z) {
  m_mapCenter[0] = x;
  m_mapCenter[1] = y;
  m_mapCenter[2] = z;
}

void CMapParticleComponent::getMapCenter(double& x, double& y, double& z) const {
  x = m_mapCenter[0];
  y = m_mapCenter[1];
  z = m_mapCenter[2];
}

void CMapParticleComponent::setViewMatrix(const float matrix[16]) {
  // Null keeps the previous matrix. The size is taken from the member, 16 floats; `matrix` is a
  // pointer here, and its sizeof would be the pointer's.
  if (matrix != nullptr) memcpy(m_viewMatrix, matrix, sizeof m_viewMatrix);
}

void CMapParticleComponent::setProjectionMatrix(const float matrix[16]) {
  if (matrix != nullptr) memcpy(m_projectionMatrix, matrix, sizeof m_projectionMatrix);
}

}  // namespace veld
