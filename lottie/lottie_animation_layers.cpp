// The animation's functions that reach its layer tree: the tree is built
// from the composition and dropped with it, its image layers take sizes and
// replaced images, and it records and draws the frames.
#include "lottie/layers/lottie_layers.h"
#include "lottie/lottie_animation_impl.h"
#include "lottie/lottie_log.h"

namespace orvo {
namespace lottie {

LottieAnimationImpl::LottieAnimationImpl() {
  LOTTIE_LOGI("LottieAnimationImpl::LottieAnimationImpl[%p] Create", static_cast<void*>(this));
}

LottieAnimationImpl::~LottieAnimationImpl() {
  LOTTIE_LOGI("LottieAnimationImpl::~LottieAnimationImpl[%p] Destroy", static_cast<void*>(this));
}

void LottieAnimationImpl::unload() {
  m_rootComposition.reset();
  m_rootLayer.Reset();
  m_composition.reset();
  m_flags.fetch_and(~kLottieFlagLoaded, std::memory_order_acq_rel);
}

void LottieAnimationImpl::buildRootLayer() {
  m_rootComposition.reset();
  m_rootLayer.Reset();
  m_rootLayer = LayerModel::MakeRoot(m_composition.get());
  m_rootComposition = std::make_unique<CompositionLayer>(this, m_rootLayer, m_composition->layers, m_composition.get());
}

void LottieAnimationImpl::setLayerSizes(const std::vector<LottieCustomSize>& sizes) {
  if (!m_rootLayer) return;
  m_layerSizes = sizes;
  if (!m_rootComposition) return;
  // Each size resizes the image layer of its id among the root's layers.
  for (const LottieCustomSize& size : sizes) {
    BaseLayer* target = m_rootComposition->findLayer(size.layerId);
    if (target == nullptr || target->model().type != kLayerTypeImage) continue;
    static_cast<ImageLayer*>(target)->setLayerSize(size.width, size.height);
  }
}

void LottieAnimationImpl::replaceLayerImage(int32_t kind, const LottieLayerImage& replacement) {
  if (!isLoaded() || !m_composition) return;
  const char* name = kind == kReplaceForeground ? "foreground" : kind == kReplaceBackground ? "background" : "";
  const LayerModel* layer = nullptr;
  for (const auto& entry : m_composition->layerMap) {
    if (entry.second->name == name) {
      layer = entry.second.Get();
      break;
    }
  }
  if (layer == nullptr) return;
  const std::string id = std::to_string(layer->index);
  auto asset = m_composition->images.find(layer->refId);
  if (asset != m_composition->images.end()) {
    asset->second.id = id;
    asset->second.fileName = replacement.imageName;
  }
  m_replacedImages[id] = replacement;
  BaseLayer* target = m_rootComposition ? m_rootComposition->findLayer(layer->index) : nullptr;
  if (target == nullptr || target->model().type != kLayerTypeImage) return;
  auto* image = static_cast<ImageLayer*>(target);
  if (replacement.noImage) {
    image->refreshImage();
    return;
  }
  image->replaceImage(replacement.values, replacement.texture, replacement.hasColor ? kLottieTintOn : 0,
                      replacement.color);
}

void LottieAnimationImpl::recordFrame(const LottieRenderParam* params, float progress) {
  // The layer tree takes the progress and records the frame with the
  // identity matrix and full alpha.
  m_lastProgress = progress;
  if (!m_rootComposition) return;
  InitLottieRenderContext(&m_draw.textures, params);
  m_rootComposition->setProgress(progress);
  LottieRenderParam record = *params;
  record.textureManager = &m_draw.textures;
  m_rootComposition->record(record, Matrix(), kLottieOpaque);
}

void LottieAnimationImpl::draw(const LottieRenderParam* params, const LottieState& placement) {
  if (params == nullptr || !m_rootLayer) return;
  m_placement = computePlacement(placement, static_cast<float>(getWidth()), static_cast<float>(getHeight()));
  if (!m_rootComposition || params->renderSystem == nullptr) return;
  // Updates on the logic thread may come without a render system; the
  // first draw binds the animation then.
  InitLottieRenderContext(&m_draw.textures, params);
  LottieRenderParam drawing = *params;
  drawing.textureManager = &m_draw.textures;
  m_draw.alpha = placement.alpha;
  m_draw.anchorX = placement.anchorX;
  m_draw.anchorY = placement.anchorY;
  m_rootComposition->draw(drawing, kLayerDrawNormal);
}

}  // namespace lottie
}  // namespace orvo
