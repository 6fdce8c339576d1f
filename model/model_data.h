// The decoded model that the OBJ parser hands to its observer: the vertex
// description with its owned blocks, the embedded images and one object per
// mesh with its material groups. Blocks are sole-owned; whoever takes one
// over moves it out, which leaves the model's pointer null.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

namespace md {

using ModelBlock = std::unique_ptr<uint8_t[]>;

// Floats per vertex: position and normal, and with texture coordinates.
inline constexpr int32_t kModelFloatsPlain = 6;
inline constexpr int32_t kModelFloatsTextured = 8;

struct GModelVertexDesc {
  int32_t vertex_size = 0;  // bytes of vertex_data
  int32_t index_size = 0;   // bytes of index_data (16-bit indexes)
  int32_t extra_size = 0;   // bytes of extra_data
  int32_t vertex_count = 0;
  ModelBlock vertex_data;
  ModelBlock index_data;
  ModelBlock extra_data;
};

// One embedded image: the encoded bytes until it is decoded, then the RGBA
// pixels (4 bytes per pixel) and their size.
struct GModelImage {
  int16_t width = 0;
  int16_t height = 0;
  int32_t byte_size = 0;
  ModelBlock bytes;
  uint32_t image_id = 0;
  bool night = false;
};

// Material states of a group's day and night halves.
inline constexpr uint8_t kMaterialStateNone = 0;
inline constexpr uint8_t kMaterialStateColor = 1;
inline constexpr uint8_t kMaterialStateTexture = 2;

struct GModelGroup {
  // Low four bits the day material's state, high four bits the night's.
  uint8_t flags = 0;
  uint32_t day_value = 0;  // texture number (state 2) or colour (state 1)
  uint32_t night_value = 0;
  uint32_t night_ambient = 0;
  int32_t index_count = 0;
  int32_t index_offset = 0;  // bytes into the index data
};

struct GModelObject {
  float max[3] = {0.0f, 0.0f, 0.0f};
  float min[3] = {0.0f, 0.0f, 0.0f};
  int32_t vertex_count = 0;
  std::vector<GModelGroup> groups;
};

class GModelData {
 public:
  GModelVertexDesc vertex;
  int32_t texture_bytes = 0;
  bool textured = false;
  std::vector<GModelImage> images;
  std::vector<GModelObject> objects;
};

}  // namespace md
