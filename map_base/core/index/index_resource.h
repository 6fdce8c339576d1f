// The resources of index grids: what one index tile of an indexed layer
// (subway, buildings, indoor) holds once loaded.
//
//  - IndexBaseResource: the request state, the data-cache version the
//    resource was built from, a batch version, and expiry by time.
//  - IndexResource: adds the octree of the tile's index nodes and the index
//    flag of the index data; expires by batch version instead.
//
// The index grid drives a resource on the logic thread (Update, IsExpired);
// the indexed load task fills it on a worker (states 1 to 7 or 12) and the
// state word hands it back.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>

#include "map_base/core/index/index_constants.h"
#include "map_base/core/index/index_node.h"
#include "map_base/core/index/index_octree.h"
#include "render/framework/graphics_resource.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
class VisitorParameter;
}  // namespace vitrel

namespace maco {

class TileSource;

// What an index resource asks the data service with (the data layer reads
// the values; these are their defaults).
struct IndexRequestRecord {
  std::string first;
  std::string second;
  int32_t words[8] = {kIndexRequestWords[0], kIndexRequestWords[1], kIndexRequestWords[2], kIndexRequestWords[3],
                      kIndexRequestWords[4], kIndexRequestWords[5], kIndexRequestWords[6], kIndexRequestWords[7]};
};

class IndexBaseResource : public vitrel::GraphicsResource {
 public:
  // Milliseconds of the frame clock.
  using FrameClock = std::function<int64_t()>;

  IndexBaseResource();
  ~IndexBaseResource() override;

  // State 9.
  bool IsReady() override;
  // The grid's key.
  uint64_t GetKey() override { return key_; }

  // Per-frame step on the logic thread: state 7 becomes 9; a resource
  // waiting for the data cache (4) goes back to 0 when the cache holds a
  // newer version than its stamp; a resource in 0 is handed to the owner
  // source's loader.
  virtual void Update(vitrel::VisitorParameter* parameter);
  // Time based: expired once the frame time (seconds) is at least the
  // attributes' interval past their request time. A request time later
  // than the frame time is not expired.
  virtual bool IsExpired();
  // The frame-time form of the base stays callable beside this one.
  using vitrel::GraphicsResource::IsExpired;

  // The frame clock (milliseconds); null reads the owner source's
  // framework.
  void SetFrameClock(FrameClock clock) { clock_ = std::move(clock); }

  // Set by the grid after construction.
  void SetOwnerSource(TileSource* source) { source_ = source; }
  TileSource* GetOwnerSource() const { return source_; }
  void SetDataType(int32_t type) { data_type_ = type; }
  int32_t GetDataType() const { return data_type_; }
  void SetGridKey(uint64_t key) { key_ = key; }
  uint64_t GetGridKey() const { return key_; }
  // An object that follows the resource's batch version (not owned).
  void SetAttachedObject(IndexBaseResource* object) { attached_ = object; }
  IndexBaseResource* GetAttachedObject() const { return attached_; }

  IndexRequestRecord& GetRequestRecord() { return request_; }
  // The data-cache version the resource was built from.
  uint64_t GetVersionStamp() const { return version_stamp_.load(std::memory_order_acquire); }
  void SetVersionStamp(uint64_t version) { version_stamp_.store(version, std::memory_order_release); }
  virtual void SetBatchVersion(int32_t version);
  int32_t GetBatchVersion() const { return batch_version_.load(std::memory_order_acquire); }
  bool IsForceReplace() const { return force_replace_; }
  void SetForceReplace(bool flag) { force_replace_ = flag; }
  // Built to replace an expired resource (the load asks for fresh data).
  bool IsReplacement() const { return replacement_; }
  void SetReplacement(bool flag) { replacement_ = flag; }
  // The last record said the data had not changed (status 6).
  bool IsUnchanged() const { return unchanged_.load(std::memory_order_acquire); }
  void SetUnchanged(bool flag) { unchanged_.store(flag, std::memory_order_release); }
  // Time of the data record (seconds).
  int32_t GetDataTime() const { return data_time_.load(std::memory_order_acquire); }
  void SetDataTime(int32_t seconds) { data_time_.store(seconds, std::memory_order_release); }
  int32_t GetWord() const { return word_; }
  void SetWord(int32_t word) { word_ = word; }

 protected:
  // The frame clock in milliseconds (0 without clock and framework).
  int64_t NowMs() const;

 private:
  uint64_t key_ = 0;
  int32_t data_type_ = 0;
  IndexBaseResource* attached_ = nullptr;
  TileSource* source_ = nullptr;
  IndexRequestRecord request_;
  std::atomic<uint64_t> version_stamp_{0};
  std::atomic<int32_t> batch_version_{0};
  bool force_replace_ = false;
  bool replacement_ = false;
  int32_t word_ = 0;
  std::atomic<bool> unchanged_{false};
  std::atomic<int32_t> data_time_{0};
  FrameClock clock_;
};

class IndexResource : public IndexBaseResource {
 public:
  // The octree is built over the grid's box (minimum, maximum) with the
  // maximum depth.
  IndexResource(const vitrel::Vector3d& minimum, const vitrel::Vector3d& maximum);
  ~IndexResource() override;

  // Wraps the node in an octree element (which takes its own reference)
  // and inserts it. Null does nothing.
  void AddIndexNode(IndexNode* node);
  // Also gives an attached object the version.
  void SetBatchVersion(int32_t version) override;
  // Version based: expired when the batch version is not 0, the
  // attributes' version of the data type is at least 1 and differs from it.
  bool IsExpired() override;

  const IndexOctree& GetOctree() const { return octree_; }
  IndexOctree& GetOctree() { return octree_; }
  bool GetIndexFlag() const { return index_flag_; }
  void SetIndexFlag(bool flag) { index_flag_ = flag; }

 private:
  IndexOctree octree_;
  bool index_flag_ = false;
};

}  // namespace maco
