// The tile source of the building scene: it culls the building keys (data
// type 19, the longitude/latitude grid) into its tile group, keeps their
// grids in its grid table and makes the building grids, parsers, load
// tasks and expansion tasks. Threads: the view's logic thread; the parse
// options are fixed before the first tile loads.
#pragma once

#include <stdint.h>

#include <atomic>

#include "map_base/buildings/building_creators.h"
#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/tile_source.h"
#include "render/base/ref_counted.h"

namespace zrc {
class AsyncTask;
}

namespace maco {

class BuildingSource : public TileSource {
 public:
  // Data type 19.
  BuildingSource();
  ~BuildingSource() override;

  // Keeps the scene, makes the grid table and hands the data service the
  // request settings of data type 19. True.
  bool Initialize(vitrel::Scene* scene) override;
  // The data-version refresh of data types 19 and 20, then the base's
  // culling step.
  bool Update(vitrel::VisitorParameter* param) override;
  // A building grid for any data type.
  vitrel::SmartPtr<GridBase> CreateGrid(uint32_t data_type) override;
  // The building tile parser with the source's parse options.
  vitrel::SmartPtr<vitrel::Parser> CreateParser(uint32_t data_type) override;
  // A tile load task of data type 20 for the index tiles, else of data type
  // 19. The caller receives the creation reference.
  zrc::AsyncTask* CreateLoadTask(uint32_t data_type) override;
  // The expansion task of data type 19. The caller receives the creation
  // reference.
  zrc::AsyncTask* CreateExpandTask(uint32_t data_type) override;

  // The switches of every tile's parse job.
  const BuildingTileParseOptions& GetParseOptions() const { return options_; }
  void SetParseOptions(const BuildingTileParseOptions& options) { options_ = options; }
  // Whether the tiles may use 32-bit indexes (the render system draws
  // them); 16-bit groups otherwise. Without a call the first parser made
  // after the view's render system is known asks it once.
  void SetAllow32BitIndexes(bool allow) {
    allow_32bit_.store(allow, std::memory_order_relaxed);
    asked_wide_indexes_.store(true, std::memory_order_release);
  }
  bool AllowsWideIndexes() const { return allow_32bit_.load(std::memory_order_relaxed); }

 protected:
  void SetFilterInputs(vitrel::VisitorParameter* param) override;

 private:
  BuildingTileParseOptions options_;
  // Set by whichever expand worker first makes a parser (the answer is the
  // same for every one of them).
  std::atomic<bool> allow_32bit_{false};
  std::atomic<bool> asked_wide_indexes_{false};
  // The cull visitors run only with settings (the defaults here).
  CullSettings cull_settings_;
};

}  // namespace maco
