// The overseas region information: the region index stays in memory, the
// records of one region (one country) are loaded at a time by offset, and
// every look-up first makes the wanted country the current region. Names are
// stored in several languages in one text ("[zh]...[en]..."); the decoder
// picks the language of the process-wide I18nSettings.
//
// Region index, little-endian: u32 region count N; N entries of nine u32
// (region id = country code, offset and head length of the region's own
// record, length of all its records, two words not read, the counts of index
// types 2, 3 and 4); then (length - 4 - 36 N) / 8 code entries sorted by
// code: u32 code, u32 packed (bits 0-27 record offset in the region
// information section, bits 28-31 index type).
//
// Record: u32 id, u32 code, u8 type, u16 urId (types 3 and 5), i32 parent
// offset (relative to the record), u8 child count, child count x u32, u32
// point longitude, u32 latitude, name (UTF-16LE, NUL-terminated,
// multi-language), name2 (type 0), u8 flag, name4 (type 3). A record any of
// whose fields lies outside the loaded bytes is not found.
//
// All look-ups of all overseas decoders share one process-wide mutex (they
// share the current region); the city lists of the four most recently used
// countries are kept in a process-wide cache. Everything handed out is a
// copy or a counted reference.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_data/adcode/adcode_types.h"

namespace adcode {
class DataPersistence;
}

namespace veld {

// Reads the overseas region sections.
class OverseasRegionSource {
 public:
  virtual ~OverseasRegionSource() = default;
  // The whole region index section; 0 or the read's status.
  virtual int32_t readRegionIndex(std::vector<uint8_t>* out) = 0;
  // `length` bytes at `offset` of the region information section; 0 or the
  // read's status.
  virtual int32_t readRegionInfo(uint32_t offset, uint32_t length, std::vector<uint8_t>* out) = 0;
};

// The sections of a code data container.
class PersistenceRegionSource : public OverseasRegionSource {
 public:
  explicit PersistenceRegionSource(adcode::DataPersistence* persistence) : persistence_(persistence) {}
  int32_t readRegionIndex(std::vector<uint8_t>* out) override;
  int32_t readRegionInfo(uint32_t offset, uint32_t length, std::vector<uint8_t>* out) override;

 private:
  adcode::DataPersistence* persistence_;  // not owned
};

// Status of a country that has no region.
constexpr int32_t kOverseasNoRegion = 3;
constexpr size_t kOverseasRegionEntryBytes = 36;
constexpr size_t kOverseasCodeEntryBytes = 8;
constexpr size_t kOverseasCityCacheCountries = 4;
constexpr uint32_t kOverseasOffsetMask = 0x0FFFFFFF;
constexpr uint32_t kOverseasTypeShift = 28;

struct OverseasRegionRecord {
  uint32_t id = 0;
  uint32_t code = 0;
  uint32_t type = 0;
  uint32_t pointLon = 0;
  uint32_t pointLat = 0;
  bool hasName = false;
  std::u16string name;  // in the chosen language
};

class OverseasRegionInfoDecoder {
 public:
  OverseasRegionInfoDecoder() = default;
  virtual ~OverseasRegionInfoDecoder();
  OverseasRegionInfoDecoder(const OverseasRegionInfoDecoder&) = delete;
  OverseasRegionInfoDecoder& operator=(const OverseasRegionInfoDecoder&) = delete;

  // Replaces the process-wide city cache, loads the index and builds the
  // region list: 0, the index read's status, or -1.
  int32_t init(OverseasRegionSource* source);
  // Makes a country the current region: 0, 3 for an unknown country, -1.
  int32_t loadCurRegionToMemory(int32_t regionId);

  int32_t getRecord(int32_t country, uint32_t code, OverseasRegionRecord* out);
  int32_t getParentRecord(int32_t country, uint32_t code, OverseasRegionRecord* out);
  // The areas of index type 2, 3 or 4 (any other value) of a country.
  std::vector<AreaInfo> getAreaList(int32_t country, uint8_t type);
  std::vector<AreaInfo> getRegionList() const { return regionList_; }
  // The city list of a country (null when it has no city).
  std::shared_ptr<const std::vector<AdCityInfo>> getCityInfoList(int32_t country);
  int32_t getCityInfo(int32_t country, uint32_t code, AdCityInfo* out);

  // The name of the chosen language in a multi-language text: after
  // "[language]", else after the first "]", up to the next "[". False (and
  // `out` untouched) when the text has no "]".
  static bool selectName(const std::u16string& text, std::u16string* out);

  int32_t currentRegion() const { return currentRegion_; }
  // How many times region records were read (for tests of the reload rule).
  uint32_t regionLoads() const { return regionLoads_; }

 private:
  struct RegionEntry {
    uint32_t regionId = 0;
    uint32_t offset = 0;
    uint32_t headLength = 0;
    uint32_t length = 0;
    uint32_t count2 = 0;
    uint32_t count3 = 0;
    uint32_t count4 = 0;
  };
  struct Parsed {
    uint32_t id = 0, code = 0, type = 0, pointLon = 0, pointLat = 0;
    int32_t parentOffset = 0;
    uint8_t flag = 0;
    std::u16string name, name4;
  };

  RegionEntry regionAt(size_t i) const;
  bool findCode(uint32_t code, uint32_t* packed) const;
  bool positionOf(uint32_t packed, uint64_t* position) const;
  static bool parse(const std::vector<uint8_t>& bytes, uint64_t position, Parsed* out);
  void fillRecord(const Parsed& parsed, OverseasRegionRecord* out) const;
  int32_t loadRegionLocked(int32_t country);
  std::vector<AreaInfo>* levelList(uint8_t type);
  std::vector<uint64_t> positionsOfType(uint32_t type) const;

  OverseasRegionSource* source_ = nullptr;
  std::vector<uint8_t> index_;
  std::vector<uint8_t> regionData_;
  size_t regionCount_ = 0;
  size_t codeCount_ = 0;
  uint64_t codesAt_ = 0;
  int32_t currentRegion_ = -1;
  RegionEntry current_;
  std::vector<AreaInfo> regionList_;
  bool built2_ = false, built3_ = false, built4_ = false;
  std::vector<AreaInfo> list2_, list3_, list4_;
  uint32_t regionLoads_ = 0;
};

}  // namespace veld
