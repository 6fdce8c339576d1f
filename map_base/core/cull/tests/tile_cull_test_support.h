// A frame for the tile-group culls: a framework with cull services and a
// camera, a tile source whose grid table makes common grids, the source's
// tile group and cull settings set into the visitor parameter, and a logger
// that keeps the lines it is given.
#pragma once

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/cull/cull_state_ids.h"
#include "map_base/core/cull/tests/cull_test_support.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tests/common_grid_test_support.h"
#include "map_base/core/grid/tests/grid_test_support.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/keys/grid_key.h"
#include "render/base/engine_types.h"
#include "render/base/ref_counted.h"
#include "render/framework/resource_state.h"

namespace tilecull {

constexpr int64_t kFrameTimeMs = 500000;

class CaptureLogger : public vitrel::EngineLogger {
 public:
  void Log(uint32_t, int, uint32_t, const char*, const char*, const char* function, int, const char* format,
           ...) override {
    va_list args;
    va_start(args, format);
    char text[8192];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back(std::string(function) + " | " + text);
  }
  // The lines that contain `part`.
  std::vector<std::string> Matching(const std::string& part) const {
    std::vector<std::string> out;
    for (const std::string& line : lines) {
      if (line.find(part) != std::string::npos) out.push_back(line);
    }
    return out;
  }
  std::vector<std::string> lines;
};

// Installs a capture logger for a scope.
class ScopedCapture {
 public:
  ScopedCapture() { vitrel::SetLogger(&logger); }
  ~ScopedCapture() { vitrel::SetLogger(nullptr); }
  CaptureLogger logger;
};

struct TileCullFrame {
  explicit TileCullFrame(uint32_t dataType)
      : type(dataType), source(&world.framework, nullptr, static_cast<int32_t>(dataType)) {
    source.SetGridFactory([this](maco::TileSource* s, uint32_t) {
      ++made;
      return vitrel::SmartPtr<maco::GridBase>(vitrel::MakeSmart<commongridtest::FakeGrid>(s, 0).Get());
    });
    world.framework.GetFrameRecord().logic_begin_ms = kFrameTimeMs;
    group = vitrel::MakeSmart<maco::TileGroup>();
    Bind();
    // A started view with the quad-tree option, the map changed this frame.
    states()->SetBool(maco::kBoolStateViewStarted, true);
    states()->SetBool(maco::kBoolStateQuadTreeLoad, true);
    states()->SetInt(maco::kIntStateMapStateFrames, 1);
  }

  // Sets the parameter's slots for the source's filter.
  void Bind() {
    param().SetSlotA(group.Get());
    param().SetSlotF(static_cast<maco::TileSource*>(&source));
    maco::SetCullInputs(&param(), type, &settings);
  }

  vitrel::VisitorParameter& param() { return *world.param; }
  vitrel::StateMachine* states() { return world.states(); }
  maco::GridTable& table() { return *source.GetGridTable(type); }

  // The zoom of the parameter's visible area.
  void SetZoom(float zoom) { culltest::SetZoom(world.area, zoom); }

  // Full key of the frame's data type.
  maco::GridKey Key(int32_t level, int32_t x, int32_t y, int32_t styleLevel) const {
    return maco::MakeGridKeyEx(level, x, y, type, styleLevel);
  }

  // The grid of `key` in the grid table (made when missing), as a common
  // grid.
  vitrel::SmartPtr<CZvCommonGrid> Grid(maco::GridKey key) {
    vitrel::SmartPtr<vitrel::ResourceNode> node = table().Find(key);
    if (!node) {
      node = source.CreateGrid(type);
      node->SetGuid(key);
      table().Add(node.Get());
    }
    return vitrel::SmartPtr<CZvCommonGrid>(static_cast<CZvCommonGrid*>(node.Get()));
  }
  // The grid of `key` with a resource in `state`.
  vitrel::SmartPtr<CZvCommonGrid> GridInState(maco::GridKey key, int32_t state) {
    vitrel::SmartPtr<CZvCommonGrid> grid = Grid(key);
    grid->Touch();
    grid->GetCurrentResource()->SetState(state);
    return grid;
  }

  // Resource keys of the group, in order.
  std::vector<uint64_t> GroupKeys() const {
    std::vector<uint64_t> keys;
    group->WithLock([&keys](maco::TileGroup::Grids& grids) {
      for (const auto& g : grids) keys.push_back(g->GetGuid());
    });
    return keys;
  }
  // The published display keys of a grid (empty when none).
  static std::vector<uint64_t> Published(CZvCommonGrid* grid) {
    vitrel::SmartPtr<const maco::DisplayKeyList> list = grid->DisplayKeys().Published();
    return list ? list->Keys() : std::vector<uint64_t>{};
  }

  uint32_t type;
  culltest::CullWorld world;
  gridtest::TestSource source;
  vitrel::SmartPtr<maco::TileGroup> group;
  maco::CullSettings settings;
  int made = 0;
};

}  // namespace tilecull
