// The line builder of dotted route lines: instead of stroking the line it
// places a textured rectangle every fixed arc-length step along each run,
// turned to follow the line. It builds three arrays that the item uploads
// as they are: four corner positions per placed point (48 bytes), four
// texture coordinates (32 bytes) and two 16-bit triangles (6 indexes).
//
// The step is the step base (setWidth) plus the pattern step; the
// rectangle is setRectWidth x setRectHeight. The status and distance of
// the point operations are only logged (at debug level).
#pragma once

#include <stdint.h>

#include <vector>

#include "overlay/line/overlay_line_builders.h"
#include "overlay/line/route_line_constants.h"
#include "render/math/math.h"

namespace veld {

// The placement record the builder copies per placed point: position,
// pivot, angle (degrees), size, rotation mode and corner mode.
struct PointPlacementTemplate {
  int32_t first = 0;
  vitrel::Vector3f position;
  vitrel::Vector3f pivot;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  float angle = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  int32_t cornerMode = kPointTemplateCornerMode;
  int32_t rotateMode = kPointTemplateRotateMode;
};

class CPointPolylineBuilder : public OverlayLineBuilder {
 public:
  CPointPolylineBuilder();
  ~CPointPolylineBuilder() override;

  // Empties the runs, placed points and angles; the buffers stay until the
  // next build replaces them.
  void reset() override;
  // Resamples the last run, computes the angles and fills the buffers when
  // points were placed; true (also when nothing was placed).
  bool finish() override;
  void setSplitSharpTurns(bool /*on*/) override {}
  void setRoundJoins(bool /*on*/) override {}
  // The step base.
  void setWidth(float width) override { m_stepBase = width; }
  void enableBorderTexture(int32_t /*on*/) override {}
  void setVertexMode(int32_t /*mode*/) override {}
  // u0, v0, u1, v1 of the rectangles; `length` is stored only.
  void setTextureLayout(float uA, float vA, float uB, float vB, float length) override;
  void setBorderTextureLayout(float /*uA*/, float /*vA*/, float /*uB*/, float /*vB*/) override {}
  void setPatternStep(int32_t step) override { m_patternStep = step; }
  bool hasMesh() const override { return m_built; }
  int32_t getMeshCount() const override { return m_placedCount > 0 ? 1 : 0; }
  // kRouteStreamPosition: 48 bytes per placed point; kRouteStreamTexcoord:
  // 32. No placed points: null and 0 bytes; other types: null, bytes
  // unchanged.
  const uint8_t* getStream(int32_t type, int32_t& bytes, int32_t mesh = 0) const override;
  // 6 bytes per triangle.
  const uint16_t* getIndexes(int32_t& bytes, int32_t mesh = 0) const override;
  int32_t getStride() const override { return kPointPositionBytes; }
  // The placed-point count.
  int32_t getVertexCount(int32_t mesh = 0) const override;
  int32_t getIndexSize() const override { return kPointIndexBytes; }
  // The triangle count.
  int32_t getIndexCount(int32_t mesh = 0) const override;
  void setBorderRatio(float /*ratio*/) override {}
  void moveTo(bool startCap, float x, float y, float z) override;
  void lineTo(float x, float y, float z) override;
  void clear() override;

  void setRectWidth(float width) { m_rectWidth = width; }
  void setRectHeight(float height) { m_rectHeight = height; }
  int32_t getTexcoordStride() const { return kPointTexcoordBytes; }
  // A moveTo after points of an earlier run resamples that run first.
  void moveTo(double x, double y, double z, bool first, uint32_t status, float distance);
  void lineTo(double x, double y, double z, uint32_t status, float distance);

  // The build's placed points (z 0) and their angles in degrees.
  const std::vector<vitrel::Vector3f>& placedPoints() const { return m_placed; }
  const std::vector<float>& angles() const { return m_angles; }
  const PointPlacementTemplate& pointTemplate() const { return m_template; }

 private:
  float step() const { return m_stepBase + static_cast<float>(m_patternStep); }
  void resampleRun();
  void computeAngles();
  void fillBuffers();

  std::vector<vitrel::Vector3f> m_run;
  std::vector<vitrel::Vector3f> m_placed;
  std::vector<float> m_angles;
  float m_stepBase = 0.0f;
  int32_t m_patternStep = 0;
  bool m_built = false;
  std::vector<float> m_positions;
  std::vector<float> m_texcoords;
  std::vector<uint16_t> m_indexes;
  int32_t m_placedCount = 0;  // placed points in the buffers
  float m_texture[4] = {0, 0, 0, 0};
  float m_textureLength = 0.0f;
  PointPlacementTemplate m_template;
  int32_t m_triangleCount = 0;
  float m_rectWidth = 0.0f;
  float m_rectHeight = 0.0f;
  // Points left out of this build once kPointMaxPlaced is reached.
  bool m_capped = false;
};

}  // namespace veld
