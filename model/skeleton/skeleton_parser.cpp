#include "model/skeleton/skeleton_parser.h"

#include <stdlib.h>

#include <vector>

#include "model/skeleton/ske_dat_parser.h"
#include "model/skeleton/skeleton_anim_mesh.h"
#include "model/skeleton/skeleton_log.h"
#include "qtk/codec/gzip.h"
#include "render/framework/scenes/parser_parameter.h"

namespace Skeleton {

namespace {

// Palette position of a bone id, appended when new.
uint16_t PaletteSlot(std::vector<uint32_t>* palette, uint32_t id) {
  for (size_t k = 0; k < palette->size(); ++k) {
    if ((*palette)[k] == id) return static_cast<uint16_t>(k);
  }
  palette->push_back(id);
  return static_cast<uint16_t>(palette->size() - 1);
}

void BuildPalette(DataSegment* segment, std::vector<uint32_t>* palette) {
  for (DataMesh& mesh : segment->meshes) {
    if (mesh.bone_list.empty()) {
      for (DataVertex& v : mesh.vertices) {
        for (uint16_t& bone : v.bones) bone = PaletteSlot(palette, bone);
      }
    } else {
      for (uint16_t& bone : mesh.bone_list) bone = PaletteSlot(palette, bone);
    }
  }
}

void WriteVertex(const DataVertex& v, bool pbr, const float weights[4], const float slots[4], float* out) {
  const float u0 = v.texcoords.size() > 0 ? v.texcoords[0].first : 0.0f;
  const float v0 = v.texcoords.size() > 0 ? v.texcoords[0].second : 0.0f;
  out[0] = v.position.x;
  out[1] = v.position.y;
  out[2] = v.position.z;
  out[3] = v.normal.x;
  out[4] = v.normal.y;
  out[5] = v.normal.z;
  size_t at = 6;
  if (pbr) {
    for (int k = 0; k < 4; ++k) out[at++] = v.tangent[k];
  }
  out[at++] = u0;
  out[at++] = v0;
  if (pbr) {
    out[at++] = v.texcoords.size() > 1 ? v.texcoords[1].first : 0.0f;
    out[at++] = v.texcoords.size() > 1 ? v.texcoords[1].second : 0.0f;
  }
  for (int k = 0; k < 4; ++k) out[at++] = weights[k];
  for (int k = 0; k < 4; ++k) out[at++] = slots[k];
}

// Every node reachable from node 0 once, parents first, with the palette
// position of each node's id.
void BuildNodeOrder(const DataSegment& segment, SkeletonAnimMesh* mesh) {
  std::vector<NodeVisit>& order = mesh->nodeOrder();
  std::vector<int32_t>& slots = mesh->nodeBoneSlots();
  order.clear();
  slots.assign(segment.nodes.size(), -1);
  const std::vector<uint32_t>& palette = mesh->palette();
  for (size_t n = 0; n < segment.nodes.size(); ++n) {
    const int32_t id = segment.nodes[n].id;
    for (size_t k = 0; k < palette.size() && k < kBonePaletteSize; ++k) {
      if (id >= 0 && palette[k] == static_cast<uint32_t>(id)) {
        slots[n] = static_cast<int32_t>(k);
        break;
      }
    }
  }
  if (segment.nodes.empty()) return;
  std::vector<uint8_t> seen(segment.nodes.size(), 0);
  std::vector<NodeVisit> stack{NodeVisit{0, -1}};
  while (!stack.empty()) {
    const NodeVisit visit = stack.back();
    stack.pop_back();
    if (seen[static_cast<size_t>(visit.node)] != 0) continue;
    seen[static_cast<size_t>(visit.node)] = 1;
    order.push_back(visit);
    const std::vector<int32_t>& children = segment.nodes[static_cast<size_t>(visit.node)].children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      if (*it >= 0 && static_cast<size_t>(*it) < segment.nodes.size()) stack.push_back(NodeVisit{*it, visit.node});
    }
  }
}

}  // namespace

bool AssembleSkeletonMesh(SkeletonAnimMesh* target) {
  DataSegment* segment = target->segmentAt(0);
  if (segment == nullptr) return false;
  const bool pbr = target->pbr();
  const size_t floats = pbr ? kPbrVertexFloats : kVertexFloats;
  std::vector<float>& out = target->vertices();
  std::vector<uint16_t>& indexes = target->indexes();
  out.clear();
  indexes.clear();
  target->positions().clear();
  target->vertexRanges().clear();
  target->indexRanges().clear();
  target->palette().clear();
  BuildPalette(segment, &target->palette());
  if (target->palette().size() > kBonePaletteSize) {
    SKELETON_LOGE("%zu bones exceed the palette of %zu: nothing is drawn", target->palette().size(), kBonePaletteSize);
    BuildNodeOrder(*segment, target);
    return true;
  }
  for (const DataMesh& mesh : segment->meshes) {
    const size_t base = out.size() / floats;
    const size_t count = mesh.vertices.size();
    const size_t copies = mesh.bone_list.empty() ? 1 : mesh.bone_list.size();
    // Every index must address this mesh's vertices and, with the copy
    // offsets added, fit the 16-bit index list.
    for (int32_t index : mesh.indexes) {
      const int64_t last = static_cast<int64_t>(index) + static_cast<int64_t>(copies - 1) * static_cast<int64_t>(count);
      if (index < 0 || static_cast<size_t>(index) >= count || last > kMaxIndexValue) {
        SKELETON_LOGE("模型过于复杂，请简化 ");
        out.clear();
        indexes.clear();
        return false;
      }
    }
    out.resize(out.size() + count * copies * floats);
    float* write = out.data() + base * floats;
    for (size_t c = 0; c < copies; ++c) {
      for (const DataVertex& v : mesh.vertices) {
        float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        float slots[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        if (mesh.bone_list.empty()) {
          for (size_t k = 0; k < v.bones.size() && k < kBonesPerVertex; ++k) {
            slots[k] = static_cast<float>(v.bones[k]);
            weights[k] = k < v.weights.size() ? v.weights[k] : 0.0f;
          }
        } else {
          slots[0] = static_cast<float>(mesh.bone_list[c]);
          weights[0] = 1.0f;
        }
        WriteVertex(v, pbr, weights, slots, write);
        write += floats;
        target->positions().push_back(v.position);
      }
    }
    target->vertexRanges().push_back(
        IndexRange{static_cast<int32_t>(base), static_cast<int32_t>(out.size() / floats) - 1});
    const size_t ibase = indexes.size();
    for (size_t c = 0; c < copies; ++c) {
      for (int32_t index : mesh.indexes)
        indexes.push_back(static_cast<uint16_t>(static_cast<size_t>(index) + c * count));
    }
    target->indexRanges().push_back(IndexRange{static_cast<int32_t>(ibase), static_cast<int32_t>(indexes.size()) - 1});
  }
  BuildNodeOrder(*segment, target);
  return true;
}

bool SkeletonParser::ParseInflated(SkeletonAnimMesh* target, const uint8_t* data, size_t length) {
  target->resetForParse();
  SKEDatParser reader(&target->scene());
  reader.parseData(data, length);
  DataSegment* segment = target->segmentAt(0);
  if (segment == nullptr) {
    SKELETON_LOGE("SkeletonParser::DoParse error, DataSegment size: 0., errorCode:11");
    return false;
  }
  target->judgeGltfPbrData();
  segment->updateNodeInfoMultiActionAnimNodeId();
  target->updateNormalizeMatrix();
  if (!AssembleSkeletonMesh(target)) {
    target->resetForParse();
    return false;
  }
  target->buildMeshEntries();
  MeshDrawOrderController* order = target->drawOrder();
  order->setMeshResource(target);
  order->setDepthSorting(false);
  order->setSortEachFrame(true);
  order->buildLists();
  if (segment->header.root.name != kConvertedRootName) {
    Vec3 lo;
    Vec3 hi;
    if (SKEDatParser::getModelBound(&target->scene(), &lo, &hi)) target->extendBound(lo, hi);
  }
  return true;
}

void* SkeletonParser::DoParse(vitrel::ParserParameter* param) {
  if (param == nullptr || param->bytes == nullptr || param->byte_count <= 0) return nullptr;
  auto* target = dynamic_cast<SkeletonAnimMesh*>(param->resource);
  if (target == nullptr) return nullptr;
  uint8_t* inflated = nullptr;
  uint32_t inflated_length = 0;
  if (vitrel::Orvobase_Gzdecompress(param->bytes, static_cast<uint32_t>(param->byte_count), &inflated, &inflated_length,
                                    kSkeletonMaxInflatedBytes) != 0 ||
      inflated == nullptr) {
    return nullptr;
  }
  const bool ok = inflated_length > 0 && ParseInflated(target, inflated, inflated_length);
  free(inflated);
  return ok ? target : nullptr;
}

}  // namespace Skeleton
