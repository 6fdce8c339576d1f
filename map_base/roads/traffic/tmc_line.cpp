#include "map_base/roads/traffic/tmc_line.h"

#include <string.h>

#include <algorithm>
#include <utility>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/load/load_log.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/geometry/line/line_mesh_builder.h"
#include "map_base/geometry/line/line_vector_math.h"
#include "map_base/roads/effect/line_effect_constants.h"
#include "map_base/roads/effect/line_render_effect.h"
#include "map_base/roads/effect/traffic_layer_inputs.h"
#include "map_base/roads/traffic/traffic_constants.h"
#include "render/base/state_machine.h"
#include "render/math/math.h"

namespace maco {
namespace {

// A road is tessellated in runs of at most this many points, so that one
// run's vertices stay well below a batch's limit; runs share their end
// points.
constexpr uint32_t kTrafficRunPoints = 4096;

// The part being filled and the parts made so far.
class TrafficPartCollector {
 public:
  explicit TrafficPartCollector(TrafficBatchMesh* mesh) : mesh_(mesh) {}

  // Adds the builder's mesh, starting a new part when the current one would
  // reach the batch limit. False (nothing added) for a mesh that alone
  // reaches it.
  bool Add(const MeshIndexArray& built) {
    const uint32_t count = static_cast<uint32_t>(built.vertex_count);
    if (count == 0 || built.indexes == nullptr || built.index_count <= 0) return true;
    if (count >= kTrafficBatchVertexLimit) return false;
    if (vertex_count_ + count >= kTrafficBatchVertexLimit) Flush();
    const uint32_t base = vertex_count_;
    const uint8_t* bytes = built.vertices;
    vertices_.insert(vertices_.end(), bytes, bytes + static_cast<size_t>(count) * kTrafficVertexBytes);
    for (int32_t i = 0; i < built.index_count; ++i) {
      indexes_.push_back(static_cast<uint16_t>(base + built.indexes[i]));
    }
    vertex_count_ += count;
    return true;
  }

  void Flush() {
    if (vertex_count_ == 0 || indexes_.empty()) {
      vertices_.clear();
      indexes_.clear();
      vertex_count_ = 0;
      return;
    }
    TrafficBuildResult result;
    result.vertex_count = vertex_count_;
    result.vertices.reset(new uint8_t[vertices_.size()]);
    memcpy(result.vertices.get(), vertices_.data(), vertices_.size());
    result.index_count = static_cast<uint32_t>(indexes_.size());
    result.indexes.reset(new uint16_t[indexes_.size()]);
    memcpy(result.indexes.get(), indexes_.data(), indexes_.size() * sizeof(uint16_t));
    mesh_->AddPart(TakeTrafficPart(&result));
    vertices_.clear();
    indexes_.clear();
    vertex_count_ = 0;
  }

 private:
  TrafficBatchMesh* mesh_;
  std::vector<uint8_t> vertices_;
  std::vector<uint16_t> indexes_;
  uint32_t vertex_count_ = 0;
};

// The ribbon of a traffic piece in the traffic technique's vertex form:
// extrusion x and y with the band-to-road ratio in z, texture coordinates
// in the middle of the band texture's band columns (u) and on the row of
// the piece's band (v), and no end scale.
class TrafficRibbonBuilder : public LineMeshBuilder {
 public:
  TrafficRibbonBuilder(float band_v, float ratio) : band_v_(band_v), ratio_(ratio) {}
  void EmitScalarVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& extrusion,
                        const vitrel::Vector2f& /*texcoord*/, float /*scalar*/) override {
    mesh.addVertex36Scalar(position, vitrel::Vector2f{kTrafficBandU, band_v_},
                           vitrel::Vector3f(extrusion.x, extrusion.y, ratio_), kTrafficNoEndScale);
  }

 private:
  float band_v_;
  float ratio_;
};

// The band of a segment state: states 1 to 6 are bands 1 to 6.
float BandOf(uint32_t state) { return TrafficBandValue(static_cast<int32_t>(state)); }

vitrel::Vector3f RoadPoint(const CZvRoad& road, uint32_t index) {
  const float* p = road.Points() + static_cast<size_t>(index) * road.Stride();
  return vitrel::Vector3f(p[0], p[1], road.Is3D() ? p[2] : 0.0f);
}

vitrel::Vector3f InfoPoint(const float (&p)[3]) { return vitrel::Vector3f(p[0], p[1], p[2]); }

vitrel::Vector3f Unit(const vitrel::Vector3f& v) {
  const float length = line_math::Length3(v);
  return length > 0.0f ? v * (1.0f / length) : vitrel::Vector3f(0.0f, 0.0f, 0.0f);
}

}  // namespace

float TrafficBandWidthScale(float pixel_unit, vitrel::StateMachine* states) {
  if (states == nullptr || !(pixel_unit > 0.0f)) return 0.0f;
  const float line_scale = states->GetFloat(kFloatParamLineScale);
  if (!(line_scale > 0.0f)) return 0.0f;
  return pixel_unit * kTrafficBandSides * kLineWidthUnit * line_scale;
}

float TrafficBandLevelRatio(const LayoutStyleTable* table, int32_t level, float style_width) {
  if (table == nullptr || !(style_width > 0.0f)) return 1.0f;
  const LayoutStyleRecord* record = table->GetRecord(level);
  if (record == nullptr || record->style_kind != kStyleKindLine) return 1.0f;
  const float fill = LineFillWidth(record->width, record->second_width, kTrafficRoadWidthFactor, 1.0f) / kLineWidthUnit;
  return fill > 0.0f ? fill / style_width : 1.0f;
}

bool TmcTrafficRecord::Matches(int32_t otherTpid, const CZvTmcStateInfo& segment, bool otherReversed, float otherWidth,
                               float otherWidth2) const {
  return tpid == otherTpid && direction == segment.direction && state == segment.state && reversed == otherReversed &&
         width == otherWidth && width2 == otherWidth2;
}

CZvTMCLine::CZvTMCLine(TrafficLineOwner* resource, uint16_t sortValue, uint64_t styleKey, int32_t zLevel)
    : resource_(resource),
      sort_value_(sortValue),
      style_key_(styleKey),
      z_level_(zLevel),
      mesh_(vitrel::MakeSmart<TrafficBatchMesh>()) {}

CZvTMCLine::~CZvTMCLine() = default;

void CZvTMCLine::SetStyle(vitrel::SmartPtr<LayoutStyleTable> table, float style_width) {
  style_table_ = std::move(table);
  style_width_ = style_width;
}

TmcRoad* CZvTMCLine::AddRoad(TmcRoad road) {
  if (road.road == nullptr) return nullptr;
  roads_.push_back(std::move(road));
  return &roads_.back();
}

uint32_t CZvTMCLine::BuildMesh(float widthScale, double originX, double originY) {
  TrafficPartCollector collector(mesh_.Get());
  uint32_t made = 0;
  for (TmcRoad& entry : roads_) {
    CZvRoad* road = entry.road.Get();
    if (road == nullptr || road->PointCount() < 2) continue;
    const uint32_t count = road->PointCount();
    for (uint32_t from = 0; from + 1 < count; from += kTrafficRunPoints - 1) {
      const uint32_t to = std::min(count - 1, from + kTrafficRunPoints - 1);
      TrafficRibbonBuilder builder(BandOf(entry.traffic.state), kTrafficBandToRoad);
      builder.split_sharp_turns = 0;
      builder.half_width = road->Width() * widthScale * 0.5f;
      builder.cap_style = 1;
      for (uint32_t i = from; i <= to; ++i) {
        const vitrel::Vector3f p = RoadPoint(*road, i);
        if (i == from) {
          builder.BeginLine(1, p.x, p.y, p.z);
        } else {
          builder.AddPoint(p.x, p.y, p.z);
        }
      }
      // Joined to what lies outside the run: the road's neighbour points at
      // its ends, the neighbouring run inside it.
      LineEndDirection before;
      LineEndDirection after;
      const vitrel::Vector3f first = RoadPoint(*road, from);
      const vitrel::Vector3f last = RoadPoint(*road, to);
      if (from > 0 || entry.info.hasPrevious) {
        const vitrel::Vector3f previous = from > 0 ? RoadPoint(*road, from - 1) : InfoPoint(entry.info.previous);
        before.valid = 1;
        before.found = 1;
        before.point = first;
        before.direction = Unit(first - previous);
      }
      if (to + 1 < count || entry.info.hasNext) {
        const vitrel::Vector3f next = to + 1 < count ? RoadPoint(*road, to + 1) : InfoPoint(entry.info.next);
        after.valid = 1;
        after.found = 1;
        after.point = last;
        after.direction = Unit(next - last);
      }
      if (!builder.BuildConnectedRibbons(0, before, after, kTrafficNoEndScale)) continue;
      if (!collector.Add(builder.GetMesh())) {
        MACO_LOAD_LOGE(kTrafficLogTagTmc, "[this=%p]traffic run of %d vertices left out", static_cast<void*>(this),
                       builder.GetMesh().vertex_count);
        continue;
      }
      made += static_cast<uint32_t>(builder.GetMesh().vertex_count);
    }
    mesh_->ExtendBox(road->MinX() + originX, road->MinY() + originY);
    mesh_->ExtendBox(road->MaxX() + originX, road->MaxY() + originY);
  }
  collector.Flush();
  // Roads whose first flag byte is set are not kept after meshing.
  roads_.erase(
      std::remove_if(roads_.begin(), roads_.end(),
                     [](const TmcRoad& entry) { return entry.road == nullptr || entry.road->FirstFlag() != 0; }),
      roads_.end());
  return made;
}

void CZvTMCLine::CountVertices(uint32_t* vertices, uint32_t* indexes) const {
  uint32_t v = 0;
  uint32_t i = 0;
  for (const auto& part : mesh_->Parts()) {
    v += part->vertex_count;
    i += part->index_count;
  }
  if (vertices != nullptr) *vertices = v;
  if (indexes != nullptr) *indexes = i;
}

size_t CZvTMCLine::LayoutFields(const EffectLayoutFields& fields, const void* style, float width_scale,
                                float level_ratio) {
  if (resource_ == nullptr) return 0;
  TrafficBuildInput input = ReadTrafficBuildInput(fields, resource_->LineTileGuid());
  if (width_scale > 0.0f) input.engine_float2 = width_scale;
  if (level_ratio > 0.0f) input.engine_float2 *= level_ratio;
  return mesh_->Layout(fields, input, style, false, resource_->GetBatchSet(), fields.param_buffer,
                       resource_->GetBandTexture());
}

void CZvTMCLine::Layout(RoadLayoutParameter* parameter) {
  if (parameter == nullptr) return;
  vitrel::Framework* framework = parameter->GetFramework();
  // The roads draw the record of the view's style level (its whole zoom):
  // the band is as wide as that record's fill.
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  const int32_t level = states != nullptr ? static_cast<int32_t>(states->GetFloat(kFloatStateStyleZoom)) : 0;
  const float level_ratio = TrafficBandLevelRatio(style_table_.Get(), level, style_width_);
  if (EffectLayoutFields* given = GetEffectLayoutFields(parameter)) {
    LayoutFields(*given, parameter->GetStyleEntry().entry, 0.0f, level_ratio);
    return;
  }
  // The road node of a view lays traffic out without effect fields: the
  // items go straight to the frame's layout with the tile's own traffic
  // parameter block.
  EffectParamBufferBase* buffer = resource_ != nullptr ? resource_->FrameParamBuffer(framework) : nullptr;
  if (buffer == nullptr) return;
  vitrel::RenderObjectCommiter committer(parameter->GetBase() != nullptr ? parameter->GetBase() : parameter);
  EffectLayoutFields fields;
  fields.committer = &committer;
  fields.framework = framework;
  fields.render_system = framework->GetRenderSystem();
  fields.param_buffer = buffer;
  fields.pass_kind = parameter->GetPass();
  vitrel::Camera* camera = parameter->GetCamera() != nullptr ? parameter->GetCamera() : framework->GetCamera();
  auto* map_camera = dynamic_cast<MapCoreCamera*>(camera);
  if (map_camera == nullptr || !(map_camera->GetPixelUnit() > 0.0f)) return;
  const float band_scale = TrafficBandWidthScale(map_camera->GetPixelUnit(), framework->GetStateMachine());
  if (!(band_scale > 0.0f)) return;
  LayoutFields(fields, parameter->GetStyleEntry().entry, band_scale, level_ratio);
}

}  // namespace maco
