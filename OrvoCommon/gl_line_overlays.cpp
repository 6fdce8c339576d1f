/*
 * Turns line and polygon properties into draw calls. Setters record state and mark it dirty, and
 * nothing reaches a renderer until Draw. The polyline Draw picks a renderer, pushes what changed
 * and clears the marks. The polygon Draw caches a ring per zoom, clips and triangulates it, then
 * fills it and strokes it through an embedded polyline. Holes are nested polygon overlays drawn
 * twice, first into the stencil and later as outlines. Options and a map context must be set
 * before a polygon draws.
 */
#include "OrvoCommon/gl_line_overlays.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/line/gl_line_list_renderers.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/style/sdk_map_state.h"

using namespace orvo_common;

namespace {

// Stores `value` when it differs; true when it did.
template <class T>
bool StoreIfChanged(T& held, const T& value) {
  if (held == value) return false;
  held = value;
  return true;
}

}  // namespace

bool GLLineOptions::CrossesWorldEdge() const {
  // Left plus width is the east edge; a line ending exactly on the world's edge does not count as
  // crossing.
  return GetBounds().left + GetBounds().width > orvo_common::kWorldWidthLevel20;
}

GLPolylineOptions::GLPolylineOptions(int32_t typeCode) : GLLineOptions(typeCode) {}

void GLPolylineOptions::SetPoints(const double* xy, int32_t count, bool copy) {
  Note("SetPoints");
  GLOverlayOptions::SetPoints(xy, count, copy);
}

void GLPolylineOptions::SetSegmentIndexes(std::vector<int32_t> indexes) {
  Note("SetSegmentIndexes");
  segmentIndexes_ = std::move(indexes);
  // Set even when the new list equals the old one. It is cleared only when a list renderer takes
  // the indexes, so it can stay pending while another kind draws.
  segmentIndexesChanged_ = true;
}

GLPolygonOptions::GLPolygonOptions(int32_t typeCode) : GLOverlayOptions(typeCode) {}

void GLPolygonOptions::SetPoints(const double* xy, int32_t count, bool copy) {
  Note("SetPoints");
  GLOverlayOptions::SetPoints(xy, count, copy);
}

void GLPolygonOptions::SetHoles(std::vector<Hole> holes) {
  Note("SetHoles");
  holes_ = std::move(holes);
  // The next polygon Draw sees this flag and rebuilds its hole overlays, whose options were given
  // pointers into the previous list.
  holesChanged_ = true;
}

GLPolylineOverlay::GLPolylineOverlay() : renderer_(std::make_unique<GLLineRenderer>()) {}

GLPolylineOverlay::~GLPolylineOverlay() = default;

void GLPolylineOverlay::SetUseTexture(bool use) {
  Note("SetUseTexture");
  // No redraw is requested here; SelectRenderer reads the flag at the next Draw.
  useTexture_ = use;
}

void GLPolylineOverlay::SetGradient(bool gradient) {
  Note("SetGradient");
  if (!StoreIfChanged(gradient_, gradient)) return;
  SetChangeBits(kPolylineDirtyGradient);
  RequestRedraw();
}

void GLPolylineOverlay::SetBuilderFlag(bool flag) {
  Note("SetBuilderFlag");
  if (StoreIfChanged(builderFlag_, flag)) RequestRedraw();
}

void GLPolylineOverlay::SetUseEngine(bool use) {
  Note("SetUseEngine");
  // No dirty bit is needed: a changed renderer kind makes Draw push all the state anyway.
  if (StoreIfChanged(useEngine_, use)) RequestRedraw();
}

void GLPolylineOverlay::SetClosed(bool closed) {
  Note("SetClosed");
  if (!StoreIfChanged(closed_, closed)) return;
  SetChangeBits(kPolylineDirtyClosed);
  RequestRedraw();
}

void GLPolylineOverlay::SetColorList(std::vector<ColorF> colors) {
  Note("SetColorList");
  // The list is not compared with the held one, so each call marks it dirty and asks for a redraw.
  colorList_ = std::move(colors);
  SetChangeBits(kPolylineDirtyColorList);
  RequestRedraw();
}

void GLPolylineOverlay::SetTextureList(std::vector<ImageRef> textures) {
  Note("SetTextureList");
  textureList_ = std::move(textures);
  SetChangeBits(kPolylineDirtyTextureList);
  RequestRedraw();
}

void GLPolylineOverlay::SetErase(bool visible, const ColorF& color, ImageRef image) {
  Note("SetErase");
  // Images compare by pointer, so a new image with identical pixels still counts as a change.
  if (visible == eraseVisible_ && color == eraseColor_ && image == eraseTexture_) return;
  eraseVisible_ = visible;
  eraseColor_ = color;
  eraseTexture_ = std::move(image);
  SetChangeBits(kPolylineDirtyErase);
  RequestRedraw();
}

void GLPolylineOverlay::SetMapContext(GLOverlayMapContext* context) {
  GLOverlay::SetMapContext(context);
  // The renderer keeps its own context pointer, so it must follow each change; SelectRenderer does
  // the same for a renderer it creates.
  renderer_->SetMapContext(context);
}

void GLPolylineOverlay::Release() {
  renderer_->ReleaseResources();
  // The renderer now has no context. Call SetMapContext before drawing again, as the polygon does
  // for its outlines.
  renderer_->SetMapContext(nullptr);
}

bool GLPolylineOverlay::HitTest(double x, double y, double tolerance) const {
  if (IsHidden()) return false;
  // The renderer answers from the points the last Draw gave it, so points set since then are not
  // tested yet.
  return renderer_->HitTest(x, y, tolerance);
}

bool GLPolygonOverlay::HitTest(double x, double y, double z) const {
  (void)z;
  if (IsHidden() || stencilRole_ != kRoleNormal) return false;
  // Options of another kind give null here and therefore no hit.
  const auto* options = dynamic_cast<const GLPolygonOptions*>(GetOptions());
  if (options == nullptr || !pointInPolygon(options->Points(), options->PointCount(), x, y)) return false;
  for (const GLPolygonOptions::Hole& hole : options->Holes()) {
    if (pointInPolygon(hole.xy.data(), hole.PointCount(), x, y)) return false;
  }
  return true;
}

// Chooses by priority: engine, then texture list, then single texture, then colour list. The
// texture choices count only with useTexture_ set. With three colours, one texture and an empty
// texture list, the flag on gives the single renderer and the flag off gives the colour list one.
bool GLPolylineOverlay::SelectRenderer() {
  int32_t kind = kLineRendererSingle;
  if (useEngine_) {
    kind = kLineRendererEngine;
  } else {
    kind = colorList_.empty() ? kLineRendererSingle : kLineRendererColorList;
    if (useTexture_) {
      if (!textureList_.empty()) {
        kind = kLineRendererTextureList;
      } else if (GetTexture()) {
        kind = kLineRendererSingle;
      }
    }
  }
  // Keeping the renderer for an unchanged kind preserves the state pushed to it, which lets Draw
  // send only differences.
  if (kind == rendererKind_) return false;
  switch (kind) {
    case kLineRendererColorList:
      renderer_ = std::make_unique<GLMultiColorLineRenderer>();
      break;
    case kLineRendererTextureList:
      renderer_ = std::make_unique<GLTextureListLineRenderer>();
      break;
    case kLineRendererEngine:
      renderer_ = std::make_unique<GLEngineLineRenderer>();
      break;
    default:
      renderer_ = std::make_unique<GLLineRenderer>();
      break;
  }
  // The new renderer has none of the overlay's state yet; returning true tells Draw to push
  // everything.
  renderer_->SetMapContext(GetMapContext());
  rendererKind_ = kind;
  return true;
}

void GLPolylineOverlay::Draw() {
  auto* options = dynamic_cast<GLPolylineOptions*>(GetOptions());
  // The negated alpha test also rejects NaN. Returning here leaves the dirty marks set, so changes
  // made while the line is hidden are pushed once it draws again.
  if (IsHidden() || GetWidth() <= 0.0 || !(GetAlpha() > 0.0f) || options == nullptr || options->PointCount() < 2) {
    return;
  }
  // This must run before the raw pointer is taken, since it may destroy the old renderer.
  const bool changed = SelectRenderer();
  GLLineRenderer* r = renderer_.get();
  if (changed || options->PointsChanged()) {
    r->SetPoints(options->Points(), options->PointCount());
    options->ClearPointsChanged();
  }
  const uint32_t bits = ShapeDirtyBits();
  // A property goes out when its bit is set or the renderer is new; a recolour alone sends the
  // colour but not the cap or join.
  auto take = [&](uint32_t bit) { return changed || (bits & bit) != 0; };
  if (take(kShapeDirtyLineCap)) r->SetCapType(GetLineCap());
  if (take(kShapeDirtyLineJoin)) r->SetJoinType(GetLineJoin());
  if (take(kShapeDirtyDashType)) r->SetDashStyle(GetDashType());
  if (take(kShapeDirtyMiterValue)) r->SetMiterLimit(GetMiterValue());
  if (take(kShapeDirtyColor)) r->SetColor(GetColor());
  r->SetReducePoints(IsReducePoints());
  if (take(kPolylineDirtyClosed)) r->SetClosed(closed_);
  if (take(kShapeDirtyFootprintTexture)) r->SetFootprintImage(GetFootprintTexture());
  if (take(kShapeDirtyFootprintGap)) r->SetFootprintGap(GetFootprintGap());
  r->SetShowRangeEnabled(IsShownRangeEnabled());
  if (take(kShapeDirtyShownRange)) r->SetShowRange(GetShownRangeBegin(), GetShownRangeEnd());
  if (take(kPolylineDirtyErase)) {
    EraseSettings erase;
    erase.visible = eraseVisible_;
    erase.color = eraseColor_;
    erase.image = eraseTexture_;
    r->SetErase(erase);
  }
  r->SetCrossesAntimeridian(options->CrossesWorldEdge());
  r->SetOpacity(GetAlpha());
  if (take(kShapeDirtyWidth)) r->SetWidth(GetWidth());

  // The run starts of the lists; arcs carry none.
  auto indexList = [&]() {
    std::vector<int32_t> list = options->SegmentIndexes();
    // Without run indexes the whole line is one run ending at its last point: 5 points give the
    // list {4}.
    if (list.empty()) list.push_back(options->PointCount() - 1);
    options->ClearSegmentIndexesChanged();
    return list;
  };
  const bool listsFollow = options->TypeCode() == kTypePolyline && (changed || options->SegmentIndexesChanged());
  if (rendererKind_ == kLineRendererColorList) {
    // The cast holds because SelectRenderer changes rendererKind_ and renderer_ together.
    auto* colors = static_cast<GLMultiColorLineRenderer*>(r);
    if (listsFollow) colors->SetIndexList(indexList());
    if (take(kPolylineDirtyColorList)) colors->SetColorList(colorList_);
    if (take(kPolylineDirtyGradient)) colors->SetGradient(gradient_);
  } else if (rendererKind_ == kLineRendererTextureList) {
    auto* textures = static_cast<GLTextureListLineRenderer*>(r);
    if (listsFollow) textures->SetIndexList(indexList());
    if (take(kPolylineDirtyTextureList)) textures->SetTextureList(textureList_);
  } else if (take(kShapeDirtyTexture)) {
    r->SetTexture(GetTexture());
  }
  ClearShapeDirtyBits(bits);
  r->Draw();
}

GLEmbeddedPolylineOverlay::GLEmbeddedPolylineOverlay() : options_(std::make_unique<GLPolylineOptions>(kTypePolyline)) {
  // The base gets a raw pointer; options_ keeps ownership for the life of the overlay.
  SetOptions(options_.get());
}

void GLEmbeddedPolylineOverlay::SetPoints(const double* xy, int32_t count, bool copy) {
  options_->SetPoints(xy, count, copy);
}

namespace {

// Point reduction: the cache key of the unreduced ring.
constexpr int32_t kUnreducedKey = 2147483647;
// Below this many vertices all rings share one 16-bit draw.
constexpr size_t kSharedBatchVertices = 32767;
// 65536 vertices have indexes 0 to 65535, exactly the range of uint16_t.
constexpr size_t kMax16BitVertices = 65536;
// The stencil value holes leave.
constexpr uint8_t kHoleStencil = 2;

}  // namespace

GLPolygonOverlay::GLPolygonOverlay()
    : clipper_(std::make_unique<PolygonClipper>()), triangulator_(std::make_unique<PolygonTriangulator>()) {}

GLPolygonOverlay::~GLPolygonOverlay() { Release(); }

void GLPolygonOverlay::SetFillColor(float r, float g, float b, float a) {
  Note("SetFillColor");
  if (StoreIfChanged(fillColor_, ColorF{r, g, b, a})) RequestRedraw();
}

void GLPolygonOverlay::SetUsePolylineStroke(bool use) {
  Note("SetUsePolylineStroke");
  if (StoreIfChanged(usePolylineStroke_, use)) RequestRedraw();
}

void GLPolygonOverlay::Release() {
  // Outlines go before pointsCache_, because they were given pointers into its arrays with copy
  // off. In the same way, holes go before the options they point to.
  for (auto& entry : outlines_) entry.second->Release();
  outlines_.clear();
  for (auto& hole : holes_) hole->Release();
  holes_.clear();
  holeOptions_.clear();
  pointsCache_.clear();
  current_.reset();
}

// Zoom 14.7 gives key 14 with reduction on. Unreduced rings use one key that no real zoom reaches,
// so the two kinds never mix in the maps.
int32_t GLPolygonOverlay::CacheKey() const { return IsReducePoints() ? integerZoom_ : kUnreducedKey; }

void GLPolygonOverlay::ChoosePoints(const GLOverlayOptions& options) {
  const int32_t key = CacheKey();
  auto found = pointsCache_.find(key);
  // A hit skips the reduction, so the first draw within an integer zoom fixes the ring for that
  // level: one made at 14.2 also serves 14.9.
  if (found != pointsCache_.end()) {
    current_ = found->second;
    return;
  }
  auto points = std::make_shared<std::vector<double>>();
  const double* xy = options.Points();
  const int32_t count = options.PointCount();
  if (!IsReducePoints()) {
    points->assign(xy, xy + 2 * static_cast<size_t>(count));
    const size_t n = points->size();
    // Drops a closing point equal to the first, since the outline is closed by its own flag.
    // (0,0), (4,0), (4,4), (0,0) becomes three points.
    if (n >= 4 && (*points)[n - 2] == (*points)[0] && (*points)[n - 1] == (*points)[1]) points->resize(n - 2);
  } else {
    const double pixels = RingReductionPixels(count, GetMapContext()->GetZoom(), GetWidth());
    // The pixel distance is converted to world units, the unit of the ring's points.
    reductionTolerance_ = GetMapContext()->GetGLUnitWithWin(static_cast<float>(pixels), 0.0f);
    ReduceRingPoints(xy, count, reductionTolerance_, points.get());
  }
  pointsCache_[key] = points;
  current_ = points;
}

void GLPolygonOverlay::DrawFill(bool stencil) {
  GLOverlayMapContext* context = GetMapContext();
  const double* origin = context->GetMapCenter();
  const float alpha = fillColor_.a * GetAlpha();
  size_t total = 0;
  for (const PolygonClipper::Ring& ring : rings_) total += ring.size();
  // One batch for every ring while 16-bit indexes reach them all; else a
  // batch per ring, with 32-bit indexes where a ring needs them.
  std::vector<std::pair<size_t, size_t>> batches;  // first ring, ring count
  // Two rings of 20000 points exceed the limit and get a batch each, both with 16-bit indexes; a
  // ring of 70000 points needs 32-bit ones.
  if (total < kSharedBatchVertices) {
    batches.emplace_back(0, rings_.size());
  } else {
    for (size_t r = 0; r < rings_.size(); ++r) batches.emplace_back(r, 1);
  }
  for (const auto& batch : batches) {
    std::vector<float> vertices;
    std::vector<uint32_t> indexes;
    for (size_t r = batch.first; r < batch.first + batch.second; ++r) {
      // Triangle indexes count from 0 within each ring, so they are shifted by the vertices
      // already added: after a ring of 4 points, 0, 1, 2 become 4, 5, 6.
      const uint32_t base = static_cast<uint32_t>(vertices.size() / 3);
      for (const PolygonClipper::Point& p : rings_[r]) {
        // Subtracting the map centre in double before narrowing keeps the precision a float would
        // lose on large world coordinates.
        vertices.push_back(static_cast<float>(p.x - origin[0]));
        vertices.push_back(static_cast<float>(p.y - origin[1]));
        vertices.push_back(0.0f);
      }
      for (uint32_t index : triangles_[r]) indexes.push_back(base + index);
    }
    if (vertices.empty() || indexes.empty()) continue;
    GLDrawCommand command;
    command.primitive = kGLPrimitiveTriangles;
    command.programName = gl_program_name::kPolygon;
    command.vertexCount = static_cast<int32_t>(vertices.size() / 3);
    if (vertices.size() / 3 <= kMax16BitVertices) {
      command.indexKind = kGLIndex16;
      command.indices16 = std::make_shared<std::vector<uint16_t>>(indexes.begin(), indexes.end());
    } else {
      command.indexKind = kGLIndex32;
      command.indices32 = std::make_shared<std::vector<uint32_t>>(std::move(indexes));
    }
    command.SetAttribute("aVertex", vertices.data(), 3 * static_cast<int32_t>(sizeof(float)));
    // The colour is premultiplied: fill (1, 0.5, 0, 0.5) at opacity 0.5 gives alpha 0.25 and sends
    // (0.25, 0.125, 0, 0.25).
    command.SetVec4("aColor", fillColor_.r * alpha, fillColor_.g * alpha, fillColor_.b * alpha, alpha);
    command.SetMat4("aViewMatrix", context->GetViewMatrix());
    command.SetMat4("aProjMartix", context->GetProjectionMatrix());
    const bool hole = stencilRole_ == kRoleHoleStencil;
    // A hole passes everywhere and writes 2; the polygon's own fill then passes only where the
    // stencil is not 2 and leaves the buffer unchanged.
    command.SetStencil(stencil, hole ? kGLStencilAlways : kGLStencilNotEqual, kHoleStencil, 0xff,
                       hole ? kGLStencilOpReplace : kGLStencilOpKeep, !hole);
    context->GetRenderContext()->GetRenderDevice()->draw(command);
    ++fillDraws_;
  }
}

void GLPolygonOverlay::DrawHoleStencil() {
  GLClearRecord clear;
  clear.clearStencil = true;
  clear.stencil = 0;
  clear.stencilMask = 0xff;
  // Clearing to 0 first removes marks left by polygons drawn earlier, which would otherwise cut
  // this fill too.
  GetMapContext()->GetRenderContext()->GetRenderDevice()->Clear(clear);
  for (auto& hole : holes_) {
    hole->SetMapContext(GetMapContext());
    hole->SetFillColor(1.0f, 1.0f, 1.0f, 1.0f);
    // The role is set on each draw because DrawOutline switches the same overlays to the outline
    // role afterwards.
    hole->SetStencilRole(kRoleHoleStencil);
    hole->Draw();
  }
}

void GLPolygonOverlay::CopyStroke(GLShapeOverlay* to) const {
  to->SetLineCap(GetLineCap());
  to->SetDashType(GetDashType());
  to->SetLineJoin(GetLineJoin());
  const ColorF& c = GetColor();
  // This is the stroke colour from the shape base; fillColor_ is not copied.
  to->SetColor(c.r, c.g, c.b, c.a);
  to->SetTexture(GetTexture());
  to->SetWidth(GetWidth());
  to->SetAlpha(GetAlpha());
}

void GLPolygonOverlay::DrawOutline() {
  // Returning here skips the outlines of the holes as well.
  if (GetWidth() <= 0.0) return;
  const int32_t key = CacheKey();
  auto found = outlines_.find(key);
  GLEmbeddedPolylineOverlay* outline = nullptr;
  if (found != outlines_.end()) {
    outline = found->second.get();
  } else if (current_ && !current_->empty()) {
    auto made = std::make_unique<GLEmbeddedPolylineOverlay>();
    // The outline works on the cached ring's array, so both maps use the same key and are emptied
    // together when the points change.
    made->SetPoints(current_->data(), static_cast<int32_t>(current_->size() / 2), false);
    outline = made.get();
    outlines_[key] = std::move(made);
  }
  if (outline != nullptr) {
    // The ring was already reduced by ChoosePoints if it had to be.
    outline->SetReducePoints(false);
    outline->SetMapContext(GetMapContext());
    CopyStroke(outline);
    outline->SetClosed(true);
    outline->Draw();
    ++outlineDraws_;
  }
  for (auto& hole : holes_) {
    hole->SetMapContext(GetMapContext());
    CopyStroke(hole.get());
    hole->SetStencilRole(kRoleHoleOutline);
    hole->Draw();
    // Each hole's Draw starts its counter at 0, so this adds only the current frame's outlines.
    outlineDraws_ += hole->OutlineDraws();
  }
}

void GLPolygonOverlay::Draw() {
  // Reset before the checks, so that a skipped draw reports zero rather than the previous counts.
  fillDraws_ = 0;
  outlineDraws_ = 0;
  GLOverlayMapContext* context = GetMapContext();
  auto* options = GetOptions();
  if (IsHidden() || !(GetAlpha() > 0.0f) || context == nullptr || context->GetRenderContext() == nullptr ||
      context->GetRenderContext()->GetRenderDevice() == nullptr || options == nullptr || options->PointCount() < 3) {
    return;
  }
  // Circles use all their points at each zoom and so need only one cached ring.
  if (options->TypeCode() == kTypeCircle) SetReducePoints(false);
  integerZoom_ = static_cast<int32_t>(floorf(context->GetZoom()));
  context->GetRenderContext()->GetShaderManager()->GetProgram(gl_program_name::kPolygon);
  // New points invalidate the rings and outlines of all zooms, and this must happen before
  // ChoosePoints looks in the cache.
  if (options->PointsChanged()) {
    for (auto& entry : outlines_) entry.second->Release();
    outlines_.clear();
    pointsCache_.clear();
    options->ClearPointsChanged();
  }
  auto* polygon = dynamic_cast<GLPolygonOptions*>(options);
  if (polygon != nullptr && polygon->HolesChanged()) {
    for (auto& hole : holes_) hole->Release();
    holes_.clear();
    holeOptions_.clear();
    for (const GLPolygonOptions::Hole& entry : polygon->Holes()) {
      if (entry.PointCount() == 0) continue;
      auto hole = std::make_unique<GLPolygonOverlay>();
      // Only holes that came from a polygon are reduced; circle holes keep all their points, as
      // circles themselves do.
      hole->SetReducePoints(entry.polygonHole);
      auto holeOptions = std::make_unique<GLPolygonOptions>(kTypePolygon);
      // The points are passed with copy off, so the hole relies on the parent options' vector
      // until SetHoles replaces it and this block runs again.
      holeOptions->SetPoints(entry.xy.data(), entry.PointCount(), false);
      hole->SetOptions(holeOptions.get());
      holes_.push_back(std::move(hole));
      holeOptions_.push_back(std::move(holeOptions));
    }
    polygon->ClearHolesChanged();
  }
  ChoosePoints(*options);

  rings_.clear();
  triangles_.clear();
  const size_t count = current_->size() / 2;
  if (count >= 3) {
    PolygonClipper::Ring ring(count);
    for (size_t i = 0; i < count; ++i) ring[i] = {(*current_)[2 * i], (*current_)[2 * i + 1]};
    if (count < kClipRingPoints) {
      rings_.push_back(std::move(ring));
    } else {
      const double* v = context->GetVisibleBounds();
      const PolygonClipper::Point window[4] = {
          {v[0], v[1]}, {v[0] + v[2], v[1]}, {v[0] + v[2], v[1] + v[3]}, {v[0], v[1] + v[3]}};
      clipper_->SetWindow(window);
      clipper_->Clip(ring, &rings_, 0.0);
    }
  }
  // triangles_[r] must belong to rings_[r], since DrawFill reads both by the same index.
  for (const PolygonClipper::Ring& ring : rings_)
    triangles_.push_back(triangulator_->Triangulate(ring.data(), ring.size()));
  // A ring clipped away entirely ends the draw here, so its outline and holes are not drawn
  // either.
  if (rings_.empty() || triangles_.size() != rings_.size()) return;

  if (!holes_.empty()) {
    if (stencilRole_ != kRoleNormal) return;
    // The order matters: the holes must be in the stencil before the fill tests it, and the
    // outlines go last to lie over the fill.
    DrawHoleStencil();
    DrawFill(true);
    DrawOutline();
    return;
  }
  if (stencilRole_ == kRoleHoleStencil) {
    // Only the stencil mark is wanted here; the parent draws the outline in a later pass.
    DrawFill(true);
  } else if (stencilRole_ == kRoleHoleOutline) {
    DrawOutline();
  } else {
    DrawFill(false);
    DrawOutline();
  }
}
