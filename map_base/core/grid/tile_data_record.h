// Tile data records: the raw data of one tile on its way from the data
// providers to the grid. A provider creates the record for its data type
// (CZvCommonGridData::Create), fills it from the data service's blob
// (SetData, then OnDataSet) and leaves it in the loader's data cache; the
// grid takes it from there, copies the metadata it needs and hands it to the
// expansion task, whose parser reads the bytes.
//
// A record owns the bytes it was given through SetData or SetExtraData.
// Bytes bound with Bind stay the caller's; the record never frees them.
//
// Records are created and filled on one thread and then read by one grid and
// one expansion task at a time; the render engine's atomic reference count
// governs their life. The lock is for users that need more than that.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_base/core/grid/grid_data_base.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"

class DataAccessMgr;

// Provider status of a record whose data must still come online.
inline constexpr uint16_t kGridDataStatusNeedsOnline = 6;

class CZvCommonGridData : public CZvGridDataBase {
 public:
  // Record lifetime in seconds unless the provider sets another.
  static constexpr int32_t kDefaultDataLifetimeSeconds = 21600;
  // Data time of a record that is marked stale.
  static constexpr int32_t kStaleDataTime = 1;

  // A record of `data_type` without data.
  explicit CZvCommonGridData(int32_t data_type);
  // Frees the owned bytes.
  ~CZvCommonGridData() override;

  // The record for `data_type`: image records for the raster types, traffic
  // records for traffic, plain records for every other type.
  static vitrel::SmartPtr<CZvCommonGridData> Create(int32_t data_type);

  // Binds the caller's bytes without copying them (the caller keeps them
  // alive and frees them) and drops the record's own bytes. Changes no flag.
  bool Bind(const uint8_t* data, int32_t size) override;

  // Replaces the data with a copy of `size` bytes at `bytes`. A null pointer
  // or a size <= 0 leaves the record without data (size 0, no data set).
  void SetData(const uint8_t* bytes, int32_t size);
  // Replaces the data with `bytes`, which the record takes over. A buffer
  // larger than a record can describe is dropped (no data).
  void SetData(std::vector<uint8_t> bytes);

  // Called by the providers after SetData: lets the record check or convert
  // its bytes. True when the record holds usable data; the plain record
  // answers true.
  virtual bool OnDataSet();

  // Sets the data time to kStaleDataTime.
  void MarkStale() { data_time_ = kStaleDataTime; }

  // The second buffer of the blob, owned like the data. Same rules as SetData.
  void SetExtraData(const uint8_t* bytes, int32_t size);
  void SetExtraData(std::vector<uint8_t> bytes);
  const uint8_t* GetExtraData() const { return extra_.empty() ? nullptr : extra_.data(); }
  int32_t GetExtraDataSize() const { return static_cast<int32_t>(extra_.size()); }

  // Guards the record for users that share it beyond the hand-over above.
  qtk::Mutex& GetLock() { return lock_; }

  DataAccessMgr* GetDataAccessMgr() const { return data_access_mgr_; }
  void SetDataAccessMgr(DataAccessMgr* manager) { data_access_mgr_ = manager; }
  int32_t GetDataLifetime() const { return data_lifetime_s_; }
  void SetDataLifetime(int32_t seconds) { data_lifetime_s_ = seconds; }
  // Time of the data in seconds; kStaleDataTime marks it stale.
  int32_t GetDataTime() const { return data_time_; }
  void SetDataTime(int32_t seconds) { data_time_ = seconds; }
  // Data version of the tile (becomes the grid's data version).
  int32_t GetVersion() const { return version_; }
  void SetVersion(int32_t version) { version_ = version; }
  // Copied to the grid's first attribute.
  int32_t GetAttribute() const { return attribute_; }
  void SetAttribute(int32_t attribute) { attribute_ = attribute; }
  // True while the record holds no usable data.
  bool HasNoData() const { return no_data_; }
  void SetNoData(bool no_data) { no_data_ = no_data; }
  // Image records: the bytes are an encoded (PNG or JPEG) image rather than
  // an ETC2 texture.
  bool IsEncodedImage() const { return encoded_image_; }
  // The data is the terrain (elevation) variant of its type.
  bool IsTerrainVariant() const { return terrain_variant_; }
  void SetTerrainVariant(bool terrain) { terrain_variant_ = terrain; }
  uint64_t GetBlobWord() const { return blob_word_; }
  void SetBlobWord(uint64_t word) { blob_word_ = word; }
  // Language of the tile's texts.
  const std::string& GetLanguage() const { return language_; }
  void SetLanguage(const std::string& language) { language_ = language; }

 protected:
  // Takes `bytes` as the data and binds them; no data = empty.
  void AdoptData(std::vector<uint8_t> bytes);
  void SetEncodedImage(bool encoded) { encoded_image_ = encoded; }

 private:
  qtk::Mutex lock_;
  std::vector<uint8_t> data_;
  std::vector<uint8_t> extra_;
  DataAccessMgr* data_access_mgr_ = nullptr;
  int32_t data_lifetime_s_ = kDefaultDataLifetimeSeconds;
  int32_t data_time_ = 0;
  int32_t version_ = 0;
  int32_t attribute_ = 0;
  bool no_data_ = true;
  bool encoded_image_ = true;
  bool terrain_variant_ = false;
  uint64_t blob_word_ = 0;
  std::string language_;
};

// Record of the raster data types. The stored bytes start with a 4-byte
// prefix that OnDataSet strips; the rest is an encoded image or an ETC2
// texture.
class CZvImageGridData : public CZvCommonGridData {
 public:
  explicit CZvImageGridData(int32_t data_type) : CZvCommonGridData(data_type) {}

  // Strips the prefix and classifies the rest. True when at least 9 bytes
  // are left.
  bool OnDataSet() override;
};
