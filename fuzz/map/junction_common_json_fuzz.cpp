// The common-data text of a junction blob: any bytes as its JSON, read by
// the data service with its conversions of the known keys.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "junction/cross_result_codes.h"
#include "junction/cross_roads_map_svc.h"
#include "junction/tests/junction_blob_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const std::string json(reinterpret_cast<const char*>(data), size);
  const std::vector<uint8_t> buffer =
      junction_test::SingleBuffer(junction_test::Blob(junction_test::Chunk("ICFF", junction_test::CommonData(json))));
  CrossRoadsMapSvc service(nullptr, 21, [] { return int64_t{0}; });
  VectorCrossOverlayData overlay;
  CrossViewParams params;
  if (service.SetCrossDataBuf(buffer.data(), static_cast<uint32_t>(buffer.size()), &overlay, &params) != kCrossResultOk)
    __builtin_trap();
  const int32_t crossType = service.GetCommon().crossType;
  if (crossType != kCrossTypeNone && (crossType < 0 || crossType > kCrossType100)) __builtin_trap();
  return 0;
}
