// The request parameters of one tile source, from the "attrib" element of
// the map configuration document: the service's host and parameter texts
// (in the render engine's base), the batch, group and business ids that
// every data request carries, and the data version per data type.
#pragma once

#include <stdint.h>

#include <atomic>
#include <unordered_map>

#include "map_base/core/grid/tile_source_defaults.h"
#include "qtk/lock.h"
#include "render/framework/scenes/source.h"

namespace maco {

class TileSourceAttr : public vitrel::SourceAttr {
 public:
  // The lowest and highest level of the record, in that order.
  struct LevelPair {
    int16_t lowest = kSourceAttrLowestLevel;
    int16_t highest = kSourceAttrHighestLevel;
  };

  TileSourceAttr();
  // Empties the version map under its write lock.
  ~TileSourceAttr() override;
  TileSourceAttr(const TileSourceAttr&) = delete;
  TileSourceAttr& operator=(const TileSourceAttr&) = delete;

  // The version stored for `data_type` (read lock); kNoDataVersion when none.
  uint32_t GetDataVersion(int32_t data_type);
  // Stores the version of `data_type` (write lock).
  void SetDataVersion(int32_t data_type, uint32_t version);
  // Raises the version of `data_type` to `version` under one write lock: a
  // non-zero version above the stored one replaces it (true); otherwise
  // nothing changes (false).
  bool RaiseDataVersion(int32_t data_type, uint32_t version);

  int32_t GetRequestMode() const { return request_mode_; }
  int32_t GetBatch() const { return batch_; }
  void SetBatch(int32_t batch) { batch_ = batch; }
  LevelPair GetLevels() const { return levels_; }
  // The expiry interval of time-based resources, in seconds.
  int32_t GetRequestValue() const { return request_value_; }
  // When the source's data was last requested, in seconds of the frame
  // clock (0 until a source sets it).
  int32_t GetRequestDataTime() const { return request_data_time_.load(std::memory_order_acquire); }
  void SetRequestDataTime(int32_t seconds) { request_data_time_.store(seconds, std::memory_order_release); }
  int32_t GetGroupId() const { return group_id_; }
  void SetGroupId(int32_t id) { group_id_ = id; }
  int32_t GetBusinessId() const { return business_id_; }
  void SetBusinessId(int32_t id) { business_id_ = id; }
  bool IsEnabled() const { return enabled_; }

 private:
  int32_t request_mode_ = kSourceAttrRequestMode;
  int32_t batch_ = kSourceAttrBatch;
  LevelPair levels_;
  int32_t request_value_ = kSourceAttrRequestValue;
  std::atomic<int32_t> request_data_time_{0};
  int32_t group_id_ = kSourceAttrGroupId;
  int32_t business_id_ = kSourceAttrBusinessId;
  qtk::RWLock versions_lock_;
  std::unordered_map<int32_t, uint32_t> versions_;
  bool enabled_ = true;
};

}  // namespace maco
