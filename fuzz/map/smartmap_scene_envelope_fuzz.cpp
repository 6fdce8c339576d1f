// Scene answers of the map service as the scene loader receives them: the
// CRC word checked, the base64 payload decoded within its cap, the record
// file decoded and walked. An odd first byte puts the right CRC in front of
// the rest, so that mutated payloads reach the decoder and the walk.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "qtk/checksum.h"
#include "smartmap/kml_parser.h"
#include "smartmap/scene/smart_scene_envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 24)) return 0;
  std::vector<uint8_t> body(data + 1, data + size);
  if ((data[0] & 1) != 0 && body.size() >= smartmap::kEnvelopeCrcBytes) {
    const uint32_t crc = qtk::Crc32(body.data() + smartmap::kEnvelopeCrcBytes,
                                    static_cast<uint32_t>(body.size() - smartmap::kEnvelopeCrcBytes));
    for (uint32_t i = 0; i < smartmap::kEnvelopeCrcBytes; ++i) body[i] = static_cast<uint8_t>(crc >> (8 * i));
  }
  std::vector<uint8_t> payload;
  smartmap::EnvelopeCrc crc;
  if (smartmap::OpenEnvelope(body.data(), body.size(), payload, crc) != smartmap::EnvelopeResult::kOk) return 0;
  auto cache = vitrel::MakeSmart<smartmap::CZvSmartMapDataCache>();
  smartmap::KmlParser parser(cache.Get(), nullptr, 0, 0, smartmap::KmlParseSceneContext());
  parser.Parser(payload.data(), static_cast<int32_t>(payload.size()), "fuzz");
  return 0;
}
