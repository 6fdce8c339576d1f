// Technique ids of the renderer and skeleton PBR technique libraries, and
// the ids of five of the uniform blocks their stages read (the nine
// pipeline blocks are in render/shading/pipeline_uniform_blocks.h).
//
// A technique id is 64 bits:
//   bits 0-31   a value of the engine-wide id counter, drawn once per family
//               when the module is loaded;
//   bits 32-39  the pass field (0 none, 0x01 PASSPREZ, 0x02 PASSSHADOW,
//               0x04 PASSLIGHTVS, 0x08 PASSLIGHTPS, 0x20 PASSLIGHTUNLIT);
//   bits 40-43  the light field (0 unlit, 8 fake light, 4 default light,
//               1 PBR-pro light);
//   bits 44-63  zero.
// A family is the set of ids sharing bits 0-31; its members differ only in
// the pass field. A renderer holds the family's base id (pass field 0); the
// pipeline replaces the pass field with the pass it draws
// (SetTechniquePassField) and asks the render manager for the result. An
// unlit family's base id is itself a technique (TECH_COLOR; its pre-pass
// member is TECH_COLOR_PASSPREZ). A lit family's base id carries the
// family's light field, pass 0, and names no technique (TECH_BUILD_COLOR is
// the base of TECH_BUILD_COLOR_PASSPREZ and TECH_BUILD_COLOR_PASSLIGHTPS).
//
// Ids are unique within the process but differ from run to run: never store
// them. They are drawn by this module's static initialiser (techniques in
// the order of the lists below, then the five block ids of this module), so
// code running in another unit's static initialiser must not read them.
//
// Adding a technique's build data: see techniques/technique_builder.h.
#pragma once

#include <stdint.h>

namespace vitrel {

// The pass field of `id` replaced by `field`, given already shifted into
// bits 32-39 (the pass value times 2^32).
constexpr uint64_t SetTechniquePassField(uint64_t id, uint64_t field) {
  return (id & ~0x000000FF00000000ull) | (field & 0x000000FF00000000ull);
}
// The light field of `id` replaced by `field`, given already shifted into
// bits 40-43 (the light value times 2^40).
constexpr uint64_t SetTechniqueLightField(uint64_t id, uint64_t field) {
  return (id & ~0x00000F0000000000ull) | (field & 0x00000F0000000000ull);
}
constexpr uint32_t TechniquePassOf(uint64_t id) { return static_cast<uint32_t>((id >> 32) & 0xFF); }
constexpr uint32_t TechniqueLightOf(uint64_t id) { return static_cast<uint32_t>((id >> 40) & 0xF); }
// The family's base id: the pass field cleared.
constexpr uint64_t TechniqueFamilyBase(uint64_t id) { return SetTechniquePassField(id, 0); }

// Pass values (unshifted).
inline constexpr uint32_t kTechniquePassNone = 0x00;
inline constexpr uint32_t kTechniquePassPreZ = 0x01;
inline constexpr uint32_t kTechniquePassShadow = 0x02;
inline constexpr uint32_t kTechniquePassLightVS = 0x04;
inline constexpr uint32_t kTechniquePassLightPS = 0x08;
inline constexpr uint32_t kTechniquePassLightUnlit = 0x20;

// Light values (unshifted).
inline constexpr uint32_t kTechniqueLightNone = 0;
inline constexpr uint32_t kTechniqueLightFake = 8;
inline constexpr uint32_t kTechniqueLightDefault = 4;
inline constexpr uint32_t kTechniqueLightPbrPro = 1;

// clang-format off
// The technique lists. U(name): a family without light field whose base id
// is the technique `name`. B(base, light): a lit family whose base id
// `base` names no technique. M(name, pass): a further technique of the
// family started last. The lists are drawn in this order.
//
// Renderer library, families without light field (87 families, 91
// techniques).
#define VITREL_RENDERER_UNLIT_TECHNIQUES(U, B, M)                      \
  U(TECH_BROADLINE)                                                    \
  U(TECH_BROADLINE_3D)                                                 \
  U(TECH_BROADLINE_3D_BATCH)                                           \
  U(TECH_STABLE_DASHLINE)                                              \
  U(TECH_SDF_CHAR)                                                     \
  U(TECH_TEX_COMMON) M(TECH_TEX_COMMON_PASSPREZ, 0x01)                 \
  U(TECH_TEX_GLTF) M(TECH_TEX_GLTF_PASSPREZ, 0x01)                     \
  U(TECH_COLOR_BATCH)                                                  \
  U(TECH_TEX_OES_COMMON)                                               \
  U(TECH_FBO_TEX)                                                      \
  U(TECH_DOUBLE_TEX_COMMON)                                            \
  U(TECH_BROADLINE_3D_FLOW_LIGHT)                                      \
  U(TECH_BROADLINE_3D_DISTANCE_ARRAY_COLOR)                            \
  U(TECH_BROADLINE_3D_ANTIALIAS)                                       \
  U(TECH_COLOR) M(TECH_COLOR_PASSPREZ, 0x01)                           \
  U(TECH_COLOR_DIFF_WITH_VERTEX)                                       \
  U(TECH_COLOR_HEIGHT_LIMITED)                                         \
  U(TECH_COLOR_BORDER)                                                 \
  U(TECH_COLOR_LIGHT_COMMON)                                           \
  U(TECH_SKY)                                                          \
  U(TECH_STATICSKY)                                                    \
  U(TECH_BROADLINE_3D_TMC)                                             \
  U(TECH_NEWLABELBATCH)                                                \
  U(TECH_BLUR)                                                         \
  U(TECH_SCREEN_TEXTURE)                                               \
  U(TECH_VERTEX_ALPHA)                                                 \
  U(TECH_COLOR_ANTIALIAS)                                              \
  U(TECH_BROADLINE_3D_COLOR)                                           \
  U(TECH_BROADLINE_3D_ARRAY)                                           \
  U(TECH_BROADLINE_3D_COLOR_GRADIENT)                                  \
  U(TECH_BROADLINE_3D_TEXTURE_GRADIENT)                                \
  U(TECH_BROADLINE_3D_ARRAY_COLOR)                                     \
  U(TECH_BROADLINE_3D_DISTANCE)                                        \
  U(TECH_BROADLINE_3D_DISTANCE_ARRAY_STATUS)                           \
  U(TECH_BROADLINE_3D_DISTANCE_GROW)                                   \
  U(TECH_BROADLINE_3D_DISTANCE_GROW_ADD_TEX)                           \
  U(TECH_FBOEAGLEEYE)                                                  \
  U(TECH_SKELETON_ANIM)                                                \
  U(TECH_SKELETON_ANIM_BORDER)                                         \
  U(TECH_SKELETON_ANIM_PBR)                                            \
  U(TECH_SKELETON_UBO_TOON)                                            \
  U(TECH_NV21CONVERTOR)                                                \
  U(TECH_ARROWLINE_3D_DISTANCE)                                        \
  U(TECH_ALPHA_BLEND_MODULATE)                                         \
  U(TECH_DOUBLE_OFFSET_BROADLINE)                                      \
  U(TECH_EARTH_TERRAIN)                                                \
  U(TECH_EARTH_STARS)                                                  \
  U(TECH_EARTH_ATMOSPHERE)                                             \
  U(TECH_CARD_VIDEO)                                                   \
  U(TECH_CARD_VIDEO_EMISSIVE)                                          \
  U(TECH_PROHIBITION_POLYGON_HEIGHT_LIMITED)                           \
  U(TECH_LINE)                                                         \
  U(TECH_CROSS_LINE)                                                   \
  U(TECH_DIRECT_LINE)                                                  \
  U(IMMERSIVE_MULTI_STYLE)                                             \
  U(TECH_ARROW_BORD_LINE)                                              \
  U(TECH_PANORAMA_BLEND)                                               \
  U(TECH_ARROW_BORD_LINE_BLOOM)                                        \
  U(TECH_BASE_MODEL_RENDER) M(TECH_BASE_MODEL_RENDER_PASSPREZ, 0x01)   \
  U(TECH_GRADIENT_SECTOR)                                              \
  U(TECH_DEM_LIGHT_DDXY)                                               \
  U(TECH_GRAYPICTURE)                                                  \
  U(TECH_HEATMAP)                                                      \
  U(TECH_ARC_COLOR_GRADIENT)                                           \
  U(TECH_NAVI_EXPLORE)                                                 \
  U(TECH_NAVI_SHIELD)                                                  \
  U(TECH_GAUSSIAN_RADIX_TEXTURE_16)                                    \
  U(TECH_SKY_BOX)                                                      \
  U(TECH_OCEAN)                                                        \
  U(TECH_SATELLITE)                                                    \
  U(TECH_TONE)                                                         \
  U(TECH_FAKE_SHADOW)                                                  \
  U(TECH_PEDESTAL)                                                     \
  U(TECH_SPRITE)                                                       \
  U(TECH_PLATE_GROUND)                                                 \
  U(TECH_COLOR_DIRECTION_EXPAND)                                       \
  U(TECH_LINEAR_DEPTH)                                                 \
  U(TECH_SOFT_SPRITE)                                                  \
  U(TECH_FENCE_EFFECT)                                                 \
  U(TECH_SHOCK_WAVE_EFFECT)                                            \
  U(TECH_SCREEN_SHAKE_EFFECT)                                          \
  U(TECH_COLOR_DISTORT_EFFECT)                                         \
  U(TECH_LANELINE_GRADIENT)                                            \
  U(TECH_DOUBLE_TXT_MASK)                                              \
  U(TECH_ROAD_ARROW)                                                   \
  U(TECH_SCROLLSKY)                                                    \
  U(TECH_INDICATIVE_ARROW)

// Renderer library, fake-light families (light 8; 23 families, 29
// techniques).
#define VITREL_RENDERER_FAKE_LIGHT_TECHNIQUES(U, B, M)                                                     \
  B(TECH_BROADLINE_PIPELINE, 8) M(TECH_BROADLINE_PIPELINE_PASSLIGHTVS, 0x04)                                \
  B(TECH_TEX_COMMON_LOW, 8) M(TECH_TEX_COMMON_LOW_PASSLIGHTPS, 0x08)                                        \
  B(TECH_DOUBLE_TEX_COMMON_PIPELINE, 8) M(TECH_DOUBLE_TEX_COMMON_PIPELINE_PASSPREZ, 0x01)                   \
      M(TECH_DOUBLE_TEX_COMMON_PIPELINE_PASSLIGHTVS, 0x04)                                                  \
  B(TECH_COLOR_LOW, 8) M(TECH_COLOR_LOW_PASSLIGHTPS, 0x08)                                                  \
  B(TECH_3DOBJ, 8) M(TECH_3DOBJ_PASSLIGHTPS, 0x08)                                                          \
  B(TECH_COLOR_FLIGHT, 8) M(TECH_COLOR_FLIGHT_PASSLIGHTPS, 0x08)                                            \
  B(TECH_VER_COLOR_FLIGHT, 8) M(TECH_VER_COLOR_FLIGHT_PASSLIGHTPS, 0x08)                                    \
  B(TECH_BUILD_HIGHTLIGHT, 8) M(TECH_BUILD_HIGHTLIGHT_PASSLIGHTPS, 0x08)                                    \
  B(TECH_COLOR_INDEX, 8) M(TECH_COLOR_INDEX_PASSPREZ, 0x01) M(TECH_COLOR_INDEX_PASSLIGHTPS, 0x08)           \
  B(TECH_BUILD_TOP_WIDE_LINE, 8) M(TECH_BUILD_TOP_WIDE_LINE_PASSPREZ, 0x01)                                 \
      M(TECH_BUILD_TOP_WIDE_LINE_PASSLIGHTVS, 0x04)                                                         \
  B(TECH_BASE_MODEL_INSTANCE, 8) M(TECH_BASE_MODEL_INSTANCE_PASSLIGHTVS, 0x04)                              \
  B(TECH_COLOR_WATER_RIPPLE, 8) M(TECH_COLOR_WATER_RIPPLE_PASSLIGHTPS, 0x08)                                \
  B(TECH_BUILD_GRADIENT, 8) M(TECH_BUILD_GRADIENT_PASSPREZ, 0x01) M(TECH_BUILD_GRADIENT_PASSLIGHTPS, 0x08)  \
  B(TECH_BUILD_COLOR, 8) M(TECH_BUILD_COLOR_PASSPREZ, 0x01) M(TECH_BUILD_COLOR_PASSLIGHTPS, 0x08)           \
  B(TECH_BUILD_WALL_COLOR, 8) M(TECH_BUILD_WALL_COLOR_PASSPREZ, 0x01)                                       \
      M(TECH_BUILD_WALL_COLOR_PASSLIGHTPS, 0x08)                                                            \
  B(TECH_COLOR_BATCH_PIPELINE_LOW, 8) M(TECH_COLOR_BATCH_PIPELINE_LOW_PASSLIGHTPS, 0x08)                    \
  B(TECH_COLOR_TEXTURE_NM_BATCH, 8) M(TECH_COLOR_TEXTURE_NM_BATCH_PASSLIGHTPS, 0x08)                        \
  B(TECH_COLOR_NM_BATCH, 8) M(TECH_COLOR_NM_BATCH_PASSLIGHTPS, 0x08)                                        \
  B(TECH_COLOR_TEXTURE_BATCH, 8) M(TECH_COLOR_TEXTURE_BATCH_PASSLIGHTPS, 0x08)                              \
  B(TECH_BUILD_WALL_TEXTURE_FOCUS, 8) M(TECH_BUILD_WALL_TEXTURE_FOCUS_PASSLIGHTPS, 0x08)                    \
  B(TECH_COLOR_POLYGON_BATCH, 8) M(TECH_COLOR_POLYGON_BATCH_PASSLIGHTPS, 0x08)                              \
  B(TECH_HIGHLIGHT_MODEL_MESH, 8) M(TECH_HIGHLIGHT_MODEL_MESH_PASSLIGHTPS, 0x08)                            \
  B(TECH_HIGHLIGHT_MODEL_VECTOR, 8) M(TECH_HIGHLIGHT_MODEL_VECTOR_PASSLIGHTPS, 0x08)

// Renderer library, default-light families (light 4; 30 families, 40
// techniques).
#define VITREL_RENDERER_DEFAULT_LIGHT_TECHNIQUES(U, B, M)                                                   \
  B(TECH_BUILDING_WINDOW_UNITY_LIGHT, 4) M(TECH_BUILDING_WINDOW_UNITY_LIGHT_PASSLIGHTPS, 0x08)                \
  B(TECH_BUILDING_WINDOW_UNITY_FRESNEL_LIGHT, 4) M(TECH_BUILDING_WINDOW_UNITY_FRESNEL_LIGHT_PASSLIGHTPS, 0x08) \
  B(TECH_BROADLINE_LIGHT, 4) M(TECH_BROADLINE_LIGHT_PASSLIGHTPS, 0x08)                                      \
  B(TECH_COLOR_LIGHT, 4) M(TECH_COLOR_LIGHT_PASSLIGHTPS, 0x08) M(TECH_COLOR_LIGHT_PASSPREZ, 0x01)           \
      M(TECH_COLOR_LIGHT_PASSSHADOW, 0x02)                                                                  \
  B(TECH_COLOR_LIGHT_BATCH, 4) M(TECH_COLOR_LIGHT_BATCH_PASSLIGHTPS, 0x08)                                  \
  B(TECH_COLOR_NM_LIGHT_BATCH, 4) M(TECH_COLOR_NM_LIGHT_BATCH_PASSLIGHTPS, 0x08)                            \
      M(TECH_COLOR_NM_LIGHT_BATCH_PASSLIGHTUNLIT, 0x20)                                                     \
  B(TECH_COLOR_TEXTURE_LIGHT_BATCH, 4) M(TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS, 0x08)                  \
      M(TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTUNLIT, 0x20) M(TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSPREZ, 0x01) \
      M(TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSSHADOW, 0x02)                                                    \
  B(TECH_COLOR_TEXTURE_NM_LIGHT_BATCH, 4) M(TECH_COLOR_TEXTURE_NM_LIGHT_BATCH_PASSLIGHTPS, 0x08)            \
      M(TECH_COLOR_TEXTURE_NM_LIGHT_BATCH_PASSLIGHTUNLIT, 0x20)                                             \
  B(TECH_TEX_COMMON_LIGHT, 4) M(TECH_TEX_COMMON_LIGHT_PASSLIGHTPS, 0x08)                                    \
  B(TECH_DOUBLE_TEX_COMMON_LIGHT, 4) M(TECH_DOUBLE_TEX_COMMON_LIGHT_PASSLIGHTPS, 0x08)                      \
  B(TECH_VER_COLOR_LIGHT, 4) M(TECH_VER_COLOR_LIGHT_PASSLIGHTPS, 0x08)                                      \
  B(TECH_COLOR_LIGHT_NORMAL, 4) M(TECH_COLOR_LIGHT_NORMAL_PASSLIGHTPS, 0x08)                                \
  B(TECH_COLOR_INDEX_LIGHT, 4) M(TECH_COLOR_INDEX_LIGHT_PASSLIGHTPS, 0x08)                                  \
  B(TECH_COLOR_INDEX_LIGHT_NORMAL, 4) M(TECH_COLOR_INDEX_LIGHT_NORMAL_PASSLIGHTPS, 0x08)                    \
  B(TECH_BUILD_ROOF_LIGHT, 4) M(TECH_BUILD_ROOF_LIGHT_PASSLIGHTPS, 0x08)                                    \
  B(TECH_SKELETON_UBO_UNLIT, 4) M(TECH_SKELETON_UBO_UNLIT_PASSLIGHTUNLIT, 0x20)                             \
  B(TECH_PIPELINE_SKELETON_UBO_PBR, 4) M(TECH_PIPELINE_SKELETON_UBO_PBR_PASSSHADOW, 0x02)                   \
      M(TECH_PIPELINE_SKELETON_UBO_PBR_PASSPREZ, 0x01) M(TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS, 0x08)  \
  B(TECH_BASE_MODEL_INSTANCE_LIGHT, 4) M(TECH_BASE_MODEL_INSTANCE_LIGHT_PASSLIGHTVS, 0x04)                  \
  B(TECH_COLOR_WATER_LIGHT_RIPPLE, 4) M(TECH_COLOR_WATER_LIGHT_RIPPLE_PASSLIGHTPS, 0x08)                    \
  B(TECH_BULID_WALL_FOCUS, 4) M(TECH_BULID_WALL_FOCUS_PASSLIGHTPS, 0x08)                                    \
  B(TECH_BUILD_WALL_TEXTURE_LIGHT_FOCUS, 4) M(TECH_BUILD_WALL_TEXTURE_LIGHT_FOCUS_PASSLIGHTPS, 0x08)        \
  B(TECH_COLOR_LIGHT_BLUR, 4) M(TECH_COLOR_LIGHT_BLUR_PASSLIGHTPS, 0x08)                                    \
  B(TECH_COLOR_LIGHT_POLYGON_BATCH, 4) M(TECH_COLOR_LIGHT_POLYGON_BATCH_PASSLIGHTPS, 0x08)                  \
  B(TECH_WALL_WINDOW_LIGHT, 4) M(TECH_WALL_WINDOW_LIGHT_PASSLIGHTVS, 0x04)                                  \
      M(TECH_WALL_WINDOW_LIGHT_PASSLIGHTPS, 0x08)                                                           \
  B(TECH_HIGHLIGHT_MODEL_VECTOR_LIGHT, 4) M(TECH_HIGHLIGHT_MODEL_VECTOR_LIGHT_PASSLIGHTPS, 0x08)            \
  B(TECH_HIGHLIGHT_MODEL_MESH_LIGHT, 4) M(TECH_HIGHLIGHT_MODEL_MESH_LIGHT_PASSLIGHTPS, 0x08)                \
  B(TECH_RISING_WINDOW_KVR_LIGHT, 4) M(TECH_RISING_WINDOW_KVR_LIGHT_PASSLIGHTPS, 0x08)                      \
  B(TECH_HIGHT_GROUND, 4) M(TECH_HIGHT_GROUND_PASSLIGHTPS, 0x08)                                            \
  B(TECH_COLOR_TEXTURE_LIGHT_WITH_REFLECTION, 4)                                                            \
      M(TECH_COLOR_TEXTURE_LIGHT_WITH_REFLECTION_PASSLIGHTPS, 0x08)                                         \
  B(TECH_COLOR_LIGHT_WITH_REFLECTION, 4) M(TECH_COLOR_LIGHT_WITH_REFLECTION_PASSLIGHTPS, 0x08)

// Skeleton PBR library, PBR-pro families (light 1; 2 families, 5
// techniques).
#define VITREL_SKELETON_PBR_TECHNIQUES(U, B, M)                                                             \
  B(TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH, 1) M(TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSSHADOW, 0x02)     \
      M(TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSPREZ, 0x01)                                               \
      M(TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSLIGHTPS, 0x08)                                            \
      M(TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSLIGHTUNLIT, 0x20)                                         \
  B(TECH_PIPELINE_SKELETON_UBO_PBR_PRO, 1) M(TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS, 0x08)
// clang-format on

namespace renderer_tech {

// Lighting kinds already shifted into bits 40-43.
inline constexpr uint64_t kLightFake = static_cast<uint64_t>(kTechniqueLightFake) << 40;
inline constexpr uint64_t kLightDefault = static_cast<uint64_t>(kTechniqueLightDefault) << 40;
inline constexpr uint64_t kLightPbrPro = static_cast<uint64_t>(kTechniqueLightPbrPro) << 40;

#define VITREL_TECH_ID_DECLARE_U(name) extern const uint64_t name;
#define VITREL_TECH_ID_DECLARE_B(name, light) extern const uint64_t name;
#define VITREL_TECH_ID_DECLARE_M(name, pass) extern const uint64_t name;
VITREL_RENDERER_UNLIT_TECHNIQUES(VITREL_TECH_ID_DECLARE_U, VITREL_TECH_ID_DECLARE_B, VITREL_TECH_ID_DECLARE_M)
VITREL_RENDERER_FAKE_LIGHT_TECHNIQUES(VITREL_TECH_ID_DECLARE_U, VITREL_TECH_ID_DECLARE_B, VITREL_TECH_ID_DECLARE_M)
VITREL_RENDERER_DEFAULT_LIGHT_TECHNIQUES(VITREL_TECH_ID_DECLARE_U, VITREL_TECH_ID_DECLARE_B, VITREL_TECH_ID_DECLARE_M)
VITREL_SKELETON_PBR_TECHNIQUES(VITREL_TECH_ID_DECLARE_U, VITREL_TECH_ID_DECLARE_B, VITREL_TECH_ID_DECLARE_M)
#undef VITREL_TECH_ID_DECLARE_U
#undef VITREL_TECH_ID_DECLARE_B
#undef VITREL_TECH_ID_DECLARE_M

// Uniform-block ids drawn by this module, after the techniques, in this
// order.
extern const uint64_t ColorPaletteBlock;
extern const uint64_t m_g_boneMatrixBlock;
extern const uint64_t BoneMatrixBlock;
extern const uint64_t m_BoneMatrixBlock;
extern const uint64_t TileOriginBlock;

}  // namespace renderer_tech

// --- the id tables --------------------------------------------------------------

// Which library answers an id.
enum TechniqueLibraryKind : int32_t {
  kTechniqueLibraryRenderer = 0,
  kTechniqueLibrarySkeletonPbr = 1,
};

// One technique of a library: its id variable and its name (also the name
// of its program; its pass is "Pass" + name).
struct TechniqueIdEntry {
  const uint64_t* id;
  const char* name;
};

inline constexpr uint32_t kRendererTechniqueCount = 160;
inline constexpr uint32_t kSkeletonPbrTechniqueCount = 5;

// The techniques of a library in list order (160 renderer, 5 skeleton PBR).
const TechniqueIdEntry* GetTechniqueIdTable(TechniqueLibraryKind library, uint32_t* count);
// The technique name of `id` in either library, or null.
const char* FindTechniqueName(uint64_t id);

}  // namespace vitrel
