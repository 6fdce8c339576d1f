// The road source's parser of traffic tiles (data type 5), and the
// installation of the traffic grids and parsers in the road source.
#pragma once

#include "render/framework/layout/visitor.h"

namespace maco {

class TrafficTileParser : public vitrel::Parser {
 public:
  TrafficTileParser();
  ~TrafficTileParser() override;

  // The parameter's resource (a traffic grid resource) and data (a traffic
  // record): a traffic data parser for the tile parses it; the resource is
  // marked empty when no piece resulted. Answers the resource, or null when
  // it is not a traffic grid resource.
  void* DoParse(vitrel::ParserParameter* param) override;
};

// Makes the road source create traffic grids and traffic tile parsers for
// data type 5. Installing again replaces them with the same.
void InstallTrafficTiles();

}  // namespace maco
