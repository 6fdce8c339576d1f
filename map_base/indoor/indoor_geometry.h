// Outline operations of the indoor parser: simplification, vertex normals,
// offsets, corner rounding and the wall band around an outline, and the
// path emission into a mesh builder. A polygon is a vector of (x, y, z)
// points in the floor's local coordinates whose last point is not repeated.
//
// Pure functions; any thread.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/math/math.h"

namespace maco {

class MeshBuilderBase;

using IndoorPolygon = std::vector<vitrel::Vector3f>;

// Drops every point that makes no turn and a closing point equal to the
// first. False (polygon unchanged) below 3 points.
bool SimplifyIndoorPolygon(IndoorPolygon* polygon);
// One unit normal per point: the bisector of the two edges, turned to the
// outline's outer side. False (normals emptied) below 3 points.
bool IndoorVertexNormals(const IndoorPolygon& polygon, std::vector<vitrel::Vector3f>* normals);
// p += normal * distance for each point. False when the lengths differ.
bool MoveIndoorPolygonByNormals(IndoorPolygon* polygon, const std::vector<vitrel::Vector3f>& normals, float distance);
// Each point moved along its bisector by `distance` (no miter lengthening).
// Below 3 points the polygon is copied as it is.
void OffsetIndoorPolygon(const IndoorPolygon& polygon, IndoorPolygon* out, float distance);

// Adds the polygon to the builder as one path, forward or reversed; with
// `start` the first point (the last when reversed) begins the path, else
// every point is added to the current path.
void EmitIndoorPolygon(const IndoorPolygon& polygon, MeshBuilderBase* builder, bool reverse, bool start);
// The polygon itself for |distance| <= 1e-8, else its offset copy, emitted
// as a new path.
void OffsetOrEmitIndoorPolygon(const IndoorPolygon& polygon, MeshBuilderBase* builder, bool reverse, float distance);

// The points (and their normals) that replace corner P with directions
// `to_previous` and `to_next` (unit vectors) for corner type `type` and
// radius `radius`: 1 the point, 2 a cut at the radius on both sides, 3 and
// more an arc of `type` points (at most 32) tangent to both sides.
// Appends; true.
bool IndoorCorner(const vitrel::Vector3f& corner, const vitrel::Vector3f& to_previous, const vitrel::Vector3f& to_next,
                  int32_t type, std::vector<vitrel::Vector3f>* points, std::vector<vitrel::Vector3f>* normals,
                  float radius);

// The wall band of `polygon`: the outline and its copy moved out by `width`
// (both shifted by `shift` when it is not 0), corners of type `corner_type`,
// emitted as one closed path (outline, its first point again, then the copy
// backwards from its first point). `normals` receives one normal for each
// point the builder takes. True; false below 3 points.
bool IndoorWallBand(const IndoorPolygon& polygon, MeshBuilderBase* builder, std::vector<vitrel::Vector3f>* normals,
                    int32_t corner_type, float width, float shift);

// The corner radius of a wall band at a point whose sides have these
// lengths.
float IndoorCornerRadius(float previous_length, float next_length);
// Height class (1, 2 or 3) of an extruded item of height `height` (world
// units).
int32_t IndoorHeightClass(float height);

}  // namespace maco
