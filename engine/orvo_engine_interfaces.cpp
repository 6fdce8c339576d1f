/*
 * Builds the value records of the map operations: a rectangle from a quad's corners, and matrices
 * whose validity flag survives copying and multiplication.
 */
#include "engine/orvo_engine_interfaces.h"

#include <string.h>

#include <algorithm>

#include "OrvoEngineOpenAdapter/open_storage/gl_matrix_array.h"

OrvoRect2D BoundingRectOf(const OrvoQuad2D& quad) {
  double minX = quad.points[0].x, maxX = minX, minY = quad.points[0].y, maxY = minY;
  for (const OrvoPoint2D& p : quad.points) {
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y);
    maxY = std::max(maxY, p.y);
  }
  OrvoRect2D rect;
  rect.x = minX;
  rect.y = minY;
  // Corners (1,5), (4,2), (3,7), (0,3) give x 0, y 2, width 4, height 5.
  rect.width = maxX - minX;
  rect.height = maxY - minY;
  return rect;
}

OrvoMatrix4 MatrixOf(const float* values) {
  OrvoMatrix4 matrix;
  memcpy(matrix.m, values, sizeof matrix.m);
  matrix.valid = true;
  return matrix;
}

OrvoMatrix4 ProductOf(const OrvoMatrix4& a, const OrvoMatrix4& b) {
  OrvoMatrix4 product;
  // An invalid operand leaves the fresh matrix zeroed and invalid, so a chain of products needs
  // only its last result tested.
  if (!a.valid || !b.valid) return product;
  GLMatrixArray::Multiply(product.m, 0, a.m, 0, b.m, 0);
  product.valid = true;
  return product;
}
