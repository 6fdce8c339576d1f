// Value types of the administrative-code look-ups: points, codes, code
// arrays, area levels and the area, city and chain records that the
// look-ups hand out. Every record handed out owns its texts (copies), so it
// stays valid whatever happens to the data it came from.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

// A point in millionths of a degree.
struct AdMapPoint {
  int32_t x = 0;  // longitude x 1,000,000
  int32_t y = 0;  // latitude x 1,000,000
};

// Country codes are ISO 3166-1 numeric.
constexpr uint32_t kCountryChina = 156;
constexpr uint32_t kCountryTaiwan = 158;
constexpr uint32_t kCountryHongKong = 344;
constexpr uint32_t kCountryMacao = 446;
// Province codes of the three areas that carry their own country.
constexpr uint32_t kAdcodeTaiwan = 710000;
constexpr uint32_t kAdcodeHongKong = 810000;
constexpr uint32_t kAdcodeMacao = 820000;
// An overseas area code carries its country as code / kOverseasCountryDivisor.
constexpr uint32_t kOverseasCountryDivisor = 1000000;
// Most codes an AdminCodeArray holds.
constexpr int32_t kAdminCodeArrayCapacity = 4;

struct AdminCode {
  uint32_t country = kCountryChina;
  uint32_t cityCode = 0;
  uint32_t adcode = 0;
};

// On entry `level` 3 asks for city codes, any other value for the finest
// codes; on return 3 when the entries are city codes, 4 for county codes.
struct AdminCodeArray {
  int32_t level = 0;
  int32_t count = 0;
  AdminCode entries[kAdminCodeArrayCapacity];
};

// Region record types with fields of their own.
constexpr uint32_t kRecordTypeCountry = 0;
constexpr uint32_t kRecordTypeProvince = 2;
constexpr uint32_t kRecordTypeCity = 3;
constexpr uint32_t kRecordTypeCounty = 4;
constexpr uint32_t kRecordTypeFive = 5;

// Log tags of the administrative-code classes.
constexpr const char* kAdcodeLogTag = "adcode";
constexpr const char* kAdcodeInitLogTag = "init.adcode";

// Level of an administrative area.
using AreaLevel = int32_t;
constexpr AreaLevel kAreaLevelCountry = 0;
constexpr AreaLevel kAreaLevelProvince = 2;
constexpr AreaLevel kAreaLevelCity = 3;
constexpr AreaLevel kAreaLevelCounty = 4;
constexpr AreaLevel kAreaLevelFive = 5;
constexpr AreaLevel kAreaLevelUnknown = 6;

// The level of a region record type: 0 -> 0, 1 and 2 -> 2, 3 -> 3, 4 -> 4,
// 5 -> 5, anything else -> 6.
inline AreaLevel areaLevelOfType(uint32_t type) {
  switch (type) {
    case 0:
      return kAreaLevelCountry;
    case 1:
    case 2:
      return kAreaLevelProvince;
    case 3:
      return kAreaLevelCity;
    case 4:
      return kAreaLevelCounty;
    case 5:
      return kAreaLevelFive;
    default:
      return kAreaLevelUnknown;
  }
}

// Country of a domestic province or city code (exact comparison).
inline uint32_t countryOfAreaCode(uint32_t code) {
  if (code == kAdcodeTaiwan) return kCountryTaiwan;
  if (code == kAdcodeHongKong) return kCountryHongKong;
  if (code == kAdcodeMacao) return kCountryMacao;
  return kCountryChina;
}

// Country of any other domestic code, by range.
inline uint32_t countryOfCodeRange(uint32_t code) {
  if (code > kAdcodeTaiwan && code < kAdcodeHongKong) return kCountryTaiwan;
  if (code > kAdcodeHongKong && code < kAdcodeMacao) return kCountryHongKong;
  if (code > kAdcodeMacao) return kCountryMacao;
  return kCountryChina;
}

inline bool isDomesticCountry(uint32_t country) {
  return country == kCountryChina || country == kCountryTaiwan || country == kCountryHongKong ||
         country == kCountryMacao;
}

// One area of a list.
struct AreaInfo {
  uint8_t valid = 0;
  uint32_t country = 0;
  uint32_t cityCode = 0;
  uint32_t adcode = 0;
  std::u16string name;
  std::u16string name2;
  std::u16string name3;
};

// One city of the city information lists. worldX and worldY are the point
// in level-20 world coordinates, filled by the service.
struct AdCityInfo {
  uint32_t country = 0;
  uint32_t cityCode = 0;
  uint32_t adcode = 0;
  uint32_t pointLon = 0;
  uint32_t pointLat = 0;
  uint32_t spare = 0;
  uint32_t worldX = 0;
  uint32_t worldY = 0;
  uint8_t flag = 0;
  std::string name4;
  std::string name;
  std::string name2;
  std::string name3;
  std::string parentName;
};

// The codes, point and chain names (province, city, county) of an area.
struct AreaExtraInfo {
  uint32_t country = 0;
  uint32_t cityCode = 0;
  uint32_t adcode = 0;
  uint32_t pointLon = 0;
  uint32_t pointLat = 0;
  std::u16string provinceName;
  std::u16string cityName;
  std::u16string countyName;
};

}  // namespace veld
