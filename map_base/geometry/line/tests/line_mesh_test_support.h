// Reading back the vertices and triangles of a line builder's mesh in the
// tests: every layout the builders write, as (position, extrusion, uv,
// extra) records.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

#include "map_base/mesh/mesh_index_array.h"
#include "render/math/math.h"

namespace maco {
namespace line_test {

struct Vertex {
  vitrel::Vector3f position;
  vitrel::Vector3f extrusion;
  vitrel::Vector2f uv;
  float extra = 0;
  // Where the vertex is drawn: position + extrusion.
  vitrel::Vector3f At() const { return position + extrusion; }
};

// The mesh's vertices read as `bytes`-byte vertices: 20 (position, uv), 24
// (position xy, extrusion xy, uv), 32 (position, extrusion, uv) or 36 (as 32
// and one float).
inline std::vector<Vertex> ReadVertices(const MeshIndexArray& mesh, int32_t bytes) {
  std::vector<Vertex> out;
  for (int32_t i = 0; i < mesh.vertex_count; ++i) {
    float f[9] = {};
    memcpy(f, mesh.vertices + static_cast<size_t>(i) * bytes, static_cast<size_t>(bytes));
    Vertex v;
    switch (bytes) {
      case 20:
        v.position = {f[0], f[1], f[2]};
        v.uv = {f[3], f[4]};
        break;
      case 24:
        v.position = {f[0], f[1], 0};
        v.extrusion = {f[2], f[3], 0};
        v.uv = {f[4], f[5]};
        break;
      default:
        v.position = {f[0], f[1], f[2]};
        v.extrusion = {f[3], f[4], f[5]};
        v.uv = {f[6], f[7]};
        v.extra = f[8];
        break;
    }
    out.push_back(v);
  }
  return out;
}

inline std::vector<uint16_t> ReadIndexes(const MeshIndexArray& mesh) {
  return std::vector<uint16_t>(mesh.indexes, mesh.indexes + mesh.index_count);
}

// Twice the signed area of the triangle's drawn corners in xy.
inline double TwiceArea(const vitrel::Vector3f& a, const vitrel::Vector3f& b, const vitrel::Vector3f& c) {
  return (static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
         (static_cast<double>(b.y) - a.y) * (static_cast<double>(c.x) - a.x);
}

}  // namespace line_test
}  // namespace maco
