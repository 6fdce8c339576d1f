/*
 * Turns the laid-out glyph runs of one label into quads in screen pixels and queues them through a
 * card text object kept per draw record. A draw settles the renderer and viewport first, then
 * fills the member scratch lists with glyphs, keys and corners and compares them with what the
 * kept text was built from. Equal input queues the finished renderers again, other input builds
 * them anew. The scratch lists are shared by all labels, so draws must come one at a time.
 */
#include "labels/line/line_label_text_renderer.h"

#include <math.h>
#include <string.h>

#include <iterator>
#include <utility>

#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/camera.h"

namespace veld {

namespace {

constexpr size_t kQuadFloats = 12;
constexpr float kAxisEpsilon = 1e-8f;

// The unit vector from a to b and its length (0 and (0, 0) when they
// coincide).
float Axis(const vitrel::Vector3f& a, const vitrel::Vector3f& b, float* ux, float* uy) {
  const float dx = b.x - a.x;
  const float dy = b.y - a.y;
  const float length = sqrtf(dx * dx + dy * dy);
  *ux = length > kAxisEpsilon ? dx / length : 0.0f;
  *uy = length > kAxisEpsilon ? dy / length : 0.0f;
  return length;
}

// The layout pass's own camera goes before the framework's. An empty viewport counts as none,
// because the clip transform divides by both sizes.
bool Viewport(vitrel::LayoutParameter* lp, float* width, float* height) {
  vitrel::Camera* camera = lp->GetCamera();
  if (camera == nullptr && lp->GetFramework() != nullptr) camera = lp->GetFramework()->GetCamera();
  if (camera == nullptr) return false;
  *width = static_cast<float>(camera->GetViewport().width);
  *height = static_cast<float>(camera->GetViewport().height);
  return *width > 0.0f && *height > 0.0f;
}

}  // namespace

LineLabelTextRenderer::LineLabelTextRenderer(int32_t engineId, RendererSource source)
    : engineId_(engineId), source_(std::move(source)) {}

LineLabelTextRenderer::LineLabelTextRenderer(int32_t engineId, glyph::RenderRS* renderer)
    : LineLabelTextRenderer(engineId, [renderer] { return renderer; }) {}

LineLabelTextRenderer::~LineLabelTextRenderer() = default;

void LineLabelTextRenderer::GlyphQuad(const veld::LineGlyphBox& box, const float local[4], float across,
                                      float out[12]) {
  // Box corners: 0 and 1 along the top edge, 2 and 3 along the bottom one.
  const vitrel::Vector3f* c = box.corners;
  const float cx = (c[0].x + c[1].x + c[2].x + c[3].x) / 4.0f;
  const float cy = (c[0].y + c[1].y + c[2].y + c[3].y) / 4.0f;
  float ux = 0.0f, uy = 0.0f, vx = 0.0f, vy = 0.0f;
  // Coinciding corners give a zero axis, which folds the quad onto the box centre in that
  // direction instead of dividing by zero.
  Axis(c[0], c[1], &ux, &uy);
  Axis(c[0], c[2], &vx, &vy);
  // Top left, bottom left, bottom right, top right.
  const float top = local[1] - across;
  // Both edges shift together, so the glyph keeps its height. With an upright box centred at (100,
  // 50), a local of (-4, -6, 4, 6) and an across of 3, top is -9 and bottom 3, and the top left
  // corner lands at (96, 41).
  const float bottom = local[3] - across;
  const float corner[4][2] = {{local[0], top}, {local[0], bottom}, {local[2], bottom}, {local[2], top}};
  for (int32_t k = 0; k < 4; ++k) {
    out[k * 3] = cx + corner[k][0] * ux + corner[k][1] * vx;
    out[k * 3 + 1] = cy + corner[k][0] * uy + corner[k][1] * vy;
    out[k * 3 + 2] = 0.0f;
  }
}

void LineLabelTextRenderer::GlyphRect(const glyph::TextLayoutGlyph& glyph, float scale, float out[4]) {
  // The glyph's line cell (its advance by the font's height) is centred;
  // the glyph's quad keeps its place in that cell, so glyphs share a
  // baseline.
  const float width = glyph.metrics.w * scale;
  const float height = glyph.metrics.h * scale;
  // A glyph without an advance is centred by its own width. For an advance of 20, x of 2, width of
  // 16 and scale of 0.5, left is (2 - 10) * 0.5 = -4 and right is -4 + 8 = 4.
  const float cellWidth = glyph.advance > 0.0f ? glyph.advance : glyph.metrics.w;
  const float cellHeight = glyph.fontMetrics.ht;
  out[0] = (glyph.x - cellWidth / 2.0f) * scale;
  out[1] = cellHeight > 0.0f ? (glyph.y - cellHeight / 2.0f) * scale : -height / 2.0f;
  out[2] = out[0] + width;
  out[3] = out[1] + height;
}

LineLabelTextRenderer::KeptText& LineLabelTextRenderer::KeptFor(vitrel::LayoutParameter* lp,
                                                                const veld::LineLabelGlyphDraw& draw) {
  vitrel::Framework* framework = lp->GetFramework();
  const int64_t frame = framework != nullptr ? framework->GetFrameRecord().logic_frame_count : 0;
  if (frame != frame_) {
    // frame_ still holds the last frame that drew here. On the first draw of frame 10 after frame
    // 9, texts last used in frame 8 go and those of frame 9 stay, so a label drawn in every frame
    // keeps its text.
    for (auto it = kept_.begin(); it != kept_.end();) {
      it = it->second->frame < frame_ ? kept_.erase(it) : std::next(it);
    }
    frame_ = frame;
  }
  std::unique_ptr<KeptText>& kept = kept_[&draw];
  if (kept == nullptr) {
    kept = std::make_unique<KeptText>();
    kept->text.setEngine(engineId_, renderer_);
  }
  kept->frame = frame;
  return *kept;
}

bool LineLabelTextRenderer::DrawLineGlyphs(vitrel::LayoutParameter* lp, const veld::LineLabelGlyphDraw& draw) {
  glyph::RenderRS* renderer = source_ ? source_() : nullptr;
  if (renderer != renderer_) {
    // Another renderer: its atlas holds other glyphs.
    renderer_ = renderer;
    // Each kept text was bound to the old renderer by setEngine when it was made, so it cannot be
    // carried over.
    kept_.clear();
  }
  if (renderer_ == nullptr || lp == nullptr || draw.boxes == nullptr) return false;
  float screenWidth = 0.0f;
  float screenHeight = 0.0f;
  if (!Viewport(lp, &screenWidth, &screenHeight)) return false;
  // The text parameters carry half the glyphs' pixel size.
  const float size = draw.params.fontSize > 0.0f ? 2.0f * draw.params.fontSize : draw.params.baseSize;
  const float scale = draw.params.baseSize > 0.0f ? size / draw.params.baseSize : 1.0f;
  glyphs_.clear();
  glyphKeys_.clear();
  corners_.clear();
  float quad[kQuadFloats];
  for (size_t i = 0; i < draw.runs.size(); ++i) {
    const veld::LineGlyphRun* run = draw.runs[i];
    // Skipped runs leave no gap in the scratch lists, while boxes and across are still indexed by
    // run, so both need an entry for every run.
    if (run == nullptr || !run->laidOut) continue;
    float local[4];
    GlyphRect(run->glyph, scale, local);
    GlyphQuad(draw.boxes[i], local, draw.across != nullptr ? draw.across[i] : 0.0f, quad);
    glyphs_.push_back(run->glyph);
    glyphKeys_.push_back(static_cast<uint64_t>(run->glyph.fontCode) << 32 | run->glyph.character.getCode());
    corners_.insert(corners_.end(), quad, quad + kQuadFloats);
  }
  // Leaving before KeptFor means a label without glyphs neither gets a kept text nor renews the
  // frame of one it has.
  if (glyphs_.empty()) return false;
  zrc::CardTextStyle style;
  style.s0 = draw.params.baseSize;
  style.s1 = size;
  style.fillColor = draw.params.fillColor;
  style.borderColor = draw.params.borderColor;
  style.borderWidth = 2.0f * draw.params.borderWidth;
  // Pixels (y down) to clip space.
  vitrel::Matrix4x4f transform = vitrel::Matrix4x4f::Identity();
  // For a 1000 pixel wide viewport, x = 0 maps to -1, 500 to 0 and 1000 to 1; y runs the other
  // way, from 1 at the top to -1 at the bottom.
  transform.m[0] = 2.0f / screenWidth;
  transform.m[5] = -2.0f / screenHeight;
  transform.m[12] = -1.0f;
  transform.m[13] = 1.0f;
  KeptText& kept = KeptFor(lp, draw);
  const float inputs[6] = {style.s0, style.s1, style.borderWidth, draw.alpha, screenWidth, screenHeight};
  const uint32_t colors[2] = {style.fillColor, style.borderColor};
  // The same text in the same place: the renderers built for it are queued
  // again. A build that left a glyph out (its raster not made yet) is made
  // again until every glyph is in.
  if (kept.built && kept.text.builtFromCurrentAtlas() && kept.glyphKeys == glyphKeys_ && kept.corners == corners_ &&
      memcmp(kept.inputs, inputs, sizeof inputs) == 0 && memcmp(kept.colors, colors, sizeof colors) == 0 &&
      kept.text.lastBuildPlacedAll()) {
    kept.text.queueProduced(lp);
    return true;
  }
  // Cleared before the build, so a build that yields no batches is tried again at the next draw
  // and never taken for a finished one.
  kept.built = false;
  kept.text.reset();
  kept.text.buildPositioned(glyphs_, corners_, &style, transform, draw.alpha);
  if (kept.text.batches().empty() && kept.text.colorBatches().empty()) return false;
  kept.text.produceRenderers(lp);
  kept.built = true;
  kept.glyphKeys = glyphKeys_;
  kept.corners = corners_;
  memcpy(kept.inputs, inputs, sizeof inputs);
  memcpy(kept.colors, colors, sizeof colors);
  return true;
}

}  // namespace veld
