// The route data parsers' common interface: one parse, then the route as
// flat arrays (2D points in world coordinates with distances, 3D points
// with heights, flag bytes, traffic-status records, the road-name blob and
// per-point colours), and the factory that picks the parser of a buffer
// type (made in route_parser_factory.cpp, beside the parsers it makes).
#pragma once

#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "overlay/route/route_fault.h"

namespace veld {

struct MapRouteOverlayData;

class CMapRouteOverLayParser {
 public:
  virtual ~CMapRouteOverLayParser() = default;

  // Reads `bufDataSize` bytes at `pBufData`; true when they were accepted.
  // A refusal is logged once, with its reason ("route refused: <reason>"),
  // and leaves the parser empty.
  virtual bool ParseRoute(const uint8_t* pBufData, uint32_t bufDataSize, float start2DDist, float start3DDist) = 0;

  virtual int32_t GetUpdateType() const = 0;
  // Traffic-status records: narrow (status, 2D index) or, with Has3DIndex,
  // extended (status, 2D index, 3D index, 3D count).
  virtual int32_t GetLineStateNum() const = 0;
  virtual int32_t GetReservedNum() const { return 0; }
  virtual const int32_t* GetLineStates() const = 0;
  virtual int32_t GetPt2DNum() const = 0;
  virtual int32_t GetPt3DNum() const = 0;
  virtual const int32_t* GetPt2DXs() const = 0;
  virtual const int32_t* GetPt2DYs() const = 0;
  virtual const float* GetPt2DDists() const = 0;
  virtual const int32_t* GetPt3DXs() const = 0;
  virtual const int32_t* GetPt3DYs() const = 0;
  virtual const int32_t* GetPt3DZs() const = 0;
  virtual const float* GetPt3DDists() const = 0;
  virtual int32_t GetPt2DFlagNum() const = 0;
  virtual const uint8_t* GetPt2DFlags() const = 0;
  virtual int32_t GetPt3DFlagNum() const = 0;
  virtual const uint8_t* GetPt3DFlags() const = 0;
  // Road-name entries one after the other; GetRoadNamesSize is the blob's
  // length in bytes, so that a reader never runs past its end.
  virtual int32_t GetRoadNameNum() const = 0;
  virtual const uint8_t* GetRoadNames() const = 0;
  virtual uint32_t GetRoadNamesSize() const = 0;
  virtual bool Has3DIndex() const = 0;
  virtual const int32_t* GetPt2DColors() const = 0;
  virtual const int32_t* GetPt3DColors() const = 0;
  virtual bool Has2DColors() const = 0;
  virtual bool Has3DColors() const = 0;
  // Copies the kept ranges of 3D point indexes into `out` (cleared first)
  // and answers true; false with `out` untouched when there are none.
  virtual bool GetPt3DRanges(std::vector<std::pair<int32_t, int32_t>>& out) const = 0;

  // Why the last parse refused its route (empty after an accepted one).
  const route_data::RouteFault& Refusal() const { return m_refusal; }

 protected:
  // Each parse starts with an empty refusal and fills it at the failure
  // that ends it (the first reason found holds).
  route_data::RouteFault m_refusal;
};

// Creates the parser of `bufType` (1 JSON, 2 structured record, any other
// value binary) into `out` and runs its ParseRoute. The structured record is
// never read from bytes: for type 2 the record parser is created and the
// parse refused; records come through the typed entry below. The caller
// owns `out` whatever the result.
bool createRouteParser(std::unique_ptr<CMapRouteOverLayParser>& out, const uint8_t* pBufData, uint32_t bufDataSize,
                       uint8_t bufType, float start2DDist, float start3DDist);

// Creates the record parser into `out` and parses `data` with it.
bool createRouteParser(std::unique_ptr<CMapRouteOverLayParser>& out, const MapRouteOverlayData& data, float start2DDist,
                       float start3DDist);

}  // namespace veld
