// Where the road line expander puts its batches: the plain list and the
// sixteen z-level lists of a road grid resource, and the tile's 3D-road
// flag. The expander reaches the resource through this interface only.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_data/bmd/bmd_reader.h"

class CZvCommonGridResource;
class RoadGridResource;

namespace maco {

class LayoutRuleBase;

class RoadBatchTarget {
 public:
  virtual ~RoadBatchTarget() = default;
  virtual bool Is3DRoad() const = 0;
  // False (the batch dropped) when the target refuses it. `direction` is
  // the way of the batch's roads (bmd::kRoadBothWays, kRoadForward,
  // kRoadBackward).
  virtual bool AddBatch(std::unique_ptr<LayoutRuleBase> batch, int32_t roadClass, uint8_t direction) = 0;
  virtual bool AddZLevelBatch(int32_t zLevel, std::unique_ptr<LayoutRuleBase> batch) = 0;
  // False for a z-level outside the lists.
  virtual bool HasZLevelList(int32_t zLevel) const = 0;
  virtual std::vector<LayoutRuleBase*> PlainBatches() const = 0;
  // The plain batches of roads of one way.
  virtual std::vector<LayoutRuleBase*> PlainBatchesOf(uint8_t direction) const = 0;
  virtual std::vector<LayoutRuleBase*> ZLevelBatches(int32_t zLevel) const = 0;
  virtual CZvCommonGridResource* Resource() const = 0;
  // The tile's multi-language names, kept in the resource while it expands
  // (a target without a resource keeps none).
  virtual void SetMultiNames(const bmd::MultiLangNamesMapVec& names) { (void)names; }
  virtual const bmd::MultiLangNamesMapVec& MultiNames() const;
  virtual void ClearMultiNames() {}
  // The language the tile's data was requested in (empty: not known).
  virtual std::string DataLanguage() const { return std::string(); }
};

// The target of a road grid resource (not owned); null for none.
std::unique_ptr<RoadBatchTarget> MakeRoadBatchTarget(RoadGridResource* resource);

}  // namespace maco
