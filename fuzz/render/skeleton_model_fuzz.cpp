// Skeleton model files as the skeleton parser takes them (a zlib or gzip
// stream of the current or the old form), and the same bytes as already
// inflated data. A parse either fails, or leaves an assembled model whose
// ranges lie inside its lists, whose index values address their mesh's
// vertices and whose bone slots name palette positions under 33.
#include <stddef.h>
#include <stdint.h>

#include "model/skeleton/skeleton_anim_mesh.h"
#include "model/skeleton/skeleton_parser.h"
#include "render/base/ref_counted.h"
#include "render/framework/scenes/parser_parameter.h"

namespace {

void Check(const Skeleton::SkeletonAnimMesh& mesh) {
  const std::vector<float>& vertices = mesh.vertices();
  const size_t floats = mesh.pbr() ? Skeleton::kPbrVertexFloats : Skeleton::kVertexFloats;
  const size_t count = vertices.size() / floats;
  if (vertices.size() % floats != 0 || mesh.positions().size() != count) __builtin_trap();
  if (mesh.vertexRanges().size() != mesh.indexRanges().size()) __builtin_trap();
  if (!vertices.empty() && mesh.palette().size() > Skeleton::kBonePaletteSize) __builtin_trap();
  auto& indexes = const_cast<Skeleton::SkeletonAnimMesh&>(mesh).indexes();
  for (size_t m = 0; m < mesh.vertexRanges().size(); ++m) {
    const Skeleton::IndexRange& v = mesh.vertexRanges()[m];
    const Skeleton::IndexRange& i = mesh.indexRanges()[m];
    if (v.first < 0 || v.last + 1 < v.first || static_cast<size_t>(v.last + 1) > count) __builtin_trap();
    if (i.first < 0 || i.last + 1 < i.first || static_cast<size_t>(i.last + 1) > indexes.size()) __builtin_trap();
    for (int32_t k = i.first; k <= i.last; ++k) {
      if (indexes[static_cast<size_t>(k)] >= v.Count()) __builtin_trap();
    }
  }
  const size_t slots_at = floats - Skeleton::kBonesPerVertex;
  for (size_t at = 0; at < count; ++at) {
    for (size_t k = 0; k < Skeleton::kBonesPerVertex; ++k) {
      if (vertices[at * floats + slots_at + k] >= static_cast<float>(mesh.palette().size()) &&
          vertices[at * floats + slots_at + k] != 0.0f) {
        __builtin_trap();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  auto mesh = vitrel::MakeSmart<Skeleton::SkeletonAnimMesh>();
  auto parser = vitrel::MakeSmart<Skeleton::SkeletonParser>();
  vitrel::ParserParameter param;
  param.resource = mesh.Get();
  param.bytes = data;
  param.byte_count = static_cast<int32_t>(size);
  if (parser->DoParse(&param) != nullptr) Check(*mesh);
  auto inflated = vitrel::MakeSmart<Skeleton::SkeletonAnimMesh>();
  if (Skeleton::SkeletonParser::ParseInflated(inflated.Get(), data, size)) Check(*inflated);
  return 0;
}
