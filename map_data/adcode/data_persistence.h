// The administrative-code data container and the base of its readers.
//
// One data set (domestic "global.db", "global_s.db", "global_e.db", or
// overseas "overseas.db") lies in one container file, little-endian: a
// 256-byte header, then three sections in this order, never overlapping:
//
//   offset size field
//        0    4 magic "JWB0"
//        4    1 versionMajor (2)
//        5    1 versionMinor (2)
//        8    4 crc: CRC-32 of the tile, region and region index sections,
//               then of header bytes 12..255
//      224    4 size: the file's size
//      228    4 dataVersion
//      232    8 tileOffset, tileLen            (the data set's tile map)
//      240    8 regionOffset, regionLen        (region information records)
//      248    8 regionIndexOffset, regionIndexLen (their index)
//
// DataPersistence reads that file: whole sections (checking the header and,
// once per object, the content CRC), or byte ranges of the tile and region
// sections by offset through one kept-open handle. The back-ends
// (persistence_backends.h) add the file's path and the per-city data (tile
// maps and boundary shapes of a city).
//
// A file is removed only when its header or CRC is verified not to match;
// an open error, a short read or a CRC read that fails leave it in place.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "map_data/adcode/adcode_constants.h"

namespace adcode {

// Bytes handed out by the reads; the holder owns them.
using Bytes = std::unique_ptr<char[]>;

// Told about data files that cannot be opened or do not match (the code
// service, which then deletes the data set and tells its observer).
class IAdcodeDataListener {
 public:
  virtual ~IAdcodeDataListener() = default;
  virtual void AdcodeDataOpenError(const char* path, int32_t error) = 0;
  // The file failed its header or CRC check (it has been removed).
  virtual void AdcodeDataNoMatched(const char* path) = 0;
};

// Receives the records of an update region, in key order, until isDone.
class IUrRecordVisitor {
 public:
  virtual void onRecord(const char* data, int32_t length) = 0;
  virtual bool isDone() = 0;

 protected:
  ~IUrRecordVisitor() = default;
};

// What the persistences ask of the code service once it is running (the
// service implements it; attached after its look-ups have initialised).
class IAdcodeDataProvider {
 public:
  // The update-region id of a domestic code (the service's answer for
  // {156, 0, adcode}); 0xFFFFFFFF when unknown.
  virtual uint32_t urIdOfAdcode(int32_t adcode) = 0;
  // Hands the records of data kind 33 of update region urId whose key
  // column equals `key` to the visitor; kUrRecordsFound when there were any.
  virtual int32_t readUrRecords(int32_t key, int32_t country, uint32_t urId, IUrRecordVisitor* visitor) = 0;

 protected:
  ~IAdcodeDataProvider() = default;
};

// The container header, decoded.
struct TileRegionHeader {
  uint8_t bytes[kHeaderBytes] = {};  // as read; the CRC covers bytes 12..255
  uint32_t crc = 0;
  uint32_t size = 0;
  uint32_t dataVersion = 0;
  uint32_t tileOffset = 0;
  uint32_t tileLen = 0;
  uint32_t regionOffset = 0;
  uint32_t regionLen = 0;
  uint32_t regionIndexOffset = 0;
  uint32_t regionIndexLen = 0;

  // Decodes the fields of `raw` (kHeaderBytes bytes).
  static TileRegionHeader decode(const uint8_t* raw);
  uint8_t versionMajor() const { return bytes[kHeaderVersionMajorAt]; }
  uint8_t versionMinor() const { return bytes[kHeaderVersionMinorAt]; }
};

// Results of checkGlobalFile.
constexpr int32_t kCheckPass = 0;
constexpr int32_t kCheckMismatch = -1;
// A section could not be read for the CRC: nothing is known about the file.
constexpr int32_t kCheckReadError = -2;

class DataPersistence {
 public:
  explicit DataPersistence(int32_t flags);
  virtual ~DataPersistence();
  DataPersistence(const DataPersistence&) = delete;
  DataPersistence& operator=(const DataPersistence&) = delete;

  // Per-city data of the back-end: 0 with the bytes and their count, or -1.
  // Region 0 is the container's tile section (its status is answered).
  virtual int32_t readRegionTileMap(int32_t region, Bytes* out, int32_t* len) = 0;
  virtual int32_t readRegionShape(int32_t region, Bytes* out, int32_t* len) = 0;
  // A file below the data directory: the byte count read, or a negative
  // status of readWholeFile.
  virtual int32_t readNamedFile(const char* name, Bytes* out) = 0;
  virtual const char* getFilePath() = 0;

  // Whole sections, the header and (once per object) the CRC checked.
  GSTATUS getRegionInfoData(Bytes* out, int32_t& len);
  GSTATUS getRegionIndexData(Bytes* out, int32_t& len);
  GSTATUS getTileData(Bytes* out, int32_t& len);
  // `len` bytes at `off` of the tile or region information section. 13 for
  // a negative offset or length, a range beyond the section or a short
  // read; 3 when the header cannot be loaded or the file opened.
  GSTATUS readTileDataByOff(int32_t off, int32_t len, Bytes* out);
  GSTATUS readRegionInfoByOff(int32_t off, int32_t len, Bytes* out);
  // versionMajor * 256 + minor, and dataVersion; 0 without a valid header.
  uint32_t getFormatVersion();
  uint32_t getDataVersion();
  // Loads and checks the header (the CRC too, on its first check): 0, 3
  // (cannot open), -1 (short header) or 4 (check failed; not removed).
  GSTATUS loadHeader();

  // Zero-filled bytes of `len`; null when len is negative.
  static Bytes allocBuffer(int32_t len);

  void setDataProvider(IAdcodeDataProvider* provider) { dataProvider_.store(provider); }
  IAdcodeDataProvider* dataProvider() const { return dataProvider_.load(); }
  void setListener(IAdcodeDataListener* listener) { listener_.store(listener); }
  int32_t flags() const { return flags_; }
  // Capacity of the parsers' caches of per-city objects.
  uint32_t cacheCapacity() const { return cacheCapacity_; }

  // The whole-section read: part 1 region information, 2 region index, any
  // other the tile section.
  GSTATUS getComplexFileData(int32_t part, Bytes* out, int32_t& len);
  // kCheckPass, kCheckMismatch (logged) or kCheckReadError.
  int32_t checkGlobalFile(FILE* file, const TileRegionHeader& header, int64_t fileSize);
  // The update-region id of a city through the data provider; -1 without one.
  int32_t getUrIdOfCity(int32_t cityCode);
  // Removes the container file (the C library's result).
  int32_t removeDataFile();
  // Whether the content CRC is still to be checked by this object.
  bool crcPending();

 protected:
  void setCacheCapacity(uint32_t capacity) { cacheCapacity_ = capacity; }
  // Reads a whole file: the byte count, -1 for a missing, empty or too
  // large file, -2 when no buffer is had, -4 when it cannot be opened, -3
  // on a short read.
  int32_t readWholeFile(const char* path, Bytes* out);
  // The kept-open handle of the container, opened "rb" on first use; called
  // under fileLock_. Null when it cannot be opened.
  FILE* getFile();

 private:
  GSTATUS readSectionByOff(bool tileSection, int32_t off, int32_t len, Bytes* out);
  // The cached header, loading it when needed; false without one.
  bool cachedHeader(TileRegionHeader* header);
  void keepHeader(const TileRegionHeader& header);

  std::atomic<IAdcodeDataProvider*> dataProvider_{nullptr};
  uint32_t cacheCapacity_ = kSmallCacheCapacity;
  const int32_t flags_;
  std::atomic<IAdcodeDataListener*> listener_{nullptr};

  // Guards the header copy and the CRC state (held while the CRC runs, so
  // it runs once).
  std::mutex headerLock_;
  TileRegionHeader header_;
  bool headerCached_ = false;
  bool crcPending_ = true;

  // Serialises seek and read on the kept-open handle.
  std::mutex fileLock_;
  FILE* file_ = nullptr;
};

// Makes the back-end chosen by `flags`: the separate-file back-end with
// kFlagSeparateFiles, else the global-file back-end. `dir` is the data
// directory; `language` the service's data language.
std::unique_ptr<DataPersistence> getDataPersistence(const char* dir, int32_t flags, int32_t language);

}  // namespace adcode
