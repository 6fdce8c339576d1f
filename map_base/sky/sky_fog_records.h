// The fog records of the sky fog layout, per sky type and zoom range: the
// simple record of the fog plane (distance factor, opacity, texture) and the
// full record of the fog pass (colours, depth, transmit and height fog, the
// pitch range). A zoom between two records interpolates them.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/pipeline/pipeline_frame_context.h"

namespace maco {

struct SimpleFogRecord {
  float distanceFactor = 0.3f;
  float opacity = 0.5f;
  int32_t textureId = 0;
  float zoomStart = 0.0f;
  float zoomEnd = 0.0f;
};

struct FullFogRecord {
  float fogColor[4] = {0.5f, 0.6f, 0.7f, 1.0f};
  float sunColor[4] = {1.0f, 0.9f, 0.7f, 1.0f};
  uint8_t depthEnable = 1;
  float depthBegin = 0.0f;
  float depthEnd = 1.0f;
  float depthDensity = 1.0f;
  float depthCurve = 1.0f;
  uint8_t transmitEnable = 0;
  float transmitCurve = 1.0f;
  uint8_t heightEnable = 0;
  float heightMin = 0.0f;
  float heightMax = 10.0f;
  float heightCurve = 1.0f;
  float minPitch = 0.0f;
  float maxPitch = 90.0f;
  float minLevel = 0.0f;  // the record's zoom range
  float maxLevel = 23.0f;
};

// The fog records of the sky types 1 to 6 (index type - 1), and the default
// full records that the default fog uses.
inline constexpr int32_t kFogSkyTypes = 6;
struct SkyFogTable {
  std::vector<SimpleFogRecord> simple[kFogSkyTypes];
  std::vector<FullFogRecord> full[kFogSkyTypes];
  std::vector<FullFogRecord> defaults;
};

// The fog inputs of one frame.
struct SkyFogFrame {
  // The fog bit of the view's render settings.
  bool fogOn = false;
  // Integer engine parameter 36; -1 takes the fog configuration's default.
  int32_t fogMode = -1;
  int32_t defaultFogMode = 0;
  // The framework's second parameter object asks for the default fog, in
  // this colour.
  bool useDefaultFog = false;
  float defaultFogColor[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  // The records (not owned); null: none.
  const SkyFogTable* records = nullptr;
  // The fog of the view's map configuration (its "fog" element; not
  // owned); null when the configuration switched no fog on. It is the
  // view's fog while no sky fog mode (1 or 2) is chosen.
  const vitrel::FogBlockData* configuredFog = nullptr;
};

// What the fog layout writes: the fog plane's engine parameters and the fog
// values of the view's render settings (the "PipelineFogParam" block).
struct SkyFogOutput {
  bool fogPlane = false;        // boolean engine parameter 277
  float distanceFactor = 0.0f;  // float engine parameter 94
  float opacity = 0.0f;         // float engine parameter 95
  int32_t textureId = 0;        // integer engine parameter 80
  vitrel::FogBlockData fog;
};

// The records of `type` (null for types outside 1 ... 6).
const std::vector<SimpleFogRecord>* SimpleFogRecordsOf(const SkyFogTable* table, int32_t type);
const std::vector<FullFogRecord>* FullFogRecordsOf(const SkyFogTable* table, int32_t type);

// The record at `zoom` among `records` (any order). A zoom below the first
// start or above the last end finds nothing; a record containing the zoom is
// used as it is; in a gap between records i and i + 1 (zoom - 1 <= end(i),
// zoom <= start(i + 1)) the numbers are interpolated by clamp(zoom - end(i),
// 0, 1), the texture id and switches come from the later record. A full
// record found in a gap keeps the pitch and zoom range `out` started with.
bool LookupFogRecord(const std::vector<SimpleFogRecord>& records, float zoom, SimpleFogRecord* out);
bool LookupFogRecord(const std::vector<FullFogRecord>& records, float zoom, FullFogRecord* out);

// a + (b - a) * x for the colour of fogColor, the four sun values, the four
// depth values, transmitCurve and the three height values; the switches
// come from b, everything else stays a's.
FullFogRecord MixFogRecords(const FullFogRecord& a, const FullFogRecord& b, float x);

}  // namespace maco
