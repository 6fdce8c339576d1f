// Render data sets as the online store keeps them: the bytes are a stored
// record. A record that passes its check describes parts that lie inside
// it and packs again to the same bytes.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>

#include "map_data/online_data/render_data_service.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string stored(reinterpret_cast<const char*>(data), size);
  veld::sd::RenderDataService::Unpacked out;
  if (!veld::sd::RenderDataService::unpack(stored, &out)) return 0;
  if (out.dataAt + out.size > size || out.extraAt + out.extraSize > size || out.dataAt + out.size != out.extraAt) {
    abort();
  }
  const uint8_t* base = reinterpret_cast<const uint8_t*>(stored.data());
  if (veld::sd::RenderDataService::pack(out.version, out.time, base + out.dataAt, out.size, base + out.extraAt,
                                        out.extraSize) != stored) {
    abort();
  }
  return 0;
}
