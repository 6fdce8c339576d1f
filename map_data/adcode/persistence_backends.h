// The two readers of administrative-code data, chosen by the service's
// initialisation flags (getDataPersistence, data_persistence.h):
//
//  - the global-file back-end reads the per-city tile maps and boundary
//    shapes from the update-region stores through the data provider (keys 1
//    and 2 of the city's update region); it has no all-counties tile map;
//  - the separate-file back-end (flags bit kFlagSeparateFiles) reads them
//    from files beside the container:
//      <dir>/<T>/countytileout.bin   all counties (region 0xffffff)
//      <dir>/<T>/<urId>tileout.bin   a city's counties
//      <dir>/town_shape/<urId>.shp   a city's boundary shapes
//    T is "tileDataServer" with kFlagServerTiles, else "tileDataClient";
//    urId is the city's update-region id (0 without a data provider).
//
// Both take the container (and its nation tile map, region 0) from
// <dir>/<name>: "overseas.db" (global-file back-end with kFlagOverseas),
// "global_s.db" (kFlagShortNames), "global_e.db" (English), else
// "global.db". Caches of per-city objects hold 99999 entries with
// kFlagLargeCaches, else 10.
#pragma once

#include <stdint.h>

#include <string>

#include "map_data/adcode/data_persistence.h"

namespace adcode {

class GlobalFileDataPersistence : public DataPersistence {
 public:
  GlobalFileDataPersistence(const char* dataDir, int32_t flags, int32_t language);

  int32_t readRegionTileMap(int32_t region, Bytes* out, int32_t* len) override;
  int32_t readRegionShape(int32_t region, Bytes* out, int32_t* len) override;
  int32_t readNamedFile(const char* name, Bytes* out) override;
  const char* getFilePath() override { return globalFilePath_.c_str(); }

 private:
  // Record `key` of the city's update region: the byte count, or -1 (no
  // provider or no update region), -2 (no records), -3 (empty), -4 (no buffer).
  int32_t readProviderRecord(int32_t key, int32_t cityCode, Bytes* out);

  const std::string dir_;
  const std::string globalFilePath_;
};

class SeparateFileDataPersistence : public DataPersistence {
 public:
  SeparateFileDataPersistence(const char* dataDir, int32_t flags, int32_t language);

  int32_t readRegionTileMap(int32_t region, Bytes* out, int32_t* len) override;
  int32_t readRegionShape(int32_t region, Bytes* out, int32_t* len) override;
  int32_t readNamedFile(const char* name, Bytes* out) override;
  const char* getFilePath() override { return globalFilePath_.c_str(); }

 private:
  // 0 with the whole file, or -1.
  int32_t readFile(const std::string& path, Bytes* out, int32_t* len);

  const std::string dir_;
  const std::string globalFilePath_;
  const std::string tileDir_;
};

}  // namespace adcode
