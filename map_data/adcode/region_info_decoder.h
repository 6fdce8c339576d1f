// The domestic region information: one record per administrative area
// (province, city, county and two further types) with its code, type,
// update-region id, parent, children, point and names, and an index sorted
// by code. Both blobs are kept in memory; the decoder builds per-type area
// lists and a table from update-region id to city code at load time and is
// read-only afterwards, so several threads may use it at once.
//
// Index blob: two tables of n = length / 16 entries of 8 bytes; only the
// first is read. Entry: u32 code, u24 record offset, u8 type; sorted by code,
// one code in up to four neighbouring entries of different types.
//
// Record: 4 bytes not read, u32 code, u8 type, u16 urId (types 3 and 5),
// i16 parent offset (relative to the record), u8 child count, child count x
// u16 child offsets (relative to the record), u32 point longitude and u32
// latitude (x 1,000,000), then NUL-terminated UTF-16LE names: name, name2,
// name3 (types 2 and 3), a u8 flag, name4 (type 3).
//
// Every field is checked against the record blob; a record that does not fit
// is not found. Lists and texts handed out are copies.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <mutex>
#include <vector>

#include "map_data/adcode/adcode_bytes.h"
#include "map_data/adcode/adcode_types.h"

namespace adcode {
class DataPersistence;
}

namespace veld {

// Capacities of the per-type lists; entries beyond them are skipped.
constexpr size_t kRegionMaxCities = 512;
constexpr size_t kRegionMaxProvinces = 56;
// Record type when a code is absent.
constexpr uint32_t kRegionTypeAbsent = 6;
// Bytes of one index entry and of the two index tables per entry.
constexpr size_t kRegionIndexEntryBytes = 8;
constexpr size_t kRegionIndexBytesPerEntry = 16;
// How far the entry choice looks for the same code among its neighbours.
constexpr int kRegionNeighbourSpan = 3;

// A parsed region record. Texts are references into the decoder's record
// blob; copy them out with text().
struct RegionRecord {
  uint32_t offset = 0;  // of the record in the blob
  uint32_t code = 0;
  uint32_t type = 0;
  uint32_t urId = 0;
  int32_t parentOffset = 0;
  uint32_t pointLon = 0;
  uint32_t pointLat = 0;
  uint8_t flag = 0;
  uint32_t childCount = 0;
  uint64_t childOffsetsAt = 0;  // blob offset of the child offsets
  adcode::Utf16Ref name, name2, name3, name4;
};

class RegionInfoDecoder {
 public:
  RegionInfoDecoder() = default;
  virtual ~RegionInfoDecoder();
  RegionInfoDecoder(const RegionInfoDecoder&) = delete;
  RegionInfoDecoder& operator=(const RegionInfoDecoder&) = delete;

  // Reads both blobs through the persistence and loads them (none: empty
  // lists, every look-up fails). 0, the failing read's status, or -1.
  int32_t init(adcode::DataPersistence* persistence);
  // Loads the two blobs (taken over). Frees the process-wide city list
  // first. 0, or -1 when an index entry points outside the record blob.
  int32_t load(std::vector<uint8_t> records, std::vector<uint8_t> index);

  // Index of the entry of a code in the first table, or -1.
  int32_t findEntry(uint32_t code) const;
  // The entry chosen for a code: its type (6 when absent) and the record
  // offset.
  uint32_t lookupCode(uint32_t code, uint32_t* offset) const;
  // The entry of a code nearest the wanted type (an AreaLevel 2, 3 or 4).
  uint32_t lookupCodeAtType(uint32_t code, uint32_t wanted, uint32_t* offset) const;
  // Parses the record at `offset`; false when it does not fit the blob.
  bool readRecord(uint64_t offset, RegionRecord* record) const;
  // 0, or -1 when the code is absent.
  int32_t getRecord(uint32_t code, RegionRecord* record) const;
  int32_t getRecordAtType(uint32_t code, RegionRecord* record, uint32_t wanted) const;
  int32_t getParentRecord(uint32_t code, RegionRecord* record) const;
  // The code and type of a code's parent, read from the fixed fields only
  // (no names are parsed); false when the code or its parent is absent.
  bool parentOf(uint32_t code, uint32_t* parentCode, uint32_t* parentType) const;
  // The parent of a parsed record; false when it does not fit.
  bool readParent(const RegionRecord& child, RegionRecord* parent) const;
  // A copy of one of a record's texts.
  std::u16string text(const adcode::Utf16Ref& ref) const;

  // Types 3 and 5: the urId; type 4: its parent's urId; otherwise 0.
  uint32_t getUrIDByAdcode(uint32_t code) const;
  // The city code of an update region (low 16 bits), or 0.
  uint32_t getAdcodeByUrID(uint32_t urId) const;
  // AreaLevel 3: the cities, 2: the provinces, other: the other areas.
  std::vector<AreaInfo> getAreaListByType(AreaLevel level) const;
  // The children of a code (by the chosen entry, or the entry nearest
  // `wanted`), less a last child whose code ends in 99.
  std::vector<AreaInfo> getSubAreaList(uint32_t code) const;
  std::vector<AreaInfo> getSubAreaList(uint32_t code, uint32_t wanted) const;
  // The process-wide city information list, built from this decoder when
  // it does not exist. Null when there is no city.
  std::shared_ptr<const std::vector<AdCityInfo>> getCityInfoList() const;
  // A copy of one city's record; 0, or -1.
  int32_t getCityInfo(uint32_t code, AdCityInfo* out) const;

  size_t provinceCount() const { return provinces_.size(); }
  size_t cityCount() const { return cities_.size(); }
  size_t otherCount() const { return others_.size(); }

  // Frees the process-wide city list (what the next load does too).
  static void resetCityInfoList();

 private:
  struct Entry {
    uint32_t code;
    uint32_t offset;
    uint32_t type;
  };
  struct UrEntry {
    uint16_t urId;
    uint32_t code;
  };

  Entry entryAt(size_t i) const;
  size_t entryCount() const { return index_.size() / kRegionIndexBytesPerEntry; }
  void fillArea(const RegionRecord& record, uint32_t country, AreaInfo* area) const;
  std::vector<AreaInfo> subAreas(const RegionRecord& record) const;

  std::vector<uint8_t> records_;
  std::vector<uint8_t> index_;
  std::vector<AreaInfo> provinces_;
  std::vector<AreaInfo> cities_;
  std::vector<AreaInfo> others_;
  std::vector<UrEntry> urTable_;
};

}  // namespace veld
