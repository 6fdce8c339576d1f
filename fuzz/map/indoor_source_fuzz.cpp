// Indoor sources as the indoor data delivers them to the indoor building
// parser: rings with their point counts, the declared total, hidden edges,
// smoothing normals, vertex bases and the roof mode all come from outside.
// The bytes are read as (little-endian):
//   u8 flags (bit 0 fan roof, bit 1 three floats per point, bit 2 normals),
//   u8 ring count, u16 declared total, u32 first base, u32 second base,
//   f32 height, u16 hidden-edge count, u16 normal count,
//   u16 point count per ring, u32 hidden edges, the rings' points, normals.
// Arrays hold what they announce up to the end of the bytes (the parser
// trusts an array's length, not the counts around it); the counts that the
// parser must check (the total, the hidden edges, the normal count, the
// bases) are taken as they come. A mesh that parses is merged into a floor
// mesh as the floor resource does.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "fuzz/fuzz_input.h"
#include "map_base/indoor/indoor_creators.h"
#include "map_base/indoor/meshes/indoor_floor_mesh.h"
#include "map_base/indoor/senior/senior_indoor_source.h"

namespace {

constexpr uint32_t kIndoorFuzzMaxRings = 16;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::FuzzReader in(data, size);
  const uint8_t flags = in.Take<uint8_t>();
  const uint32_t ring_count = in.Take<uint8_t>() % (kIndoorFuzzMaxRings + 1);
  maco::IndoorSource source;
  source.rings.total_points = in.Take<uint16_t>();
  source.first_base = in.Take<uint32_t>();
  source.second_base = in.Take<uint32_t>();
  source.height = in.Take<float>();
  const uint32_t hidden_count = in.Take<uint16_t>();
  const uint32_t normal_count = in.Take<uint16_t>();
  source.fan = flags & 1;
  const bool three = (flags & 2) != 0;
  source.rings.point_kind = three ? maco::kIndoorPointKind3D : 2;
  const uint32_t per_point = three ? 3 : 2;

  std::vector<uint32_t> counts(ring_count);
  for (uint32_t& c : counts) c = in.Take<uint16_t>();
  std::vector<uint32_t> hidden;
  for (uint32_t i = 0; i < hidden_count && in.Left() >= 4; ++i) hidden.push_back(in.Take<uint32_t>());
  std::vector<std::vector<float>> rings(ring_count);
  std::vector<const float*> ring_pointers(ring_count);
  for (uint32_t r = 0; r < ring_count; ++r) {
    const size_t available = in.Left() / (sizeof(float) * per_point);
    if (counts[r] > available) counts[r] = static_cast<uint32_t>(available);
    rings[r].resize(static_cast<size_t>(counts[r]) * per_point);
    for (float& v : rings[r]) v = in.Take<float>();
    ring_pointers[r] = rings[r].data();
  }
  std::vector<float> normals;
  if ((flags & 4) != 0) {
    const size_t available = in.Left() / (sizeof(float) * 3);
    normals.resize(static_cast<size_t>(normal_count < available ? normal_count : available) * 3);
    for (float& v : normals) v = in.Take<float>();
    source.normals = normals.data();
    // The announced count, which may exceed what the array holds only up to
    // the array's own length (a pointer's length cannot be checked).
    source.normal_count = static_cast<uint32_t>(normals.size() / 3);
  }
  source.rings.ring_count = ring_count;
  source.rings.point_counts = counts.data();
  source.rings.points = ring_pointers.data();
  source.hidden_edges = hidden.data();
  source.hidden_edge_count = static_cast<uint32_t>(hidden.size());

  std::unique_ptr<maco::IndoorBuildingMesh> mesh = maco::IndoorBuildingParser::ParseSource(source);
  if (mesh) {
    auto layer = vitrel::MakeSmart<maco::SeniorIndoorFloorResource>();
    maco::IndoorFloorSources floor;
    floor.sources = {source, source};
    layer->AddFloorMeshes(floor);
  }
  return 0;
}
