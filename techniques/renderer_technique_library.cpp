/*
 * Maps technique ids to the static descriptions they are built from, and builds techniques and
 * uniform blocks on request. Two constant tables pair the address of an id with the address of a
 * description, one for the renderer kind and one for the skeleton PBR kind. GetTechniqueRoutes
 * picks the table and FindTechniqueRoute searches it, and both work without a library object. A
 * library object carries just its kind: CreateTechnique checks the id against that kind's id
 * table, asks for its route and hands the description to BuildTechnique. The factories at the end
 * wrap this in heap objects returned through the TechniqueLibrary interface.
 */
#include "techniques/renderer_technique_library.h"

#include "render/system/render_manager.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "techniques/buildings/tech_building_batch.h"
#include "techniques/buildings/tech_building_color.h"
#include "techniques/buildings/tech_building_window.h"
#include "techniques/buildings/tech_roof_light.h"
#include "techniques/buildings/tech_wall_focus.h"
#include "techniques/buildings/tech_window_light.h"
#include "techniques/effects/tech_card_video.h"
#include "techniques/effects/tech_gaussian_splat.h"
#include "techniques/effects/tech_overlay_effect.h"
#include "techniques/effects/tech_screen_effect.h"
#include "techniques/effects/tech_text_sprite.h"
#include "techniques/lines/tech_arc_arrow_blur.h"
#include "techniques/lines/tech_broad_line.h"
#include "techniques/lines/tech_broad_line_distance.h"
#include "techniques/lines/tech_broad_line_flat.h"
#include "techniques/lines/tech_indicative_arrow.h"
#include "techniques/lines/tech_lane_line.h"
#include "techniques/lines/tech_lane_polyline_gradient.h"
#include "techniques/lines/tech_road_arrow.h"
#include "techniques/models/tech_gltf_pbr.h"
#include "techniques/models/tech_highlight_model.h"
#include "techniques/models/tech_model.h"
#include "techniques/models/tech_pbr_pro.h"
#include "techniques/models/tech_skeleton_anim.h"
#include "techniques/models/tech_skinned_pbr.h"
#include "techniques/surfaces/tech_area_lit.h"
#include "techniques/surfaces/tech_area_texture.h"
#include "techniques/surfaces/tech_color_batch.h"
#include "techniques/surfaces/tech_color_index.h"
#include "techniques/surfaces/tech_color_light.h"
#include "techniques/surfaces/tech_double_texture.h"
#include "techniques/surfaces/tech_globe.h"
#include "techniques/surfaces/tech_heat_map_terrain.h"
#include "techniques/surfaces/tech_navi_ground.h"
#include "techniques/surfaces/tech_normal_map_batch.h"
#include "techniques/surfaces/tech_sky_water.h"
#include "techniques/surfaces/tech_textured.h"
#include "techniques/surfaces/tech_unlit_color.h"
#include "techniques/surfaces/tech_water_ripple.h"

namespace vitrel {

namespace {

// --- routes -------------------------------------------------------------------------
// One line per technique whose data exists: {&renderer_tech::<ID>, &<desc>}.
// Ids of the list without a line build nothing.

const RendererTechniqueRoute kRendererRoutes[] = {
    {&renderer_tech::TECH_COLOR, &kColorTechnique},
    {&renderer_tech::TECH_COLOR_PASSPREZ, &kColorPassPreZTechnique},
    {&renderer_tech::TECH_COLOR_DIRECTION_EXPAND, &kColorDirectionExpandTechnique},
    {&renderer_tech::TECH_COLOR_BORDER, &kColorBorderTechnique},
    {&renderer_tech::TECH_COLOR_ANTIALIAS, &kColorAntialiasTechnique},
    {&renderer_tech::TECH_COLOR_DIFF_WITH_VERTEX, &kColorDiffWithVertexTechnique},
    {&renderer_tech::TECH_COLOR_HEIGHT_LIMITED, &kColorHeightLimitedTechnique},
    {&renderer_tech::TECH_COLOR_BATCH, &kColorBatchTechnique},
    {&renderer_tech::TECH_COLOR_DISTORT_EFFECT, &kColorDistortEffectTechnique},
    {&renderer_tech::TECH_BROADLINE_3D, &kBroadLine3DTechnique},
    {&renderer_tech::TECH_BROADLINE_3D_ANTIALIAS, &kBroadLine3DAntialiasTechnique},
    {&renderer_tech::TECH_BROADLINE_3D_COLOR, &kBroadLine3DColorTechnique},
    {&renderer_tech::TECH_BROADLINE_3D_ARRAY, &kBroadLine3DArrayTechnique},
    {&renderer_tech::TECH_BROADLINE_3D_ARRAY_COLOR, &kBroadLine3DArrayColorTechnique},
    {&renderer_tech::TECH_BROADLINE_3D_BATCH, &kBroadLine3DBatchTechnique},
    {&renderer_tech::TECH_BROADLINE_3D_COLOR_GRADIENT, &kBroadLine3DColorGradientTechnique},
    {&renderer_tech::TECH_BROADLINE_3D_TEXTURE_GRADIENT, &kBroadLine3DTextureGradientTechnique},
    {&renderer_tech::TECH_BROADLINE_3D_TMC, &kBroadLine3DTmcTechnique},
    {&renderer_tech::TECH_ROAD_ARROW, &kRoadArrowTechnique},
    {&renderer_tech::TECH_INDICATIVE_ARROW, &kIndicativeArrowTechnique},
    {&renderer_tech::TECH_LANELINE_GRADIENT, &kLanePolylineGradientTechnique},
    {&renderer_tech::TECH_LINE, &kLineTechnique},
    {&renderer_tech::TECH_DIRECT_LINE, &kDirectLineTechnique},
    {&renderer_tech::TECH_CROSS_LINE, &kCrossLineTechnique},
    {&renderer_tech::TECH_DOUBLE_OFFSET_BROADLINE, &kDoubleOffsetBroadLineTechnique},
    {&renderer_tech::TECH_BROADLINE, &kBroadLineTechnique},
    {&renderer_tech::TECH_BROADLINE_LIGHT_PASSLIGHTPS, &kBroadLineLightPassLightPSTechnique},
    {&renderer_tech::TECH_BROADLINE_PIPELINE_PASSLIGHTVS, &kBroadLinePipelinePassLightVSTechnique},
    {&renderer_tech::TECH_BROADLINE_3D_DISTANCE, &kBroadLine3DDistanceTechnique},
    {&renderer_tech::TECH_BROADLINE_3D_DISTANCE_ARRAY_COLOR, &kBroadLine3DDistanceArrayColorTechnique},
    {&renderer_tech::TECH_BROADLINE_3D_DISTANCE_ARRAY_STATUS, &kBroadLine3DDistanceArrayStatusTechnique},
    {&renderer_tech::TECH_BROADLINE_3D_DISTANCE_GROW, &kBroadLine3DDistanceGrowTechnique},
    {&renderer_tech::TECH_BROADLINE_3D_DISTANCE_GROW_ADD_TEX, &kBroadLine3DDistanceGrowAddTexTechnique},
    {&renderer_tech::TECH_BROADLINE_3D_FLOW_LIGHT, &kBroadLine3DFlowLightTechnique},
    {&renderer_tech::TECH_STABLE_DASHLINE, &kStableDashLineTechnique},
    {&renderer_tech::IMMERSIVE_MULTI_STYLE, &kImmersiveMultiStyleTechnique},
    {&renderer_tech::TECH_3DOBJ_PASSLIGHTPS, &k3DObjPassLightPSTechnique},
    {&renderer_tech::TECH_ALPHA_BLEND_MODULATE, &kAlphaBlendModulateTechnique},
    {&renderer_tech::TECH_BASE_MODEL_RENDER, &kBaseModelRenderTechnique},
    {&renderer_tech::TECH_BASE_MODEL_RENDER_PASSPREZ, &kBaseModelRenderPassPreZTechnique},
    {&renderer_tech::TECH_BASE_MODEL_INSTANCE_PASSLIGHTVS, &kBaseModelInstancePassLightVSTechnique},
    {&renderer_tech::TECH_BASE_MODEL_INSTANCE_LIGHT_PASSLIGHTVS, &kBaseModelInstanceLightPassLightVSTechnique},
    {&renderer_tech::TECH_VER_COLOR_FLIGHT_PASSLIGHTPS, &kVerColorFLightPassLightPSTechnique},
    {&renderer_tech::TECH_VER_COLOR_LIGHT_PASSLIGHTPS, &kVerColorLightPassLightPSTechnique},
    {&renderer_tech::TECH_VERTEX_ALPHA, &kVertexAlphaTechnique},
    {&renderer_tech::TECH_COLOR_LOW_PASSLIGHTPS, &kColorLowPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_POLYGON_BATCH_PASSLIGHTPS, &kColorPolygonBatchPassLightPSTechnique},
    {&renderer_tech::TECH_TEX_COMMON, &kTexCommonTechnique},
    {&renderer_tech::TECH_TEX_COMMON_PASSPREZ, &kTexCommonPassPreZTechnique},
    {&renderer_tech::TECH_TEX_GLTF, &kTexGltfTechnique},
    {&renderer_tech::TECH_TEX_GLTF_PASSPREZ, &kTexGltfPassPreZTechnique},
    {&renderer_tech::TECH_TEX_OES_COMMON, &kTexOesCommonTechnique},
    {&renderer_tech::TECH_FBO_TEX, &kFboTexTechnique},
    {&renderer_tech::TECH_TONE, &kToneTechnique},
    {&renderer_tech::TECH_DOUBLE_TEX_COMMON, &kDoubleTexCommonTechnique},
    {&renderer_tech::TECH_DOUBLE_TXT_MASK, &kDoubleTxtMaskTechnique},
    {&renderer_tech::TECH_TEX_COMMON_LOW_PASSLIGHTPS, &kTexCommonLowPassLightPSTechnique},
    {&renderer_tech::TECH_DOUBLE_TEX_COMMON_PIPELINE_PASSLIGHTVS, &kDoubleTexCommonPipelinePassLightVSTechnique},
    {&renderer_tech::TECH_DOUBLE_TEX_COMMON_PIPELINE_PASSPREZ, &kDoubleTexCommonPipelinePassPreZTechnique},
    {&renderer_tech::TECH_COLOR_WATER_RIPPLE_PASSLIGHTPS, &kColorWaterRipplePassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_WATER_LIGHT_RIPPLE_PASSLIGHTPS, &kColorWaterLightRipplePassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_LIGHT_PASSLIGHTPS, &kColorLightPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_LIGHT_PASSPREZ, &kColorLightPassPreZTechnique},
    {&renderer_tech::TECH_COLOR_LIGHT_PASSSHADOW, &kColorLightPassShadowTechnique},
    {&renderer_tech::TECH_COLOR_LIGHT_POLYGON_BATCH_PASSLIGHTPS, &kColorLightPolygonBatchPassLightPSTechnique},
    {&renderer_tech::TECH_TEX_COMMON_LIGHT_PASSLIGHTPS, &kTexCommonLightPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_LIGHT_BLUR_PASSLIGHTPS, &kColorLightBlurPassLightPSTechnique},
    {&renderer_tech::TECH_DOUBLE_TEX_COMMON_LIGHT_PASSLIGHTPS, &kDoubleTexCommonLightPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_LIGHT_BATCH_PASSLIGHTPS, &kColorLightBatchPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_LIGHT_NORMAL_PASSLIGHTPS, &kColorLightNormalPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_LIGHT_WITH_REFLECTION_PASSLIGHTPS, &kColorLightWithReflectionPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_LIGHT_COMMON, &kColorLightCommonTechnique},
    {&renderer_tech::TECH_COLOR_BATCH_PIPELINE_LOW_PASSLIGHTPS, &kColorBatchPipelineLowPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_INDEX_PASSLIGHTPS, &kColorIndexPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_INDEX_PASSPREZ, &kColorIndexPassPreZTechnique},
    {&renderer_tech::TECH_COLOR_FLIGHT_PASSLIGHTPS, &kColorFLightPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_INDEX_LIGHT_PASSLIGHTPS, &kColorIndexLightPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_INDEX_LIGHT_NORMAL_PASSLIGHTPS, &kColorIndexLightNormalPassLightPSTechnique},
    {&renderer_tech::TECH_BUILD_ROOF_LIGHT_PASSLIGHTPS, &kBuildRoofLightPassLightPSTechnique},
    {&renderer_tech::TECH_BUILD_HIGHTLIGHT_PASSLIGHTPS, &kBuildHightlightPassLightPSTechnique},
    {&renderer_tech::TECH_BUILD_WALL_TEXTURE_FOCUS_PASSLIGHTPS, &kBuildWallTextureFocusPassLightPSTechnique},
    {&renderer_tech::TECH_BUILD_WALL_TEXTURE_LIGHT_FOCUS_PASSLIGHTPS, &kBuildWallTextureLightFocusPassLightPSTechnique},
    {&renderer_tech::TECH_BULID_WALL_FOCUS_PASSLIGHTPS, &kBulidWallFocusPassLightPSTechnique},
    {&renderer_tech::TECH_RISING_WINDOW_KVR_LIGHT_PASSLIGHTPS, &kRisingWindowKvrLightPassLightPSTechnique},
    {&renderer_tech::TECH_WALL_WINDOW_LIGHT_PASSLIGHTPS, &kWallWindowLightPassLightPSTechnique},
    {&renderer_tech::TECH_WALL_WINDOW_LIGHT_PASSLIGHTVS, &kWallWindowLightPassLightVSTechnique},
    {&renderer_tech::TECH_HIGHLIGHT_MODEL_MESH_PASSLIGHTPS, &kHighlightModelMeshPassLightPSTechnique},
    {&renderer_tech::TECH_HIGHLIGHT_MODEL_MESH_LIGHT_PASSLIGHTPS, &kHighlightModelMeshLightPassLightPSTechnique},
    {&renderer_tech::TECH_HIGHLIGHT_MODEL_VECTOR_PASSLIGHTPS, &kHighlightModelVectorPassLightPSTechnique},
    {&renderer_tech::TECH_HIGHLIGHT_MODEL_VECTOR_LIGHT_PASSLIGHTPS, &kHighlightModelVectorLightPassLightPSTechnique},
    {&renderer_tech::TECH_HIGHT_GROUND_PASSLIGHTPS, &kHightGroundPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_NM_BATCH_PASSLIGHTPS, &kColorNmBatchPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_NM_LIGHT_BATCH_PASSLIGHTUNLIT, &kColorNmLightBatchPassLightUnlitTechnique},
    {&renderer_tech::TECH_COLOR_NM_LIGHT_BATCH_PASSLIGHTPS, &kColorNmLightBatchPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_TEXTURE_NM_BATCH_PASSLIGHTPS, &kColorTextureNmBatchPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_TEXTURE_NM_LIGHT_BATCH_PASSLIGHTUNLIT,
     &kColorTextureNmLightBatchPassLightUnlitTechnique},
    {&renderer_tech::TECH_COLOR_TEXTURE_NM_LIGHT_BATCH_PASSLIGHTPS, &kColorTextureNmLightBatchPassLightPSTechnique},
    {&renderer_tech::TECH_BUILDING_WINDOW_UNITY_FRESNEL_LIGHT_PASSLIGHTPS,
     &kBuildingWindowUnityFresnelLightPassLightPSTechnique},
    {&renderer_tech::TECH_BUILDING_WINDOW_UNITY_LIGHT_PASSLIGHTPS, &kBuildingWindowUnityLightPassLightPSTechnique},
    {&renderer_tech::TECH_BUILD_COLOR_PASSLIGHTPS, &kBuildColorPassLightPSTechnique},
    {&renderer_tech::TECH_BUILD_COLOR_PASSPREZ, &kBuildColorPassPreZTechnique},
    {&renderer_tech::TECH_BUILD_GRADIENT_PASSLIGHTPS, &kBuildGradientPassLightPSTechnique},
    {&renderer_tech::TECH_BUILD_GRADIENT_PASSPREZ, &kBuildGradientPassPreZTechnique},
    {&renderer_tech::TECH_BUILD_WALL_COLOR_PASSLIGHTPS, &kBuildWallColorPassLightPSTechnique},
    {&renderer_tech::TECH_BUILD_WALL_COLOR_PASSPREZ, &kBuildWallColorPassPreZTechnique},
    {&renderer_tech::TECH_BUILD_TOP_WIDE_LINE_PASSLIGHTVS, &kBuildTopWideLinePassLightVSTechnique},
    {&renderer_tech::TECH_BUILD_TOP_WIDE_LINE_PASSPREZ, &kBuildTopWideLinePassPreZTechnique},
    {&renderer_tech::TECH_COLOR_TEXTURE_BATCH_PASSLIGHTPS, &kColorTextureBatchPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTUNLIT, &kColorTextureLightBatchPassLightUnlitTechnique},
    {&renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSLIGHTPS, &kColorTextureLightBatchPassLightPSTechnique},
    {&renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSPREZ, &kColorTextureLightBatchPassPreZTechnique},
    {&renderer_tech::TECH_COLOR_TEXTURE_LIGHT_BATCH_PASSSHADOW, &kColorTextureLightBatchPassShadowTechnique},
    {&renderer_tech::TECH_COLOR_TEXTURE_LIGHT_WITH_REFLECTION_PASSLIGHTPS,
     &kColorTextureLightWithReflectionPassLightPSTechnique},
    {&renderer_tech::TECH_SDF_CHAR, &kSdfCharTechnique},
    {&renderer_tech::TECH_NEWLABELBATCH, &kNewLabelBatchTechnique},
    {&renderer_tech::TECH_SPRITE, &kSpriteTechnique},
    {&renderer_tech::TECH_NV21CONVERTOR, &kNv21ConvertorTechnique},
    {&renderer_tech::TECH_FBOEAGLEEYE, &kFboEagleEyeTechnique},
    {&renderer_tech::TECH_FAKE_SHADOW, &kFakeShadowTechnique},
    {&renderer_tech::TECH_FENCE_EFFECT, &kFenceEffectTechnique},
    {&renderer_tech::TECH_GRADIENT_SECTOR, &kGradientSectorTechnique},
    {&renderer_tech::TECH_CARD_VIDEO, &kCardVideoTechnique},
    {&renderer_tech::TECH_CARD_VIDEO_EMISSIVE, &kCardVideoEmissiveTechnique},
    {&renderer_tech::TECH_ARC_COLOR_GRADIENT, &kArcColorGradientTechnique},
    {&renderer_tech::TECH_ARROW_BORD_LINE, &kArrowBordLineTechnique},
    {&renderer_tech::TECH_ARROW_BORD_LINE_BLOOM, &kArrowBordLineBloomTechnique},
    {&renderer_tech::TECH_ARROWLINE_3D_DISTANCE, &kArrowLine3DDistanceTechnique},
    {&renderer_tech::TECH_BLUR, &kBlurTechnique},
    {&renderer_tech::TECH_LINEAR_DEPTH, &kLinearDepthTechnique},
    {&renderer_tech::TECH_SCREEN_TEXTURE, &kScreenTextureTechnique},
    {&renderer_tech::TECH_SCREEN_SHAKE_EFFECT, &kScreenShakeEffectTechnique},
    {&renderer_tech::TECH_SHOCK_WAVE_EFFECT, &kShockWaveEffectTechnique},
    {&renderer_tech::TECH_SOFT_SPRITE, &kSoftSpriteTechnique},
    {&renderer_tech::TECH_SKY, &kSkyTechnique},
    {&renderer_tech::TECH_SKY_BOX, &kSkyBoxTechnique},
    {&renderer_tech::TECH_STATICSKY, &kStaticSkyTechnique},
    {&renderer_tech::TECH_OCEAN, &kOceanTechnique},
    {&renderer_tech::TECH_PANORAMA_BLEND, &kPanoramaBlendTechnique},
    {&renderer_tech::TECH_SCROLLSKY, &kScrollSkyTechnique},
    {&renderer_tech::TECH_NAVI_EXPLORE, &kNaviExploreTechnique},
    {&renderer_tech::TECH_NAVI_SHIELD, &kNaviShieldTechnique},
    {&renderer_tech::TECH_PEDESTAL, &kPedestalTechnique},
    {&renderer_tech::TECH_PLATE_GROUND, &kPlateGroundTechnique},
    {&renderer_tech::TECH_SATELLITE, &kSatelliteTechnique},
    {&renderer_tech::TECH_PROHIBITION_POLYGON_HEIGHT_LIMITED, &kProhibitionPolygonHeightLimitedTechnique},
    {&renderer_tech::TECH_GRAYPICTURE, &kGrayPictureTechnique},
    {&renderer_tech::TECH_HEATMAP, &kHeatMapTechnique},
    {&renderer_tech::TECH_DEM_LIGHT_DDXY, &kDemLightDdxyTechnique},
    {&renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS, &kPipelineSkeletonUboPbrPassLightPSTechnique},
    {&renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSPREZ, &kPipelineSkeletonUboPbrPassPreZTechnique},
    {&renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PASSSHADOW, &kPipelineSkeletonUboPbrPassShadowTechnique},
    {&renderer_tech::TECH_GAUSSIAN_RADIX_TEXTURE_16, &kGaussianRadixTexture16Technique},
    {&renderer_tech::TECH_SKELETON_ANIM_PBR, &kSkeletonAnimPbrTechnique},
    {&renderer_tech::TECH_EARTH_TERRAIN, &kEarthTerrainTechnique},
    {&renderer_tech::TECH_EARTH_ATMOSPHERE, &kEarthAtmosphereTechnique},
    {&renderer_tech::TECH_EARTH_STARS, &kEarthStarsTechnique},
    {&renderer_tech::TECH_SKELETON_ANIM, &kSkeletonAnimTechnique},
    {&renderer_tech::TECH_SKELETON_ANIM_BORDER, &kSkeletonAnimBorderTechnique},
    {&renderer_tech::TECH_SKELETON_UBO_TOON, &kSkeletonUboToonTechnique},
    {&renderer_tech::TECH_SKELETON_UBO_UNLIT_PASSLIGHTUNLIT, &kSkeletonUboUnlitPassLightUnlitTechnique},
};

// The skeleton PBR techniques.
const RendererTechniqueRoute kSkeletonPbrRoutes[] = {
    {&renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS, &kPipelineSkeletonUboPbrProPassLightPSTechnique},
    {&renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSLIGHTPS,
     &kPipelineSkeletonUboPbrProShPassLightPSTechnique},
    {&renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSLIGHTUNLIT,
     &kPipelineSkeletonUboPbrProShPassLightUnlitTechnique},
    {&renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSPREZ, &kPipelineSkeletonUboPbrProShPassPreZTechnique},
    {&renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSSHADOW,
     &kPipelineSkeletonUboPbrProShPassShadowTechnique},
};

}  // namespace

// Picks the route table by kind. Any value other than kTechniqueLibrarySkeletonPbr ends at the
// renderer table, so a kind added later would silently get the renderer routes until it has a
// branch of its own. The result is never null. It points at static storage, so callers may keep it
// for the life of the program and must not free it.
const RendererTechniqueRoute* GetTechniqueRoutes(TechniqueLibraryKind library, uint32_t* count) {
  // The split is by table and not by the word SKELETON in an id:
  // TECH_PIPELINE_SKELETON_UBO_PBR_PASSLIGHTPS has its row in the renderer table, while the rows
  // with PBR_PRO in their ids are in this one.
  if (library == kTechniqueLibrarySkeletonPbr) {
    // count may be null for a caller that wants just the pointer, but without it there is no way
    // to know where the table ends, since no closing row marks it. The division gives the row
    // count, 5 for this table, and follows the table when rows are added. It works only while the
    // table is a real array in scope; on a pointer it would give a wrong number.
    if (count != nullptr) *count = static_cast<uint32_t>(sizeof(kSkeletonPbrRoutes) / sizeof(kSkeletonPbrRoutes[0]));
    return kSkeletonPbrRoutes;
  }
  // Reached for every kind not handled above. The size is taken from the same array that is
  // returned, and the two must stay paired, or a caller would read past the end or miss the last
  // rows.
  if (count != nullptr) *count = static_cast<uint32_t>(sizeof(kRendererRoutes) / sizeof(kRendererRoutes[0]));
  return kRendererRoutes;
}

// Looks an id up by value with a linear search, so a miss costs a pass over the whole table. It
// needs no library object and no graphics context, which lets a test read a technique's stage data
// before any program exists. The description returned is the shared static one, not a copy.
const RendererTechniqueDesc* FindTechniqueRoute(TechniqueLibraryKind library, uint64_t id) {
  // GetTechniqueRoutes overwrites this, because the pointer passed to it is not null; the zero is
  // only a defined starting value.
  uint32_t count = 0;
  // Only the table of the given kind is searched, with no second try in the other one. Asking the
  // renderer kind for TECH_PIPELINE_SKELETON_UBO_PBR_PRO_PASSLIGHTPS finds no row for it, although
  // the skeleton PBR table has one.
  const RendererTechniqueRoute* routes = GetTechniqueRoutes(library, &count);
  // The first match wins, so row order matters only if two rows carry the same id value; the later
  // one could then never be reached. For example, with distinct ids, looking up
  // TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH_PASSPREZ in the skeleton PBR table fails at i = 0, 1 and
  // 2 and returns the description of the row at i = 3.
  for (uint32_t i = 0; i < count; ++i) {
    // A row holds the address of its id, so the value is read here at lookup time and not when the
    // table is set up. The null test has to stay on the left: it skips an empty row before the
    // dereference.
    if (routes[i].id != nullptr && *routes[i].id == id) return routes[i].desc;
  }
  // Null means that the table has no row for the id. It is an ordinary answer, so callers must
  // test for it before using the description.
  return nullptr;
}

// --- RoutedTechniqueLibrary ---------------------------------------------------------------

RoutedTechniqueLibrary::RoutedTechniqueLibrary(TechniqueLibraryKind kind) : kind_(kind) {}

// Nothing is released by hand here; what the members and the base class hold is left to their own
// destructors, which run after this one.
RoutedTechniqueLibrary::~RoutedTechniqueLibrary() {}

// Builds the technique for an id if two conditions hold: the id is in the id table of this
// library's kind, and RouteOf finds a description for it. If either fails, the call returns
// without building and, being void, does not tell the caller. A new technique therefore needs both
// an id table entry and a route row; a row alone is not enough.
void RoutedTechniqueLibrary::CreateTechnique(uint64_t id) {
  // Runs on every call, even for an id that turns out to be unknown, so Initialize has to tolerate
  // being called again and again on the same object.
  Initialize();
  uint32_t count = 0;
  // This is the table of known ids, separate from the route table: it says which ids belong to the
  // kind, while the routes say which of them have data.
  const TechniqueIdEntry* ids = GetTechniqueIdTable(kind_, &count);
  // With a count of zero the loop is skipped and the call does nothing, the same outcome as for an
  // id that is not listed.
  for (uint32_t i = 0; i < count; ++i) {
    // Unlike the route search, this reads through the pointer without a null test, so each entry
    // of the id table must point to an id.
    if (*ids[i].id != id) continue;
    // Asked only once the id is known to be listed, so a route whose id is missing from the id
    // table is never used by this method.
    const RendererTechniqueDesc* desc = RouteOf(id);
    // A listed id without a description is a normal case and is passed over. BuildTechnique takes
    // a reference, so the null test must come before the dereference.
    if (desc != nullptr) BuildTechnique(id, *desc);
    // Stops at the first matching entry whether or not something was built, so an id listed twice
    // is still built at most once per call.
    return;
  }
}

// Creates the uniform block for a block id. Neither kind_ nor the id table is consulted, so
// libraries of both kinds pass a given id on in the same way, and any decision about an unknown id
// is left to CreatePipelineUniformBlock.
void RoutedTechniqueLibrary::CreateUniformBlock(uint64_t id) {
  // Comes before render_system_ is read in the next statement; keep this order, as in
  // CreateTechnique, where it also precedes all other work.
  Initialize();
  CreatePipelineUniformBlock(render_system_, id);
}

// The kind is fixed here and decides which id table CreateTechnique searches; this constructor
// sets nothing else.
RendererTechniqueLibrary::RendererTechniqueLibrary() : RoutedTechniqueLibrary(kTechniqueLibraryRenderer) {}

RendererTechniqueLibrary::~RendererTechniqueLibrary() {}

// Differs from the renderer library only in the kind passed on, which limits CreateTechnique to
// ids listed for skeleton PBR.
SkeletonPbrTechniqueLibrary::SkeletonPbrTechniqueLibrary() : RoutedTechniqueLibrary(kTechniqueLibrarySkeletonPbr) {}

SkeletonPbrTechniqueLibrary::~SkeletonPbrTechniqueLibrary() {}

// Each call makes a new, independent library. No pointer to it is kept here, so the caller has to
// delete it, and doing so through the returned type relies on TechniqueLibrary having a virtual
// destructor.
TechniqueLibrary* CreateRendererTechniqueLibrary() { return new RendererTechniqueLibrary(); }

// Ownership passes to the caller as with the renderer factory. A program that needs techniques
// from both tables needs one library of each kind, because neither falls back to the other.
TechniqueLibrary* CreateSkeletonPbrTechniqueLibrary() { return new SkeletonPbrTechniqueLibrary(); }

// Returns the same class as CreateRendererTechniqueLibrary, so model and building techniques come
// from the renderer tables and a change to those routes affects both factories. The two results
// are still separate objects, each to be deleted by its caller.
TechniqueLibrary* CreateModelBuildingTechniqueLibrary() { return new RendererTechniqueLibrary(); }

}  // namespace vitrel
