// Whether the road scene draws a road: the road source of the grid and the
// road classification of the road's feature code with its two flags.
#pragma once

#include <stdint.h>

#include <functional>

#include "render/base/ref_counted.h"

namespace maco {

// What the visibility asks of the road source: whether a road class is in
// its road class mask.
class RoadClassMask {
 public:
  virtual ~RoadClassMask() = default;
  virtual bool HasRoadClass(uint32_t road_class) const = 0;
};

class RoadVisibility : public vitrel::RefCounted {
 public:
  // (feature code, kind-2 flag, traffic flag) -> road class 0..11.
  using Classifier = std::function<int32_t(uint32_t featureCode, bool kindTwo, bool traffic)>;

  RoadVisibility(const RoadClassMask* source, Classifier classifier);
  ~RoadVisibility() override;

  // False without a source; otherwise true when the road's class is not in
  // the source's road class mask.
  bool IsHidden(uint32_t featureCode, bool kindTwo, bool traffic, uint8_t dataClass) const;
  // The road class of a road: the classifier's answer for its feature code;
  // without a classifier the class the tile gives the road (its class byte),
  // 0 when that lies beyond the road classes. The traffic layers draw the
  // classes in their fixed order, so a tile whose roads all counted as one
  // class would have every road's fill drawn over every road's traffic.
  int32_t RoadClass(uint32_t featureCode, bool kindTwo, bool traffic, uint8_t dataClass) const;

 private:
  const RoadClassMask* source_;
  Classifier classifier_;
};

}  // namespace maco
