// The mesh items the indoor parser puts into a floor's sub-resources: the
// floor area item (filled outlines), extruded items (shop prisms and side
// walls, shared per height class while they have vertex room) with their
// top faces, and the area finishing pass.
//
// Called from the parser's task for one floor at a time.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/indoor/indoor_geometry.h"
#include "map_base/indoor/indoor_sub_resource.h"

namespace maco {

// Fills `polygon` into the floor area sub-resource's single mesh item
// (made on first use). False for an outline that does not triangulate or
// would take the item past its room.
bool AddIndoorAreaPolygon(IndoorSubResource* sub_resource, const IndoorPolygon& polygon);

// What an extruded item is built from.
struct IndoorExtrusion {
  const IndoorPolygon* polygon = nullptr;
  // One normal per point (IndoorVertexNormals).
  const std::vector<vitrel::Vector3f>* normals = nullptr;
  float height = 0.0f;
  bool top = false;
  // -1 for floor side walls.
  int32_t value = kIndoorFloorSideValue;
  // The shop the walls belong to (none for floor side walls).
  IndoorShopIds shop;
  bool has_shop = false;
  // Boolean engine state 98: keep the outline's points in the item.
  bool keep_shapes = false;
};

// Extrudes the outline into the item of its height class that has room for
// two vertices per outline point (a new one otherwise) and returns it.
// Nothing (null) when the holder has no style record or list, or for an
// outline below 3 points or whose normals do not match it.
IndoorMeshItem* AddIndoorExtrudedItem(IndoorSubResource* sub_resource, const IndoorExtrusion& extrusion);

// Marks the item's top part used and fills the polygon into it at
// `height`. False when it does not triangulate.
bool AddIndoorTopFace(IndoorMeshItem* item, const IndoorPolygon& polygon, float height);

// Finishes every area item of a floor area sub-resource: places it at the
// tile position, grows its box by its parts, stores state 98. The number
// of items finished.
int32_t FinishIndoorAreaItems(IndoorSubResource* sub_resource, bool keep_shapes);

// The road line object of a road of the floor: the first item of the road
// sub-resource that takes lines of this half width (and has room), else a
// new one; the line is added to it. Null when the holder has no style, for
// a line below 2 points or without a width.
IndoorMeshItem* AddIndoorRoadLine(IndoorSubResource* sub_resource, const IndoorPolygon& line, float half_width);
// The half width, in world pixels of zoom 20, of a road drawn at style
// `level` with the line width of its holder's style record; 0 when the
// record carries no width (the road then gets no line).
float IndoorRoadHalfWidth(const IndoorSubResource* sub_resource, int32_t level);
// Builds the mitred line mesh of every road item into its flat part (the
// lines stay for a rebuild), places it at the tile position and finishes
// it. The number of items built.
int32_t BuildIndoorRoadMeshes(IndoorSubResource* sub_resource);

}  // namespace maco
