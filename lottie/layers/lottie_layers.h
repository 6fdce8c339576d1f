// The run-time layers of a composition. A layer follows its record's
// progress, parent and track matte, and turns each frame into a record in
// a record pass (logic thread: matrix, alpha, visibility, the kind's draw
// objects) that the draw pass (render thread) takes over into its caches
// and draws from. A frame is recorded at most once per layer. The kinds:
// precompositions (the root of every animation), images, solids, null
// layers and shape layers. Masks are animated and not applied.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lottie/layers/lottie_contents.h"
#include "lottie/lottie_composition.h"
#include "lottie/lottie_keyframe_animation.h"
#include "lottie/lottie_matrix.h"
#include "lottie/lottie_ref.h"
#include "lottie/lottie_render_obj.h"
#include "lottie/lottie_resource_source.h"
#include "lottie/lottie_transform.h"

namespace orvo {
namespace lottie {

class LottieAnimationImpl;

// How deep precompositions nest before a deeper one is left out.
inline constexpr int32_t kLottieMaxPrecompDepth = 32;

// Draw modes of a layer's draw pass.
inline constexpr int32_t kLayerDrawNormal = 1;
inline constexpr int32_t kLayerDrawMatteSource = 2;
inline constexpr int32_t kLayerDrawInsideMatte = 3;
inline constexpr int32_t kLayerDrawOutsideMatte = 4;

struct LayerFrameRecord {
  int32_t frame = -1;
  uint8_t alpha = 0;
  Matrix matrix;
  // The draw objects a shape layer made for the frame.
  std::shared_ptr<DrawList> drawObjects;
};

// Records on their way from the record pass to the draw pass: pushed on
// one thread, all taken in push order on the other.
class LayerRecordStack {
 public:
  void push(const LayerFrameRecord& record);
  // Hands every record to `consumer` in push order.
  template <typename F>
  void takeAll(F&& consumer) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_taken.swap(m_records);
    }
    for (const LayerFrameRecord& record : m_taken) consumer(record);
    m_taken.clear();
  }
  size_t size() const;

 private:
  mutable std::mutex m_mutex;
  std::vector<LayerFrameRecord> m_records;
  std::vector<LayerFrameRecord> m_taken;  // the draw pass's alone
};

class BaseLayer : public AnimationListener {
 public:
  BaseLayer(LottieAnimationImpl* owner, LottieRef<LayerModel> model);
  ~BaseLayer() override;
  BaseLayer(const BaseLayer&) = delete;
  BaseLayer& operator=(const BaseLayer&) = delete;

  // The layer of the record's type at nesting `depth` (the root
  // composition's children are at 1); none for another type, a
  // precomposition the composition lacks or one nested deeper than
  // kLottieMaxPrecompDepth.
  static std::unique_ptr<BaseLayer> Make(LottieAnimationImpl* owner, LottieRef<LayerModel> model,
                                         const Composition* composition, int32_t depth);

  void setParent(BaseLayer* parent) { m_parent = parent; }
  BaseLayer* parent() const { return m_parent; }
  void setMatteLayer(BaseLayer* matte) { m_matte = matte; }
  BaseLayer* matteLayer() const { return m_matte; }
  void setMatteType(int32_t type) { m_matteType = type; }
  void addAnimation(LottieRef<KeyframeAnimationBase> animation);
  void addTransform(TransformAnimation* transform) { m_groupTransforms.push_back(transform); }

  void record(LottieRenderParam& params, const Matrix& parent, int32_t alpha);
  void draw(LottieRenderParam& params, int32_t mode);
  virtual void setProgress(float progress);
  virtual void storeRecord(const LayerFrameRecord& record);
  void onValueChanged() override {}

  const LayerModel& model() const { return *m_model.Get(); }
  LottieAnimationImpl* owner() const { return m_owner; }
  bool isVisible() const { return m_visible; }
  bool hasRecorded(int32_t frame) const { return m_recorded.count(frame) != 0; }
  // The draw cache of a frame; false when the frame has no entry.
  bool cachedFrame(int32_t frame, uint8_t* alpha, Matrix* matrix) const;
  size_t cachedFrameCount() const { return m_alphaByFrame.size(); }
  // The draw modes of the last draw passes of the kind (tests).
  const std::vector<int32_t>& drawModes() const { return m_drawModes; }
  TransformAnimation& transform() { return *m_transform; }

 protected:
  virtual void recordLayer(LottieRenderParam& params, const Matrix& matrix, int32_t alpha,
                           LayerFrameRecord* record) = 0;
  virtual void drawLayer(LottieRenderParam& params, int32_t mode) = 0;
  // The display frame's cached alpha and matrix; false without them.
  bool displayValues(uint8_t* alpha, Matrix* matrix) const;
  void noteDraw(int32_t mode);

  LottieAnimationImpl* m_owner;
  LottieRef<LayerModel> m_model;

 private:
  bool frameVisible(float frame) const;

  BaseLayer* m_parent = nullptr;
  std::vector<BaseLayer*> m_parentLayers;
  bool m_parentsBuilt = false;
  BaseLayer* m_matte = nullptr;
  int32_t m_matteType = 0;
  std::unique_ptr<TransformAnimation> m_transform;
  std::vector<LottieRef<KeyframeAnimationBase>> m_animations;
  std::vector<LottieRef<ShapeKeyframeAnimation>> m_maskShapes;
  std::vector<TransformAnimation*> m_groupTransforms;
  bool m_visible = true;
  Matrix m_matrix;
  std::unordered_map<int32_t, uint8_t> m_alphaByFrame;
  std::unordered_map<int32_t, Matrix> m_matrixByFrame;
  std::unordered_map<int32_t, bool> m_visibleByFrame;
  std::unordered_set<int32_t> m_recorded;
  LayerRecordStack m_records;
  std::vector<int32_t> m_drawModes;
};

class CompositionLayer : public BaseLayer {
 public:
  CompositionLayer(LottieAnimationImpl* owner, LottieRef<LayerModel> model,
                   const std::vector<LottieRef<LayerModel>>& children, const Composition* composition,
                   int32_t depth = 0);
  ~CompositionLayer() override;
  void setProgress(float progress) override;
  const std::vector<std::unique_ptr<BaseLayer>>& children() const { return m_layers; }
  BaseLayer* findLayer(int32_t index) const;
  void clearTextures();

 protected:
  void recordLayer(LottieRenderParam& params, const Matrix& matrix, int32_t alpha, LayerFrameRecord* record) override;
  void drawLayer(LottieRenderParam& params, int32_t mode) override;

 private:
  const Composition* m_composition;
  LottieRef<FloatKeyframeAnimation> m_timeRemap;
  std::vector<std::unique_ptr<BaseLayer>> m_layers;
  // Matte sources, owned here and drawn through the layer they mask.
  std::vector<std::unique_ptr<BaseLayer>> m_mattes;
  std::unordered_map<int32_t, BaseLayer*> m_layerMap;
};

class NullLayer : public BaseLayer {
 public:
  using BaseLayer::BaseLayer;

 protected:
  void recordLayer(LottieRenderParam&, const Matrix&, int32_t, LayerFrameRecord*) override {}
  void drawLayer(LottieRenderParam&, int32_t) override {}
};

class SolidLayer : public BaseLayer {
 public:
  SolidLayer(LottieAnimationImpl* owner, LottieRef<LayerModel> model);
  ~SolidLayer() override;

 protected:
  void recordLayer(LottieRenderParam& params, const Matrix& matrix, int32_t alpha, LayerFrameRecord* record) override;
  void drawLayer(LottieRenderParam& params, int32_t mode) override;

 private:
  DrawStyle m_style;
  std::unique_ptr<vitrel::CanvasPath> m_geometry;
  vitrel::SmartPtr<RenderObj> m_drawObject;
};

// An image layer draws its asset over the asset's size (or the custom size
// of the layer). The texture it draws is, first found: the owner's
// replacement for the asset's file name, or else for its id (handed to
// each draw), the texture
// a layer image replacement gave, or the package's image of the file name
// (decoded on the logic thread, its texture made on the render thread at
// the first draw). Replacement texture coordinates (four corners, eight
// values) map the image instead of the whole texture. The quad is made on
// the logic thread (at the first record, and again at once when a layer
// image replacement or a custom size changes it) and handed to the draw
// pass, which takes the newest at its next draw. With no texture found the
// layer draws nothing. An asset the loader tiles (its custom-texture query)
// is drawn from the tiles' images instead, each at its own size, side by
// side or stacked, the row or column centred on the asset's size; replaced
// textures and custom sizes do not apply to it.
class ImageLayer : public BaseLayer {
 public:
  ImageLayer(LottieAnimationImpl* owner, LottieRef<LayerModel> model);
  ~ImageLayer() override;
  // Logic thread.
  void refreshTexDesc();
  void setLayerSize(float width, float height);
  // A layer image replacement: the asset's description again (its file
  // name may have changed), the texture coordinates, the texture that
  // stands in for the image (null: the package's image of the file name)
  // and the tint colour (flag 1 tints; colour bytes a, r, g, b from the
  // lowest).
  void replaceImage(const std::vector<float>& coords,
                    vitrel::SmartPtr<vitrel::Texture> texture = vitrel::SmartPtr<vitrel::Texture>(),
                    int32_t colorFlag = 0, uint32_t color = 0);
  // The asset's description again, drawn from the next draw on.
  void refreshImage();
  // Render thread: the package's texture is looked up again at the next
  // draw.
  void clearTextures();
  const ImageAsset& textureDesc() const { return m_desc; }

 protected:
  void recordLayer(LottieRenderParam& params, const Matrix& matrix, int32_t alpha, LayerFrameRecord* record) override;
  void drawLayer(LottieRenderParam& params, int32_t mode) override;

 private:
  // One tile of a tiled asset: its quad at the tile image's size, placed
  // at (x, y) in the layer, and its image; the texture is the render
  // thread's.
  struct Tile {
    vitrel::SmartPtr<RenderObj> object;
    std::string name;
    std::shared_ptr<const LottieImageAsset> image;
    float x = 0.0f;
    float y = 0.0f;
    vitrel::SmartPtr<vitrel::Texture> texture;
    bool asked = false;
    vitrel::Texture* bound = nullptr;
  };
  // What the draw pass draws with: the quad, the asset's file name, its
  // package image (null without a usable one), a layer image
  // replacement's texture and its tint.
  struct DrawSetup {
    vitrel::SmartPtr<RenderObj> object;
    std::string fileName;
    std::string assetId;
    std::shared_ptr<const LottieImageAsset> image;
    vitrel::SmartPtr<vitrel::Texture> layerTexture;
    int32_t colorFlag = 0;
    uint32_t color = 0;
    // The asset's size less a custom size: the play state's anchor takes
    // that part of it as the image's offset.
    float spareWidth = 0.0f;
    float spareHeight = 0.0f;
    // A tiled asset: its tiles in drawing order (then `object` is null).
    std::vector<Tile> tiles;
  };
  // Logic thread: the quad of the current description, handed over.
  void buildDrawSetup(const LottieRenderParam& params);
  // Render thread: the newest setup handed over, when there is one.
  void takeDrawSetup();
  vitrel::Texture* packageTexture();
  // Logic thread: the quads of the tiles the loader names for the asset,
  // laid out by `mode` and centred on the asset's size.
  void buildTiles(DrawSetup* setup, LottieResourceSource* loader, const std::vector<std::string>& names, int32_t mode,
                  const LottieRenderParam& params);
  // Render thread: draws the tiles of a tiled asset with the layer's
  // matrix and alpha.
  void drawTiles(LottieRenderParam& params, int32_t mode, const Matrix& m, uint8_t alpha);

  // --- logic thread
  ImageAsset m_desc;
  int32_t m_customSize[2] = {-1, -1};
  std::vector<float> m_textureCoords;
  vitrel::SmartPtr<vitrel::Texture> m_layerTexture;
  int32_t m_colorFlag = 0;
  uint32_t m_color = 0;
  std::unique_ptr<vitrel::CanvasPath> m_geometry;
  bool m_built = false;
  // The owner's loader the setup was built with (held, so that a new
  // loader is never taken for it).
  LottieSourceRef m_builtLoader;
  // --- the hand-over (locked only when a setup is waiting)
  std::mutex m_handMutex;
  std::unique_ptr<DrawSetup> m_handed;
  std::atomic<bool> m_hasHanded{false};
  // --- render thread
  DrawSetup m_draw;
  vitrel::SmartPtr<vitrel::Texture> m_packageTexture;
  bool m_packageAsked = false;
  vitrel::Texture* m_boundTexture = nullptr;
  bool m_boundPremultiplied = false;
  bool m_missingLogged = false;
};

class ShapeLayer : public BaseLayer {
 public:
  ShapeLayer(LottieAnimationImpl* owner, LottieRef<LayerModel> model);
  ~ShapeLayer() override;
  void storeRecord(const LayerFrameRecord& record) override;
  ContentGroup* contentGroup() const { return m_contentGroup.get(); }
  // The draw objects cached for a frame (null without).
  const DrawList* frameObjects(int32_t frame) const;

 protected:
  void recordLayer(LottieRenderParam& params, const Matrix& matrix, int32_t alpha, LayerFrameRecord* record) override;
  void drawLayer(LottieRenderParam& params, int32_t mode) override;

 private:
  std::unique_ptr<ContentGroup> m_contentGroup;
  std::unordered_map<int32_t, std::shared_ptr<DrawList>> m_drawObjectsByFrame;
};

}  // namespace lottie
}  // namespace orvo
