/*
 * Keeps the per-point look of a line in step with its mesh, or mirrors the line into an engine
 * overlay. In the two list renderers, setters only store a list and raise a flag; Draw adds the
 * flag for new geometry, and FrameHook then rebuilds a table with one entry per input point.
 * Meshes are built from reduced point sets, so a vertex reaches that table through the point set's
 * Indexes(). The engine renderer skips the base Draw and keeps its whole state in params_, sent
 * when sendPending_ is set.
 */
#include "OrvoCommon/line/gl_line_list_renderers.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/gl_texture.h"

using namespace orvo_common;

// One forward walk matches the list against the point numbers, so the list has to ascend: after
// {5, 3} passes point 5, the 3 is never met. With {0, 3, 5}, 7 points and 2 entries the zero is
// skipped, points 0 to 2 get entry 0, and points 3 to 6 get entry 1, because the step at 5 is
// capped at the last entry. A repeated index advances one entry per repeat. With no entries the
// result is all zeros, so callers test for an empty list before indexing.
std::vector<int32_t> LineListEntries(const std::vector<int32_t>& indexes, int32_t count, int32_t entries) {
  std::vector<int32_t> valid;
  for (int32_t index : indexes) {
    if (index >= 0 && index < count) valid.push_back(index);
  }
  std::vector<int32_t> out(static_cast<size_t>(std::max(count, 0)), 0);
  const int32_t last = std::max(entries - 1, 0);
  size_t next = 0;
  auto skipZeros = [&]() {
    while (next < valid.size() && valid[next] == 0) ++next;
  };
  skipZeros();
  int32_t entry = 0;
  for (int32_t i = 0; i < count; ++i) {
    while (next < valid.size() && valid[next] == i) {
      ++entry;
      ++next;
      skipZeros();
    }
    out[i] = std::min(entry, last);
  }
  return out;
}

namespace {

// Unlike LineListEntries this keeps zeros, so in a gradient an index of 0 pins the first colour to
// the first point.
std::vector<int32_t> ValidIndexes(const std::vector<int32_t>& indexes, int32_t count) {
  std::vector<int32_t> valid;
  for (int32_t index : indexes) {
    if (index >= 0 && index < count) valid.push_back(index);
  }
  return valid;
}

ColorF Blend(const ColorF& a, const ColorF& b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}

// The level point sets: the reduced points and every change point.
bool MergedLevelPoints(GLLineSimplifier* simplifier, bool reduce, const double* xy, int32_t count, int32_t level,
                       const std::vector<int32_t>& indexes, GLLinePointSet* points) {
  if (!reduce) return points->FromAll(xy, count);
  if (simplifier == nullptr) return false;
  const std::vector<int32_t>* kept = simplifier->Level(level);
  // A missing or empty level fails the build instead of falling back to the full point list.
  if (kept == nullptr || kept->empty()) return false;
  return points->FromMerged(xy, count, *kept, indexes);
}

}  // namespace

void GLMultiColorLineRenderer::SetColorList(std::vector<ColorF> colors) {
  colors_ = std::move(colors);
  colorsChanged_ = true;
}

void GLMultiColorLineRenderer::SetIndexList(std::vector<int32_t> indexes) {
  indexes_ = std::move(indexes);
  indexesChanged_ = true;
}

void GLMultiColorLineRenderer::SetGradient(bool gradient) {
  if (gradient == gradient_) return;
  gradient_ = gradient;
  // The index list is untouched by the switch; raising one flag is enough, since either makes
  // FrameHook recompute the colours.
  colorsChanged_ = true;
}

void GLMultiColorLineRenderer::Draw() {
  // The colour table has one entry per point and the gradient depends on distances, so new points
  // make it stale even when the lists are unchanged.
  if (GeometryChanged()) colorsChanged_ = true;
  GLLineRenderer::Draw();
}

bool GLMultiColorLineRenderer::BuildLevelPoints(GLLinePointSet* points, int32_t level) {
  return MergedLevelPoints(ActiveSimplifier(), ReducePoints(), points_, count_, level, indexes_, points);
}

// Flat mode gives each point the colour of its run, or color_ when the list is empty. Gradient
// mode pins a colour at each listed index and blends by travelled distance between them, so
// unevenly spaced points still give an even blend.
void GLMultiColorLineRenderer::ComputePointColors() {
  pointColors_.clear();
  if (!gradient_) {
    const std::vector<int32_t> entries = LineListEntries(indexes_, count_, static_cast<int32_t>(colors_.size()));
    pointColors_.reserve(static_cast<size_t>(count_));
    for (int32_t i = 0; i < count_; ++i) pointColors_.push_back(colors_.empty() ? color_ : colors_[entries[i]]);
    return;
  }
  const std::vector<int32_t> valid = ValidIndexes(indexes_, count_);
  // Leaves pointColors_ empty, which FrameHook takes as a sign to leave the vertex colours alone.
  if (colors_.empty() || valid.empty()) return;
  std::vector<float> distance(static_cast<size_t>(count_), 0.0f);
  for (int32_t i = 1; i < count_; ++i) {
    distance[i] = distance[i - 1] + static_cast<float>(hypot(points_[2 * i] - points_[2 * (i - 1)],
                                                             points_[2 * i + 1] - points_[2 * (i - 1) + 1]));
  }
  const int32_t lastColor = static_cast<int32_t>(colors_.size()) - 1;
  pointColors_.resize(static_cast<size_t>(count_));
  for (int32_t i = 0; i < count_; ++i) {
    if (i < valid[0]) {
      pointColors_[i] = colors_[0];
      continue;
    }
    // Finds the last listed index at or before i; the search needs an ascending list. Points
    // before valid[0] were handled above, so k is at least 0.
    const int32_t k = static_cast<int32_t>(std::upper_bound(valid.begin(), valid.end(), i) - valid.begin()) - 1;
    const ColorF& from = colors_[std::min(k, lastColor)];
    if (valid[k] == i) {
      pointColors_[i] = from;
      continue;
    }
    const int32_t a = valid[k];
    // After the last index the blend runs on to the final point if a further colour exists, and
    // stays flat otherwise. For indexes {0, 4} and points 10 apart, point 1 has a span of 40 and t
    // = 10 / 40 = 0.25.
    const int32_t b = k + 1 < static_cast<int32_t>(valid.size()) ? valid[k + 1] : count_ - 1;
    const ColorF& to = k + 1 <= lastColor ? colors_[k + 1] : from;
    const float span = distance[b] - distance[a];
    const float t = span > 0.0f ? (distance[i] - distance[a]) / span : 0.0f;
    pointColors_[i] = Blend(from, to, t);
  }
}

void GLMultiColorLineRenderer::FrameHook() {
  if (colorsChanged_ || indexesChanged_) {
    colorsChanged_ = indexesChanged_ = false;
    ComputePointColors();
    // Marks the point set of each built level, but only the current one is recoloured below; the
    // others wait until they become current.
    for (LevelSlot& slot : Levels()) {
      if (slot.points) slot.points->recolor = true;
    }
    if (single_.points) single_.points->recolor = true;
  }
  LevelSlot* slot = CurrentSlot();
  if (slot == nullptr || !slot->points->recolor || pointColors_.empty()) return;
  slot->points->recolor = false;
  GLLineMesh* mesh = Mesh();
  const std::vector<int32_t>& indexes = slot->points->Indexes();
  const int32_t levelCount = static_cast<int32_t>(indexes.size());
  LineVertex* vertices = mesh->Vertices();
  for (int32_t v = 0; v < mesh->VertexCount(); ++v) {
    // Gradient vertices take the colour of their own point, so a quad blends from end to end. Flat
    // vertices take that of their segment's start, so the quad and its joint have a single colour.
    const int32_t level = (gradient_ ? vertices[v].pointIndex : vertices[v].segmentStart) % levelCount;
    const int32_t input = indexes[level];
    const ColorF& c = pointColors_[std::min<size_t>(static_cast<size_t>(input), pointColors_.size() - 1)];
    vertices[v].color[0] = c.r;
    vertices[v].color[1] = c.g;
    vertices[v].color[2] = c.b;
    vertices[v].color[3] = c.a;
  }
}

void GLTextureListLineRenderer::SetTextureList(std::vector<ImageRef> images) {
  images_ = std::move(images);
  texturesChanged_ = true;
}

void GLTextureListLineRenderer::SetIndexList(std::vector<int32_t> indexes) {
  indexes_ = std::move(indexes);
  indexesChanged_ = true;
}

void GLTextureListLineRenderer::Draw() {
  if (images_.empty()) return;
  if (GeometryChanged()) texturesChanged_ = true;
  GLLineRenderer::Draw();
}

void GLTextureListLineRenderer::ReleaseResources() {
  // pointTextures_ holds raw pointers into textures_, so both are emptied together. With images_
  // empty too, Draw returns early until a new list is set.
  textures_.clear();
  images_.clear();
  pointTextures_.clear();
}

bool GLTextureListLineRenderer::BuildLevelPoints(GLLinePointSet* points, int32_t level) {
  return MergedLevelPoints(ActiveSimplifier(), ReducePoints(), points_, count_, level, indexes_, points);
}

// Reports 1 by 1 until a texture exists; after that the first texture gives the size for the whole
// list.
void GLTextureListLineRenderer::LineTextureSize(double* width, double* height) const {
  *width = 1.0;
  *height = 1.0;
  if (!textures_.empty()) textures_.front()->GetSize(width, height);
}

void GLTextureListLineRenderer::FrameHook() {
  if (!texturesChanged_ && !indexesChanged_) return;
  texturesChanged_ = indexesChanged_ = false;
  textures_.clear();
  const std::shared_ptr<GLTextureManager> manager = mapContext_->GetRenderContext()->GetTextureManager();
  for (const ImageRef& image : images_) {
    if (image && !image->empty() && manager) {
      std::shared_ptr<GLTexture> texture = manager->GetImageTexture(image);
      // An image that yields no texture takes no place, so later ones move up: if the second of
      // three fails, entry 1 is the third image.
      if (texture) textures_.push_back(std::move(texture));
    }
  }
  pointTextures_.assign(static_cast<size_t>(count_), nullptr);
  if (textures_.empty()) return;
  const std::vector<int32_t> entries = LineListEntries(indexes_, count_, static_cast<int32_t>(textures_.size()));
  for (int32_t i = 0; i < count_; ++i) pointTextures_[i] = textures_[entries[i]].get();
}

void GLTextureListLineRenderer::DrawLinePass(const LineVertexRange& range, bool useStencil, int32_t stencilMode,
                                             bool erasePass) {
  if (range.empty() || textures_.empty()) return;
  if (erasePass) {
    // The erase pass uses one texture for the whole range, so it needs no grouping.
    GLTexture* texture = EraseTexture() ? EraseTexture().get() : textures_.front().get();
    SubmitLinePass(range, useStencil, stencilMode, true, texture);
    return;
  }
  LevelSlot* slot = CurrentSlot();
  if (slot == nullptr || pointTextures_.empty()) return;
  const std::vector<int32_t>& indexes = slot->points->Indexes();
  const int32_t levelCount = static_cast<int32_t>(indexes.size());
  auto textureOf = [&](int32_t vertex) {
    const int32_t input = indexes[range.data[vertex].segmentStart % levelCount];
    return pointTextures_[std::min<size_t>(static_cast<size_t>(input), pointTextures_.size() - 1)];
  };
  int32_t groupStart = 0;
  GLTexture* groupTexture = textureOf(0);
  // Looks at the first vertex of each triangle, as its three vertices share a segmentStart. The
  // step where t equals range.count submits the last group. For triangles A A B B, vertices 0 to 5
  // go out at t = 6 and 6 to 11 at t = 12.
  for (int32_t t = kVerticesPerTriangle; t <= range.count; t += kVerticesPerTriangle) {
    GLTexture* texture = t < range.count ? textureOf(t) : nullptr;
    if (t < range.count && texture == groupTexture) continue;
    LineVertexRange group;
    // The group borrows the range's vertices, so the range must outlive the submit call.
    group.data = range.data + groupStart;
    group.count = t - groupStart;
    SubmitLinePass(group, useStencil, stencilMode, false, groupTexture);
    groupStart = t;
    groupTexture = texture;
  }
}

GLEngineLineRenderer::~GLEngineLineRenderer() {
  if (created_) ScheduleRemoval();
}

void GLEngineLineRenderer::SetWidth(double pixels) {
  GLLineRenderer::SetWidth(pixels);
  params_.width = static_cast<float>(pixels);
  sendPending_ = true;
}

void GLEngineLineRenderer::Draw() {
  if (GeometryChanged()) {
    // The base Draw is not called here, so the flag has to be cleared by hand or the points would
    // be copied and sent again each frame.
    ClearGeometryChanged();
    params_.points.clear();
    if (points_ != nullptr && count_ > 0) params_.points.assign(points_, points_ + 2 * static_cast<size_t>(count_));
    sendPending_ = true;
  }
  if (mapContext_ == nullptr) return;
  OverlayContainerOwner* engine = mapContext_->GetOwnerEngine();
  if (engine == nullptr) return;
  if (created_) {
    if (!sendPending_) return;
    sendPending_ = false;
    engine->SetPolylineOverlayParams(name_, params_);
    return;
  }
  name_ = engine->CreatePolylineOverlay();
  engine->SetPolylineOverlayParams(name_, params_);
  created_ = true;
  sendPending_ = false;
  // Kept so that the destructor can queue the removal without going through mapContext_.
  engine_ = engine;
  tasks_ = mapContext_->GetPendingTasks();
}

void GLEngineLineRenderer::ScheduleRemoval() {
  if (engine_ == nullptr || !tasks_) return;
  // The task captures copies and not this, because it may run after the renderer is destroyed. The
  // engine itself must still exist then.
  OverlayContainerOwner* engine = engine_;
  const std::string name = name_;
  tasks_->Append([engine, name]() { engine->RemoveNamedOverlay(engine->GetEngineId(), name); });
  // A later frame makes a new engine overlay (the line was released).
  created_ = false;
  sendPending_ = true;
}

void GLEngineLineRenderer::ReleaseResources() {
  if (mapContext_ == nullptr) return;
  if (!created_) {
    // Nothing made yet: the removal of what the name is now.
    OverlayContainerOwner* engine = mapContext_->GetOwnerEngine();
    if (engine == nullptr) return;
    const std::string name = name_;
    mapContext_->GetPendingTasks()->Append(
        [engine, name]() { engine->RemoveNamedOverlay(engine->GetEngineId(), name); });
    return;
  }
  ScheduleRemoval();
}
