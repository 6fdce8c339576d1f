/*
 * Fills the shader inputs of the sky, heat map, exploration ring and shield techniques, each drawn
 * from one vertex stream. A renderer's constructor settles its kind through OneStreamKind, except
 * that the sky leaves the technique id null until Initialize picks one. BindMaterial then hands
 * the renderer's own record to the technique by block and member index, so those numbers have to
 * follow the technique's member order. The heat map also gates drawing through IsReady.
 */
#include "techniques/materials/sky_heatmap_navi_renderers.h"

#include "render/system/render_system.h"
#include "render/system/technique.h"
#include "techniques/renderer_technique_library.h"

namespace vitrel {

namespace {

MaterialKind OneStreamKind(const uint64_t* technique_id, bool recording_release) {
  MaterialKind kind = StreamKind(1, technique_id);
  kind.recording_release = recording_release;
  return kind;
}

}  // namespace

// --- sky ----------------------------------------------------------------------------------

SkyMaterialParam::SkyMaterialParam() {
  // The matrix arrays have no initializers in the class, so without these calls a fresh record
  // would bind indeterminate values.
  maco::SetIdentityMatrix(view_matrix);
  maco::SetIdentityMatrix(projection_matrix);
}

SkyMaterialParam::~SkyMaterialParam() {}

// The technique is chosen in Initialize.
SkyMaterialRenderer::SkyMaterialRenderer() : ParamMaterialRenderer(OneStreamKind(nullptr, false), nullptr) {}

SkyMaterialRenderer::~SkyMaterialRenderer() {}

// An initialized renderer returns at once, which keeps its technique fixed. When the base fails,
// no technique is chosen, and a later call tries again with the flag as it is then.
bool SkyMaterialRenderer::Initialize(RenderSystem* render_system) {
  if (IsInitialized()) return true;
  if (!MaterialRendererBase::Initialize(render_system)) return false;
  const uint64_t id = static_sky_ != 0 ? renderer_tech::TECH_STATICSKY : renderer_tech::TECH_SKY;
  if (id != state_.GetTechniqueId()) state_.SetTechniqueId(id);
  return true;
}

void SkyMaterialRenderer::BindMaterial(TechniquePass* pass, maco::MaterialParam* param) {
  SkyMaterialParam* sky = static_cast<SkyMaterialParam*>(param);
  MaterialSetMatrix4(pass, 0, 0, sky->view_matrix);
  MaterialSetMatrix4(pass, 0, 1, sky->projection_matrix);
  // This test reads the flag at each bind, not the technique chosen in Initialize, so the flag has
  // to keep its value from then on for the two to agree.
  if (static_sky_ == 0) MaterialSetVector(pass, 1, 0, sky->sun);
}

// --- heat map -------------------------------------------------------------------------

HeatMapMaterialParam::HeatMapMaterialParam() {}

HeatMapMaterialParam::~HeatMapMaterialParam() {}

HeatMapMaterialRenderer::HeatMapMaterialRenderer()
    : ParamMaterialRenderer(OneStreamKind(&renderer_tech::TECH_HEATMAP, false), nullptr) {}

HeatMapMaterialRenderer::~HeatMapMaterialRenderer() {}

bool HeatMapMaterialRenderer::IsReady(RenderDrawParameter* parameter) {
  (void)parameter;
  // The answer depends on the record alone. Two columns and two rows are the smallest grid that
  // passes: with one column the spacing would divide the box size by 1 - 1 = 0.
  const HeatMapMaterialParam* heat = GetHeatMapParam();
  // Written so that a NaN count is refused as well.
  return heat->heat_params[2] >= 2.0f && heat->heat_params[3] >= 2.0f;
}

void HeatMapMaterialRenderer::BindMaterial(TechniquePass* pass, maco::MaterialParam* param) {
  HeatMapMaterialParam* heat = static_cast<HeatMapMaterialParam*>(param);
  MaterialSetVector(pass, 0, 0, heat->heat_params);
  MaterialSetVector(pass, 0, 1, heat->position_box);
  MaterialSetVector(pass, 0, 2, heat->height_bezier);
  // The matrix sits at member 3 here, behind the three vectors, not at member 0 as in the ring and
  // shield.
  MaterialSetMatrix4(pass, 0, 3, heat->mvp_matrix);
  MaterialSetArray(pass, 1, 0, heat->gradient, sizeof(heat->gradient));
  MaterialSetVector2(pass, 1, 1, heat->slope_alpha);
}

// --- exploration ring -----------------------------------------------------------------

NaviExploreMaterialParam::NaviExploreMaterialParam() { maco::SetIdentityMatrix(ring_mvp_matrix); }

NaviExploreMaterialParam::~NaviExploreMaterialParam() {}

NaviExploreMaterialRenderer::NaviExploreMaterialRenderer(RefCounted* held)
    : ParamMaterialRenderer(OneStreamKind(&renderer_tech::TECH_NAVI_EXPLORE, true), held) {}

NaviExploreMaterialRenderer::~NaviExploreMaterialRenderer() {}

void NaviExploreMaterialRenderer::BindMaterial(TechniquePass* pass, maco::MaterialParam* param) {
  NaviExploreMaterialParam* ring = static_cast<NaviExploreMaterialParam*>(param);
  // The ring is placed by its own matrix; setting the inherited mvp_matrix has no effect on this
  // bind.
  MaterialSetMatrix4(pass, 0, 0, ring->ring_mvp_matrix);
  MaterialSetFloat(pass, 1, 0, &ring->ring_radius);
  MaterialSetFloat(pass, 1, 1, &ring->inner_radius);
  MaterialSetFloat(pass, 1, 2, &ring->middle_radius);
  MaterialSetFloat(pass, 1, 3, &ring->animation_alpha);
  MaterialSetFloat(pass, 1, 4, &ring->wave_period);
  MaterialSetFloat(pass, 1, 5, &ring->wave_amp);
  MaterialSetFloat(pass, 1, 6, &ring->wave_ratio);
  MaterialSetFloat(pass, 1, 7, &ring->time);
  MaterialSetVector(pass, 1, 8, ring->highlight_color);
  MaterialSetVector(pass, 1, 9, ring->base_color);
}

// --- shield ---------------------------------------------------------------------------

NaviShieldMaterialParam::NaviShieldMaterialParam() {
  maco::SetIdentityMatrix(model_matrix);
  maco::SetIdentityMatrix(shield_mvp_matrix);
}

NaviShieldMaterialParam::~NaviShieldMaterialParam() {}

NaviShieldMaterialRenderer::NaviShieldMaterialRenderer(RefCounted* held)
    : ParamMaterialRenderer(OneStreamKind(&renderer_tech::TECH_NAVI_SHIELD, true), held) {}

NaviShieldMaterialRenderer::~NaviShieldMaterialRenderer() {}

void NaviShieldMaterialRenderer::BindMaterial(TechniquePass* pass, maco::MaterialParam* param) {
  NaviShieldMaterialParam* shield = static_cast<NaviShieldMaterialParam*>(param);
  // The record declares the model matrix first, but the technique takes the combined matrix as
  // member 0. Swapping the two would still compile, since both are arrays of 16 floats.
  MaterialSetMatrix4(pass, 0, 0, shield->shield_mvp_matrix);
  MaterialSetMatrix4(pass, 0, 1, shield->model_matrix);
  MaterialSetFloat(pass, 1, 0, &shield->time);
  MaterialSetFloat(pass, 1, 1, &shield->inner_width);
  MaterialSetFloat(pass, 1, 2, &shield->animation_alpha);
  MaterialSetVector(pass, 1, 3, shield->main_color);
  MaterialSetVector(pass, 1, 4, shield->highlight_color);
  MaterialSetVector(pass, 1, 5, shield->camera_dir);
  MaterialSetFloat(pass, 1, 6, &shield->height);
  MaterialSetFloat(pass, 1, 7, &shield->upper_height);
  MaterialSetFloat(pass, 1, 8, &shield->under_height);
}

}  // namespace vitrel
