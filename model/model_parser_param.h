// The option record the model parsers read from a parser parameter's
// auxiliary pointer (vitrel::ParserParameter::auxiliary). The callers fill it;
// the container parser writes the flip flag of each segment (flip_z) before
// it runs the segment's parser.
#pragma once

#include <stdint.h>

#include <string>

namespace md {

// Material selection of the OBJ parser.
inline constexpr int32_t kDayAndNightMaterials = 0;
inline constexpr int32_t kDayMaterialsOnly = 1;
inline constexpr int32_t kNightMaterialsOnly = 2;

struct ModelParserParam {
  // glTF primitives with positions and texture coordinates of set 0 but no
  // tangents get generated tangents.
  bool generate_tangents = true;
  // glTF attributes: integer (quantised) attributes stay in their stored
  // format for the GPU to dequantise, with a float copy beside them where
  // the CPU needs one; three-component integers only when the GPU takes
  // them.
  bool gpu_dequant = false;
  bool gpu_support_integer3 = false;
  // Compressed (ETC2) image data stays compressed; otherwise it is expanded
  // to RGBA.
  bool keep_compressed_textures = true;
  // glTF scene roots: the axis change above the asset's root nodes mirrors
  // x (the glTF frame's x against the map's), or z instead with flip_z (the
  // flip flag of the container segment being decoded); with
  // skip_root_transform not 0 the roots keep the identity.
  int32_t skip_root_transform = 0;
  bool flip_z = false;
  // Only glTF scenes of this name are decoded (empty: all; none of the name:
  // the first).
  std::string scene_name;
  // Model mode of a custom model (1 or 2 written by the custom model parser).
  int32_t model_mode = 0;
  // OBJ placement: with place_on_map, positions turn by rotation_degrees
  // about the vertical axis and, with scale_to_world, are scaled from
  // metres to world units and moved by the anchor's offset from the
  // north-west corner of its tile in the longitude/latitude grid of
  // anchor_tile_level.
  bool place_on_map = false;
  float rotation_degrees = 0.0f;
  float anchor_longitude = 0.0f;
  float anchor_latitude = 0.0f;
  uint8_t anchor_tile_level = 0;
  bool scale_to_world = false;
  int32_t day_night_selection = kDayAndNightMaterials;
};

}  // namespace md
