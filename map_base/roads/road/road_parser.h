// The road source's parser of road tiles (data types 2 and 40): runs the bmd
// reader with a road observer in its line slot, whose road line expander
// fills the tile's road grid resource with line batches.
#pragma once

#include <stdint.h>

#include "map_base/roads/road/road_visibility.h"
#include "map_data/bmd/bmd_reader.h"
#include "render/framework/layout/visitor.h"

namespace maco {

class CZvRoadParser : public vitrel::Parser {
 public:
  // `classifier` gives the road class of a road (see RoadVisibility); may
  // be empty.
  explicit CZvRoadParser(RoadVisibility::Classifier classifier = nullptr);
  ~CZvRoadParser() override;

  // The parameter's resource (a road grid resource) and data (the tile's
  // record): copies the record's version into the resource; with data, reads
  // the header of a tile of level 14 or more (its 3D-road flag), then the
  // whole payload through a road observer; the resource is marked empty when
  // no batch resulted. Answers the resource, or null when it is not a road
  // grid resource.
  void* DoParse(vitrel::ParserParameter* param) override;

  // The observer list while a parse runs (the road observer in the line
  // slot), empty otherwise.
  const bmd::ObserverList& Observers() const { return observers_; }

 private:
  RoadVisibility::Classifier classifier_;
  bmd::ObserverList observers_;
};

}  // namespace maco
