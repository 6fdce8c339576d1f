// The render context a card hands its elements for one layout pass: the
// shared frame-buffer context of a card drawn into someone else's target,
// the external image batch and text collector, the pixel density, the
// frame's update list of parameter buffers and the pass flags.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "render/base/ref_counted.h"

namespace glyph {
class RenderRS;
}  // namespace glyph

namespace vitrel {
class Framework;
class RegistryObject;
}  // namespace vitrel

namespace zrc {
class CZvMapImage;
}  // namespace zrc

namespace veld {

class CardSetPlayer;
class MapMarkerBase;
struct MapCardMappingTextureInfo;

// Resolves a local sprite source through the host's sprite provider (with
// its argument): fills `out` and answers true when the provider has it.
using MapCardSpriteCallback = bool (*)(vitrel::Framework* framework, const void* provider, uint16_t providerArg,
                                       const std::string& source, MapCardMappingTextureInfo* out);

// Takes element images as decoded pixels instead of textures (cards that
// are drawn off the GPU); making the element drawable is the sink's part.
class IMapCardImageSink {
 public:
  virtual ~IMapCardImageSink() = default;
  virtual void takeImage(MapMarkerBase* element, const std::shared_ptr<zrc::CZvMapImage>& image) = 0;
};

// The auto-scale factor of a card for this frame, from its screen position
// (x, y in pixels, depth).
using MapCardPerspectiveScaleFn = float (*)(void* arg, vitrel::Framework* framework, const float screen[3],
                                            bool scaleFlag);

// Projects a world position to the screen (x, y in pixels, depth); false
// when it is not on screen.
using MapCardProjectFn = bool (*)(void* arg, const double world[3], bool perspective, bool billboard, float out[3]);

// The view's object of an id (the view's service table), null without one;
// `arg` is what the helper resolves with.
using MapCardResolveObjectFn = vitrel::RegistryObject* (*)(void* arg, int32_t id);
// Sets the view's boolean state 334 (the label cards' offscreen redraw);
// false when the view has no such state.
using MapCardSetBoolStateFn = bool (*)(vitrel::Framework* framework, bool value);
// Makes the player of a card's display transition: a label animation of
// kind 7 on the view's clock (CardLabelAnimation).
using MapCardLabelAnimationFn = std::unique_ptr<CardSetPlayer> (*)(vitrel::Framework* framework);

// The map's flag byte that lets cards animate: with any other value a
// card of the cascade kind draws without its display-state transitions and
// animation values, and no card plays its owner's fades.
inline constexpr uint8_t kCardMapFlagAnimated = 17;

class MapCardFboContext;
class MapCardParamBuffers;
class MapCardVertexBatch;
class MapImageBatchSet;
class MapTextBatchCollector;

struct MapMarkerRenderCtx {
  // A frame-buffer context that whoever supplied it binds and unbinds.
  std::shared_ptr<MapCardFboContext> sharedFboContext;
  // The card's own vertex batch: its shapes write their records into it
  // (not owned; flushed by the card after its elements).
  MapCardVertexBatch* vertexBatch = nullptr;
  MapImageBatchSet* imageBatch = nullptr;          // not owned
  MapTextBatchCollector* textCollector = nullptr;  // not owned
  MapCardSpriteCallback spriteCallback = nullptr;
  IMapCardImageSink* imageSink = nullptr;  // not owned
  float pixelDensity = 1.0f;
  // Parameter buffers written this frame (each once), published at commit.
  std::vector<vitrel::SmartPtr<MapCardParamBuffers>>* updateList = nullptr;
  bool globe = false;
  // Images multiply their vertices by their placement on the CPU and draw
  // them with an identity matrix.
  bool preTransformed = false;
  // The glyph atlas's raster renderer through which a text element that
  // neither the card's batch nor a collector takes draws its own glyphs
  // (not owned).
  glyph::RenderRS* glyphRenderer = nullptr;
  // Text elements may queue glyphs of their own even where the framework
  // has no default render-queue set.
  bool ownText = false;
  // Images stay out of the external image batch unless they are covered.
  bool batchExclusion = false;
  // Set while the elements draw into the card's own frame buffer (between
  // its bind and unbind): the external batches are not used then.
  bool fboPass = false;
  // In the frame-buffer pass, text draws at `fboAlpha` instead of its own
  // alpha, unless `keepAlpha` is set.
  bool passAlpha = false;
  bool keepAlpha = false;
  float fboAlpha = 1.0f;
  // World mode: an element's placement (the draw state's model) takes its
  // vertices to world offsets from the draw state's world position, and
  // they are drawn through the camera's view-projection relative to its eye
  // (`worldViewProjection`, column-major) from the eye's world position.
  bool worldMode = false;
  float worldViewProjection[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  double worldEye[3] = {0.0, 0.0, 0.0};
  // The projection of world-anchored cards.
  MapCardProjectFn project = nullptr;
  void* projectArg = nullptr;
  bool perspective = false;

  // What the owner gives a card's layout pass for one frame.
  // Pixel offset of the card on screen.
  int32_t screenOffsetX = 0;
  int32_t screenOffsetY = 0;
  // Opacity of the whole card this frame.
  float alpha = 1.0f;
  // Non-zero while the owner plays a show (1) or hide (2) animation.
  int32_t animationMode = 0;
  // The owner keeps the card's anchor record across frames (cleared for
  // batch-drawn cards); with it, or batch drawing, a rebuilt card counts
  // how often its images are overlapped.
  bool keepAnchor = false;
  // False stops the pass after its resource gates.
  bool drawEnabled = true;
  bool scaleFlag = true;
  // The card is shown in its highlighted form; its alpha is multiplied by
  // `floatParam47` then.
  bool highlighted = false;
  float floatParam47 = 1.0f;
  bool animationsOff = false;
  // The map's animation flag byte (kCardMapFlagAnimated lets cards
  // animate).
  uint8_t mapFlag = kCardMapFlagAnimated;
  // World units per screen pixel at the screen's centre: an element an
  // animation moves up by z pixels rises z times this in the world.
  float cameraScale = 1.0f;
  // Auto scale is held at 1 and cards at a screen depth of
  // `mapScaleFactor` or more are not laid out.
  bool stateBool55 = false;
  float mapScaleFactor = 1.0f;
  MapCardPerspectiveScaleFn perspectiveScale = nullptr;
  void* perspectiveScaleArg = nullptr;

  // The rest of the frame's map-core context (CMapCardComponentHelper):
  // the view states 315, 133, 258 and 314 (the last only above zoom 15),
  // the camera's elevation, rotation and pitch (degrees), the float
  // parameters 10, 101 and 102, the view's object resolver (with its
  // argument), the setter of state 334 and the maker of the players of
  // label card transitions.
  bool stateBool315 = false;
  bool stateBool133 = false;
  bool stateBool314High = false;
  bool stateBool258 = false;
  double cameraElevation = 0.0;
  double cameraRotation = 0.0;
  double cameraPitch = 0.0;
  float floatParam10 = 0.0f;
  float floatParam101 = 0.0f;
  float floatParam102 = 0.0f;
  MapCardResolveObjectFn resolveObject = nullptr;
  void* resolveObjectArg = nullptr;
  MapCardSetBoolStateFn setBoolState334 = nullptr;
  MapCardLabelAnimationFn createLabelAnimation = nullptr;
};

}  // namespace veld
