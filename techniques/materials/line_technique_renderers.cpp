/*
 * Copies line records into the uniforms of the line techniques at draw time. Each constructor only
 * picks a stream count and a technique id, which MaterialRendererBase::Initialize applies later.
 * For a draw, BindParameters finds the pass and calls the kind's BindMaterial, which casts the
 * record to the kind's own type and writes it by block and member index. The kinds differ in how
 * they fill the width vector and in which pixel members they bind, so a record field matters only
 * where a BindMaterial passes it on.
 */
#include "techniques/materials/line_technique_renderers.h"

#include "techniques/renderer_technique_library.h"

namespace vitrel {

namespace {

// Blocks of the pass parameter set.
constexpr uint32_t kVertexBlock = 0;
// Pixel members have no shared numbering, so the bindings below write them as literals: the hdr
// exponent is member 1 for the broad line, 2 for the gradient kinds and 0 for the double-offset
// kind.
constexpr uint32_t kPixelBlock = 1;

// Members of the vertex stages: every line stage starts with the matrix and
// the width vector; the arrow band's has the texture step third.
constexpr uint32_t kMemberMvp = 0;
constexpr uint32_t kMemberWidth = 1;
constexpr uint32_t kMemberVStep = 2;

// Stream counts of the kinds.
constexpr uint8_t kBroadLineStreams = 2;
constexpr uint8_t kBroadLine3DStreams = 3;
constexpr uint8_t kColorStreams = 2;
constexpr uint8_t kArrayColorStreams = 3;
constexpr uint8_t kGradientStreams = 4;
constexpr uint8_t kDoubleOffsetStreams = 5;
constexpr uint8_t kArrowBordStreams = 5;

// Both values have the same magnitude, so the switch travels in the sign of the fourth gradient
// component alone.
constexpr float kBrightOn = 0.5f;
constexpr float kBrightOff = -0.5f;

// (width x width scale, 0, 0, 0): the width vector of the kinds whose
// technique reads its first component only.
void PlainWidth(const LineMaterialParam* line, float out[4]) {
  // Width 6 with scale 2 gives (12, 0, 0, 0). LineMaterialParam::WidthUniform would also pass on
  // width_param[2], which defaults to 1, so the two are not interchangeable.
  out[0] = line->width_param[0] * line->width_param[1];
  // The callers hand in an uninitialised array and bind it as a four-component vector, so the
  // unused components have to be written too.
  out[1] = out[2] = out[3] = 0.0f;
}

// The vertex half of the kinds that need all three width terms. The double-offset and arrow kinds
// bind the same two members themselves, with PlainWidth in place of WidthUniform.
void BindMatrixAndWidth(TechniquePass* pass, LineMaterialParam* line) {
  float width[4];
  line->WidthUniform(width);
  MaterialSetMatrix4(pass, kVertexBlock, kMemberMvp, line->mvp_matrix);
  MaterialSetVector(pass, kVertexBlock, kMemberWidth, width);
}

}  // namespace

// --- records --------------------------------------------------------------------------

GradientLineMaterialParam::GradientLineMaterialParam() {
  // The colour is inherited and starts as (0, 0, 0, 0) in LineMaterialParam, so the white default
  // has to be assigned here, after the base is built.
  for (float& c : color) c = 1.0f;
}

GradientLineMaterialParam::~GradientLineMaterialParam() {}

ArrowBordLineMaterialParam::ArrowBordLineMaterialParam() {}

ArrowBordLineMaterialParam::~ArrowBordLineMaterialParam() {}

// Packs four separate fields into the single vector the pixel stage takes. An untouched record
// gives (0, 1, 0, 0.5); clearing the bright switch changes only the last component, to -0.5.
void ArrowBordLineMaterialParam::GradientUniform(float out[4]) const {
  out[0] = gradient_start;
  out[1] = gradient_end;
  out[2] = gradient_strength;
  out[3] = bright ? kBrightOn : kBrightOff;
}

// --- base -----------------------------------------------------------------------------

LineTechniqueRenderer::LineTechniqueRenderer(uint8_t stream_count, const uint64_t* technique_id)
    : ParamMaterialRenderer(StreamKind(stream_count, technique_id), nullptr) {}

LineTechniqueRenderer::~LineTechniqueRenderer() {}

// --- TECH_BROADLINE, TECH_BROADLINE_3D -------------------------------------------------

BroadLineMaterialRenderer::BroadLineMaterialRenderer()
    : LineTechniqueRenderer(kBroadLineStreams, &renderer_tech::TECH_BROADLINE) {}

// Lets a derived kind keep this BindMaterial while changing streams and technique, which holds
// only as long as its technique has the same member layout.
BroadLineMaterialRenderer::BroadLineMaterialRenderer(uint8_t stream_count, const uint64_t* technique_id)
    : LineTechniqueRenderer(stream_count, technique_id) {}

BroadLineMaterialRenderer::~BroadLineMaterialRenderer() {}

void BroadLineMaterialRenderer::BindMaterial(TechniquePass* pass, maco::MaterialParam* param) {
  // The cast is unchecked. It holds because ParamMaterialRenderer::CreateRenderState makes the
  // record; a subclass that overrides it must still return a LineMaterialParam or a class derived
  // from it.
  auto* line = static_cast<LineMaterialParam*>(param);
  BindMatrixAndWidth(pass, line);
  MaterialSetVector(pass, kPixelBlock, 0, line->color);
  MaterialSetFloat(pass, kPixelBlock, 1, &line->hdr_exponent);
}

BroadLine3DMaterialRenderer::BroadLine3DMaterialRenderer()
    : BroadLineMaterialRenderer(kBroadLine3DStreams, &renderer_tech::TECH_BROADLINE_3D) {}

BroadLine3DMaterialRenderer::~BroadLine3DMaterialRenderer() {}

// --- TECH_BROADLINE_3D_COLOR -----------------------------------------------------------

BroadLine3DColorMaterialRenderer::BroadLine3DColorMaterialRenderer()
    : LineTechniqueRenderer(kColorStreams, &renderer_tech::TECH_BROADLINE_3D_COLOR) {}

BroadLine3DColorMaterialRenderer::~BroadLine3DColorMaterialRenderer() {}

// Binds no hdr exponent, so setting that field in this kind's record has no effect on the draw.
void BroadLine3DColorMaterialRenderer::BindMaterial(TechniquePass* pass, maco::MaterialParam* param) {
  auto* line = static_cast<LineMaterialParam*>(param);
  BindMatrixAndWidth(pass, line);
  MaterialSetVector(pass, kPixelBlock, 0, line->color);
}

// --- TECH_BROADLINE_3D_ARRAY_COLOR -----------------------------------------------------

BroadLine3DArrayColorMaterialRenderer::BroadLine3DArrayColorMaterialRenderer()
    : LineTechniqueRenderer(kArrayColorStreams, &renderer_tech::TECH_BROADLINE_3D_ARRAY_COLOR) {}

BroadLine3DArrayColorMaterialRenderer::~BroadLine3DArrayColorMaterialRenderer() {}

// Writes the same members as the broad-line kind but does not derive from it, so a change to one
// binding has to be repeated in the other.
void BroadLine3DArrayColorMaterialRenderer::BindMaterial(TechniquePass* pass, maco::MaterialParam* param) {
  auto* line = static_cast<LineMaterialParam*>(param);
  BindMatrixAndWidth(pass, line);
  MaterialSetVector(pass, kPixelBlock, 0, line->color);
  MaterialSetFloat(pass, kPixelBlock, 1, &line->hdr_exponent);
}

// --- gradient kinds --------------------------------------------------------------------

BroadLine3DColorGradientMaterialRenderer::BroadLine3DColorGradientMaterialRenderer()
    : ParamMaterialRenderer(kGradientStreams, &renderer_tech::TECH_BROADLINE_3D_COLOR_GRADIENT) {}

// Reaches LineTechniqueRenderer's constructor through the inherited constructors of
// ParamMaterialRenderer. That layer also overrides CreateRenderState, so GetLineParam and
// GetGradientParam return the same gradient record under two types.
BroadLine3DColorGradientMaterialRenderer::BroadLine3DColorGradientMaterialRenderer(uint8_t stream_count,
                                                                                   const uint64_t* technique_id)
    : ParamMaterialRenderer(stream_count, technique_id) {}

BroadLine3DColorGradientMaterialRenderer::~BroadLine3DColorGradientMaterialRenderer() {}

void BroadLine3DColorGradientMaterialRenderer::BindMaterial(TechniquePass* pass, maco::MaterialParam* param) {
  auto* line = static_cast<GradientLineMaterialParam*>(param);
  BindMatrixAndWidth(pass, line);
  MaterialSetVector(pass, kPixelBlock, 0, line->color);
  // The gradient takes member 1 here, which moves the hdr exponent to member 2.
  MaterialSetVector(pass, kPixelBlock, 1, line->gradient);
  MaterialSetFloat(pass, kPixelBlock, 2, &line->hdr_exponent);
}

BroadLine3DTextureGradientMaterialRenderer::BroadLine3DTextureGradientMaterialRenderer()
    : BroadLine3DColorGradientMaterialRenderer(kGradientStreams, &renderer_tech::TECH_BROADLINE_3D_TEXTURE_GRADIENT) {}

BroadLine3DTextureGradientMaterialRenderer::~BroadLine3DTextureGradientMaterialRenderer() {}

// --- TECH_DOUBLE_OFFSET_BROADLINE ------------------------------------------------------

DoubleOffsetBroadLineMaterialRenderer::DoubleOffsetBroadLineMaterialRenderer()
    : LineTechniqueRenderer(kDoubleOffsetStreams, &renderer_tech::TECH_DOUBLE_OFFSET_BROADLINE) {}

DoubleOffsetBroadLineMaterialRenderer::~DoubleOffsetBroadLineMaterialRenderer() {}

// The record's colour, v scale and v offset are not bound by this kind; only the matrix, the
// scaled width and the exponent reach the technique.
void DoubleOffsetBroadLineMaterialRenderer::BindMaterial(TechniquePass* pass, maco::MaterialParam* param) {
  auto* line = static_cast<LineMaterialParam*>(param);
  float width[4];
  PlainWidth(line, width);
  MaterialSetMatrix4(pass, kVertexBlock, kMemberMvp, line->mvp_matrix);
  MaterialSetVector(pass, kVertexBlock, kMemberWidth, width);
  MaterialSetFloat(pass, kPixelBlock, 0, &line->hdr_exponent);
}

// --- TECH_ARROW_BORD_LINE, TECH_ARROW_BORD_LINE_BLOOM ----------------------------------

ArrowBordLineMaterialRenderer::ArrowBordLineMaterialRenderer(bool bloom)
    : ParamMaterialRenderer(kArrowBordStreams,
                            bloom ? &renderer_tech::TECH_ARROW_BORD_LINE_BLOOM : &renderer_tech::TECH_ARROW_BORD_LINE),
      bloom_(bloom) {}

ArrowBordLineMaterialRenderer::~ArrowBordLineMaterialRenderer() {}

// Serves both techniques with one set of bindings and never looks at bloom_. The choice is fixed
// at construction, where it selects the id variable that Initialize reads.
void ArrowBordLineMaterialRenderer::BindMaterial(TechniquePass* pass, maco::MaterialParam* param) {
  auto* arrow = static_cast<ArrowBordLineMaterialParam*>(param);
  float width[4];
  float gradient[4];
  PlainWidth(arrow, width);
  // Packed at each bind, so changes to the start, end, strength or bright fields show up at the
  // next draw without a separate update call.
  arrow->GradientUniform(gradient);
  MaterialSetMatrix4(pass, kVertexBlock, kMemberMvp, arrow->mvp_matrix);
  MaterialSetVector(pass, kVertexBlock, kMemberWidth, width);
  // The third vertex member, bound by no other kind here. The record's inherited colour is not
  // bound at all.
  MaterialSetFloat(pass, kVertexBlock, kMemberVStep, &arrow->texture_step);
  MaterialSetVector(pass, kPixelBlock, 0, gradient);
  MaterialSetFloat(pass, kPixelBlock, 1, &arrow->hdr_exponent);
}

}  // namespace vitrel
