// The self-contained skinned glTF technique of the renderer library: a
// skeletal model with the glTF 2.0 metallic-roughness material, lit by
// image-based light (diffuse and prefiltered specular cube maps with the
// split-sum table) and up to three punctual lights, all handed in as the
// stages' own uniforms (camera, environment, lights); nothing comes from
// the pipeline blocks. Skinning reads a 33-matrix palette of plain
// uniforms. An unlit switch, an additive custom-light texture and debug
// views of the shading inputs come with it. Its base colour and emissive
// textures hold linear values (the skeleton mesh's upload converts them).
//
// Light records (u_Lights, four vec4 per light, at most three lights):
//   4i      direction the light travels (xyz), range (w; <= 0: unlimited)
//   4i + 1  colour (rgb), intensity (w)
//   4i + 2  world position (xyz), cosine of the inner cone angle (w)
//   4i + 3  cosine of the outer cone angle (x), type (y: 0 directional,
//           1 point, 2 spot)
#pragma once

#include "render/shading/generated_technique.h"
#include "techniques/technique_builder.h"
#include "techniques/technique_records.h"

namespace vitrel {

extern const RendererTechniqueDesc kSkeletonAnimPbrTechnique;  // TECH_SKELETON_ANIM_PBR

// The skinned glTF vertex layout (the PBR and the toon skeleton stages read
// it): position, normal, tangent, two texture coordinates, bone weights and
// bone indices.
inline constexpr auto kGltfSkinnedAttributes = AttributesInOrder(
    {AttributeVec3("a_position", kAttributeUsagePosition), AttributeVec3("a_normal", kAttributeUsageNormal),
     AttributeVec4("a_tangent", kAttributeUsageTangent), AttributeVec2("a_texcoord_0", kAttributeUsageTexcoord),
     AttributeVec2("a_texcoord_1", kAttributeUsageTexcoord), AttributeVec4("boneweight", kAttributeUsageTexcoord),
     AttributeVec4("boneindex", kAttributeUsageTexcoord)});

}  // namespace vitrel
