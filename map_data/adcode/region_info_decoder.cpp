/*
 * Looks up administrative areas by code in two in-memory blobs, an index sorted by code and the
 * records it points to. load takes over the blobs and derives the area lists and the update-region
 * table from them in one pass. A look-up then runs from findEntry, through the choice among
 * neighbouring entries with the same code, to readRecord, which checks bounds and parses. The city
 * information list is separate: it is shared by the whole process, guarded by a mutex, built on
 * first demand and dropped by each load. Loading replaces the members without a lock, so it must
 * finish before other threads use the decoder.
 */
#include "map_data/adcode/region_info_decoder.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "map_data/adcode/data_persistence.h"
#include "map_data/base/data_log.h"

namespace veld {

namespace {

// A code of a list's last child that stands for "the rest" ends in 99.
constexpr uint32_t kRestCodeModulus = 100;
constexpr uint32_t kRestCodeRemainder = 99;

// The process-wide city information list: shared by every decoder, freed
// by the next load of any decoder, handed out as counted references.
struct CityInfoList {
  std::vector<AdCityInfo> cities;
  // Maps a city code to its index in cities; it has to be filled in step with that vector.
  std::unordered_map<uint32_t, size_t> positions;
};

std::mutex& cityListMutex() {
  static std::mutex mutex;
  return mutex;
}

// Callers must hold cityListMutex() while they use the returned reference, since it is the shared
// pointer itself and not a copy.
std::shared_ptr<const CityInfoList>& cityList() {
  static std::shared_ptr<const CityInfoList> list;
  return list;
}

}  // namespace

RegionInfoDecoder::~RegionInfoDecoder() = default;

namespace {

// A whole section as bytes; 0 or the read's status.
int32_t readSection(adcode::DataPersistence* persistence, bool index, std::vector<uint8_t>* out) {
  adcode::Bytes bytes;
  int32_t length = 0;
  const int32_t status =
      index ? persistence->getRegionIndexData(&bytes, length) : persistence->getRegionInfoData(&bytes, length);
  if (status != 0) return status;
  // A successful read without bytes leaves the vector empty and still returns 0. An empty index
  // then loads as zero entries.
  if (bytes != nullptr && length > 0) {
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.get());
    out->assign(data, data + length);
  }
  return 0;
}

}  // namespace

// Both sections are read into locals first, so a failed read keeps the blobs and lists this
// decoder already had; only the process-wide city list is dropped.
int32_t RegionInfoDecoder::init(adcode::DataPersistence* persistence) {
  std::vector<uint8_t> records, index;
  if (persistence != nullptr) {
    int32_t status = readSection(persistence, false, &records);
    if (status != 0) {
      DBL_LOG(data_engine::kDataLogInfo, kAdcodeInitLogTag, "loadToBuffer:region:%d", status);
      resetCityInfoList();
      return status;
    }
    status = readSection(persistence, true, &index);
    if (status != 0) {
      DBL_LOG(data_engine::kDataLogInfo, kAdcodeInitLogTag, "loadToBuffer:region offset:%d", status);
      resetCityInfoList();
      return status;
    }
  }
  return load(std::move(records), std::move(index));
}

void RegionInfoDecoder::resetCityInfoList() {
  // Declared outside the locked block so that the old list, if this was its last reference, is
  // destroyed after the mutex is released. Callers that still hold a reference keep their list.
  std::shared_ptr<const CityInfoList> gone;
  {
    std::lock_guard<std::mutex> hold(cityListMutex());
    gone.swap(cityList());
  }
}

// Does not check i; callers keep it below entryCount(). Entry 2 starts at byte 16: code in 16 to
// 19, record offset in 20 to 22, type in 23.
RegionInfoDecoder::Entry RegionInfoDecoder::entryAt(size_t i) const {
  const adcode::ByteSpan span{index_.data(), index_.size()};
  const uint64_t at = static_cast<uint64_t>(i) * kRegionIndexEntryBytes;
  return Entry{span.u32(at), span.u24(at + 4), span.u8(at + 7)};
}

int32_t RegionInfoDecoder::load(std::vector<uint8_t> records, std::vector<uint8_t> index) {
  resetCityInfoList();
  records_ = std::move(records);
  index_ = std::move(index);
  provinces_.clear();
  cities_.clear();
  others_.clear();
  urTable_.clear();

  const size_t n = entryCount();
  std::vector<AreaInfo> specials;  // 710000, 810000, 820000 in the order met
  for (size_t i = 0; i < n; ++i) {
    const Entry entry = entryAt(i);
    // An offset outside the blob fails the whole load, while a record that starts inside but runs
    // past the end is merely skipped below.
    if (entry.offset >= records_.size()) {
      DBL_LOG(data_engine::kDataLogInfo, kAdcodeInitLogTag, "loadAllToMemory:%d", -1);
      // A failed load leaves nothing to look up.
      records_.clear();
      index_.clear();
      provinces_.clear();
      cities_.clear();
      others_.clear();
      urTable_.clear();
      return -1;
    }
    RegionRecord record;
    if (!readRecord(entry.offset, &record)) continue;  // a record that does not fit is never found
    AreaInfo area;
    if (entry.type == kRecordTypeCity) {
      // A city beyond the limit is missing from the list and from urTable_, yet look-ups by code
      // still find it through the index.
      if (cities_.size() >= kRegionMaxCities) continue;
      fillArea(record, countryOfAreaCode(record.code), &area);
      cities_.push_back(std::move(area));
      urTable_.push_back(UrEntry{static_cast<uint16_t>(record.urId), record.code});
    } else if (entry.type == kRecordTypeProvince) {
      // The specials count too, because they are appended to provinces_ after the loop and the
      // total must stay within the limit.
      if (provinces_.size() + specials.size() >= kRegionMaxProvinces) continue;
      fillArea(record, countryOfAreaCode(record.code), &area);
      if (record.code == kAdcodeTaiwan || record.code == kAdcodeHongKong || record.code == kAdcodeMacao) {
        specials.push_back(std::move(area));
      } else {
        provinces_.push_back(std::move(area));
      }
    } else {
      fillArea(record, countryOfCodeRange(record.code), &area);
      others_.push_back(std::move(area));
    }
  }
  // The three areas with a country of their own close the province list.
  for (AreaInfo& area : specials) provinces_.push_back(std::move(area));
  // getAdcodeByUrID searches this table by bisection, so it must be sorted by urId. The stable
  // sort keeps cities that share a urId in index order, and the first of them is the one found.
  std::stable_sort(urTable_.begin(), urTable_.end(),
                   [](const UrEntry& a, const UrEntry& b) { return a.urId < b.urId; });
  return 0;
}

void RegionInfoDecoder::fillArea(const RegionRecord& record, uint32_t country, AreaInfo* area) const {
  area->valid = 1;
  area->country = country;
  area->cityCode = record.code;
  area->adcode = record.code;
  area->name = text(record.name);
  area->name2 = text(record.name2);
  area->name3 = text(record.name3);
}

// A reference is a position in records_, so it has to be resolved before the next load replaces
// that blob.
std::u16string RegionInfoDecoder::text(const adcode::Utf16Ref& ref) const {
  return adcode::copyUtf16(adcode::ByteSpan{records_.data(), records_.size()}, ref);
}

// Moves a cursor through the variable layout and checks each stretch before reading it. For a type
// 3 record at offset 0 with two children, urId is at 9, the parent offset at 11, the child count
// at 13, the child offsets at 14 to 17, the point at 18 and the names from 26. *record is written
// only after everything fits.
bool RegionInfoDecoder::readRecord(uint64_t offset, RegionRecord* record) const {
  const adcode::ByteSpan span{records_.data(), records_.size()};
  RegionRecord out;
  uint64_t at = offset + 4;
  if (!span.has(offset, 4 + 4 + 1)) return false;
  out.offset = static_cast<uint32_t>(offset);
  out.code = span.u32(at);
  out.type = span.u8(at + 4);
  at += 5;
  if (out.type == kRecordTypeCity || out.type == kRecordTypeFive) {
    if (!span.has(at, 2)) return false;
    out.urId = span.u16(at);
    at += 2;
  }
  if (!span.has(at, 3)) return false;
  out.parentOffset = span.i16(at);
  out.childCount = span.u8(at + 2);
  at += 3;
  out.childOffsetsAt = at;
  at += 2ull * out.childCount;
  // The cursor has already passed the child offsets, so this check covers them as well; subAreas
  // relies on that when it reads the first one.
  if (!span.has(at, 8)) return false;
  out.pointLon = span.u32(at);
  out.pointLat = span.u32(at + 4);
  at += 8;
  if (!adcode::findUtf16(span, at, &out.name, &at)) return false;
  if (!adcode::findUtf16(span, at, &out.name2, &at)) return false;
  if (out.type == kRecordTypeProvince || out.type == kRecordTypeCity) {
    if (!adcode::findUtf16(span, at, &out.name3, &at)) return false;
  }
  if (!span.has(at, 1)) return false;
  out.flag = span.u8(at);
  at += 1;
  if (out.type == kRecordTypeCity) {
    if (!adcode::findUtf16(span, at, &out.name4, &at)) return false;
  }
  *record = out;
  return true;
}

bool RegionInfoDecoder::parentOf(uint32_t code, uint32_t* parentCode, uint32_t* parentType) const {
  uint32_t offset = 0;
  const uint32_t type = lookupCode(code, &offset);
  if (type == kRegionTypeAbsent) return false;
  const adcode::ByteSpan span{records_.data(), records_.size()};
  // code, type, [urId], parent offset
  const uint64_t parentAt =
      static_cast<uint64_t>(offset) + 4 + 4 + 1 + ((type == kRecordTypeCity || type == kRecordTypeFive) ? 2 : 0);
  if (!span.has(parentAt, 2)) return false;
  // The parent offset is signed because a parent can lie before its child. With a type 3 record at
  // 100 and an offset of -60, the parent starts at 40, its code is read at 44 and its type at 48.
  const int64_t parent = static_cast<int64_t>(offset) + span.i16(parentAt);
  if (parent < 0 || !span.has(static_cast<uint64_t>(parent) + 4, 4 + 1)) return false;
  *parentCode = span.u32(static_cast<uint64_t>(parent) + 4);
  *parentType = span.u8(static_cast<uint64_t>(parent) + 8);
  return true;
}

// The sum is taken in signed 64 bits so that a negative position is caught before the cast. A
// parent offset of 0 gives the record itself.
bool RegionInfoDecoder::readParent(const RegionRecord& child, RegionRecord* parent) const {
  const int64_t at = static_cast<int64_t>(child.offset) + child.parentOffset;
  if (at < 0) return false;
  return readRecord(static_cast<uint64_t>(at), parent);
}

// Plain bisection over the sorted first table. When several entries share the code, whichever is
// probed first is returned, so callers that care about the type must inspect the neighbours. An
// empty index starts with high at -1 and returns -1.
int32_t RegionInfoDecoder::findEntry(uint32_t code) const {
  int64_t low = 0;
  int64_t high = static_cast<int64_t>(entryCount()) - 1;
  while (low <= high) {
    const int64_t middle = (low + high) / 2;
    const uint32_t found = entryAt(static_cast<size_t>(middle)).code;
    if (found == code) return static_cast<int32_t>(middle);
    if (found < code) {
      low = middle + 1;
    } else {
      high = middle - 1;
    }
  }
  return -1;
}

uint32_t RegionInfoDecoder::lookupCode(uint32_t code, uint32_t* offset) const {
  const int32_t found = findEntry(code);
  if (found < 0) return kRegionTypeAbsent;
  Entry chosen = entryAt(static_cast<size_t>(found));
  const size_t n = entryCount();
  if (chosen.type == kRecordTypeProvince) {
    // A municipality is a province and a city: the city entry answers.
    if (static_cast<size_t>(found) + 1 < n && entryAt(found + 1).code == code) chosen = entryAt(found + 1);
  } else if (chosen.type == kRecordTypeCounty) {
    // Looks back for another entry with the same code and takes the nearest. If a city is at 7 and
    // a county with the same code at 8, a hit on 8 is answered with 7.
    for (int k = 1; k <= kRegionNeighbourSpan && found - k >= 0; ++k) {
      const Entry before = entryAt(found - k);
      if (before.code == code) {
        chosen = before;
        break;
      }
    }
  }
  *offset = chosen.offset;
  return chosen.type;
}

// Starts from whichever entry findEntry hit and walks towards the wanted type, which assumes that
// entries of one code are ordered by rising type. With type 2 hit at index 5 and type 3 wanted, it
// looks at 6 first. A type 5 entry is accepted for any wanted type. A code whose only entry has
// another type counts as absent.
uint32_t RegionInfoDecoder::lookupCodeAtType(uint32_t code, uint32_t wanted, uint32_t* offset) const {
  const int32_t found = findEntry(code);
  if (found < 0) return kRegionTypeAbsent;
  const Entry entry = entryAt(static_cast<size_t>(found));
  if (entry.type == wanted || entry.type == kRecordTypeFive) {
    *offset = entry.offset;
    return entry.type;
  }
  const int step = entry.type < wanted ? 1 : -1;
  const int64_t n = static_cast<int64_t>(entryCount());
  for (int k = 1; k <= kRegionNeighbourSpan; ++k) {
    const int64_t at = found + step * k;
    if (at < 0 || at >= n) break;
    const Entry near = entryAt(static_cast<size_t>(at));
    if (near.code == code) {
      *offset = near.offset;
      return near.type;
    }
  }
  return kRegionTypeAbsent;
}

// Also returns -1 when the index knows the code but its record does not fit the blob; *record is
// then unchanged.
int32_t RegionInfoDecoder::getRecord(uint32_t code, RegionRecord* record) const {
  uint32_t offset = 0;
  if (lookupCode(code, &offset) == kRegionTypeAbsent) return -1;
  return readRecord(offset, record) ? 0 : -1;
}

int32_t RegionInfoDecoder::getRecordAtType(uint32_t code, RegionRecord* record, uint32_t wanted) const {
  uint32_t offset = 0;
  if (lookupCodeAtType(code, wanted, &offset) == kRegionTypeAbsent) return -1;
  return readRecord(offset, record) ? 0 : -1;
}

int32_t RegionInfoDecoder::getParentRecord(uint32_t code, RegionRecord* record) const {
  RegionRecord own;
  if (getRecord(code, &own) != 0) return -1;
  return readParent(own, record) ? 0 : -1;
}

// A result of 0 covers an unknown code as well as a type without an update region. A code that is
// both province and city gets the city's id, because lookupCode prefers the city entry.
uint32_t RegionInfoDecoder::getUrIDByAdcode(uint32_t code) const {
  RegionRecord record;
  if (getRecord(code, &record) != 0) return 0;
  if (record.type == kRecordTypeCity || record.type == kRecordTypeFive) return record.urId;
  if (record.type == kRecordTypeCounty) {
    RegionRecord parent;
    if (readParent(record, &parent)) return parent.urId;
  }
  return 0;
}

uint32_t RegionInfoDecoder::getAdcodeByUrID(uint32_t urId) const {
  // Only the low 16 bits take part, so 0x10005 looks up region 5.
  const uint16_t wanted = static_cast<uint16_t>(urId & 0xFFFF);
  auto found = std::lower_bound(urTable_.begin(), urTable_.end(), wanted,
                                [](const UrEntry& entry, uint16_t id) { return entry.urId < id; });
  if (found == urTable_.end() || found->urId != wanted) return 0;
  return found->code;
}

std::vector<AreaInfo> RegionInfoDecoder::getAreaListByType(AreaLevel level) const {
  if (level == kAreaLevelCity) return cities_;
  if (level == kAreaLevelProvince) return provinces_;
  return others_;
}

// Resolves only the first child through its offset, finds that child's code in the matching list
// and takes the following entries as its siblings. This depends on the lists being in code order,
// as load leaves them when the index is sorted, with the children of one area next to each other.
std::vector<AreaInfo> RegionInfoDecoder::subAreas(const RegionRecord& record) const {
  std::vector<AreaInfo> out;
  if (record.childCount == 0) return out;
  const adcode::ByteSpan span{records_.data(), records_.size()};
  RegionRecord child;
  if (!readRecord(static_cast<uint64_t>(record.offset) + span.u16(record.childOffsetsAt), &child)) return out;
  const std::vector<AreaInfo>& list = record.type == kRecordTypeProvince ? cities_ : others_;
  if (list.empty()) return out;
  // Binary search on the code; without an equal code the last place probed.
  int64_t low = 0;
  int64_t high = static_cast<int64_t>(list.size()) - 1;
  int64_t place = 0;
  while (low <= high) {
    place = (low + high) / 2;
    if (list[place].adcode == child.code) break;
    if (list[place].adcode < child.code) {
      low = place + 1;
    } else {
      high = place - 1;
    }
  }
  // The run is cut at the end of the list. With four children starting at place 10 and a code
  // ending in 99 at place 13, places 10 to 12 are returned.
  size_t count = std::min<size_t>(record.childCount, list.size() - static_cast<size_t>(place));
  if (count > 0 && list[place + count - 1].adcode % kRestCodeModulus == kRestCodeRemainder) --count;
  out.assign(list.begin() + place, list.begin() + place + count);
  return out;
}

std::vector<AreaInfo> RegionInfoDecoder::getSubAreaList(uint32_t code) const {
  RegionRecord record;
  if (getRecord(code, &record) != 0) return {};
  return subAreas(record);
}

// For a code shared by several levels, this overload lets the caller say whose children are meant.
std::vector<AreaInfo> RegionInfoDecoder::getSubAreaList(uint32_t code, uint32_t wanted) const {
  RegionRecord record;
  if (getRecordAtType(code, &record, wanted) != 0) return {};
  return subAreas(record);
}

std::shared_ptr<const std::vector<AdCityInfo>> RegionInfoDecoder::getCityInfoList() const {
  // Held for the whole build, so that concurrent first callers get one list instead of each
  // building their own. Other threads asking for the list wait meanwhile.
  std::lock_guard<std::mutex> hold(cityListMutex());
  std::shared_ptr<const CityInfoList>& shared = cityList();
  if (shared == nullptr || shared->cities.empty()) {
    auto built = std::make_shared<CityInfoList>();
    const size_t n = entryCount();
    for (size_t i = 0; i < n && built->cities.size() < kRegionMaxCities; ++i) {
      const Entry entry = entryAt(i);
      if (entry.type != kRecordTypeCity) continue;
      RegionRecord record;
      if (!readRecord(entry.offset, &record)) continue;
      AdCityInfo city;
      city.country = countryOfAreaCode(record.code);
      city.cityCode = record.code;
      city.adcode = record.code;
      city.pointLon = record.pointLon;
      city.pointLat = record.pointLat;
      city.flag = record.flag;
      city.name4 = adcode::utf8Of(text(record.name4));
      city.name = adcode::utf8Of(text(record.name));
      city.name2 = adcode::utf8Of(text(record.name2));
      city.name3 = adcode::utf8Of(text(record.name3));
      RegionRecord parent;
      // A city whose parent record cannot be read stays in the list, without a parent name.
      if (readParent(record, &parent)) city.parentName = adcode::utf8Of(text(parent.name));
      // Must come before the push_back, while size() is still the index the new city will get. If
      // a code occurs twice, the later city is the one found by code.
      built->positions[record.code] = built->cities.size();
      built->cities.push_back(std::move(city));
    }
    // An empty result is not stored, so the next call tries again, possibly from another decoder
    // that has cities.
    if (built->cities.empty()) {
      shared.reset();
      return nullptr;
    }
    shared = std::move(built);
  }
  // The aliasing constructor points at the vector but shares ownership of the whole CityInfoList,
  // so the result stays valid after resetCityInfoList.
  return std::shared_ptr<const std::vector<AdCityInfo>>(shared, &shared->cities);
}

int32_t RegionInfoDecoder::getCityInfo(uint32_t code, AdCityInfo* out) const {
  // Called before the lock is taken, because it locks the same non-recursive mutex itself. Another
  // thread may reset the list between the two steps, hence the second null test below.
  if (getCityInfoList() == nullptr) return -1;
  std::lock_guard<std::mutex> hold(cityListMutex());
  const std::shared_ptr<const CityInfoList>& shared = cityList();
  if (shared == nullptr) return -1;
  auto found = shared->positions.find(code);
  if (found == shared->positions.end() || found->second >= shared->cities.size()) return -1;
  *out = shared->cities[found->second];
  return 0;
}

}  // namespace veld
