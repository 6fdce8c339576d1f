// The terrain program ("TerrainOverlayShader"): draws one terrain tile as a
// regular vertex grid lifted by the heights of an RGB-encoded elevation
// texture (unit 0) and coloured from a surface image (unit 1), optionally
// shaded by a hill shade computed from the same elevations.
//
// Elevation texels decode as (R * 65536 + G * 256 + B) * f - 10000 metres,
// f = 0.01 when aTileSourceInfo.z is 1 and 0.1 otherwise; the texture is
// sampled on a 257 x 257 grid whatever its size, bilinearly between texels
// fetched without filtering.
#pragma once

#include <memory>

#include "OrvoCommon/render/gl_shader_program.h"

class GLTerrainProgram : public GLShaderProgram {
 public:
  GLTerrainProgram();
  // Assembled once per process on first use: a head, the elevation
  // functions (one text for both stages) and the main part; the fragment
  // stage adds the hill shade.
  const char* GetVertexSource() const override;
  const char* GetFragmentSource() const override;
};

std::shared_ptr<GLShaderProgram> CreateTerrainProgram();
