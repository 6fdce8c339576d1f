// The interfaces of the card and label techniques as their callers rely on
// them, written out independently of the library's own tables: per
// technique its name, pass states and two stages; per stage its name, tag,
// vertex attributes (name, components, component type, normalised, usage,
// location), own parameter block (size, members with type and std140
// offset) and sampler slots in binding order. The recording test checks the
// built objects against it, the GL test the linked programs.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/system/render_states.h"
#include "render/system/technique.h"
#include "techniques/card_label_technique_library.h"

namespace vitrel {
namespace card_label_test {

// One expected vertex input. The tables fill it by position in braces, and four of its fields
// convert from plain integers, so reordering fields would still compile in places while shifting
// values into the wrong ones.
struct ClAttribute {
  const char* name;
  int components;
  int component_type;  // kVertexComponent*
  // True in the rows with unsigned byte components, where a stored 255 reaches the shader as 1.0;
  // the float rows hold false.
  bool normalized;
  // Same codes as the kAttributeUsage constants, such as 0 for position and 3 for texcoord, with
  // -1 for none; written as bare numbers so that the check does not lean on those constants.
  int usage;
  // Equals the row's index in its stage's list, so inserting an attribute means renumbering the
  // rows after it.
  int location;
};

struct ClMember {
  const char* name;
  int type;  // kShaderParam*
  // In bytes from the start of the block. It sits next to another int, so swapping the two in a
  // row compiles without complaint.
  int offset;
};

struct ClStage {
  const char* name;
  // Both stages of a technique carry the same value, but it does not identify a technique: 44 and
  // 28 each occur in more than one.
  int tag;
  std::vector<ClAttribute> attributes;
  // End of the last member, not rounded up to 16: a float at offset 112 gives 116. A stage without
  // its own block has 0 here and no members.
  int block_size;
  std::vector<ClMember> members;
  // The index in this list is the expected binding, so the order matters as much as the names.
  std::vector<const char*> samplers;
};

struct ClTechnique {
  // Points at the library's id variable, so the value is read when a caller dereferences it, not
  // when the table is built.
  const uint64_t* id;
  const char* name;
  int sampler_preset;  // -1: no samplers
  int blend_preset;    // -1: none
  ClStage vertex;
  ClStage pixel;
};

// Shared by the vertex stages whose block is the matrix alone. Each of them states the size 64
// itself, and copies this vector into its own row.
inline const std::vector<ClMember>& ClMvpBlock() {
  static const std::vector<ClMember> members = {{"g_mvpMatrix", kShaderParamMat4, 0}};
  return members;
}

inline const std::vector<ClTechnique>& ClTechniques() {
  constexpr int F = kVertexComponentFloat;
  constexpr int U8 = kVertexComponentUByte;
  // Has to be initialised before the technique table, which copies it into its stages.
  static const std::vector<ClAttribute> position_texcoord = {{"position", 3, F, false, 0, 0},
                                                             {"texcoord", 2, F, false, 3, 1}};
  // Kept apart from the layout above despite the equal names: position has two components here and
  // neither attribute has a usage.
  static const std::vector<ClAttribute> blur = {{"position", 2, F, false, -1, 0}, {"texcoord", 2, F, false, -1, 1}};
  // Built once, on the first call. Equal attribute names do not mean equal rows: "color" has usage
  // 3, -1 or 4 depending on the stage, so check each field when copying an entry.
  static const std::vector<ClTechnique> techniques = {
      {&card_label_tech::TECH_CARD_SHAPE,
       "TECH_CARD_SHAPE",
       -1,
       -1,
       {"ZRC_CARD_SHAPE_VERT",
        44,
        position_texcoord,
        116,
        {{"g_mvpMatrix", kShaderParamMat4, 0},
         {"u_rect", kShaderParamVec4, 64},
         {"u_colorFrom", kShaderParamVec4, 80},
         {"u_colorTo", kShaderParamVec4, 96},
         {"u_colorMode", kShaderParamFloat, 112}},
        {}},
       {"ZRC_CARD_SHAPE_FRAG", 44, {}, 16, {{"param", kShaderParamVec2, 0}, {"aa", kShaderParamVec2, 8}}, {}}},
      {&card_label_tech::TECH_CARD_IMAGE,
       "TECH_CARD_IMAGE",
       3,
       -1,
       {"ZRC_CARD_VIDEO_VERT", 28, position_texcoord, 64, ClMvpBlock(), {}},
       {"ZRC_CARD_IMAGE_FRAG",
        28,
        {},
        32,
        {{"u_color", kShaderParamVec4, 0},
         {"g_blendMode", kShaderParamFloat, 16},
         {"g_blendAlpha", kShaderParamFloat, 20},
         {"u_isDiscard", kShaderParamInt, 24},
         {"u_discardAlpha", kShaderParamFloat, 28}},
        {"g_texSampler"}}},
      {&card_label_tech::TECH_CARD_IMAGE_BATCH,
       "TECH_CARD_IMAGE_BATCH",
       3,
       -1,
       {"ZRC_CARD_IMAGE_BATCH_VERT",
        52,
        {{"position", 3, F, false, 0, 0},
         {"texcoord", 2, F, false, 3, 1},
         {"color", 4, F, false, 3, 2},
         {"blendMode", 1, F, false, 1, 3},
         {"blenAlpha", 1, F, false, 1, 4}},
        0,
        {},
        {}},
       {"ZRC_CARD_IMAGE_BATCH_FRAG", 52, {}, 0, {}, {"g_texSampler"}}},
      {&card_label_tech::TECH_CARD_GLASS_BLUR,
       "TECH_CARD_GLASS_BLUR",
       3,
       -1,
       {"ZRC_CARD_GLASS_BLUR_VERT", 28, blur, 0, {}, {}},
       {"ZRC_CARD_GLASS_BLUR_FRAG",
        28,
        {},
        16,
        {{"u_resolution", kShaderParamVec2, 0}, {"u_direction", kShaderParamVec2, 8}},
        {"g_texSampler"}}},
      {&card_label_tech::TECH_CARD_GLASS_BLUR_SCREEN,
       "TECH_CARD_GLASS_BLUR_SCREEN",
       3,
       -1,
       {"ZRC_CARD_GLASS_BLUR_SCREEN_VERT", 28, blur, 64, ClMvpBlock(), {}},
       {"ZRC_CARD_GLASS_BLUR_SCREEN_FRAG",
        28,
        {},
        16,
        {{"g_offset", kShaderParamVec2, 0}, {"g_ratio", kShaderParamVec2, 8}},
        {"g_texSampler"}}},
      {&card_label_tech::TECH_SDF_CHAR_WITH_ICON,
       "TECH_SDF_CHAR_WITH_ICON",
       3,
       2,
       {"ZRC_SDF_CHAR_WITH_ICON_VERT",
        88,
        {{"position", 3, F, false, -1, 0},
         {"color", 4, U8, true, -1, 1},
         {"texcoord", 2, F, false, -1, 2},
         {"bcolor", 4, U8, true, -1, 3},
         {"sdfparam", 4, F, false, -1, 4},
         {"weightparam", 2, F, false, -1, 5},
         {"type", 1, F, false, -1, 6}},
        64,
        ClMvpBlock(),
        {}},
       {"ZRC_SDF_CHAR_WITH_ICON_FRAG",
        88,
        {},
        0,
        {},
        {"g_iconSampler", "g_texSampler1", "g_texSampler2", "g_texSampler3", "g_texSampler4", "g_texSampler5",
         "g_texSampler6"}}},
      {&card_label_tech::TECH_SDF_CHAR,
       "TECH_SDF_CHAR",
       3,
       -1,
       {"ZRC_SDF_CHAR_VERT",
        72,
        {{"position", 3, F, false, 0, 0},
         {"color", 4, U8, true, 3, 1},
         {"texcoord", 2, F, false, 3, 2},
         {"bcolor", 4, U8, true, 3, 3},
         {"sdfparam", 3, F, false, 3, 4}},
        64,
        ClMvpBlock(),
        {}},
       {"ZRC_SDF_CHAR_FRAG", 72, {}, 0, {}, {"g_texSampler"}}},
      {&card_label_tech::TECH_NEWLABELBATCH,
       "TECH_NEWLABELBATCH",
       3,
       -1,
       {"ZRC_COLORTEXTURE_VERT",
        44,
        {{"position", 3, F, false, 0, 0}, {"color", 4, F, false, 4, 1}, {"texcoord", 2, F, false, 3, 2}},
        64,
        ClMvpBlock(),
        {}},
       {"ZRC_COLORTEXTURE_FRAG", 44, {}, 0, {}, {"g_texSampler"}}},
  };
  // The reference stays valid after the call because the table is static, and all callers read the
  // same object.
  return techniques;
}

}  // namespace card_label_test
}  // namespace vitrel
