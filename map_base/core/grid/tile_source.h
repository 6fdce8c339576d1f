// The data side of one map-core scene: a tile source runs its filter (a cull
// visitor) every frame to find the visible grids, keeps its grids in a grid
// table, hands their resources to its loader, and drops expired grids and
// requests once per frame. Plugins derive their own sources from it.
//
// Threads: a source runs on its view's logic thread. Only its attribute
// record's version map is locked.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_base/core/grid/grid_base.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_loader.h"
#include "map_base/core/grid/tile_source_attr.h"
#include "map_base/core/grid/tile_source_defaults.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/scenes/source.h"
#include "render/math/math.h"

namespace vitrel {
class Framework;
class Scene;
}  // namespace vitrel

namespace zrc {
class AsyncTask;
}

namespace maco {

class WorldTileTree;

class TileSource : public vitrel::Source {
 public:
  using GridFactory = std::function<vitrel::SmartPtr<GridBase>(TileSource* source, uint32_t data_type)>;
  using ParserFactory = std::function<vitrel::SmartPtr<vitrel::Parser>(uint32_t data_type)>;
  // Answers a new task carrying its creation reference, or null.
  using TaskFactory = std::function<zrc::AsyncTask*(vitrel::Framework* framework, uint32_t data_type)>;
  // The resource of a world tile node (key, data type, bounds), or null.
  using WorldResourceFactory = std::function<vitrel::SmartPtr<vitrel::GraphicsResource>(
      uint64_t key, int32_t data_type, const vitrel::AABBox3d& bounds)>;

  TileSource();
  // Deletes the world tree, releases the visible grids, then the grid table.
  ~TileSource() override;
  TileSource(const TileSource&) = delete;
  TileSource& operator=(const TileSource&) = delete;

  // Subclasses store the scene (SetScene), create the grid table and answer
  // true.
  virtual bool Initialize(vitrel::Scene* scene) = 0;
  // Runs the filter over `param` with the parameter's result slot set to the
  // visible grids, its collector slot to a fresh cull collector bound to the
  // scene (cull_collector.h), its source slot to this source and its filter
  // inputs set
  // to the source's data type (0 without one) and no cull settings, then by
  // SetFilterInputs; these slots are restored afterwards. False without a
  // filter (the parameter is left as it was) or when the filter says so.
  bool Update(vitrel::VisitorParameter* param) override;
  // Per-frame housekeeping: the loader drops requests that waited too long,
  // the grid table drops expired grids. True.
  bool OnFrame(vitrel::VisitorParameter* param) override;
  // Builds the world tile tree when `text`'s leading integer is above 0
  // (true); otherwise changes nothing (false).
  virtual bool SetIndexInfo(const char* text);
  // Appends the comma-separated data levels of `text` (ParseNumberList).
  // False for a missing text.
  virtual bool SetDataLevels(const char* text);
  // The grid factory's grid, or null without one.
  virtual vitrel::SmartPtr<GridBase> CreateGrid(uint32_t data_type);
  // The parser factory's parser, or null without one.
  virtual vitrel::SmartPtr<vitrel::Parser> CreateParser(uint32_t data_type);
  // The handler of a content network response of `data_type`: a parser that
  // reads the response bytes of its parameter. Null here; sources whose
  // data comes from the content network make one.
  virtual vitrel::SmartPtr<vitrel::Parser> CreateResponseHandler(uint32_t data_type);
  // The task factory's task (with the framework), or null without one. The
  // caller receives the creation reference.
  virtual zrc::AsyncTask* CreateLoadTask(uint32_t data_type);
  // The expansion task of a loaded tile of `data_type`, made by sources
  // that set their own task words; null here (the caller makes the
  // default one). The caller receives the creation reference.
  virtual zrc::AsyncTask* CreateExpandTask(uint32_t data_type);
  // The style pass of a frame: every visible grid that keeps styled
  // batches (a common grid) applies the style of the current style level to
  // its ready resource when its level or, with `style_changed`, the style
  // changed since its last application; the style parameter carries the
  // zoom of the parameter's visible area. The number of grids visited.
  size_t ApplyStyles(vitrel::VisitorParameter* param, bool style_changed);
  // Advances the world tree once, when there is one. True.
  virtual bool UpdateWorldTree(vitrel::VisitorParameter* param);
  // Removes every grid of the grid table and gives the world tree a new root.
  virtual void ResetGrids();
  // The grid table of `data_type` (the source's single table here).
  virtual GridTable* GetGridTable(uint32_t data_type);
  // Binds the source's grid table, now and when it is replaced, to its
  // plugin's tile cache (null unbinds it).
  void SetTileCache(vitrel::SmartPtr<TileCache> cache);
  TileCache* GetTileCache() const { return tile_cache_.Get(); }
  // Whether the source wants `grid`; every grid here.
  virtual bool IsWanted(GridBase* grid);
  // Smooths the number of visible grids with the previous count and sets the
  // grid table's capacity to that number times `factor`. Nothing without a
  // grid table.
  virtual void AdjustCapacity(float factor);
  virtual bool GetFlag() const { return flag_; }

  // The framework of the owning scene; null before Initialize.
  vitrel::Framework* GetFramework() const;
  vitrel::Scene* GetScene() const { return scene_; }
  // The loader as a tile loader; null without one or for another kind.
  TileLoader* GetLoader() const;
  // The attribute record as a tile source attribute record, or null.
  TileSourceAttr* GetSourceAttr() const;
  // The grids of the last culling (never null).
  TileGroup* GetVisibleGrids() const { return visible_.Get(); }

  int32_t GetDataType() const { return data_type_; }
  void SetDataType(int32_t data_type) { data_type_ = data_type; }
  const std::vector<int32_t>& GetDataLevels() const { return data_levels_; }
  WorldTileTree* GetWorldTree() const { return world_tree_.get(); }
  uint32_t GetGridCount() const { return grid_count_; }

  // Stores the trace id and names it in the framework's render system.
  void SetTraceInfo(uint16_t trace_id, const std::string& name);
  uint32_t GetTraceId() const { return trace_id_; }

  void SetGridFactory(GridFactory factory) { grid_factory_ = std::move(factory); }
  void SetParserFactory(ParserFactory factory) { parser_factory_ = std::move(factory); }
  void SetTaskFactory(TaskFactory factory) { task_factory_ = std::move(factory); }
  // The world resource factory's resource for a world tile node, or null
  // without one (the node's tile then never refreshes).
  vitrel::SmartPtr<vitrel::GraphicsResource> CreateWorldResource(uint64_t key, int32_t data_type,
                                                                 const vitrel::AABBox3d& bounds) const {
    return world_resource_factory_ ? world_resource_factory_(key, data_type, bounds) : nullptr;
  }
  void SetWorldResourceFactory(WorldResourceFactory factory) { world_resource_factory_ = std::move(factory); }

 protected:
  // Sets the filter's further inputs of `param` (the cull visitors read the
  // data type from slot D and the cull settings from slot E) before the
  // filter runs; nothing here (the filter gets the data type and no
  // settings).
  virtual void SetFilterInputs(vitrel::VisitorParameter* param) { (void)param; }
  void SetScene(vitrel::Scene* scene) { scene_ = scene; }
  // Takes the source's grid table (replacing and destroying a previous one).
  void SetGridTable(std::unique_ptr<GridTable> table);
  // A grid table that hands leaving grids to the framework's reclaim list,
  // without mutex, evicting on add.
  std::unique_ptr<GridTable> MakeGridTable() const;
  // The frame time that the parameter's framework (else the source's, else
  // the wall clock) gives.
  int64_t FrameTimeOf(vitrel::VisitorParameter* param) const;

  bool flag_ = false;

 private:
  vitrel::Scene* scene_ = nullptr;
  std::unique_ptr<GridTable> grid_table_;
  vitrel::SmartPtr<TileCache> tile_cache_;
  vitrel::SmartPtr<TileGroup> visible_;
  uint32_t trace_id_ = kSourceNoTraceId;
  uint32_t grid_count_ = 0;
  GridFactory grid_factory_;
  ParserFactory parser_factory_;
  TaskFactory task_factory_;
  WorldResourceFactory world_resource_factory_;
  std::vector<int32_t> data_levels_;
  std::unique_ptr<WorldTileTree> world_tree_;
  int32_t data_type_ = kSourceNoDataType;
  // The storage of the cull collectors' results, kept from call to call.
  std::vector<vitrel::SmartPtr<GridBase>> collected_;
};

}  // namespace maco
