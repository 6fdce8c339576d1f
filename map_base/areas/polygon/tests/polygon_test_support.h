// Shared parts of the polygon tests: a framework with its state tables, an
// effect source that records the ids it is asked for and hands out a
// recording effect, a style look-up of polygon and line styles, and rings.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "devkit/fixture/bmd_encoder.h"
#include "gtest/gtest.h"
#include "map_base/areas/polygon/polygon_constants.h"
#include "map_base/areas/polygon/polygon_sub_resource.h"
#include "map_base/areas/polygon/standard_tile_expansion.h"
#include "map_base/areas/standard/standard_grid.h"
#include "map_base/core/effect/render_effect_base.h"
#include "map_base/core/item/render_item_contract.h"
#include "map_base/core/node/render_object_commiter.h"
#include "map_base/geometry/batch/line_batch_layout_node.h"
#include "map_base/geometry/batch/line_geometry_group.h"
#include "map_base/geometry/contour/road_line.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/scene/renderer.h"

namespace polygontest {

// What the effects were asked and what they laid out.
struct EffectLog {
  std::vector<int32_t> asked_ids;
  std::vector<int32_t> asked_variants;
  // One entry per Layout: the first range of the render data (first index,
  // index count) and the render style's pointer.
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  std::vector<const void*> styles;
  std::vector<int32_t> passes;
  bool refuse = false;
  int32_t render_mode = 2;
};

inline EffectLog& Log() {
  static EffectLog log;
  return log;
}

// Commits one plain renderer per Layout that reaches it with render data.
class RecordingEffect : public maco::RenderEffectBase {
 public:
  void Layout(vitrel::LayoutParameter* parameter) override {
    maco::EffectLayoutFields* fields = maco::GetEffectLayoutFields(parameter);
    if (fields == nullptr || render_data_ == nullptr || render_data_->batches.empty()) return;
    const maco::DrawRange& range = render_data_->batches[0]->ranges.at(0);
    Log().ranges.emplace_back(range.first, range.count);
    Log().styles.push_back(fields->record != nullptr ? fields->record->render_style : nullptr);
    Log().passes.push_back(fields->pass_kind);
    auto renderer = vitrel::MakeSmart<vitrel::Renderer>();
    if (fields->committer != nullptr) fields->committer->Commit(renderer.Get());
  }
};

inline vitrel::SmartPtr<vitrel::RefCounted> RecordingEffectSource(vitrel::Framework*, int32_t id, int32_t variant) {
  Log().asked_ids.push_back(id);
  Log().asked_variants.push_back(variant);
  if (Log().refuse) return nullptr;
  return vitrel::SmartPtr<vitrel::RefCounted>(vitrel::MakeSmart<RecordingEffect>().Get());
}

inline int32_t LoggedRenderMode(vitrel::Framework*) { return Log().render_mode; }

// A framework with its state tables; the merge asks the recording effect
// source and the render mode of the log.
class PolygonFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    framework_.Init();
    framework_.GetStateMachine()->SetupEntries();
    Log() = EffectLog();
    maco::CZvBmdPolygonMerge::SetEffectSource(&RecordingEffectSource);
    maco::CZvBmdPolygonMerge::SetRenderModeSource(&LoggedRenderMode);
  }
  void TearDown() override {
    maco::CZvBmdPolygonMerge::SetEffectSource(nullptr);
    maco::CZvBmdPolygonMerge::SetRenderModeSource(nullptr);
    vitrel::ServiceTable(&framework_).Remove(maco::kStandardStyleLookupService);
    framework_.Uninit();
  }
  vitrel::StateMachine* states() { return framework_.GetStateMachine(); }

  vitrel::Framework framework_;
};

// A polygon feature of the tile format from rings of tile-local points
// (x, y pairs): each ring's last point ends it; `flags` go on every point
// of a ring but its first.
inline bmd::PolygonData FeatureOfRings(const std::vector<std::vector<int32_t>>& rings, uint8_t flags = 0) {
  bmd::PolygonData feature;
  for (const std::vector<int32_t>& ring : rings) {
    for (size_t i = 0; i + 1 < ring.size(); i += 2) {
      bmd::Coord c;
      c.x = ring[i];
      c.y = ring[i + 1];
      c.flags = i > 0 ? flags : 0;
      feature.points.push_back(c);
    }
    feature.points.back().flags |= bmd::kCoordRingEnd;
  }
  return feature;
}

// The outline polylines of a tile's batches in the outline list, each as
// x, y pairs in the tile's world units (relative to its origin).
inline std::vector<std::vector<float>> OutlinePolylines(StandardGridResource* resource) {
  std::vector<std::vector<float>> out;
  for (size_t b = 0; b < resource->GetBatchCount(maco::kListOutlines); ++b) {
    auto* batch = dynamic_cast<maco::LineBatchLayoutNode*>(resource->GetBatch(maco::kListOutlines, b));
    if (batch == nullptr) continue;
    for (const auto& group : batch->Groups()) {
      for (const auto& road : group->RoadLines()) {
        std::vector<float> line;
        for (uint16_t i = 0; i < road->PointCount(); ++i) {
          line.push_back(road->Points()[i * road->Stride()]);
          line.push_back(road->Points()[i * road->Stride() + 1]);
        }
        out.push_back(std::move(line));
      }
    }
  }
  return out;
}

// Whether a triangle of the batch covers (x, y), strictly inside.
inline bool Covers(const maco::PolygonBatch& batch, float x, float y) {
  const std::vector<float>& v = batch.Vertices();
  const std::vector<uint16_t>& idx = batch.Indexes();
  for (size_t i = 0; i + 2 < idx.size(); i += 3) {
    float d[3];
    for (int k = 0; k < 3; ++k) {
      const float* a = &v[idx[i + k] * 3];
      const float* b = &v[idx[i + (k + 1) % 3] * 3];
      d[k] = (b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]);
    }
    if ((d[0] > 0 && d[1] > 0 && d[2] > 0) || (d[0] < 0 && d[1] < 0 && d[2] < 0)) return true;
  }
  return false;
}

// A square ring from (x0, y0) to (x1, y1), z 0.
inline maco::PolygonRing SquareRing(float x0, float y0, float x1, float y1) {
  maco::PolygonRing ring;
  ring.points = {x0, y0, 0, x1, y0, 0, x1, y1, 0, x0, y1, 0};
  return ring;
}

// A style table with one record over `min_level`..`max_level` of effect
// `effect`, an area entry of `argb` and the light values.
inline vitrel::SmartPtr<maco::PolygonStyleTable> MakeTable(int32_t effect, int32_t min_level, int32_t max_level,
                                                           uint32_t argb = 0xFF336699u, int32_t light_a = 0,
                                                           int32_t light_b = 0, int32_t line_category = 0) {
  maco::PolygonStyleLevel level;
  level.min_level = min_level;
  level.max_level = max_level;
  level.record.effect_type = effect;
  level.record.light_values[0] = light_a;
  level.record.light_values[1] = light_b;
  level.record.line_category = line_category;
  // Line type 1: a plain line.
  level.record.line_kinds[0] = line_category != 0 ? 1 : 0;
  level.record.style_kind = line_category != 0 ? 4 : 0;
  level.record.width = line_category != 0 ? 2.0f : 0.0f;
  level.area.kind = maco::kStyleRecordKindArea;
  level.area.colors[0].argb = argb;
  level.area.colors[0].intensity = 1.0f;
  return vitrel::MakeSmart<maco::PolygonStyleTable>(std::vector<maco::PolygonStyleLevel>{level});
}

// Styles by pair, with a record of the style ids the code table was asked
// with.
class TestStyles : public maco::StandardStyleLookup {
 public:
  bool CompletePair(int32_t kind, uint32_t style_id, uint32_t* first, uint32_t* second) override {
    asked_style_ids.push_back(style_id);
    (void)kind;
    if (*first != 0 && *second != 0) return true;
    auto found = codes.find(style_id);
    if (found == codes.end()) return false;
    *first = found->second.first;
    *second = found->second.second;
    return true;
  }
  bool FindStyle(uint64_t pair, maco::StandardStyle* style) override {
    auto found = styles.find(pair);
    if (found == styles.end()) return false;
    *style = found->second;
    return true;
  }
  // A polygon style of `pair` drawn with effect 100 at levels 0-30.
  maco::StandardStyle& AddArea(uint32_t first, uint32_t second, uint32_t argb = 0xFF336699u, int32_t group = 0) {
    maco::StandardStyle style;
    style.kind = maco::kPolygonStyleKind;
    style.group = group;
    style.style_index = static_cast<int32_t>(styles.size());
    style.table = MakeTable(100, 0, 30, argb);
    return styles[maco::StylePairKey(first, second)] = style;
  }
  // A line style of `pair` (line category 1).
  void AddLine(uint32_t first, uint32_t second) {
    maco::StandardStyle style;
    style.kind = 4;
    style.table = MakeTable(500, 0, 30, 0xFF000000u, 0, 0, 1);
    styles[maco::StylePairKey(first, second)] = style;
  }

  std::map<uint64_t, maco::StandardStyle> styles;
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> codes;
  std::vector<uint32_t> asked_style_ids;
};

}  // namespace polygontest
