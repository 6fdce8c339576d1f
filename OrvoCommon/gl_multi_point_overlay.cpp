/*
 * Draws many points that share one icon, and a navigation arrow, as two map overlays. SetItems
 * stores a point list, packs it into a quadtree and raises a flag; Draw then queries the tree with
 * the visible area, fills one vertex buffer and issues a single draw command. What that frame drew
 * is kept under drawnMutex_ and read there by HitTest, so taps match the drawn frame and not a
 * newer list. The arrow is drawn flat by an embedded polyline, or raised by parameters sent to the
 * owner engine; its Draw turns the change bits of its setters into updates.
 */
#include "OrvoCommon/gl_multi_point_overlay.h"

#include <math.h>
#include <stdint.h>

#include <algorithm>
#include <utility>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_providers.h"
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
// At t = 0.8 the curve gives 4.8188 * 0.64 - 4.9339 * 0.8 + 1.1093, about 0.246, so a node of 100
// items would offer its first 24. Just above t = 1 the curve passes 1.
constexpr double kThinB = -4.9339;
constexpr double kThinC = 1.1093;
constexpr double kMassDegreesToRadians = 3.14159265358979323846 / 180.0;
constexpr char kMassTextureFailed[] = "failed to load ZurozuzEzirev texture";

int32_t CapacityAt(int32_t depth) {
  constexpr int32_t kListed =
      static_cast<int32_t>(sizeof(kMultiPointNodeCapacity) / sizeof(kMultiPointNodeCapacity[0]));
  return depth < kListed ? kMultiPointNodeCapacity[depth] : kMultiPointDeepCapacity;
}

// The edges count as inside, so a point on the line between two child nodes matches both and
// Insert gives it to the first. A box of width 0, as when the items share one x, can still hold
// them.
bool Contains(double x, double y, double w, double h, double px, double py) {
  return px >= x && px <= x + w && py >= y && py <= y + h;
}

// Boxes that merely touch overlap here, in step with Contains, so a node whose matching points lie
// on the query's edge is still visited.
bool Overlaps(double ax, double ay, double aw, double ah, double bx, double by, double bw, double bh) {
  return ax <= bx + bw && bx <= ax + aw && ay <= by + bh && by <= ay + ah;
}

// The owner's terrain height at the item's integer position (truncated
// toward zero, as exact integers: a float would round positions of the
// level-20 range), level 0; 0 where the owner knows none or the position
// lies outside the 32-bit range.
float TerrainHeight(OverlayContainerOwner* owner, double x, double y) {
  // The comparisons are negated so that a NaN coordinate is turned away too; converting one to
  // int32_t would be undefined.
  if (owner == nullptr || !(fabs(x) < orvo_common::kInt32Limit) || !(fabs(y) < orvo_common::kInt32Limit)) return 0.0f;
  float height = 0.0f;
  if (!owner->GetTerrainAltitude(&height, static_cast<int32_t>(x), static_cast<int32_t>(y), 0)) return 0.0f;
  return height;
}

// One shared empty list stands for no items, so items_ and drawnItems_ start out as lists that can
// be dereferenced without a null test.
const GLMultiPointItemList& EmptyItems() {
  static const GLMultiPointItemList empty = std::make_shared<const std::vector<GLMultiPointItem>>();
  return empty;
}

}  // namespace

namespace {

// The tree while items go in: each node with its own lists, children made
// when a full node is passed an item.
struct BuildNode {
  double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
  int32_t depth = 0;
  int32_t capacity = 0;
  std::vector<int32_t> items;
  // Two doubles, x then y, for each entry of items and in the same order.
  std::vector<double> positions;
  std::unique_ptr<BuildNode> children[4];
};

bool Insert(BuildNode* node, int32_t index, double px, double py) {
  if (!Contains(node->x, node->y, node->width, node->height, px, py)) return false;
  // A node fills up before it passes items on, and the items it holds are not moved down later.
  // Points early in the list therefore sit near the root, where a thinned query still reaches
  // them. At kMultiPointMaxDepth the capacity no longer counts, which ends the recursion when many
  // points share one position.
  if (static_cast<int32_t>(node->items.size()) < node->capacity || node->depth >= kMultiPointMaxDepth) {
    node->items.push_back(index);
    node->positions.push_back(px);
    node->positions.push_back(py);
    return true;
  }
  // The four children are made together, so a node has either none or all of them. QueryNode
  // relies on this when it tests children[0] alone.
  if (node->children[0] == nullptr) {
    const double hw = node->width / 2;
    const double hh = node->height / 2;
    const double origins[4][2] = {
        {node->x, node->y}, {node->x + hw, node->y}, {node->x, node->y + hh}, {node->x + hw, node->y + hh}};
    for (int i = 0; i < 4; ++i) {
      node->children[i] = std::make_unique<BuildNode>();
      BuildNode* child = node->children[i].get();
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
  // Every item lies in the root (its bounds are the items' box); one that
  // no child takes for rounding stays in the node it reached.
  node->items.push_back(index);
  node->positions.push_back(px);
  node->positions.push_back(py);
  return true;
}

size_t CountNodes(const BuildNode& node) {
  size_t n = 1;
  for (const auto& child : node.children) n += child != nullptr ? CountNodes(*child) : 0;
  return n;
}

}  // namespace

// The run being gathered by a query: joined with the next when that starts
// where it ends.
struct GLMultiPointIndex::Pending {
  RunSink sink;
  void* context;
  const int32_t* items = nullptr;
  const double* positions = nullptr;
  size_t count = 0;

  void Add(const int32_t* i, const double* p, size_t n) {
    if (n == 0) return;
    // Items and positions are packed in the same order, so items that follow on in memory have
    // positions that do too. A parent that gives its whole slice joins with its first child's
    // slice; one cut short by thinning leaves a gap and starts a new run.
    if (count > 0 && i == items + count) {
      count += n;
      return;
    }
    Flush();
    items = i;
    positions = p;
    count = n;
  }
  void Flush() {
    if (count > 0) sink(context, items, positions, count);
    count = 0;
  }
};

void GLMultiPointIndex::Build(const std::vector<GLMultiPointItem>& items, double x, double y, double width,
                              double height) {
  BuildNode root;
  root.x = x;
  root.y = y;
  root.width = width;
  root.height = height;
  root.capacity = CapacityAt(0);
  for (size_t i = 0; i < items.size(); ++i) Insert(&root, static_cast<int32_t>(i), items[i].x, items[i].y);
  // Packed depth first; the array is sized first, so the children's
  // addresses stay put.
  nodes_.clear();
  nodes_.reserve(CountNodes(root));
  order_.clear();
  order_.reserve(items.size());
  positions_.clear();
  positions_.reserve(2 * items.size());
  struct Packer {
    GLMultiPointIndex* index;
    // Appends the node's own items before it descends, so its slice is order_[first] to
    // order_[first + count - 1], with positions from 2 * first. The pointer to the new node stays
    // valid during the recursion because nodes_ was reserved to its full size.
    Node* Pack(const BuildNode& from) {
      index->nodes_.emplace_back();
      Node* node = &index->nodes_.back();
      node->x = from.x;
      node->y = from.y;
      node->width = from.width;
      node->height = from.height;
      node->depth = from.depth;
      node->capacity = from.capacity;
      node->first = index->order_.size();
      node->count = from.items.size();
      index->order_.insert(index->order_.end(), from.items.begin(), from.items.end());
      index->positions_.insert(index->positions_.end(), from.positions.begin(), from.positions.end());
      for (int i = 0; i < 4; ++i) {
        if (from.children[i] != nullptr) node->children[i] = Pack(*from.children[i]);
      }
      return node;
    }
  };
  Packer{this}.Pack(root);
}

void GLMultiPointIndex::Query(double x, double y, double width, double height, double density,
                              std::vector<int32_t>* out, std::vector<double>* positions) const {
  // Matches are appended: the caller's vectors keep what they held, and positions, when given,
  // gains two doubles per index.
  if (out == nullptr) return;
  auto append = [out, positions](const int32_t* items, const double* p, size_t count) {
    out->insert(out->end(), items, items + count);
    if (positions != nullptr) positions->insert(positions->end(), p, p + 2 * count);
  };
  QueryRuns(x, y, width, height, density, append);
}

void GLMultiPointIndex::QueryRuns(double x, double y, double width, double height, double density, RunSink sink,
                                  void* context) const {
  if (nodes_.empty() || sink == nullptr) return;
  Pending run{sink, context};
  // The root starts with fraction 1, so thinning begins at its children. The last run is still
  // held in Pending when the walk ends, and the Flush below hands it over.
  QueryNode(nodes_.front(), x, y, width, height, density, 1.0, &run);
  run.Flush();
}

void GLMultiPointIndex::QueryNode(const Node& node, double x, double y, double width, double height, double density,
                                  double fraction, Pending* run) const {
  if (!Overlaps(node.x, node.y, node.width, node.height, x, y, width, height)) return;
  // The cast rounds down, so a fraction of 0.25 of 10 items gives 2. The min keeps n within the
  // node's slice where the curve exceeds 1.
  const size_t n = std::min(static_cast<size_t>(fraction * static_cast<double>(node.count)), node.count);
  const int32_t* items = order_.data() + node.first;
  const double* p = positions_.data() + 2 * node.first;
  // A node wholly inside the rectangle gives its first n items as they are;
  // one the rectangle cuts gives each unbroken stretch of items inside it.
  if (node.x >= x && node.y >= y && node.x + node.width <= x + width && node.y + node.height <= y + height) {
    run->Add(items, p, n);
  } else {
    // With n = 5 and item 2 outside, the loop adds items 0 and 1 and sets first to 3, and the call
    // after the loop adds 3 and 4. Two outside items in a row give a stretch of length 0, which
    // Add ignores.
    size_t first = 0;
    for (size_t i = 0; i < n; ++i) {
      if (Contains(x, y, width, height, p[2 * i], p[2 * i + 1])) continue;
      run->Add(items + first, p + 2 * first, i - first);
      first = i + 1;
    }
    run->Add(items + first, p + 2 * first, n - first);
  }
  if (node.children[0] == nullptr) return;
  // The size of this node sets the share its children give, not its own: 100 by 100 units against
  // a density of 12500 is t = 0.8. Below the stop ratio the whole subtree is left out. A density
  // of 0 or less skips thinning, and the fraction 1 goes down unchanged.
  if (density > 0.0) {
    const float t = static_cast<float>(node.width * node.height / density);
    if (t < kMultiPointStopRatio) return;
    fraction = t > kMultiPointFullRatio ? 1.0 : kThinA * t * t + kThinB * t + kThinC;
  }
  for (const Node* child : node.children) QueryNode(*child, x, y, width, height, density, fraction, run);
}

GLMultiPointOptions::GLMultiPointOptions() : GLOverlayOptions(orvo_common::kTypeMultiPoint), items_(EmptyItems()) {}

void GLMultiPointOptions::SetItems(std::vector<GLMultiPointItem> items) {
  Note("SetItems");
  // The list is made before the lock is taken, to shorten the wait of readers. Items, index and
  // bounds then change under one lock, so Query can return a list that matches its indexes. A
  // reader that still holds the former list keeps it alive through its shared_ptr.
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
                                                std::vector<int32_t>* out, std::vector<double>* positions) const {
  std::lock_guard<std::mutex> lock(mutex_);
  index_.Query(x, y, width, height, density, out, positions);
  return items_;
}

bool GLMultiPointOptions::IntersectsView(const Rect& view) const {
  // SetItems writes the bounds under this mutex, so the base class's test has to read them under
  // it as well.
  std::lock_guard<std::mutex> lock(mutex_);
  return GLOverlayOptions::IntersectsView(view);
}

GLMultiPointOverlay::GLMultiPointOverlay() : drawnItems_(EmptyItems()), command_(std::make_unique<GLDrawCommand>()) {}

GLMultiPointOverlay::~GLMultiPointOverlay() { Release(); }

void GLMultiPointOverlay::SetImage(orvo_common::ImageRef image) {
  Note("SetImage");
  if (image == image_) return;
  image_ = std::move(image);
  // Draw looks the texture up, since the render context is at hand there; the bit tells it to do
  // so.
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
  // The corners run from -anchor to 1 - anchor in icon sizes: anchor (0.5, 1) gives x from -0.5 to
  // 0.5 and y from -1 to 0. Their order must match kTexCoords in Draw, or the image would be
  // twisted across the two triangles. All slots are written, so a later frame that shows more
  // items needs no rewrite.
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
  // Cleared before the checks below, so a frame that gives up early leaves nothing to tap. A
  // hidden overlay returns sooner, and HitTest tests for that itself.
  visible_.clear();
  auto* options = dynamic_cast<GLMultiPointOptions*>(GetOptions());
  if (options == nullptr || options->TypeCode() != orvo_common::kTypeMultiPoint) return;
  const GLMultiPointItemList current = options->ItemList();
  if (current->empty()) return;
  GLRenderContext* render = context->GetRenderContext();
  if (render == nullptr) return;
  if ((changes_ & kMultiPointImageChanged) != 0) {
    // The bit is cleared before the lookup, so the texture is asked for once per image change and
    // not on each frame.
    changes_ &= ~kMultiPointImageChanged;
    std::shared_ptr<GLTextureManager> textures = render->GetTextureManager();
    texture_ = textures != nullptr ? textures->GetImageTexture(image_) : nullptr;
  }
  if (texture_ == nullptr) {
    platform::LogPrint(platform::kLogInfo, kGLStdoutLogTag, "%s", kMassTextureFailed);
    return;
  }
  // The flag is cleared before the list is read: items set meanwhile raise
  // it again for the next frame.
  const bool itemsChanged = options->ItemsChanged();
  if (itemsChanged) options->ClearItemsChanged();
  const int32_t count = static_cast<int32_t>(current->size());
  // The buffer has a slot for each item of the list, not just the visible ones, so panning does
  // not reallocate it. Texture coordinates do not depend on the item and are written here once.
  if (itemsChanged || count != capacity_) {
    vertices_.reset();
    capacity_ = count;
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
    // The new buffer holds zeros where the corner offsets belong, so WriteExtrudes has to run
    // again even though the anchor is the same.
    changes_ |= kMultiPointAnchorChanged;
  }
  iconWidth_ = presetWidth_;
  iconHeight_ = presetHeight_;
  // The texture's own size replaces both values when either preset is 0, so a preset of 48 by 0
  // does not keep its 48.
  if (iconWidth_ == 0.0 || iconHeight_ == 0.0) texture_->GetSize(&iconWidth_, &iconHeight_);
  unitsPerPixel_ = context->GetGLUnitWithWin(1.0f, 0.0f);
  mapAngle_ = context->GetMapAngle();
  const double iconW = iconWidth_ * unitsPerPixel_;
  const double iconH = iconHeight_ * unitsPerPixel_;
  // Holds x, y, width and height. The query below widens it by one icon on each side, so that an
  // icon whose point lies just off screen still shows its visible part: a view from 0 to 100 with
  // icons 10 wide is searched from -10 to 110.
  const double* view = context->GetVisibleBounds();
  const double* centre = context->GetMapCenter();
  const double shiftX = centre[0] + offsetX_ * unitsPerPixel_;
  const double shiftY = centre[1] + offsetY_ * unitsPerPixel_;
  OverlayContainerOwner* owner = context->GetOwnerEngine();
  // The index hands out its items in runs, read where it keeps them; each
  // run is written into the next item slots as it comes. A list set on
  // another thread since `current` was read may hold more items than the
  // buffer has slots: what does not fit waits for the next frame, which
  // sizes the buffer to that list.
  const size_t slots = static_cast<size_t>(capacity_);
  float* v = vertices_.get();
  auto fill = [&](const int32_t* found, const double* positions, size_t n) {
    // Runs are cut to the slots left, so visible_ cannot outgrow the buffer and the subtraction
    // cannot wrap. With 10 slots and 8 filled, a run of 5 gives 2 and later runs give 0.
    n = std::min(n, slots - visible_.size());
    visible_.insert(visible_.end(), found, found + n);
    for (size_t i = 0; i < n; ++i) {
      const double x = positions[2 * i];
      const double y = positions[2 * i + 1];
      const float height = TerrainHeight(owner, x, y);
      // The centre is subtracted in double and the small difference then narrowed. Near
      // 200,000,000 neighbouring floats are 16 apart, so narrowing first would make icons jump.
      const float px = static_cast<float>(x - shiftX);
      const float py = static_cast<float>(y - shiftY);
      for (int k = 0; k < kMultiPointVerticesPerItem; ++k, v += kMultiPointFloatsPerVertex) {
        v[0] = px;
        v[1] = py;
        v[2] = height;
      }
    }
  };
  // The list and the indexes into it come as one pair: items set on another
  // thread meanwhile are drawn from the next frame on.
  drawnItems_ = options->QueryRuns(view[0] - iconW, view[1] - iconH, view[2] + 2 * iconW, view[3] + 2 * iconH,
                                   kMultiPointDensityIcons * iconW * iconH, fill);
  if (visible_.empty()) return;
  // Reached when there is something to draw; until then the bit stays set, and the corners are
  // written in a later frame.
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
  // Slots are filled from the start of the buffer, so this count covers this frame's items and
  // leaves out older vertices behind them.
  c.vertexCount = kMultiPointVerticesPerItem * static_cast<int32_t>(visible_.size());
  c.programName = gl_program_name::kMassPoints;
  c.texture0 = texture_.get();
  // The attributes below are given addresses inside vertices_, so the buffer must not be replaced
  // before the draw call.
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
  // The icon size, scale and angle come from the last Draw. A non-finite tap is refused because
  // the box comparisons below are all false for NaN, which would count as a hit.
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
  // With a map angle of 90 the turn is -90 degrees, c is 0 and s is -1, so an offset of (10, 0)
  // becomes (0, -10). The box test can then use plain left and top edges.
  auto turn = [&](double px, double py, double* ox, double* oy) {
    const double dx = px - cx;
    const double dy = py - cy;
    *ox = cx + c * dx - s * dy;
    *oy = cy + s * dx + c * dy;
  };
  double tx = 0.0, ty = 0.0;
  turn(x, y, &tx, &ty);
  // The margin widens the whole box and is shared out by the anchor: an icon 40 wide with extra 10
  // at 2 units per pixel gives 100 units, 50 on each side for anchor 0.5, but all on one side for
  // anchor 1.
  const double boxW = (iconWidth_ + extra) * unitsPerPixel_;
  const double boxH = (iconHeight_ + extra) * unitsPerPixel_;
  const std::vector<GLMultiPointItem>& items = *drawnItems_;
  // Runs against the drawing order, so where icons overlap the one drawn later is reported. The
  // indexes belong to drawnItems_, not to the options' current list, which may be shorter by now.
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

GLNavigateArrowOverlay::GLNavigateArrowOverlay() : line_(std::make_unique<GLEmbeddedPolylineOverlay>()) {}

GLNavigateArrowOverlay::~GLNavigateArrowOverlay() = default;

void GLNavigateArrowOverlay::Changed(uint32_t bit) {
  changes_ |= bit;
  RequestRedraw();
}

void GLNavigateArrowOverlay::Set3D(bool is3D) {
  Note("Set3D");
  if (is3D == is3D_) return;
  is3D_ = is3D;
  Changed(kChangeRaised);
}

void GLNavigateArrowOverlay::SetTopColor(int32_t argb) {
  Note("SetTopColor");
  if (argb == topColor_) return;
  topColor_ = argb;
  Changed(kChangeTopColor);
}

void GLNavigateArrowOverlay::SetSideColor(int32_t argb) {
  Note("SetSideColor");
  if (argb == sideColor_) return;
  sideColor_ = argb;
  Changed(kChangeSideColor);
}

void GLNavigateArrowOverlay::SetWidth(double width) {
  Note("SetWidth");
  if (width == width_) return;
  width_ = width;
  Changed(kChangeWidth);
}

void GLNavigateArrowOverlay::SetLineColor(float red, float green, float blue, float alpha) {
  Note("SetLineColor");
  const std::array<float, 4> color = {red, green, blue, alpha};
  if (color == lineColor_) return;
  // No change bit is needed: the colour is for the flat line alone, and Draw passes it on each
  // time it draws that line.
  lineColor_ = color;
  RequestRedraw();
}

void GLNavigateArrowOverlay::Draw() {
  GLOverlayMapContext* context = GetMapContext();
  GLOverlayOptions* options = GetOptions();
  if (context == nullptr || options == nullptr || options->TypeCode() != orvo_common::kTypeNavigateArrow) return;
  OverlayContainerOwner* engine = context->GetOwnerEngine();
  if (engine == nullptr || !line_) return;
  // The engine takes whole units, so its copy of the points is truncated, while the flat line gets
  // the original doubles. Both are refreshed in either mode, so Set3D can switch without new
  // points.
  if (options->PointsChanged()) {
    params_.points.clear();
    for (int32_t i = 0; i < options->PointCount(); ++i) {
      params_.points.push_back(static_cast<int32_t>(options->Points()[2 * i]));
      params_.points.push_back(static_cast<int32_t>(options->Points()[2 * i + 1]));
    }
    line_->SetPoints(options->Points(), options->PointCount(), false);
    options->ClearPointsChanged();
    paramsChanged_ = true;
  }
  if (changes_ & kChangeWidth) params_.width = static_cast<float>(width_);
  if (changes_ & kChangeSideColor) params_.sideColor = static_cast<uint32_t>(sideColor_);
  if (changes_ & kChangeTopColor) params_.topColor = static_cast<uint32_t>(topColor_);
  if (changes_ & kChangeTextures) {
    for (int i = 0; i < 3; ++i) params_.textureIds[i] = kArrowTextureIds[i];
  }
  // The bits are folded into paramsChanged_, which stays set while the arrow is flat, so changes
  // made then are sent once it is raised. kChangeRaised is left out of the clearing because the
  // two branches below handle it.
  if (changes_ & (kChangeWidth | kChangeSideColor | kChangeTopColor | kChangeTextures)) paramsChanged_ = true;
  changes_ &= ~(kChangeWidth | kChangeSideColor | kChangeTopColor | kChangeTextures);

  if (is3D_) {
    // Equal values mean disagreement, as one says visible and the other hidden. The raised arrow
    // stays in the engine between frames, so hiding it takes an update and not just a skipped
    // draw.
    if (params_.visible == IsHidden()) {
      params_.visible = !IsHidden();
      paramsChanged_ = true;
    }
    changes_ &= ~kChangeRaised;
    // An empty name means that the engine has no arrow of this overlay yet. The textures are
    // registered first, so that they are offered before the parameters that carry their ids.
    if (arrowName_.empty()) {
      RegisterArrowTextures(context, engine);
      arrowName_ = engine->CreateArrowOverlay();
      engine->UpdateArrowOverlay(engine->GetEngineId(), arrowName_, params_);
      paramsChanged_ = false;
    } else if (paramsChanged_) {
      // Sent once per change, not on every later frame.
      engine->UpdateArrowOverlay(engine->GetEngineId(), arrowName_, params_);
      paramsChanged_ = false;
    }
    return;
  }
  if (IsHidden() || !(GetAlpha() > 0.0f)) return;
  line_->SetMapContext(context);
  line_->SetLineCap(orvo_common::kLineCapArrow);
  line_->SetLineJoin(orvo_common::kLineJoinRound);
  line_->SetColor(lineColor_[0], lineColor_[1], lineColor_[2], lineColor_[3]);
  line_->SetWidth(width_);
  line_->SetAlpha(GetAlpha());
  line_->SetClosed(false);
  line_->Draw();
  // After a switch from raised to flat the engine would go on showing its arrow beside the line. A
  // separate set of parameters hides it, so params_ keeps its values, and clearing the bit makes
  // this happen once per switch.
  if (!arrowName_.empty() && (changes_ & kChangeRaised) != 0) {
    EngineArrowParams hidden;
    hidden.visible = false;
    engine->UpdateArrowOverlay(engine->GetEngineId(), arrowName_, hidden);
    changes_ &= ~kChangeRaised;
    // Raised again later: the current parameters go out again.
    paramsChanged_ = true;
  }
}

void GLNavigateArrowOverlay::RegisterArrowTextures(GLOverlayMapContext* context, OverlayContainerOwner* engine) {
  GLOverlayVectorStyle* style = context->GetStyleConfig();
  // The style is tested first, so the context's registration is not taken while there is no style
  // to find the images with.
  if (style == nullptr || !context->TakeArrowTextureRegistration()) return;
  const std::shared_ptr<GLOverlayResourceProvider> provider = style->ResourceProvider();
  if (!provider) return;
  for (int32_t id : kArrowTextureIds) {
    const std::shared_ptr<GLOverlayImage> image = provider->GetBuiltInImage(id);
    if (!image || image->empty()) continue;
    // The host's image must hold every pixel the engine copies.
    const double limit = static_cast<double>(INT32_MAX);
    // Written as a negated whole so that a NaN size is skipped too. The upper limit keeps the
    // later conversions to int32_t in range.
    if (!(image->width >= 1.0 && image->width <= limit && image->height >= 1.0 && image->height <= limit)) continue;
    const int64_t width = static_cast<int64_t>(image->width);
    const int64_t height = static_cast<int64_t>(image->height);
    const int64_t bytes = width * height * 4;
    // Four bytes per pixel are needed: a 64 by 64 image takes 16384, and one whose buffer is
    // shorter is skipped.
    if (bytes > image->length) continue;
    EngineTextureRecord record;
    record.id = id;
    // A borrowed pointer: the local image keeps the pixels alive through the RegisterTexture call,
    // but this function does not hold them beyond it.
    record.pixels = image->pixels.get();
    record.byteLength = static_cast<int32_t>(bytes);
    record.width = static_cast<int32_t>(width);
    record.height = static_cast<int32_t>(height);
    engine->RegisterTexture(record);
  }
}

void GLNavigateArrowOverlay::Release() {
  GLOverlayMapContext* context = GetMapContext();
  if (context != nullptr && context->GetOwnerEngine() != nullptr) {
    OverlayContainerOwner* engine = context->GetOwnerEngine();
    // The task runs after this call, perhaps when the overlay is gone, so it gets its own copy of
    // the name and does not capture this. The engine is captured as a plain pointer and has to
    // outlive the task.
    const std::string name = arrowName_;
    context->GetPendingTasks()->Append([engine, name]() { engine->RemoveNamedOverlay(engine->GetEngineId(), name); });
  }
  if (line_) line_->Release();
  // Without the line, Draw returns at its check of line_, so a released arrow neither draws nor
  // sends updates.
  line_.reset();
}
