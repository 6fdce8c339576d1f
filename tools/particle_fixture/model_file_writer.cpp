/*
 * Builds particle model files in memory as byte strings, copying numbers and structs in the host's
 * byte order and layout. The mesh writer only appends, so the order of its statements is the file
 * layout; the glTF writer places header fields at offsets, then appends the body.
 */
#include "tools/particle_fixture/model_file_writer.h"

#include <string.h>

namespace particle_fixture {

namespace {

void PutI32(std::string* out, int32_t v) { out->append(reinterpret_cast<const char*>(&v), sizeof(v)); }

void PutI32At(std::string* out, size_t at, int32_t v) {
  // Grows the string with zero bytes only when the field passes its end, so skipped positions read
  // as 0.
  if (out->size() < at + sizeof(v)) out->resize(at + sizeof(v), '\0');
  memcpy(&(*out)[at], &v, sizeof(v));
}

}  // namespace

std::string WriteMeshModel(int32_t version, int32_t headerValue, const std::vector<ModelFrameData>& frames) {
  std::string out;
  PutI32(&out, version);
  // In these versions a zero word after the version moves headerValue from byte 4 to byte 8.
  const bool headerAt8 = version == particle::kModelVersionHeaderAt8 || version >= particle::kModelVersionFrames;
  if (headerAt8) PutI32(&out, 0);
  PutI32(&out, headerValue);
  size_t count = frames.size();
  if (version >= particle::kModelVersionFrames) {
    PutI32(&out, static_cast<int32_t>(frames.size()));
  } else if (count > 1) {
    // No frame count is written here, so nothing would announce a second frame; an empty list
    // yields just the header.
    count = 1;
  }
  const size_t vertexBytes = version == particle::kModelVersionNoColour ? particle::kModelFileVertexBytesNoColour
                                                                        : particle::kModelFileVertexBytes;
  for (size_t f = 0; f < count; ++f) {
    PutI32(&out, static_cast<int32_t>(frames[f].vertices.size()));
    // Copies the leading vertexBytes of the struct, so whatever the shorter size drops must lie at
    // its end.
    for (const particle::ModelVertex& v : frames[f].vertices)
      out.append(reinterpret_cast<const char*>(&v), vertexBytes);
    PutI32(&out, static_cast<int32_t>(frames[f].faces.size()));
    for (const particle::ModelFace& face : frames[f].faces) {
      out.append(reinterpret_cast<const char*>(&face), sizeof(face));
    }
  }
  return out;
}

std::string WriteGltfModel(const std::string& gltf, int32_t headerValue, int32_t offset) {
  std::string out;
  PutI32At(&out, 0, particle::kModelVersionGltf);
  PutI32At(&out, particle::kModelHeaderAt8, headerValue);
  PutI32At(&out, particle::kModelFrameCountAt, 0);
  PutI32At(&out, particle::kModelGltfOffsetAt, offset);
  PutI32At(&out, particle::kModelGltfValueAt, 0);
  // Has to be the last field placed, because the body is appended right behind it.
  PutI32At(&out, particle::kModelGltfLengthBase + static_cast<size_t>(offset), static_cast<int32_t>(gltf.size()));
  out += gltf;
  return out;
}

ModelFrameData QuadFrame(float shift, uint32_t colour) {
  ModelFrameData frame;
  const float corners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
  for (const auto& c : corners) {
    particle::ModelVertex v;
    v.position = particle::Vector3{c[0] + shift, c[1], 0.0f};
    v.normal = particle::Vector3{0.0f, 0.0f, 1.0f};
    v.binormal = particle::Vector3{0.0f, 1.0f, 0.0f};
    v.tangent = particle::Vector3{1.0f, 0.0f, 0.0f};
    v.uv[0] = c[0] + 0.5f;
    v.uv[1] = c[1] + 0.5f;
    memcpy(v.colour, &colour, sizeof(v.colour));
    frame.vertices.push_back(v);
  }
  // The triangles share the edge 1-2 and both run counter-clockwise seen from +z, in agreement
  // with the normal.
  frame.faces.push_back(particle::ModelFace{{0, 1, 2}});
  frame.faces.push_back(particle::ModelFace{{2, 1, 3}});
  return frame;
}

}  // namespace particle_fixture
