// The tile source of the standard scene: standard tiles (data type 1, or
// 41 in spr mode) by grid key, with a flag word that tells the expansion
// which contents the attached layers draw.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/grid/tile_source.h"

namespace maco {

// What the source asks of its scene: whether it is in spr (terrain) mode
// (the standard scene).
class StandardSprMode {
 public:
  virtual ~StandardSprMode() = default;
  virtual bool IsSprMode() const = 0;
};

class StandardSource : public TileSource {
 public:
  StandardSource();
  ~StandardSource() override;

  // Keeps the scene, makes the key group and asks the data access manager
  // to start the requests of data types 1 and 41.
  bool Initialize(vitrel::Scene* scene) override;
  // Takes new data versions from the loader's data caches, then culls the
  // data type of the scene's mode; re-estimates the capacity when asked.
  bool Update(vitrel::VisitorParameter* param) override;

  // An expansion task of `data_type`: category 4, priority 0 and the task
  // type of the scene's mode. The caller receives the creation reference.
  zrc::AsyncTask* CreateExpandTask(uint32_t data_type) override;

  // Bits kStandardSourceAreas / kStandardSourceOtherLines.
  uint32_t GetFlagWord() const { return flag_word_; }
  void SetFlagBits(uint32_t bits) { flag_word_ |= bits; }
  // The data type culled now: 41 in spr mode, else 1.
  int32_t CullDataType() const;
  // Task type of the load and expansion tasks: 2 in spr mode, else 1.
  int32_t TaskType() const;
  bool IsSpr() const;
  // True as soon as one key's bounds meet the common scene's view
  // (IsKeyInCommonView, with the data type culled now); false for an empty
  // list.
  bool IsAnyKeyVisible(const std::vector<uint64_t>& keys) const;
  // Whether the grid's key meets the common scene's view: a grid outside it
  // is neither requested nor expanded.
  bool IsWanted(GridBase* grid) override;

 protected:
  void SetFilterInputs(vitrel::VisitorParameter* param) override;

 private:
  uint32_t flag_word_ = 0;
  CullSettings settings_;
};

}  // namespace maco
