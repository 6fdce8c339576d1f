/*
 * Turns layer models into a tree of run-time layers and takes each frame through three steps.
 * setProgress moves the animations, record works out a layer's matrix and alpha for the owner's
 * current frame, and draw paints the owner's display frame, which may be another one. Records
 * cross from the second step to the third through a locked stack and end in maps keyed by frame,
 * so a frame that was not recorded paints nothing. Precompositions pass each step on to their
 * children, and a matte is reached only through the layer it masks. Image layers also hand over a
 * complete draw setup under a lock of their own.
 */
#include "lottie/layers/lottie_layers.h"

#include <math.h>

#include <algorithm>

#include "lottie/lottie_animation_impl.h"
#include "lottie/lottie_log.h"
#include "qtk/number_cast.h"

namespace orvo {
namespace lottie {

namespace {

// A span counts as visible only when its value is 1 within this tolerance; a value of 0.5 hides
// the layer.
constexpr float kVisibleEpsilon = 1e-8f;
// A time stretch this close to zero is not divided by.
constexpr float kStretchEpsilon = 1e-8f;
constexpr float kRemapMillisPerSecond = 1000.0f;

// Where a tiled asset's tiles sit in the asset's size: centred.
constexpr float kTileCentre = 0.5f;

// Clamps before narrowing to the byte a record holds: without it an alpha of 300 would wrap to 44.
uint8_t ClampAlpha(int32_t alpha) { return static_cast<uint8_t>(std::min(255, std::max(0, alpha))); }

// A decoded image the texture manager can make a texture of.
bool UsableImage(const LottieImageAsset* image) {
  // The format constant doubles as the number of values per pixel, so the buffer must hold exactly
  // width x height x format of them. Sides of zero or above the limit are refused first, and the
  // cast makes the product a size_t one.
  return image != nullptr && image->width != 0 && image->height != 0 && image->width <= kLottieMaxImageSide &&
         image->height <= kLottieMaxImageSide &&
         (image->format == LottieImageAsset::kFormatRGBA || image->format == LottieImageAsset::kFormatRGB) &&
         image->pixels.size() == static_cast<size_t>(image->width) * image->height * static_cast<size_t>(image->format);
}

// An image draw of a w x h rectangle on `path`, with the layer's texture
// coordinates when it has all eight (the corners in path order: (0, 0),
// (w, 0), (w, h), (0, h)).
vitrel::SmartPtr<RenderObj> ImageRectObject(vitrel::CanvasPath* path, float w, float h,
                                            const std::vector<float>& textureCoords) {
  // buildTiles calls this again and again on one canvas path, so the path is reset first; it
  // prepares each object before it asks for the next.
  vitrel::SmartPtr<RenderObj> object = vitrel::MakeSmart<RenderObj>(path);
  object->resetPath();
  object->moveTo(0.0f, 0.0f);
  object->lineTo(w, 0.0f);
  object->lineTo(w, h);
  object->lineTo(0.0f, h);
  object->closePath();
  // Any other number of coordinates is ignored and the object keeps its own.
  if (textureCoords.size() == 8) object->setTextureCoordinates(textureCoords);
  object->setDrawKind(kLottieDrawImage);
  return object;
}

}  // namespace

// Appends a copy, so the caller must have filled the record completely before this call.
void LayerRecordStack::push(const LayerFrameRecord& record) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_records.push_back(record);
}

size_t LayerRecordStack::size() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_records.size();
}

BaseLayer::BaseLayer(LottieAnimationImpl* owner, LottieRef<LayerModel> model)
    : m_owner(owner), m_model(std::move(model)) {
  const LottieRef<AnimatableTransform> empty = AnimatableTransform::MakeEmpty();
  // A model without a transform gets the empty one, so the later steps use m_transform without a
  // null test.
  m_transform = std::make_unique<TransformAnimation>(m_model->transform ? m_model->transform.Get() : empty.Get());
  m_transform->addListener(this);
  for (const std::unique_ptr<Mask>& mask : m_model->masks) {
    // Mask paths stay in a typed list of their own while mask opacities join the common
    // animations; setProgress drives both.
    if (mask->path) m_maskShapes.push_back(mask->path->createTypedAnimation());
    if (mask->opacity) addAnimation(LottieRef<KeyframeAnimationBase>(mask->opacity->createAnimation()));
  }
  m_visible = frameVisible(owner != nullptr ? static_cast<float>(owner->getState().currentFrame) : 0.0f);
}

BaseLayer::~BaseLayer() = default;

// With spans [0, 10) of value 0 and [10, 50) of value 1, frame 9 is hidden and frame 10 visible. A
// frame that no span holds, be it before, between or after them, takes the value of the last span,
// so frame 60 is visible too. A layer without spans is visible at every frame.
bool BaseLayer::frameVisible(float frame) const {
  // The in/out spans of the record: the span that holds the frame says.
  const std::vector<VisibilitySpan>& spans = m_model->inOutKeyframes;
  if (spans.empty()) return true;
  for (const VisibilitySpan& span : spans) {
    if (frame >= span.startFrame && frame < span.endFrame) return fabsf(1.0f - span.value) <= kVisibleEpsilon;
  }
  return fabsf(1.0f - spans.back().value) <= kVisibleEpsilon;
}

// Drops an empty reference, so setProgress can call each entry without a test.
void BaseLayer::addAnimation(LottieRef<KeyframeAnimationBase> animation) {
  if (animation) m_animations.push_back(std::move(animation));
}

void BaseLayer::setProgress(float progress) {
  m_transform->setProgress(progress);
  for (const LottieRef<ShapeKeyframeAnimation>& shape : m_maskShapes) shape->setProgress(progress);
  // A matte is not among its composition's m_layers, so its progress comes from here, scaled by
  // its own stretch: progress 0.25 at stretch 2 gives it 0.5.
  if (m_matte != nullptr) m_matte->setProgress(progress * m_matte->model().timeStretch);
  for (const LottieRef<KeyframeAnimationBase>& animation : m_animations) animation->setProgress(progress);
  for (TransformAnimation* transform : m_groupTransforms) transform->setProgress(progress);
}

// Works out the layer's values once per frame. Hidden or invisible layers return before their
// matte is recorded and before a record is pushed, which is why draw needs no visibility test of
// its own.
void BaseLayer::record(LottieRenderParam& params, const Matrix& parent, int32_t alpha) {
  if (m_owner == nullptr || m_model->hidden) return;
  const int32_t frame = m_owner->getState().currentFrame;
  // emplace keeps an entry that exists, so the visibility first found for a frame holds when the
  // frame is recorded again.
  auto seen = m_visibleByFrame.emplace(frame, frameVisible(static_cast<float>(frame)));
  m_visible = seen.first->second;
  if (!m_visible) return;
  if (m_matte != nullptr) m_matte->record(params, parent, alpha);
  if (m_recorded.count(frame) != 0) {
    // The frame already has its record. The null record tells recordLayer to store nothing: solid
    // and shape layers return at once, compositions pass the call on, and image layers still check
    // whether their setup must be built anew. The alpha of 1 is not stored for this layer.
    recordLayer(params, m_matrix, 1, nullptr);
    return;
  }
  LayerFrameRecord record;
  record.frame = frame;
  if (!m_parentsBuilt) {
    // The chain is gathered on the first record that gets here and kept, so a parent set later has
    // no effect. The limit of 64 ends the walk when layers name each other as parents in a circle.
    for (BaseLayer* p = m_parent; p != nullptr && m_parentLayers.size() < 64; p = p->m_parent) {
      m_parentLayers.push_back(p);
    }
    m_parentsBuilt = true;
  }
  m_matrix = parent;
  // The list runs from the nearest parent outwards, so it is walked backwards: for a layer C with
  // parent B, whose parent is A, the product is parent x A x B x C. Parents lend their matrix
  // only; their opacity is not applied.
  for (auto it = m_parentLayers.rbegin(); it != m_parentLayers.rend(); ++it) {
    m_matrix.preConcat((*it)->m_transform->getMatrix());
  }
  if (IntegerKeyframeAnimation* opacity = m_transform->opacity()) {
    // The opacity is in percent: alpha 255 at opacity 50 gives 127.5 before the cast. Without an
    // opacity animation the alpha passes unchanged.
    alpha = qtk::SaturatingCast<int32_t>(static_cast<float>(alpha) / 255.0f * static_cast<float>(opacity->getValue()) /
                                         100.0f * 255.0f);
  }
  m_matrix.preConcat(m_transform->getMatrix());
  // recordLayer must fill the record before the push, because the stack keeps a copy. The frame is
  // marked as recorded only after that.
  recordLayer(params, m_matrix, alpha, &record);
  m_records.push(record);
  m_recorded.insert(frame);
}

// emplace lets the first record of a frame stand; a later one for the same frame changes nothing.
void BaseLayer::storeRecord(const LayerFrameRecord& record) {
  m_alphaByFrame.emplace(record.frame, record.alpha);
  m_matrixByFrame.emplace(record.frame, record.matrix);
}

void BaseLayer::draw(LottieRenderParam& params, int32_t mode) {
  if (m_owner == nullptr) return;
  // Waiting records are moved into the frame maps first, even for a hidden layer, since the
  // lookups made while drawing read only those maps.
  m_records.takeAll([this](const LayerFrameRecord& record) { storeRecord(record); });
  if (m_model->hidden) return;
  if (m_matte != nullptr) {
    // The matte's shape must be drawn before the layer it cuts. The layer then takes the mode its
    // matte type asks for in place of the caller's: the alpha type draws inside the matte, any
    // other type outside it.
    m_matte->draw(params, kLayerDrawMatteSource);
    mode = m_matteType == kMatteAlpha ? kLayerDrawInsideMatte : kLayerDrawOutsideMatte;
  }
  drawLayer(params, mode);
}

// Succeeds only when both values are known for the frame; otherwise it leaves the outputs
// untouched. Either output may be null.
bool BaseLayer::cachedFrame(int32_t frame, uint8_t* alpha, Matrix* matrix) const {
  auto a = m_alphaByFrame.find(frame);
  auto m = m_matrixByFrame.find(frame);
  if (a == m_alphaByFrame.end() || m == m_matrixByFrame.end()) return false;
  if (alpha != nullptr) *alpha = a->second;
  if (matrix != nullptr) *matrix = m->second;
  return true;
}

// Looks up the display frame, not the current frame that record uses. The owner is not tested
// here, so callers must have done that.
bool BaseLayer::displayValues(uint8_t* alpha, Matrix* matrix) const {
  return cachedFrame(m_owner->getDisplayFrame(), alpha, matrix);
}

void BaseLayer::noteDraw(int32_t mode) {
  // A short history for the tests; bounded.
  if (m_drawModes.size() >= 16) m_drawModes.erase(m_drawModes.begin());
  m_drawModes.push_back(mode);
}

// Gives null for a missing model or composition, a precomposition that is not found or nested too
// deeply, and a type without a layer class. The composition's constructor skips such children.
std::unique_ptr<BaseLayer> BaseLayer::Make(LottieAnimationImpl* owner, LottieRef<LayerModel> model,
                                           const Composition* composition, int32_t depth) {
  if (!model || composition == nullptr) return nullptr;
  switch (model->type) {
    case kLayerTypePrecomp: {
      auto found = composition->precomps.find(model->refId);
      if (found == composition->precomps.end() || depth > kLottieMaxPrecompDepth) return nullptr;
      return std::make_unique<CompositionLayer>(owner, model, found->second, composition, depth);
    }
    case kLayerTypeSolid:
      return std::make_unique<SolidLayer>(owner, model);
    case kLayerTypeImage:
      return std::make_unique<ImageLayer>(owner, model);
    case kLayerTypeNull:
      return std::make_unique<NullLayer>(owner, model);
    case kLayerTypeShape:
      return std::make_unique<ShapeLayer>(owner, model);
    default:
      return nullptr;
  }
}

// --- precompositions

CompositionLayer::CompositionLayer(LottieAnimationImpl* owner, LottieRef<LayerModel> model,
                                   const std::vector<LottieRef<LayerModel>>& children, const Composition* composition,
                                   int32_t depth)
    : BaseLayer(owner, std::move(model)), m_composition(composition) {
  if (m_model->timeRemap) {
    m_timeRemap = m_model->timeRemap->createTypedAnimation();
    // Registered with the common animations so that BaseLayer::setProgress moves it before the
    // composition reads its value.
    addAnimation(LottieRef<KeyframeAnimationBase>(m_timeRemap.Get()));
  }
  // The layer waiting for its matte. Children are walked from last to first, so a matte stands
  // just before its target in the list. For [M, T, S] where T has a matte, the walk meets S, then
  // T, then M: M goes to m_mattes and m_layers becomes [T, S].
  BaseLayer* pendingTarget = nullptr;
  std::vector<std::unique_ptr<BaseLayer>> reversed;
  // A precomposition that names itself (directly or through another) would
  // build without end: the nesting is bounded.
  for (auto it = children.rbegin(); it != children.rend(); ++it) {
    std::unique_ptr<BaseLayer> layer = Make(owner, *it, composition, depth + 1);
    if (!layer) continue;
    BaseLayer* raw = layer.get();
    // Mattes are entered too, so they can be found by index and take part in parent links.
    m_layerMap.emplace((*it)->index, raw);
    if (pendingTarget != nullptr) {
      pendingTarget->setMatteLayer(raw);
      pendingTarget = nullptr;
      m_mattes.push_back(std::move(layer));
      continue;
    }
    if ((*it)->HasMatte()) {
      pendingTarget = raw;
      raw->setMatteType((*it)->matteType);
    }
    reversed.push_back(std::move(layer));
  }
  // Puts the layers back in list order. Recording and drawing walk m_layers from its end, so the
  // first layer of the list is painted last, on top.
  for (auto it = reversed.rbegin(); it != reversed.rend(); ++it) m_layers.push_back(std::move(*it));
  // Parents are linked only once all children exist, because a parent may stand on either side of
  // its child. An unknown index, or a layer naming itself, leaves the layer without a parent.
  for (auto& entry : m_layerMap) {
    auto parent = m_layerMap.find(entry.second->model().parent);
    if (parent != m_layerMap.end() && parent->second != entry.second) entry.second->setParent(parent->second);
  }
}

CompositionLayer::~CompositionLayer() = default;

BaseLayer* CompositionLayer::findLayer(int32_t index) const {
  auto found = m_layerMap.find(index);
  return found == m_layerMap.end() ? nullptr : found->second;
}

// Turns the layer's progress into that of its children. Nothing moves when the current frame is
// recorded already, since its values are kept.
void CompositionLayer::setProgress(float progress) {
  if (m_owner != nullptr && hasRecorded(m_owner->getState().currentFrame)) return;
  BaseLayer::setProgress(progress);
  float p = progress;
  const float durationMs = m_composition != nullptr ? m_composition->durationMillis() : 0.0f;
  const float durationFrames = m_composition != nullptr ? m_composition->durationFrames() : 0.0f;
  if (m_timeRemap) {
    // The remapped time is in seconds and replaces start time and stretch: 1.5 s in a composition
    // of 3000 ms gives 0.5. Fractions of a millisecond are cut off, and a composition without
    // duration gives 0.
    p = durationMs > 0.0f ? truncf(m_timeRemap->getValue() * kRemapMillisPerSecond) / durationMs : 0.0f;
  } else {
    // Shifts by the start time as a share of the duration, then divides by the stretch. Progress
    // 0.5 with start 20 of 100 frames and stretch 2 gives (0.5 - 0.2) / 2 = 0.15.
    if (durationFrames > 0.0f) p = p - m_model->startTime / durationFrames;
    if (fabsf(m_model->timeStretch) > kStretchEpsilon) {
      p = p / m_model->timeStretch;
      LOTTIE_LOGD("stretched progress: %f\n", p);
    }
  }
  for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) (*it)->setProgress(p);
}

void CompositionLayer::recordLayer(LottieRenderParam& params, const Matrix& matrix, int32_t alpha,
                                   LayerFrameRecord* record) {
  if (m_owner == nullptr) return;
  if (record != nullptr && params.renderMode != kLottieRenderKeepValues) {
    record->alpha = ClampAlpha(alpha);
    record->matrix = matrix;
  }
  // The children take this matrix and alpha as their parent's, so opacity multiplies down the
  // tree: alpha 127 here and a child opacity of 50 give 63.5 before the child's cast.
  for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) (*it)->record(params, matrix, alpha);
}

void CompositionLayer::drawLayer(LottieRenderParam& params, int32_t mode) {
  if (m_owner == nullptr) return;
  noteDraw(mode);
  // No matrix or alpha is set here, since the children's own records already include this layer's.
  // The mode goes to every child, so a masked precomposition is masked as a whole.
  for (auto it = m_layers.rbegin(); it != m_layers.rend(); ++it) (*it)->draw(params, mode);
}

void CompositionLayer::clearTextures() {
  for (const std::unique_ptr<BaseLayer>& layer : m_layers) {
    // The casts hold because Make builds exactly these classes for these two types.
    if (layer->model().type == kLayerTypePrecomp) static_cast<CompositionLayer*>(layer.get())->clearTextures();
    if (layer->model().type == kLayerTypeImage) static_cast<ImageLayer*>(layer.get())->clearTextures();
  }
}

// --- solids

SolidLayer::SolidLayer(LottieAnimationImpl* owner, LottieRef<LayerModel> model)
    : BaseLayer(owner, std::move(model)), m_geometry(std::make_unique<vitrel::CanvasPath>()) {
  m_geometry->setFirstFlag(0);
  m_style.color = m_model->solidColor;
}

SolidLayer::~SolidLayer() = default;

void SolidLayer::recordLayer(LottieRenderParam& params, const Matrix& matrix, int32_t alpha, LayerFrameRecord* record) {
  if (m_owner == nullptr || record == nullptr) return;
  if (m_model->solidColor.a == 0) return;
  if (params.renderMode != kLottieRenderKeepValues) {
    record->alpha = ClampAlpha(alpha);
    record->matrix = matrix;
  }
  // Size and colour come from the model and do not change with the frame, so one object serves
  // them all; drawLayer sets matrix and alpha before each paint.
  if (m_drawObject) return;
  m_drawObject = vitrel::MakeSmart<RenderObj>(m_geometry.get());
  const float w = static_cast<float>(m_model->solidWidth), h = static_cast<float>(m_model->solidHeight);
  m_drawObject->resetPath();
  m_drawObject->moveTo(0.0f, 0.0f);
  m_drawObject->lineTo(w, 0.0f);
  m_drawObject->lineTo(w, h);
  m_drawObject->lineTo(0.0f, h);
  m_drawObject->closePath();
  params.textureManager = &m_owner->drawContext().textures;
  m_drawObject->prepare(params, m_style);
}

void SolidLayer::drawLayer(LottieRenderParam& params, int32_t mode) {
  if (m_owner == nullptr || !m_drawObject || m_model->solidColor.a == 0 || params.renderMode == kLottieRenderCollect) {
    return;
  }
  uint8_t a = 0;
  Matrix m;
  // No values for the display frame means the layer was not recorded for it, so nothing is
  // painted.
  if (!displayValues(&a, &m)) return;
  noteDraw(mode);
  // Multiplies the colour's own alpha by the recorded one: 51 and 102 give 0.2 x 0.4 = 0.08.
  const float alpha = static_cast<float>(m_model->solidColor.a) / 255.0f * static_cast<float>(a) / 255.0f;
  m_drawObject->mutableStyle().alpha = std::min(1.0f, std::max(0.0f, alpha));
  m_drawObject->setMatrix(m);
  params.textureManager = &m_owner->drawContext().textures;
  m_drawObject->draw(params, m_owner->placement(), mode, m_owner->drawContext().alpha);
}

// --- images

ImageLayer::ImageLayer(LottieAnimationImpl* owner, LottieRef<LayerModel> model)
    : BaseLayer(owner, std::move(model)), m_geometry(std::make_unique<vitrel::CanvasPath>()) {
  m_geometry->setFirstFlag(0);
  refreshTexDesc();
}

ImageLayer::~ImageLayer() = default;

// Copies the description of the asset from the composition. When it is not found m_desc stays as
// it was, and recordLayer passes over a layer whose file name is empty.
void ImageLayer::refreshTexDesc() {
  const Composition* composition = m_model->composition;
  if (composition != nullptr) {
    auto found = composition->images.find(m_model->refId);
    if (found != composition->images.end()) {
      m_desc = found->second;
      return;
    }
  }
  LOTTIE_LOGW("ImageLayer::refreshTextureDesc cannot find textureDesc of %s.", m_model->refId.c_str());
}

// A custom size of -1 stands for the asset's own size. For an asset of 100 x 50, asking for 200 x
// 50 stores both numbers, while asking for 100 x 50 stores -1 twice. Both entries are set
// together, so a test of the first can speak for both.
void ImageLayer::setLayerSize(float width, float height) {
  const bool differs = fabsf(width - m_desc.width) > 1e-8f || fabsf(height - m_desc.height) > 1e-8f;
  if (fabsf(width - static_cast<float>(m_customSize[0])) > 1e-8f ||
      fabsf(height - static_cast<float>(m_customSize[1])) > 1e-8f) {
    m_customSize[0] = differs ? qtk::SaturatingCast<int32_t>(width) : -1;
    m_customSize[1] = differs ? qtk::SaturatingCast<int32_t>(height) : -1;
    // A quad already drawn is made again at its new size.
    if (m_built) buildDrawSetup(LottieRenderParam());
  }
}

void ImageLayer::replaceImage(const std::vector<float>& coords, vitrel::SmartPtr<vitrel::Texture> texture,
                              int32_t colorFlag, uint32_t color) {
  refreshTexDesc();
  m_textureCoords = coords;
  m_layerTexture = std::move(texture);
  m_colorFlag = colorFlag;
  // Without the flag the colour is stored as 0, whatever the caller passed.
  m_color = colorFlag != 0 ? color : 0;
  // Shown from the next draw on, also while the frame is held (a frame
  // recorded before is not recorded again).
  if (m_built) buildDrawSetup(LottieRenderParam());
}

// The new setup also makes the drawing side forget the package texture it made, so the image is
// asked for again.
void ImageLayer::refreshImage() {
  refreshTexDesc();
  if (m_built) buildDrawSetup(LottieRenderParam());
}

// Gathers all that drawing needs into a new setup and hands it over whole. It leaves m_draw alone,
// which belongs to the drawing side until takeDrawSetup swaps it; a setup not yet taken is
// replaced by the newer one.
void ImageLayer::buildDrawSetup(const LottieRenderParam& params) {
  m_built = true;
  // Remembers the loader this setup came from, so that recordLayer builds again when the owner has
  // another.
  m_builtLoader = LottieSourceRef(m_owner != nullptr ? m_owner->getTextureLoader() : nullptr);
  auto setup = std::make_unique<DrawSetup>();
  setup->fileName = m_desc.fileName;
  setup->assetId = m_desc.id;
  setup->layerTexture = m_layerTexture;
  setup->colorFlag = m_colorFlag;
  setup->color = m_color;
  // Without a loader (a document given as text) only replacements draw.
  LottieResourceSource* loader = m_owner != nullptr ? m_owner->getTextureLoader() : nullptr;
  std::vector<std::string> tileNames;
  int32_t tileMode = 0;
  if (loader != nullptr && loader->GetCustomTextures(m_desc.fileName, &tileNames, &tileMode)) {
    if (tileMode == kLottieTilesSideBySide || tileMode == kLottieTilesStacked) {
      buildTiles(setup.get(), loader, tileNames, tileMode, params);
      std::lock_guard<std::mutex> lock(m_handMutex);
      m_handed = std::move(setup);
      // The flag is raised after the setup is in place; this release store pairs with the acquire
      // load in takeDrawSetup.
      m_hasHanded.store(true, std::memory_order_release);
      return;
    }
    LOTTIE_LOGW("ImageLayer: tiles of %s in unknown layout %d, its own image drawn", m_desc.fileName.c_str(), tileMode);
  }
  std::shared_ptr<LottieImageAsset> image = loader != nullptr ? loader->GetImage(m_desc.fileName) : nullptr;
  if (!UsableImage(image.get())) {
    // A replacement may still stand in for it.
    if (loader != nullptr) LOTTIE_LOGW("ImageLayer: no usable image %s", m_desc.fileName.c_str());
  } else {
    setup->image = std::move(image);
  }
  const float w = m_customSize[0] > 0 ? static_cast<float>(m_customSize[0]) : m_desc.width;
  const float h = m_customSize[1] > 0 ? static_cast<float>(m_customSize[1]) : m_desc.height;
  if (m_customSize[0] > 0) {
    setup->spareWidth = m_desc.width - w;
    setup->spareHeight = m_desc.height - h;
  }
  if (w > 0.0f && h > 0.0f) {
    vitrel::SmartPtr<RenderObj> object = ImageRectObject(m_geometry.get(), w, h, m_textureCoords);
    // With an empty size or a failed preparation the setup goes out without an object, and
    // drawLayer then paints nothing for it.
    if (object->prepareImage(params, w, h)) setup->object = std::move(object);
  }
  std::lock_guard<std::mutex> lock(m_handMutex);
  m_handed = std::move(setup);
  m_hasHanded.store(true, std::memory_order_release);
}

void ImageLayer::buildTiles(DrawSetup* setup, LottieResourceSource* loader, const std::vector<std::string>& names,
                            int32_t mode, const LottieRenderParam& params) {
  // Tiles whose image cannot be used are left out of these sums as well, so they leave no gap in
  // the row.
  float largest[2] = {0.0f, 0.0f};
  float total[2] = {0.0f, 0.0f};
  for (const std::string& name : names) {
    std::shared_ptr<LottieImageAsset> image = loader->GetImage(name);
    if (!UsableImage(image.get())) {
      LOTTIE_LOGW("LottieTextureManager::getTextureDrawinfo cannot load custom texture %s!", name.c_str());
      continue;
    }
    const float w = static_cast<float>(image->width), h = static_cast<float>(image->height);
    largest[0] = std::max(largest[0], w);
    largest[1] = std::max(largest[1], h);
    total[0] += w;
    total[1] += h;
    vitrel::SmartPtr<RenderObj> object = ImageRectObject(m_geometry.get(), w, h, m_textureCoords);
    if (!object->prepareImage(params, w, h)) continue;
    Tile tile;
    tile.object = std::move(object);
    tile.name = name;
    tile.image = std::move(image);
    setup->tiles.push_back(std::move(tile));
  }
  // The row (or column) is centred on the asset: side by side it spans the
  // tiles' total width and the tallest height, stacked the widest width and
  // the total height.
  const bool sideBySide = mode == kLottieTilesSideBySide;
  // For an asset of 300 x 100 and tiles of 100 x 80 and 60 x 50 side by side, x starts at (300 -
  // 160) x 0.5 = 70 and y at (100 - 80) x 0.5 = 10. The tiles land at (70, 10) and (170, 10).
  // Tiles larger than the asset start at a negative offset and overhang it evenly.
  float x = (m_desc.width - (sideBySide ? total[0] : largest[0])) * kTileCentre;
  float y = (m_desc.height - (sideBySide ? largest[1] : total[1])) * kTileCentre;
  for (Tile& tile : setup->tiles) {
    tile.x = x;
    tile.y = y;
    if (sideBySide) x += static_cast<float>(tile.image->width);
    else y += static_cast<float>(tile.image->height);
  }
}

void ImageLayer::drawTiles(LottieRenderParam& params, int32_t mode, const Matrix& m, uint8_t alpha) {
  LottieTextureManager& textures = m_owner->drawContext().textures;
  params.textureManager = &textures;
  // The params are shared with the layers drawn afterwards, so the tint is saved here and put back
  // below.
  const int32_t savedTint = params.tint;
  const uint32_t savedColor = params.tintColor;
  params.tint = m_draw.colorFlag;
  if (m_draw.colorFlag != 0) params.tintColor = m_draw.color;
  for (Tile& tile : m_draw.tiles) {
    // Each tile asks for its texture once. A failure is remembered too, until clearTextures or a
    // new setup.
    if (!tile.asked) {
      tile.asked = true;
      tile.texture = vitrel::SmartPtr<vitrel::Texture>(textures.getImageTexture(tile.name, *tile.image));
    }
    if (!tile.texture) continue;
    if (tile.texture.Get() != tile.bound) {
      tile.object->setTexture(tile.texture.Get(), false);
      tile.bound = tile.texture.Get();
    }
    // Starts from a fresh copy of the layer's matrix, because the offsets are counted from the
    // asset's corner and must not add up from tile to tile.
    Matrix placed = m;
    placed.preTranslate(tile.x, tile.y);
    tile.object->setMatrix(placed);
    tile.object->mutableStyle().alpha = static_cast<float>(alpha) / 255.0f;
    tile.object->draw(params, m_owner->placement(), mode, m_owner->drawContext().alpha);
  }
  params.tint = savedTint;
  params.tintColor = savedColor;
}

// Swaps in the newest setup at the start of a draw. The flag is read without the lock, so a draw
// with nothing new to take does not wait.
void ImageLayer::takeDrawSetup() {
  if (!m_hasHanded.load(std::memory_order_acquire)) return;
  std::unique_ptr<DrawSetup> setup;
  {
    std::lock_guard<std::mutex> lock(m_handMutex);
    setup = std::move(m_handed);
    m_hasHanded.store(false, std::memory_order_relaxed);
  }
  if (!setup) return;
  m_draw = std::move(*setup);
  // What belonged to the old setup is forgotten. The new object has no texture set yet, so keeping
  // m_boundTexture would skip setTexture whenever the same texture is chosen again.
  m_packageTexture.Reset();
  m_packageAsked = false;
  m_boundTexture = nullptr;
  m_missingLogged = false;
}

// Drops the references and the marks that they were asked for, so the next draw makes them again.
// The bound pointers must go too, as a new texture could lie at an old address. A setup still
// waiting has asked for no textures yet.
void ImageLayer::clearTextures() {
  m_packageTexture.Reset();
  m_packageAsked = false;
  m_boundTexture = nullptr;
  for (Tile& tile : m_draw.tiles) {
    tile.texture.Reset();
    tile.asked = false;
    tile.bound = nullptr;
  }
}

// Makes the texture of the asset's own image on first use and keeps the answer, even an empty one,
// so a failure is not repeated on each draw.
vitrel::Texture* ImageLayer::packageTexture() {
  if (!m_packageAsked) {
    m_packageAsked = true;
    if (m_draw.image) {
      vitrel::Texture* made = m_owner->drawContext().textures.getImageTexture(m_draw.fileName, *m_draw.image);
      m_packageTexture = vitrel::SmartPtr<vitrel::Texture>(made);
    }
  }
  return m_packageTexture.Get();
}

void ImageLayer::recordLayer(LottieRenderParam& params, const Matrix& matrix, int32_t alpha, LayerFrameRecord* record) {
  // Recorded with or without a texture loader: a replacement texture needs
  // none.
  if (m_owner == nullptr || m_desc.fileName.empty()) return;
  if (record != nullptr && params.renderMode != kLottieRenderKeepValues) {
    record->alpha = ClampAlpha(alpha);
    record->matrix = matrix;
  }
  // Runs for a repeated frame as well, so a changed loader is noticed while the frame is held.
  if (!m_built || m_builtLoader.Get() != m_owner->getTextureLoader()) buildDrawSetup(params);
}

void ImageLayer::drawLayer(LottieRenderParam& params, int32_t mode) {
  if (m_owner == nullptr || params.renderMode == kLottieRenderCollect) return;
  takeDrawSetup();
  // Tiles come before every replacement: with any in the setup, the texture search below is not
  // reached.
  if (!m_draw.tiles.empty()) {
    uint8_t a = 0;
    Matrix m;
    if (!displayValues(&a, &m)) return;
    noteDraw(mode);
    drawTiles(params, mode, m, a);
    return;
  }
  if (!m_draw.object) return;
  LottieTextureManager& textures = m_owner->drawContext().textures;
  bool premultiplied = false;
  // The first texture found wins: a replacement under the file name, one under the asset id, the
  // layer's own texture if valid, and last the package image.
  vitrel::Texture* texture = textures.findReplaceTexture(m_draw.fileName, &premultiplied);
  if (texture == nullptr && !m_draw.assetId.empty())
    texture = textures.findReplaceTexture(m_draw.assetId, &premultiplied);
  if (texture == nullptr && m_draw.layerTexture && m_draw.layerTexture->IsValid()) {
    texture = m_draw.layerTexture.Get();
    premultiplied = false;
  }
  if (texture == nullptr) texture = packageTexture();
  if (texture == nullptr) {
    if (!m_missingLogged) {
      m_missingLogged = true;
      LOTTIE_LOGW("LottieTextureManager::getTextureDrawinfo cannot load texture %s!", m_draw.fileName.c_str());
    }
    return;
  }
  // Sets the texture only when it or its premultiplied state changed since the last draw of this
  // object.
  if (texture != m_boundTexture || premultiplied != m_boundPremultiplied) {
    m_draw.object->setTexture(texture, premultiplied);
    m_boundTexture = texture;
    m_boundPremultiplied = premultiplied;
  }
  uint8_t a = 0;
  Matrix m;
  if (!displayValues(&a, &m)) return;
  noteDraw(mode);
  m_draw.object->mutableStyle().alpha = static_cast<float>(a) / 255.0f;
  const LottieDrawContext& context = m_owner->drawContext();
  if (m_draw.spareWidth != 0.0f || m_draw.spareHeight != 0.0f) {
    // Places a resized quad within the asset's area: an asset 100 wide drawn 60 wide has 40 to
    // spare, and an anchorX of 0.5 moves it right by 20. A quad larger than the asset moves the
    // other way.
    m.preTranslate(m_draw.spareWidth * context.anchorX, m_draw.spareHeight * context.anchorY);
  }
  m_draw.object->setMatrix(m);
  params.textureManager = &textures;
  // The layer's tint holds for its own draw only: the layers drawn after it
  // keep their colours.
  const int32_t savedTint = params.tint;
  const uint32_t savedColor = params.tintColor;
  params.tint = m_draw.colorFlag;
  if (m_draw.colorFlag != 0) params.tintColor = m_draw.color;
  m_draw.object->draw(params, m_owner->placement(), mode, m_owner->drawContext().alpha);
  params.tint = savedTint;
  params.tintColor = savedColor;
}

// --- shapes

ShapeLayer::ShapeLayer(LottieAnimationImpl* owner, LottieRef<LayerModel> model) : BaseLayer(owner, std::move(model)) {
  // The model's shapes are wrapped in one root group, so a single content group draws the whole
  // layer. The container reference holds that group while the contents are built from it.
  ShapeGroup* group = nullptr;
  LottieRef<ShapeGroup> container = LottieRef<ShapeGroup>::Make(&group);
  group->name = kRootLayerName;
  group->items = m_model->shapes;
  m_contentGroup = std::make_unique<ContentGroup>(owner, this, *group);
  // The root has no neighbours, but the call is still needed: it is through setContents that fills
  // and strokes collect the paths they paint.
  m_contentGroup->setContents({}, {});
}

ShapeLayer::~ShapeLayer() = default;

void ShapeLayer::recordLayer(LottieRenderParam& params, const Matrix& matrix, int32_t alpha, LayerFrameRecord* record) {
  if (m_owner == nullptr || record == nullptr) return;
  if (params.renderMode != kLottieRenderKeepValues) record->alpha = ClampAlpha(alpha);
  // Held by a shared pointer, so the copies of the record on the stack and in the frame map refer
  // to one list.
  record->drawObjects = std::make_shared<DrawList>();
  const int32_t saved = params.renderMode;
  // Collect mode makes the contents append their objects to the list instead of painting. The
  // caller's mode is put back afterwards, as the same params go on to other layers.
  params.renderMode = kLottieRenderCollect;
  m_contentGroup->draw(params, matrix, alpha, record->drawObjects.get(), kLayerDrawNormal);
  params.renderMode = saved;
}

void ShapeLayer::storeRecord(const LayerFrameRecord& record) {
  // Keeps a list for each frame, because paths may differ from frame to frame. The base class then
  // stores alpha and matrix.
  if (record.drawObjects) m_drawObjectsByFrame.emplace(record.frame, record.drawObjects);
  BaseLayer::storeRecord(record);
}

// Null for a frame without a record; drawLayer then paints nothing.
const DrawList* ShapeLayer::frameObjects(int32_t frame) const {
  auto found = m_drawObjectsByFrame.find(frame);
  return found == m_drawObjectsByFrame.end() ? nullptr : found->second.get();
}

void ShapeLayer::drawLayer(LottieRenderParam& params, int32_t mode) {
  if (m_owner == nullptr || params.renderMode == kLottieRenderCollect) return;
  const DrawList* list = frameObjects(m_owner->getDisplayFrame());
  if (list == nullptr) return;
  noteDraw(mode);
  params.textureManager = &m_owner->drawContext().textures;
  // The objects were collected with the layer's matrix and alpha passed down to them, so neither
  // is looked up or set again here. They are painted in the order they were collected.
  for (const vitrel::SmartPtr<RenderObj>& obj : *list) {
    obj->draw(params, m_owner->placement(), mode, m_owner->drawContext().alpha);
  }
}

}  // namespace lottie
}  // namespace orvo
