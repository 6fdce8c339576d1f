// The tile data record of a grid: the tile's bytes with their size, data
// type, content hash, status and the providers' flags. The base does not own
// the bytes: whoever binds them keeps them alive for the record's life. The
// tile data records (tile_data_record.h) bind bytes they own.
#pragma once

#include <stdint.h>

#include "render/framework/resource_node.h"

class CZvGridDataBase : public vitrel::ResourceNode {
 public:
  // Data type of a record whose type is not set yet.
  static constexpr int32_t kDataTypeUnset = static_cast<int32_t>(0xEFEFEFEFU);

  CZvGridDataBase() = default;
  ~CZvGridDataBase() override;

  // Stores the pointer and the size as they are (no copy). A negative size,
  // or a null pointer with a non-zero size, is refused and changes nothing.
  virtual bool Bind(const uint8_t* data, int32_t size);

  const uint8_t* GetData() const { return data_; }
  int32_t GetDataSize() const { return size_; }
  int32_t GetDataType() const { return data_type_; }
  void SetDataType(int32_t type) { data_type_ = type; }
  uint32_t GetContentHash() const { return content_hash_; }
  void SetContentHash(uint32_t hash) { content_hash_ = hash; }
  uint16_t GetStatus() const { return status_; }
  void SetStatus(uint16_t status) { status_ = status; }
  // Set by the providers when the blob carried neither its online flag nor
  // its second flag.
  bool GetDataSourceFlag() const { return data_source_flag_ != 0; }
  void SetDataSourceFlag(bool flag) { data_source_flag_ = flag ? 1 : 0; }
  // Set by the providers; the grid copies it when it takes the record.
  bool IsVersionExempt() const { return version_exempt_ != 0; }
  void SetVersionExempt(bool exempt) { version_exempt_ = exempt ? 1 : 0; }
  // The data must still come online (the stored copy is only a stand-in).
  bool NeedsOnlineData() const { return needs_online_data_ != 0; }
  void SetNeedsOnlineData(bool needs) { needs_online_data_ = needs ? 1 : 0; }

 private:
  const uint8_t* data_ = nullptr;
  int32_t size_ = 0;
  int32_t data_type_ = kDataTypeUnset;
  uint32_t content_hash_ = 0;
  uint16_t status_ = 0;
  uint8_t data_source_flag_ = 0;
  uint8_t version_exempt_ = 0;
  uint8_t needs_online_data_ = 0;
};
