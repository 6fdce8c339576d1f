#include "OrvoCommon/gl_multi_point_overlay.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/render/gl_draw_command.h"
#include "OrvoCommon/render/gl_render_context.h"
#include "platform/log.h"

namespace {

double AnchorOf(double value) {
  const double a = fabs(value);
  if (a == 1.0) return 1.0;
  return fmod(a, 1.0);
}

// The thinning curve of the index's query for node area ratios t between
// kMultiPointStopRatio and kMultiPointFullRatio: a t^2 + b t + c.
constexpr double kThinA = 4.8188;
constexpr double kThinB = -4.9339;
constexpr double kThinC = 1.1093;
constexpr double kMassDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr char kMassTextureFailed[] = "failed to load ZurozuzEzirev texture";

int32_t CapacityAt(int32_t depth) {
  constexpr int32_t kListed =
      static_cast<int32_t>(sizeof(kMultiPointNodeCapacity) / sizeof(kMultiPointNodeCapacity[0]));
  return depth < kListed ? kMultiPointNodeCapacity[depth] : kMultiPointDeepCapacity;
}

bool Contains(double x, double y, double w, double h, double px, double py) {
  return px >= x && px <= x + w && py >= y && py <= y + h;
}

bool Overlaps(double ax, double ay, double aw, double ah, double bx, double by, double bw, double bh) {
  return ax <= bx + bw && bx <= ax + aw && ay <= by + bh && by <= ay + ah;
}

const GLMultiPointItemList& EmptyItems() {
  static const GLMultiPointItemList empty = std::make_shared<const std::vector<GLMultiPointItem>>();
  return empty;
}

}  // namespace

void GLMultiPointIndex::Build(const std::vector<GLMultiPointItem>& items, double x, double y, double width,
                              double height) {
  root_ = std::make_unique<Node>();
  root_->x = x;
  root_->y = y;
  root_->width = width;
  root_->height = height;
  root_->capacity = CapacityAt(0);
  items_ = &items;
  for (size_t i = 0; i < items.size(); ++i) {
    // Every item lies in the root (its bounds are the items' box); one that
    // no child takes for rounding stays in the node it reached.
    Insert(root_.get(), static_cast<int32_t>(i), items[i].x, items[i].y);
  }
}

bool GLMultiPointIndex::Insert(Node* node, int32_t index, double px, double py) {
  if (!Contains(node->x, node->y, node->width, node->height, px, py)) return false;
  if (static_cast<int32_t>(node->items.size()) < node->capacity || node->depth >= kMultiPointMaxDepth) {
    node->items.push_back(index);
    node->positions.push_back(px);
    node->positions.push_back(py);
    return true;
  }
  if (node->children[0] == nullptr) {
    const double hw = node->width / 2;
    const double hh = node->height / 2;
    const double origins[4][2] = {
        {node->x, node->y}, {node->x + hw, node->y}, {node->x, node->y + hh}, {node->x + hw, node->y + hh}};
    for (int i = 0; i < 4; ++i) {
      node->children[i] = std::make_unique<Node>();
      Node* child = node->children[i].get();
      child->x = origins[i][0];
      child->y = origins[i][1];
      child->width = hw;
      child->height = hh;
      child->depth = node->depth + 1;
      child->capacity = CapacityAt(child->depth);
    }
  }
  for (auto& child : node->children) {
    if (Insert(child.get(), index, px, py)) return true;
  }
  node->items.push_back(index);
  node->positions.push_back(px);
  node->positions.push_back(py);
  return true;
}

void GLMultiPointIndex::Query(double x, double y, double width, double height, double density,
                              std::vector<int32_t>* out) const {
  if (root_ == nullptr || items_ == nullptr || out == nullptr) return;
  QueryNode(*root_, x, y, width, height, density, 1.0, out);
}

void GLMultiPointIndex::QueryNode(const Node& node, double x, double y, double width, double height, double density,
                                  double fraction, std::vector<int32_t>* out) const {
  if (!Overlaps(node.x, node.y, node.width, node.height, x, y, width, height)) return;
  const size_t n = static_cast<size_t>(fraction * static_cast<double>(node.items.size()));
  for (size_t i = 0; i < n && i < node.items.size(); ++i) {
    if (Contains(x, y, width, height, node.positions[2 * i], node.positions[2 * i + 1])) out->push_back(node.items[i]);
  }
  if (node.children[0] == nullptr) return;
  if (density > 0.0) {
    const float t = static_cast<float>(node.width * node.height / density);
    if (t < kMultiPointStopRatio) return;
    fraction = t > kMultiPointFullRatio ? 1.0 : kThinA * t * t + kThinB * t + kThinC;
  }
  for (const auto& child : node.children) QueryNode(*child, x, y, width, height, density, fraction, out);
}

GLMultiPointOptions::GLMultiPointOptions() : GLOverlayOptions(orvo_common::kTypeMultiPoint), items_(EmptyItems()) {}

void GLMultiPointOptions::SetItems(std::vector<GLMultiPointItem> items) {
  Note("SetItems");
  auto list = std::make_shared<const std::vector<GLMultiPointItem>>(std::move(items));
  std::lock_guard<std::mutex> lock(mutex_);
  items_ = list;
  if (list->empty()) {
    index_ = GLMultiPointIndex();
    SetBoundRect(Rect{kMultiPointNoBounds, kMultiPointNoBounds, kMultiPointNoBounds, kMultiPointNoBounds});
  } else {
    double minX = (*list)[0].x, maxX = minX, minY = (*list)[0].y, maxY = minY;
    for (const GLMultiPointItem& item : *list) {
      minX = std::min(minX, item.x);
      maxX = std::max(maxX, item.x);
      minY = std::min(minY, item.y);
      maxY = std::max(maxY, item.y);
    }
    SetBoundRect(Rect{minX, minY, maxX - minX, maxY - minY});
    index_.Build(*list, minX, minY, maxX - minX, maxY - minY);
  }
  itemsChanged_.store(true, std::memory_order_release);
}

GLMultiPointItemList GLMultiPointOptions::ItemList() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return items_;
}

GLMultiPointItemList GLMultiPointOptions::Query(double x, double y, double width, double height, double density,
                                                std::vector<int32_t>* out) const {
  std::lock_guard<std::mutex> lock(mutex_);
  index_.Query(x, y, width, height, density, out);
  return items_;
}

bool GLMultiPointOptions::IntersectsView(const Rect& view) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return GLOverlayOptions::IntersectsView(view);
}

GLMultiPointOverlay::GLMultiPointOverlay() : drawnItems_(EmptyItems()), command_(std::make_unique<GLDrawCommand>()) {}

GLMultiPointOverlay::~GLMultiPointOverlay() { Release(); }

void GLMultiPointOverlay::SetImage(orvo_common::ImageRef image) {
  Note("SetImage");
  if (image == image_) return;
  image_ = std::move(image);
  changes_ |= kMultiPointImageChanged;
  RequestRedraw();
}

void GLMultiPointOverlay::SetAnchor(double u, double v) {
  Note("SetAnchor");
  const double au = AnchorOf(u);
  const double av = AnchorOf(v);
  if (au == anchorU_ && av == anchorV_) return;
  anchorU_ = au;
  anchorV_ = av;
  changes_ |= kMultiPointAnchorChanged;
  RequestRedraw();
}

void GLMultiPointOverlay::SetPixelOffset(double x, double y) {
  offsetX_ = x;
  offsetY_ = y;
}

void GLMultiPointOverlay::Release() { texture_.reset(); }

void GLMultiPointOverlay::WriteExtrudes() {
  const float ex = static_cast<float>(0.5 - anchorU_);
  const float ey = static_cast<float>(0.5 - anchorV_);
  const float corners[kMultiPointVerticesPerItem][2] = {{ex - 0.5f, ey - 0.5f}, {ex - 0.5f, ey + 0.5f},
                                                        {ex + 0.5f, ey + 0.5f}, {ex - 0.5f, ey - 0.5f},
                                                        {ex + 0.5f, ey + 0.5f}, {ex + 0.5f, ey - 0.5f}};
  float* v = vertices_.get();
  for (int32_t slot = 0; slot < capacity_; ++slot) {
    for (int k = 0; k < kMultiPointVerticesPerItem; ++k, v += kMultiPointFloatsPerVertex) {
      v[kMultiPointExtrudeOffset] = corners[k][0];
      v[kMultiPointExtrudeOffset + 1] = corners[k][1];
    }
  }
}

void GLMultiPointOverlay::Draw() {
  GLOverlayMapContext* context = GetMapContext();
  if (context == nullptr || IsHidden()) return;
  // Host threads tap-test what this frame draws.
  std::lock_guard<std::mutex> lock(drawnMutex_);
  visible_.clear();
  auto* options = dynamic_cast<GLMultiPointOptions*>(GetOptions());
  if (options == nullptr || options->TypeCode() != orvo_common::kTypeMultiPoint || options->ItemList()->empty()) return;
  GLRenderContext* render = context->GetRenderContext();
  if (render == nullptr) return;
  if ((changes_ & kMultiPointImageChanged) != 0) {
    changes_ &= ~kMultiPointImageChanged;
    std::shared_ptr<GLTextureManager> textures = render->GetTextureManager();
    texture_ = textures != nullptr ? textures->GetImageTexture(image_) : nullptr;
  }
  if (texture_ == nullptr) {
    platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, "%s", kMassTextureFailed);
    return;
  }
  iconWidth_ = presetWidth_;
  iconHeight_ = presetHeight_;
  if (iconWidth_ == 0.0 || iconHeight_ == 0.0) texture_->GetSize(&iconWidth_, &iconHeight_);
  unitsPerPixel_ = context->GetGLUnitWithWin(1.0f, 0.0f);
  mapAngle_ = context->GetMapAngle();
  const double iconW = iconWidth_ * unitsPerPixel_;
  const double iconH = iconHeight_ * unitsPerPixel_;
  const double* view = context->GetVisibleBounds();
  // The list and the indexes into it come as one pair: items set on another
  // thread meanwhile are drawn from the next frame on.
  GLMultiPointItemList items = options->Query(view[0] - iconW, view[1] - iconH, view[2] + 2 * iconW,
                                              view[3] + 2 * iconH, kMultiPointDensityIcons * iconW * iconH, &visible_);
  drawnItems_ = items;
  const int32_t count = static_cast<int32_t>(items->size());
  if (options->ItemsChanged() || count != capacity_) {
    options->ClearItemsChanged();
    vertices_.reset();
    capacity_ = count;
    if (capacity_ >= 1) {
      const size_t floats = static_cast<size_t>(capacity_) * kMultiPointVerticesPerItem * kMultiPointFloatsPerVertex;
      vertices_ = std::make_unique<float[]>(floats);  // zeroed
      constexpr float kTexCoords[kMultiPointVerticesPerItem][2] = {{0, 0}, {0, 1}, {1, 1}, {0, 0}, {1, 1}, {1, 0}};
      float* v = vertices_.get();
      for (int32_t slot = 0; slot < capacity_; ++slot) {
        for (int k = 0; k < kMultiPointVerticesPerItem; ++k, v += kMultiPointFloatsPerVertex) {
          v[kMultiPointTexCoordOffset] = kTexCoords[k][0];
          v[kMultiPointTexCoordOffset + 1] = kTexCoords[k][1];
        }
      }
    }
    changes_ |= kMultiPointAnchorChanged;
  }
  if (vertices_ == nullptr || visible_.empty()) return;
  const double* centre = context->GetMapCenter();
  const double shiftX = centre[0] + offsetX_ * unitsPerPixel_;
  const double shiftY = centre[1] + offsetY_ * unitsPerPixel_;
  float* v = vertices_.get();
  for (int32_t index : visible_) {
    const GLMultiPointItem& item = (*items)[static_cast<size_t>(index)];
    float height = 0.0f;
    if (!context->GetTerrainAltitude(&height, static_cast<float>(trunc(item.x)), static_cast<float>(trunc(item.y)),
                                     0)) {
      height = 0.0f;
    }
    const float px = static_cast<float>(item.x - shiftX);
    const float py = static_cast<float>(item.y - shiftY);
    for (int k = 0; k < kMultiPointVerticesPerItem; ++k, v += kMultiPointFloatsPerVertex) {
      v[0] = px;
      v[1] = py;
      v[2] = height;
    }
  }
  if ((changes_ & kMultiPointAnchorChanged) != 0) {
    changes_ &= ~kMultiPointAnchorChanged;
    WriteExtrudes();
  }
  GLShaderManager* shaders = render->GetShaderManager();
  GLRenderDevice* device = render->GetRenderDevice();
  if (shaders == nullptr || device == nullptr) return;
  shaders->GetProgram(gl_program_name::kMassPoints);
  *command_ = GLDrawCommand();
  GLDrawCommand& c = *command_;
  c.primitive = kGLPrimitiveTriangles;
  c.vertexCount = kMultiPointVerticesPerItem * static_cast<int32_t>(visible_.size());
  c.programName = gl_program_name::kMassPoints;
  c.texture0 = texture_.get();
  const float* base = vertices_.get();
  c.SetAttribute("aPosition", base, kMultiPointVertexStride);
  c.SetAttribute("aTexCoord", base + kMultiPointTexCoordOffset, kMultiPointVertexStride);
  c.SetAttribute("aExtrude", base + kMultiPointExtrudeOffset, kMultiPointVertexStride);
  c.SetMat4("uViewMatrix", context->GetViewMatrix());
  c.SetMat4("uProjectionMatrix", context->GetProjectionMatrix());
  c.SetVec4("uScaleVector", static_cast<float>(iconW), static_cast<float>(iconH), 0.0f, 0.0f);
  c.SetSampler("uTextureUnit0", 0);
  c.SetVec4("uRotate", static_cast<float>(context->GetCameraDegree() * kMassDegreesToRadians), 0.0f,
            static_cast<float>(-context->GetMapAngle() * kMassDegreesToRadians), 0.0f);
  device->draw(c);
}

bool GLMultiPointOverlay::HitTest(double x, double y, double extra, GLMultiPointHit* hit) const {
  const auto* options = dynamic_cast<const GLMultiPointOptions*>(GetOptions());
  if (IsHidden() || options == nullptr || options->TypeCode() != orvo_common::kTypeMultiPoint) return false;
  std::lock_guard<std::mutex> lock(drawnMutex_);
  if (iconWidth_ == 0.0 || iconHeight_ == 0.0 || visible_.empty() || !std::isfinite(x) || !std::isfinite(y)) {
    return false;
  }
  // Both points turned by the map angle about the same centre: only their
  // difference counts, in the map's screen-aligned frame.
  const float a = static_cast<float>(-mapAngle_ * kMassDegreesToRadians);
  const float c = cosf(a);
  const float s = sinf(a);
  const double cx = iconWidth_ / 2;
  const double cy = iconHeight_ / 2;
  auto turn = [&](double px, double py, double* ox, double* oy) {
    const double dx = px - cx;
    const double dy = py - cy;
    *ox = cx + c * dx - s * dy;
    *oy = cy + s * dx + c * dy;
  };
  double tx = 0.0, ty = 0.0;
  turn(x, y, &tx, &ty);
  const double boxW = (iconWidth_ + extra) * unitsPerPixel_;
  const double boxH = (iconHeight_ + extra) * unitsPerPixel_;
  const std::vector<GLMultiPointItem>& items = *drawnItems_;
  for (auto it = visible_.rbegin(); it != visible_.rend(); ++it) {
    const GLMultiPointItem& item = items[static_cast<size_t>(*it)];
    double qx = 0.0, qy = 0.0;
    turn(item.x, item.y, &qx, &qy);
    const double left = qx - boxW * anchorU_;
    const double top = qy - boxH * anchorV_;
    if (tx < left || tx > left + boxW || ty < top || ty > top + boxH) continue;
    if (hit != nullptr) *hit = GLMultiPointHit{item.customerId, item.title, item.snippet, item.index};
    return true;
  }
  return false;
}

bool GLMultiPointOverlay::HitTest(double x, double y, double) const { return HitTest(x, y, 0.0, nullptr); }

void GLNavigateArrowOverlay::Set3D(bool is3D) {
  Note("Set3D");
  if (is3D == is3D_) return;
  is3D_ = is3D;
  RequestRedraw();
}

void GLNavigateArrowOverlay::SetTopColor(int32_t argb) {
  Note("SetTopColor");
  if (argb == topColor_) return;
  topColor_ = argb;
  RequestRedraw();
}

void GLNavigateArrowOverlay::SetSideColor(int32_t argb) {
  Note("SetSideColor");
  if (argb == sideColor_) return;
  sideColor_ = argb;
  RequestRedraw();
}

void GLNavigateArrowOverlay::SetWidth(double width) {
  Note("SetWidth");
  if (width == width_) return;
  width_ = width;
  RequestRedraw();
}

void GLNavigateArrowOverlay::SetLineColor(float red, float green, float blue, float alpha) {
  Note("SetLineColor");
  const std::array<float, 4> color = {red, green, blue, alpha};
  if (color == lineColor_) return;
  lineColor_ = color;
  RequestRedraw();
}
