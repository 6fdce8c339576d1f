// Mapping tile parsing: a mapping tile (a packed lane-level blob whose item
// 0 is an LndsMappingTile message) becomes the link entries of its first
// link list with the lane-level and standard-map versions of its version
// text ("lane-level@#@...@#@standard-map").
#pragma once

#include <stdint.h>

#include "map_data/provider/lnds_mapping_blob_holder.h"
#include "map_data/provider/lnds_tile_types.h"

namespace veld {

class IDataProvider;

namespace lnds {

class LndsDataAccessor;

class LndsMappingAccessor {
 public:
  explicit LndsMappingAccessor(LndsDataAccessor* dataAccessor = nullptr) : dataAccessor_(dataAccessor) {}
  virtual ~LndsMappingAccessor() = default;
  LndsMappingAccessor(const LndsMappingAccessor&) = delete;
  LndsMappingAccessor& operator=(const LndsMappingAccessor&) = delete;

  // The provider (not owned) that creates and releases the arrays and
  // gives the locked version.
  void setDataProvider(IDataProvider* provider);
  LndsDataAccessor* dataAccessor() const { return dataAccessor_; }

  // 0 when the blob unpacked (an empty or undecodable tile gives no links),
  // -1 when it did not.
  int32_t parserMappingTile(const LndsTileBlob& blob, SD2LNDSLinkMapping& mapping) const;

 private:
  LndsDataAccessor* dataAccessor_;
  IDataProvider* provider_ = nullptr;
  LndsMappingBlobHolder holder_;
};

}  // namespace lnds
}  // namespace veld
