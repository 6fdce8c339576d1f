// Junction data buffers as the host hands them over: the envelope and every
// blob through the bounded reader, then the data service. An input whose
// first byte is odd is taken as a blob body instead, compressed behind a
// blob header, so that the chunk walk is reached with any bytes.
#include <stddef.h>
#include <stdint.h>
#include <zlib.h>

#include <memory>
#include <vector>

#include "junction/cross_result_codes.h"
#include "junction/cross_roads_map_svc.h"
#include "junction/junction_buffer.h"
#include "junction/tests/junction_blob_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> buffer(data, data + size);
  if (size > 0 && (data[0] & 1) != 0) {
    const std::vector<uint8_t> body(data + 1, data + size);
    buffer = junction_test::SingleBuffer(junction_test::Blob(body));
  }
  const uint32_t length = static_cast<uint32_t>(buffer.size());
  std::vector<std::unique_ptr<svc::SvcModel>> models;
  const int32_t code = svc::ReadJunctionBuffer(nullptr, buffer.data(), length, &models);
  if ((code == kCrossResultOk) == models.empty()) __builtin_trap();
  for (const auto& m : models) {
    for (const auto& model : m->models) {
      if (model->positions.size() != static_cast<size_t>(model->vertexCount) && !model->positions.empty())
        __builtin_trap();
    }
    if (m->aux && (m->aux->data < m->body.data() || m->aux->data + m->aux->length > m->body.data() + m->body.size()))
      __builtin_trap();
  }
  CrossRoadsMapSvc service(nullptr, 21, [] { return int64_t{0}; });
  VectorCrossOverlayData overlay;
  CrossViewParams params;
  params.areaRect = VectorCrossAreaRect{0, 0, 256, 256};
  if (service.SetCrossDataBuf(buffer.data(), length, &overlay, &params) == kCrossResultOk) {
    service.Build(&overlay, &params);
    int32_t advance = 4;
    service.SetState(kCrossSvcStatePostureEvent, &advance);
    for (int i = 0; i < 4; ++i) service.LayoutCross(nullptr);
  }
  service.ClearCross();
  return 0;
}
