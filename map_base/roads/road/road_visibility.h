// Whether the road scene draws a road: the road source of the grid and the
// road classification of the road's feature code with its two flags.
#pragma once

#include <stdint.h>

#include <functional>

#include "render/base/ref_counted.h"

namespace maco {

class RoadSource;

class RoadVisibility : public vitrel::RefCounted {
 public:
  // (feature code, kind-2 flag, traffic flag) -> road class 0..11.
  using Classifier = std::function<int32_t(uint32_t featureCode, bool kindTwo, bool traffic)>;

  RoadVisibility(RoadSource* source, Classifier classifier);
  ~RoadVisibility() override;

  // False without a source; otherwise true when the road's class is not in
  // the source's road class mask.
  bool IsHidden(uint32_t featureCode, bool kindTwo, bool traffic) const;
  // The road class of a road; Placeholder: 0 without a classifier, until the
  // road feature classifiers reach this library.
  int32_t RoadClass(uint32_t featureCode, bool kindTwo, bool traffic) const;

 private:
  RoadSource* source_;
  Classifier classifier_;
};

}  // namespace maco
