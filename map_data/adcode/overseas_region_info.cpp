/*
 * Decodes the overseas region sections: init reads the index and the list of regions, and later
 * look-ups load one country's records and parse them at positions taken from the index. A look-up
 * by code finds a packed word by binary search, turns it into a position within the loaded bytes
 * and parses the record there. Lists instead scan the code table for one index type. init has to
 * succeed before look-ups can find anything, and look-ups take the process-wide lock before they
 * touch the current region. City lists go through the shared cache, so a hit there needs no region
 * load.
 */
#include "map_data/adcode/overseas_region_info.h"

#include <mutex>
#include <utility>

#include "map_data/adcode/adcode_bytes.h"
#include "map_data/adcode/data_persistence.h"
#include "map_data/adcode/i18n_settings.h"
#include "map_data/base/data_log.h"
#include "map_data/store/lru_cache.h"

namespace veld {

namespace {

// Index types as getAreaList receives them; they are compared with the top four bits of a packed
// code entry.
constexpr uint8_t kListProvince = 2;
constexpr uint8_t kListCity = 3;
constexpr uint8_t kListCounty = 4;

// Wraps the vector so that one counted reference can own the list in the cache and in callers'
// hands at once.
struct CityList {
  std::vector<AdCityInfo> cities;
};

using CityCache = fsdata::LRUCache<int32_t, std::shared_ptr<const CityList>>;

// What every overseas decoder shares: the current-region lock and the city
// cache (replaced by each initialisation).
std::mutex& decoderLock() {
  // A function-local static is constructed on first use, even when several threads arrive
  // together.
  static std::mutex mutex;
  return mutex;
}

// Holds null until an init installs a cache, and again after a decoder is destroyed, so users must
// test the pointer. Access it with decoderLock held.
std::unique_ptr<CityCache>& cityCache() {
  static std::unique_ptr<CityCache> cache;
  return cache;
}

std::u16string readText(const adcode::ByteSpan& span, const adcode::Utf16Ref& ref) {
  return adcode::copyUtf16(span, ref);
}

}  // namespace

// Replaces *out after a successful read; a failed read returns its status and leaves *out as it
// was. A null buffer or zero length still returns 0 with an empty vector, which init then rejects
// because the region count cannot be read.
int32_t PersistenceRegionSource::readRegionIndex(std::vector<uint8_t>* out) {
  adcode::Bytes bytes;
  int32_t length = 0;
  const int32_t status = persistence_->getRegionIndexData(&bytes, length);
  if (status != 0) return status;
  out->clear();
  if (bytes != nullptr && length > 0) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.get());
    out->assign(data, data + length);
  }
  return 0;
}

int32_t PersistenceRegionSource::readRegionInfo(uint32_t offset, uint32_t length, std::vector<uint8_t>* out) {
  // Offsets and lengths beyond int32 are out of the section's range.
  if (offset > static_cast<uint32_t>(INT32_MAX) || length > static_cast<uint32_t>(INT32_MAX)) {
    return adcode::kGStatusOutOfRange;
  }
  adcode::Bytes bytes;
  const int32_t status =
      persistence_->readRegionInfoByOff(static_cast<int32_t>(offset), static_cast<int32_t>(length), &bytes);
  if (status != 0) return status;
  out->clear();
  // With a null buffer *out stays empty and the status is 0; parse later refuses the empty bytes.
  if (bytes != nullptr) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.get());
    out->assign(data, data + length);
  }
  return 0;
}

// Takes the shared cache away for the whole process. Lists already handed out live on through
// their own references, and getCityInfoList works uncached until the next init.
OverseasRegionInfoDecoder::~OverseasRegionInfoDecoder() {
  // Declared outside the locked block so that the cached lists are freed after the lock is
  // released.
  std::unique_ptr<CityCache> gone;
  {
    std::lock_guard<std::mutex> hold(decoderLock());
    gone = std::move(cityCache());
  }
}

int32_t OverseasRegionInfoDecoder::init(OverseasRegionSource* source) {
  {
    auto fresh = std::make_unique<CityCache>(static_cast<int32_t>(kOverseasCityCacheCountries));
    // Declared before the lock guard, hence destroyed after it: the old cache is freed once the
    // mutex is released.
    std::unique_ptr<CityCache> old;
    std::lock_guard<std::mutex> hold(decoderLock());
    old = std::move(cityCache());
    cityCache() = std::move(fresh);
  }
  // The pointer is kept, not owned, and later region loads read through it, so the source must
  // outlive the look-ups.
  source_ = source;
  if (source_ == nullptr) return -1;
  const int32_t status = source_->readRegionIndex(&index_);
  if (status != 0) {
    DBL_LOG(data_engine::kDataLogInfo, kAdcodeLogTag, "loadToBuffer_overseas:region offset:%d", status);
    index_.clear();
    return status;
  }
  const adcode::ByteSpan span{index_.data(), index_.size()};
  if (!span.has(0, 4)) return -1;
  // Held in 64 bits so that the size product cannot wrap: 134217728 entries times 36 is
  // 4831838208, which would not fit in 32 bits.
  const uint64_t n = span.u32(0);
  // The code entries follow the region entries only when those fit.
  if (!span.has(4, n * kOverseasRegionEntryBytes)) return -1;
  regionCount_ = static_cast<size_t>(n);
  // With two regions the codes start at 4 + 2 * 36 = 76; a 100-byte index then holds (100 - 76) /
  // 8 = 3 codes. A tail shorter than one entry is dropped by the division.
  codesAt_ = 4 + n * kOverseasRegionEntryBytes;
  codeCount_ = static_cast<size_t>((index_.size() - codesAt_) / kOverseasCodeEntryBytes);

  // The region list: each region's own record.
  regionList_.clear();
  for (size_t i = 0; i < regionCount_; ++i) {
    const RegionEntry entry = regionAt(i);
    std::vector<uint8_t> head;
    Parsed parsed;
    // Only the head bytes are read here, so the region's own record sits at position 0. One region
    // that cannot be read or parsed fails the whole init and empties the list.
    if (source_->readRegionInfo(entry.offset, entry.headLength, &head) != 0 || !parse(head, 0, &parsed)) {
      DBL_LOG(data_engine::kDataLogInfo, kAdcodeLogTag, "loadAllToMemory:readRegionInfoByOff:region:%d failed",
              static_cast<int32_t>(entry.regionId));
      regionList_.clear();
      return -1;
    }
    AreaInfo area;
    area.valid = 1;
    // A region's own code already is the country code, so it is not divided as the area codes are
    // in getAreaList.
    area.country = parsed.code;
    area.cityCode = parsed.code;
    area.adcode = parsed.code;
    selectName(parsed.name, &area.name);
    regionList_.push_back(std::move(area));
  }
  return 0;
}

// Expects i below regionCount_; init has checked that these entries lie inside the index. Entry 1,
// for example, starts at byte 4 + 36 = 40.
OverseasRegionInfoDecoder::RegionEntry OverseasRegionInfoDecoder::regionAt(size_t i) const {
  const adcode::ByteSpan span{index_.data(), index_.size()};
  const uint64_t at = 4 + static_cast<uint64_t>(i) * kOverseasRegionEntryBytes;
  RegionEntry entry;
  entry.regionId = span.u32(at);
  entry.offset = span.u32(at + 4);
  entry.headLength = span.u32(at + 8);
  entry.length = span.u32(at + 12);
  entry.count2 = span.u32(at + 24);
  entry.count3 = span.u32(at + 28);
  entry.count4 = span.u32(at + 32);
  return entry;
}

// Takes the lock for outside callers. Methods that already hold it must call loadRegionLocked,
// because std::mutex cannot be locked twice by one thread.
int32_t OverseasRegionInfoDecoder::loadCurRegionToMemory(int32_t regionId) {
  std::lock_guard<std::mutex> hold(decoderLock());
  return loadRegionLocked(regionId);
}

// Requires decoderLock to be held. Replaces the region bytes, the region entry and the area lists
// together, since positions and lists make sense only for the region they came from.
int32_t OverseasRegionInfoDecoder::loadRegionLocked(int32_t regionId) {
  // The value -1 means that no region is loaded, so it must not count as a match.
  if (regionId == currentRegion_ && currentRegion_ != -1) return 0;
  if (source_ == nullptr) {
    DBL_LOG(data_engine::kDataLogInfo, kAdcodeLogTag, "loadCurRegionToMemory:region:%d mDataPersist NULL", regionId);
    return -1;
  }
  size_t i = 0;
  // A linear search, so the region entries need no particular order.
  for (; i < regionCount_; ++i) {
    if (regionAt(i).regionId == static_cast<uint32_t>(regionId)) break;
  }
  // Returning before anything is cleared keeps the previous region loaded and usable.
  if (i == regionCount_) {
    DBL_LOG(data_engine::kDataLogInfo, kAdcodeLogTag, "loadCurRegionToMemory:region:%d no this region", regionId);
    return kOverseasNoRegion;
  }
  const RegionEntry entry = regionAt(i);
  // Reset before the read: if the read fails, no region counts as loaded and the next call tries
  // again.
  currentRegion_ = -1;
  regionData_.clear();
  list2_.clear();
  list3_.clear();
  list4_.clear();
  built2_ = built3_ = built4_ = false;
  std::vector<uint8_t> bytes;
  // Counts attempts, including reads that fail.
  ++regionLoads_;
  if (source_->readRegionInfo(entry.offset, entry.length, &bytes) != 0) {
    DBL_LOG(data_engine::kDataLogInfo, kAdcodeLogTag, "loadCurRegionToMemory:readRegionInfoByOff:region:%d failed",
            regionId);
    return -1;
  }
  regionData_ = std::move(bytes);
  current_ = entry;
  currentRegion_ = regionId;
  return 0;
}

// Binary search over the code entries, which must be sorted by code.
bool OverseasRegionInfoDecoder::findCode(uint32_t code, uint32_t* packed) const {
  const adcode::ByteSpan span{index_.data(), index_.size()};
  int64_t low = 0;
  // Signed bounds let an empty table give high = -1, so the loop is skipped.
  int64_t high = static_cast<int64_t>(codeCount_) - 1;
  while (low <= high) {
    const int64_t middle = (low + high) / 2;
    const uint64_t at = codesAt_ + static_cast<uint64_t>(middle) * kOverseasCodeEntryBytes;
    const uint32_t found = span.u32(at);
    if (found == code) {
      *packed = span.u32(at + 4);
      return true;
    }
    if (found < code) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return false;
}

// Position of a record in the current region's bytes; false when the
// record lies outside the region.
bool OverseasRegionInfoDecoder::positionOf(uint32_t packed, uint64_t* position) const {
  // For packed 0x30001234 the type is 3 and the offset 0x1234 = 4660; in a region starting at 4096
  // the position is 564. The offset is compared with the start first, so the unsigned subtraction
  // cannot wrap.
  const uint32_t offset = packed & kOverseasOffsetMask;
  if (offset < current_.offset || offset - current_.offset >= regionData_.size()) return false;
  *position = offset - current_.offset;
  return true;
}

// Walks the variable-length record, checking the bounds before fields are read. On false *out may
// be partly filled and must not be used. For a type 3 record at position 0 with two children, the
// parent offset is at 11, the child count at 15, the longitude at 24 and the name at 32.
bool OverseasRegionInfoDecoder::parse(const std::vector<uint8_t>& bytes, uint64_t position, Parsed* out) {
  const adcode::ByteSpan span{bytes.data(), bytes.size()};
  uint64_t at = position;
  if (!span.has(at, 9)) return false;
  out->id = span.u32(at);
  out->code = span.u32(at + 4);
  out->type = span.u8(at + 8);
  at += 9;
  // Steps over the two-byte field that only these types carry; without it every later field would
  // be read two bytes early.
  if (out->type == kRecordTypeCity || out->type == kRecordTypeFive) at += 2;
  if (!span.has(at, 5)) return false;
  out->parentOffset = span.i32(at);
  const uint64_t childCount = span.u8(at + 4);
  // The child words are skipped, not read: three children advance by 5 + 12 = 17 bytes.
  at += 5 + 4 * childCount;
  if (!span.has(at, 8)) return false;
  out->pointLon = span.u32(at);
  out->pointLat = span.u32(at + 4);
  at += 8;
  adcode::Utf16Ref name, skipped, name4;
  if (!adcode::findUtf16(span, at, &name, &at)) return false;
  if (out->type == kRecordTypeCountry && !adcode::findUtf16(span, at, &skipped, &at)) return false;
  if (!span.has(at, 1)) return false;
  out->flag = span.u8(at);
  at += 1;
  if (out->type == kRecordTypeCity && !adcode::findUtf16(span, at, &name4, &at)) return false;
  // Text is copied only once the whole record has passed its checks.
  out->name = readText(span, name);
  out->name4 = readText(span, name4);
  return true;
}

void OverseasRegionInfoDecoder::fillRecord(const Parsed& parsed, OverseasRegionRecord* out) const {
  out->id = parsed.id;
  out->code = parsed.code;
  out->type = parsed.type;
  out->pointLon = parsed.pointLon;
  out->pointLat = parsed.pointLat;
  // selectName leaves its output alone when it finds no name, so a reused record would otherwise
  // keep the previous one.
  out->name.clear();
  out->hasName = selectName(parsed.name, &out->name);
}

// The code is looked up before the region is loaded, so an unknown code does not disturb the
// current region. A code whose record lies outside the country's bytes gives -1, as does an
// unknown country.
int32_t OverseasRegionInfoDecoder::getRecord(int32_t country, uint32_t code, OverseasRegionRecord* out) {
  std::lock_guard<std::mutex> hold(decoderLock());
  uint32_t packed = 0;
  if (index_.empty() || !findCode(code, &packed)) return -1;
  if (loadRegionLocked(country) != 0) return -1;
  uint64_t position = 0;
  Parsed parsed;
  if (!positionOf(packed, &position) || !parse(regionData_, position, &parsed)) return -1;
  fillRecord(parsed, out);
  return 0;
}

int32_t OverseasRegionInfoDecoder::getParentRecord(int32_t country, uint32_t code, OverseasRegionRecord* out) {
  std::lock_guard<std::mutex> hold(decoderLock());
  uint32_t packed = 0;
  if (index_.empty() || !findCode(code, &packed)) return -1;
  if (loadRegionLocked(country) != 0) return -1;
  uint64_t position = 0;
  Parsed own, parent;
  if (!positionOf(packed, &position) || !parse(regionData_, position, &own)) return -1;
  // The parent offset is signed and relative to this record: position 500 with offset -480 gives
  // 20. Signed 64-bit arithmetic lets a result before the region's start show up as negative; one
  // past its end is refused by parse.
  const int64_t at = static_cast<int64_t>(position) + own.parentOffset;
  if (at < 0 || !parse(regionData_, static_cast<uint64_t>(at), &parent)) return -1;
  fillRecord(parent, out);
  return 0;
}

// Scans the code table of all countries, so the cost grows with the whole index. Positions come
// out in code order, and the region must already be loaded.
std::vector<uint64_t> OverseasRegionInfoDecoder::positionsOfType(uint32_t type) const {
  std::vector<uint64_t> positions;
  const adcode::ByteSpan span{index_.data(), index_.size()};
  const uint64_t begin = current_.offset;
  const uint64_t end = begin + current_.length;
  for (size_t i = 0; i < codeCount_; ++i) {
    const uint32_t packed = span.u32(codesAt_ + static_cast<uint64_t>(i) * kOverseasCodeEntryBytes + 4);
    const uint64_t offset = packed & kOverseasOffsetMask;
    // The region covers the half-open range from begin to end, so a record starting exactly at end
    // belongs elsewhere.
    if ((packed >> kOverseasTypeShift) != type || offset < begin || offset >= end) continue;
    uint64_t position = 0;
    if (positionOf(packed, &position)) positions.push_back(position);
  }
  return positions;
}

// Each list is built on the first request and kept until another region is loaded.
std::vector<AreaInfo> OverseasRegionInfoDecoder::getAreaList(int32_t country, uint8_t type) {
  std::lock_guard<std::mutex> hold(decoderLock());
  if (loadRegionLocked(country) != 0) return {};
  std::vector<AreaInfo>* list = type == kListCity ? &list3_ : type == kListProvince ? &list2_ : &list4_;
  bool* built = type == kListCity ? &built3_ : type == kListProvince ? &built2_ : &built4_;
  if (!*built && (type == kListProvince || type == kListCity || type == kListCounty)) {
    // The region entry's count bounds the list.
    const uint32_t capacity = type == kListCity       ? current_.count3
                              : type == kListProvince ? current_.count2
                                                      : current_.count4;
    for (uint64_t position : positionsOfType(type)) {
      if (list->size() >= capacity) break;
      Parsed parsed;
      // A record that does not parse is left out and does not use up capacity.
      if (!parse(regionData_, position, &parsed)) continue;
      AreaInfo area;
      area.valid = 1;
      area.country = parsed.code / kOverseasCountryDivisor;
      area.cityCode = parsed.code;
      area.adcode = parsed.code;
      selectName(parsed.name, &area.name);
      list->push_back(std::move(area));
    }
    *built = true;
  }
  // Returned as a copy, because the next region change clears the member list.
  return *list;
}

std::shared_ptr<const std::vector<AdCityInfo>> OverseasRegionInfoDecoder::getCityInfoList(int32_t country) {
  std::lock_guard<std::mutex> hold(decoderLock());
  CityCache* cache = cityCache().get();
  std::shared_ptr<const CityList> found;
  if (cache != nullptr && cache->get(country, &found)) {
    // Shares ownership of the CityList while pointing at its vector, so the list survives eviction
    // from the cache.
    return std::shared_ptr<const std::vector<AdCityInfo>>(found, &found->cities);
  }
  if (loadRegionLocked(country) != 0) return nullptr;
  auto list = std::make_shared<CityList>();
  for (uint64_t position : positionsOfType(kRecordTypeCity)) {
    Parsed parsed;
    if (!parse(regionData_, position, &parsed)) continue;
    AdCityInfo city;
    city.country = parsed.code / kOverseasCountryDivisor;
    city.cityCode = parsed.code;
    city.adcode = parsed.code;
    city.pointLon = parsed.pointLon;
    city.pointLat = parsed.pointLat;
    city.flag = parsed.flag;
    city.name4 = adcode::utf8Of(parsed.name4);
    std::u16string name;
    if (selectName(parsed.name, &name)) city.name = adcode::utf8Of(name);
    Parsed parent;
    const int64_t at = static_cast<int64_t>(position) + parsed.parentOffset;
    std::u16string parentName;
    // A parent that is out of range or nameless leaves parentName unset; the city is still listed.
    if (at >= 0 && parse(regionData_, static_cast<uint64_t>(at), &parent) && selectName(parent.name, &parentName)) {
      city.parentName = adcode::utf8Of(parentName);
    }
    list->cities.push_back(std::move(city));
  }
  // An empty result is not cached, so the next request scans again.
  if (list->cities.empty()) return nullptr;
  if (cache != nullptr) cache->put(country, list, 1);
  return std::shared_ptr<const std::vector<AdCityInfo>>(list, &list->cities);
}

int32_t OverseasRegionInfoDecoder::getCityInfo(int32_t country, uint32_t code, AdCityInfo* out) {
  // Called without the lock, since getCityInfoList takes it itself. The counted reference keeps
  // the list alive during the search.
  std::shared_ptr<const std::vector<AdCityInfo>> cities = getCityInfoList(country);
  if (cities == nullptr) return -1;
  for (const AdCityInfo& city : *cities) {
    if (city.adcode == code) {
      *out = city;
      return 0;
    }
  }
  return -1;
}

// With language "en", "[zh]AB[en]CD" gives "CD": the key is found at 6 and the name starts at 10.
// With "fr" there is no key, so the name starts after the first "]" and ends at the next "[",
// giving "AB".
bool OverseasRegionInfoDecoder::selectName(const std::u16string& text, std::u16string* out) {
  std::string language = "zh";
  I18nSettings::getLanguage(language);
  std::u16string key = u"[";
  // Going through unsigned char keeps a byte above 0x7F from being sign-extended into a different
  // UTF-16 unit.
  for (char c : language) key.push_back(static_cast<char16_t>(static_cast<unsigned char>(c)));
  key.push_back(u']');
  size_t start = text.find(key);
  if (start != std::u16string::npos) {
    start += key.size();
  } else {
    start = text.find(u']');
    if (start == std::u16string::npos) return false;
    start += 1;
  }
  const size_t end = text.find(u'[', start);
  *out = text.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
  return true;
}

}  // namespace veld
