// Parking status answers as the network delivers them: the response, its
// styles with their parking id texts and the pairs nothing reads.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_base/indoor/parking/indoor_parking_status.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<maco::IndoorShopStyleItem> items;
  maco::DecodeParkingStatusResponse(data, size, &items, nullptr);
  return 0;
}
