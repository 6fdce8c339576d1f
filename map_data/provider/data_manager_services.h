// What the data manager's own parts, its per-data-type loaders and its
// offline data manager, ask of the data manager beyond the provider
// interface: the lane-level tile content parsers and their users, the
// operations in progress, the offline update report to the lane-level
// observers and the reset of the tile services' request records.
// DataManagerImp implements it; the parts hold it, not the data manager.
#pragma once

#include <stdint.h>

#include "map_data/online_data/data_provider_interface.h"

namespace veld {

namespace lnds {
class LndsTileContentParser;
}  // namespace lnds

class DataManagerServices : public IDataProvider {
 public:
  // The first lane-level tile content parser, or with `second` the second.
  virtual lnds::LndsTileContentParser* getLndsTileContentParser(bool second) = 0;
  // The user counts of the two parsers.
  virtual int32_t getLndsTileContentUserCount() = 0;
  virtual int32_t getSecondLndsTileContentUserCount() = 0;
  // The operations in progress the offline data manager waits for.
  virtual int32_t getBusyCount() = 0;
  // Lane-level data: an offline update step, told to every observer.
  virtual void notifyLndsOfflineUpdate(int32_t kind, int32_t region, int32_t after) = 0;
  // Forgets the tile services' records of requested and absent tiles.
  virtual void clearTileRequestRecords() = 0;
};

}  // namespace veld
