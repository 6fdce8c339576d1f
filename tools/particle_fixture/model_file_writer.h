// Writers of particle model files: mesh models of versions 0 to 5 (frames
// of vertices and triangles) and version-6 files around a glTF body.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "particle/runtime/particle_model.h"

namespace particle_fixture {

struct ModelFrameData {
  std::vector<particle::ModelVertex> vertices;
  std::vector<particle::ModelFace> faces;
};

// A mesh model file of `version` (0 to 5) with `headerValue`; versions
// below 5 write only the first frame.
std::string WriteMeshModel(int32_t version, int32_t headerValue, const std::vector<ModelFrameData>& frames);

// A version-6 file: frame count 0, the glTF body `gltf` placed `offset`
// bytes after the fixed layout.
std::string WriteGltfModel(const std::string& gltf, int32_t headerValue = 0, int32_t offset = 0);

// A unit quad in the z = 0 plane (4 vertices, 2 faces) of `colour`, its
// corners carrying UVs (0, 0) to (1, 1); `shift` moves it along x.
ModelFrameData QuadFrame(float shift = 0.0f, uint32_t colour = 0xFFFFFFFFu);

}  // namespace particle_fixture
