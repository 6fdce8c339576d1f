// Mass points (type code 6): many items drawn with one image, each with its
// own data; and the navigate arrow (type code 19), a route arrow drawn as a
// line over the options' points.
#pragma once

#include <stdint.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrvoCommon/core/gl_engine_line_params.h"
#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_setter_log.h"

class GLDrawCommand;
class GLTexture;
class OverlayContainerOwner;

// The bounds of options without items.
inline constexpr double kMultiPointNoBounds = -1.0;

struct GLMultiPointItem {
  double x = 0.0;  // level-20 world units
  double y = 0.0;
  std::string customerId;
  std::string title;
  std::string snippet;
  int32_t index = 0;  // position in the Java list
};

// What a hit found.
struct GLMultiPointHit {
  std::string customerId;
  std::string title;
  std::string snippet;
  int32_t index = -1;
};

// A shared, never changed item list: options replace theirs whole, and an
// overlay keeps the list it drew from for its hit test.
using GLMultiPointItemList = std::shared_ptr<const std::vector<GLMultiPointItem>>;

// The item index of mass-point options: a quadtree over the item positions
// holding indexes into one item list. A node keeps up to its depth's
// capacity and then hands further items to its four children; at
// kMultiPointMaxDepth a node does not split and keeps every item it gets
// (many items at one spot would otherwise split forever).
inline constexpr int32_t kMultiPointMaxDepth = 16;
inline constexpr int32_t kMultiPointNodeCapacity[] = {200, 120, 80, 80, 40, 40, 20};
inline constexpr int32_t kMultiPointDeepCapacity = 20;
// Below this ratio of a node's area to the query's density value the query
// stops descending; above kMultiPointFullRatio children give all their items.
inline constexpr float kMultiPointStopRatio = 0.7f;
inline constexpr float kMultiPointFullRatio = 1.0f;

class GLMultiPointIndex {
 public:
  // A node of the built tree. The tree is packed once built: the nodes lie
  // in one array and their items in one list, both in depth-first order
  // (a node, then its children's subtrees in order), so that a query reads
  // memory front to back.
  struct Node {
    double x = 0.0, y = 0.0, width = 0.0, height = 0.0;
    int32_t depth = 0;
    int32_t capacity = 0;
    // The node's items: `count` entries of the packed list from `first`.
    size_t first = 0;
    size_t count = 0;
    const Node* children[4] = {nullptr, nullptr, nullptr, nullptr};
  };
  // A run of found items, read in place from the packed list: `count`
  // indexes into the item list and their x, y pairs.
  using RunSink = void (*)(void* sink, const int32_t* items, const double* positions, size_t count);

  GLMultiPointIndex() = default;
  GLMultiPointIndex(const GLMultiPointIndex&) = delete;
  GLMultiPointIndex& operator=(const GLMultiPointIndex&) = delete;
  GLMultiPointIndex(GLMultiPointIndex&&) = default;
  GLMultiPointIndex& operator=(GLMultiPointIndex&&) = default;

  // Discards the old tree; the root covers `bounds` (x, y, width, height).
  void Build(const std::vector<GLMultiPointItem>& items, double x, double y, double width, double height);
  // Indexes of the items in the rectangle, thinned where the nodes are small
  // against `density` (world units squared; 0: every item); with
  // `positions`, also each found item's x and y in the same order.
  void Query(double x, double y, double width, double height, double density, std::vector<int32_t>* out,
             std::vector<double>* positions = nullptr) const;
  // The same items in the same order, handed to `sink` in runs straight
  // from the packed list (nothing is copied; neighbouring runs are joined):
  // a caller filling vertices reads the positions where the index keeps
  // them.
  void QueryRuns(double x, double y, double width, double height, double density, RunSink sink, void* context) const;
  // `sink(items, positions, count)` for each run.
  template <typename Sink>
  void QueryRuns(double x, double y, double width, double height, double density, Sink& sink) const {
    QueryRuns(
        x, y, width, height, density,
        [](void* s, const int32_t* items, const double* positions, size_t count) {
          (*static_cast<Sink*>(s))(items, positions, count);
        },
        &sink);
  }
  const Node* Root() const { return nodes_.empty() ? nullptr : &nodes_.front(); }
  // The item indexes of `node`, `node.count` of them.
  const int32_t* ItemsOf(const Node& node) const { return order_.data() + node.first; }

 private:
  struct Pending;
  void QueryNode(const Node& node, double x, double y, double width, double height, double density, double fraction,
                 Pending* run) const;

  std::vector<Node> nodes_;
  std::vector<int32_t> order_;     // item indexes, node after node
  std::vector<double> positions_;  // x, y of each entry of order_
};

class GLMultiPointOptions : public GLOverlayOptions, public GLSetterLog {
 public:
  GLMultiPointOptions();
  // Replaces the items, rebuilds the index and recomputes their bounds (all
  // four -1 without items); marks the items changed. Any thread.
  void SetItems(std::vector<GLMultiPointItem> items);
  // The current list, shared (never null).
  GLMultiPointItemList ItemList() const;
  // The current list; only on the thread that sets the items.
  const std::vector<GLMultiPointItem>& Items() const { return *items_; }
  bool ItemsChanged() const { return itemsChanged_.load(std::memory_order_acquire); }
  void ClearItemsChanged() { itemsChanged_.store(false, std::memory_order_release); }
  // The list and the indexes of its items in the rectangle, as one
  // consistent pair.
  GLMultiPointItemList Query(double x, double y, double width, double height, double density, std::vector<int32_t>* out,
                             std::vector<double>* positions = nullptr) const;
  // The list, and the runs of its items in the rectangle handed to `sink`
  // (GLMultiPointIndex::QueryRuns) while the items' lock is held: the sink
  // must not set items.
  template <typename Sink>
  GLMultiPointItemList QueryRuns(double x, double y, double width, double height, double density, Sink& sink) const {
    std::lock_guard<std::mutex> lock(mutex_);
    index_.QueryRuns(x, y, width, height, density, sink);
    return items_;
  }
  // Reads the bounds under the items' lock.
  bool IntersectsView(const Rect& view) const override;
  // The index (tests); only while no other thread sets items.
  const GLMultiPointIndex& Index() const { return index_; }

 private:
  mutable std::mutex mutex_;
  GLMultiPointItemList items_;
  GLMultiPointIndex index_;
  std::atomic<bool> itemsChanged_{false};
};

// Change bits of the mass-point overlay.
inline constexpr uint32_t kMultiPointImageChanged = 0x2;
inline constexpr uint32_t kMultiPointAnchorChanged = 0x4;
// Vertices per item (two triangles) and their layout: position (x, y,
// height), extrude (x, y), texture coordinate (u, v).
inline constexpr int32_t kMultiPointVerticesPerItem = 6;
inline constexpr int32_t kMultiPointFloatsPerVertex = 7;
inline constexpr int32_t kMultiPointVertexStride = kMultiPointFloatsPerVertex * 4;
inline constexpr int32_t kMultiPointExtrudeOffset = 3;
inline constexpr int32_t kMultiPointTexCoordOffset = 5;
// The density value of the visible query: this many icon areas.
inline constexpr double kMultiPointDensityIcons = 16.0;

// Many points drawn with one shared icon in one draw call, each an
// icon-sized quad facing the viewer at its point; only the items in view,
// thinned by the index at small scales. The tap test looks at the items of
// the last drawn frame.
class GLMultiPointOverlay : public GLOverlay, public GLSetterLog {
 public:
  GLMultiPointOverlay();
  ~GLMultiPointOverlay() override;

  // Replaces the image when the reference differs (null clears it).
  void SetImage(orvo_common::ImageRef image);
  const orvo_common::ImageRef& Image() const { return image_; }
  // |u| and |v| reduced modulo 1 (exactly 1 stays 1).
  void SetAnchor(double u, double v);
  double AnchorU() const { return anchorU_; }
  double AnchorV() const { return anchorV_; }
  // Shifts every point by (x, y) pixels on the map's axes.
  void SetPixelOffset(double x, double y);

  void Draw() override;
  void Release() override;

  // Whether a drawn item's icon, grown by `extra` pixels, covers the world
  // point (x, y); the later item of the drawn list wins. Fills `hit` (when
  // given) with the item found.
  bool HitTest(double x, double y, double extra, GLMultiPointHit* hit) const;
  // The world-point test of the layer: an item under (x, y).
  bool HitTest(double x, double y, double z) const override;

  // The items drawn last (indexes into DrawnItems()).
  size_t VisibleCount() const {
    std::lock_guard<std::mutex> lock(drawnMutex_);
    return visible_.size();
  }
  int32_t Capacity() const { return capacity_; }
  const float* Vertices() const { return vertices_.get(); }

 private:
  void WriteExtrudes();

  // Guards what the hit test reads of the last frame: the visible items,
  // the list they index, the icon size, the scale and the map angle.
  mutable std::mutex drawnMutex_;
  std::vector<int32_t> visible_;
  GLMultiPointItemList drawnItems_;
  orvo_common::ImageRef image_;
  uint32_t changes_ = kMultiPointAnchorChanged;
  double presetWidth_ = 0.0;
  double presetHeight_ = 0.0;
  double iconWidth_ = 0.0;
  double iconHeight_ = 0.0;
  double anchorU_ = 0.5;
  double anchorV_ = 0.5;
  double offsetX_ = 0.0;
  double offsetY_ = 0.0;
  double unitsPerPixel_ = 0.0;
  float mapAngle_ = 0.0f;
  std::shared_ptr<GLTexture> texture_;
  std::unique_ptr<float[]> vertices_;
  int32_t capacity_ = 0;
  std::unique_ptr<GLDrawCommand> command_;
};

// The navigation arrow (type code 19) over the options' points: flat, a
// polyline of its own with an arrow cap; raised, an arrow overlay of the
// map engine that it keeps in step (points, width, colours, textures,
// visibility) and hides when it turns flat again.
class GLNavigateArrowOverlay : public GLOverlay, public GLSetterLog {
 public:
  // Change bits.
  static constexpr uint32_t kChangeTopColor = 0x1;
  static constexpr uint32_t kChangeSideColor = 0x2;
  static constexpr uint32_t kChangeTextures = 0x4;
  static constexpr uint32_t kChangeRaised = 0x8;
  static constexpr uint32_t kChangeWidth = 0x20;
  // The engine's built-in arrow textures.
  static constexpr int32_t kArrowTextureIds[3] = {5, 6, 7};

  GLNavigateArrowOverlay();
  ~GLNavigateArrowOverlay() override;

  void Set3D(bool is3D);
  void SetTopColor(int32_t argb);
  void SetSideColor(int32_t argb);
  void SetWidth(double width);
  void SetLineColor(float red, float green, float blue, float alpha);

  bool Is3D() const { return is3D_; }
  int32_t TopColor() const { return topColor_; }
  int32_t SideColor() const { return sideColor_; }
  double Width() const { return width_; }
  const std::array<float, 4>& LineColor() const { return lineColor_; }

  void Draw() override;
  // Schedules the removal of the engine arrow; drops the flat line.
  void Release() override;

  const std::string& EngineArrowName() const { return arrowName_; }
  const EngineArrowParams& ArrowParams() const { return params_; }
  GLEmbeddedPolylineOverlay* FlatLine() const { return line_.get(); }

 private:
  void Changed(uint32_t bit);
  // Hands the style's built-in images of the arrow texture ids to the
  // engine, once per container.
  static void RegisterArrowTextures(GLOverlayMapContext* context, OverlayContainerOwner* engine);

  bool is3D_ = false;
  int32_t topColor_ = 0;
  int32_t sideColor_ = 0;
  double width_ = 0.0;
  std::array<float, 4> lineColor_ = {0.0f, 0.0f, 0.0f, 0.0f};
  uint32_t changes_ = kChangeTextures;
  std::string arrowName_;
  EngineArrowParams params_;
  bool paramsChanged_ = false;
  std::unique_ptr<GLEmbeddedPolylineOverlay> line_;
};
