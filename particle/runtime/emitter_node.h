// The emitter node tree of an effect: one node per node record, each with
// the parameters its instances are born, moved and drawn by.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "particle/runtime/node_parameters.h"

namespace bmd {
class ByteCursor;
}

namespace particle {

class Effect;
class EffectManager;
struct ColourParam;
class EffectSettings;
class NodeContainer;
class SiblingGroup;
class ParticleInstance;
class PlayState;

// Kind codes of node records.
enum NodeKind : int32_t {
  kNodeRoot = -1,
  kNodeEmitter = 0,
  kNodeSprite = 2,
  kNodeRibbon = 3,
  kNodeRing = 4,
  kNodeModel = 5,
  kNodeTrack = 6,
};

// The render-common values a renderer reads and may change.
struct RenderCommonValues {
  int32_t textureIndex = 0;
  int32_t alphaBlend = 0;
  int32_t filterMode = 0;
  int32_t wrapMode = 0;
  bool depthTest = false;
  bool depthWrite = false;
  bool distortion = false;
  float distortionIntensity = 0.0f;
};

// Times of an instance the fade reads (frames).
struct FadeTimes {
  float livingTime = 0.0f;
  float life = 0.0f;
};

inline float FadeEase(const EasingCoefficients& k, float u) { return k.c1 * u * u * u + k.c2 * u * u + k.c3 * u; }

// A node's fade-in and fade-out records, which a loop over many particles
// keeps as a value of its own.
struct FadeRecord {
  int32_t inKind = kFadeNone;
  FadeParam in;
  int32_t outKind = kFadeNone;
  FadeParam out;

  static FadeRecord Of(const RenderCommon& r) { return FadeRecord{r.fadeInKind, r.fadeIn, r.fadeOutKind, r.fadeOut}; }
  // The fade factor at `times`.
  float Alpha(const FadeTimes& times) const {
    float alpha = 1.0f;
    const float t = times.livingTime;
    if (inKind == kFadeOn && t < in.length) alpha = FadeEase(in.easing, t / in.length);
    const float g = out.length;
    // A fade-out without length would divide by zero: it does nothing.
    if (outKind == kFadeOn && g > 0.0f && times.life < t + g) {
      const float v = (t + g - times.life) / g;
      alpha *= 1.0f - FadeEase(out.easing, v);
    }
    return alpha;
  }
};

class EmitterNode {
 public:
  explicit EmitterNode(Effect* effect);
  virtual ~EmitterNode();
  EmitterNode(const EmitterNode&) = delete;
  EmitterNode& operator=(const EmitterNode&) = delete;

  Effect* GetEffect() const { return effect_; }
  int32_t GetChildCount() const { return static_cast<int32_t>(children_.size()); }
  // Null for an index outside the children.
  EmitterNode* GetChild(int32_t index) const;

  RenderCommonValues GetRenderCommon() const;
  // Node option 1 keeps distortion off whatever the values ask.
  void SetRenderCommon(const RenderCommonValues& values);
  virtual bool IsLitModel() const { return false; }

  // Reads the kind's own record; the base kind has one unused i32.
  virtual bool LoadKindRecord(bmd::ByteCursor& cursor, const NodeReadOptions& options);

  // Draw and instance hooks of the drawable kinds; `drawContext` is the
  // frame's render context, handed through unchanged.
  virtual void BeginDraw(void* drawContext, int32_t liveCount, EffectManager* manager);
  virtual void BeginGroupDraw(void* drawContext, SiblingGroup* group, EffectManager* manager);
  virtual void EndGroupDraw(SiblingGroup* group, EffectManager* manager);
  virtual void DrawInstance(ParticleInstance* instance, ParticleInstance* next, EffectManager* manager);
  // Draws the active particles of one group (oldest first, or newest first
  // with draw order 1), each brought up to this update's transform first,
  // and answers their number. Only counts them when `isDrawn` is clear.
  // The base form hands each to DrawInstance; a kind may take the whole
  // group in one pass with its per-node decisions made once.
  virtual int32_t DrawGroup(SiblingGroup* group, bool isDrawn, EffectManager* manager);
  virtual void EndDraw(void* drawContext, EffectManager* manager);
  virtual void OnGroupCreated(SiblingGroup* group, EffectManager* manager, NodeContainer* container, PlayState* global);
  virtual void InitInstance(ParticleInstance* instance, EffectManager* manager);
  virtual void UpdateInstance(ParticleInstance* instance, EffectManager* manager);
  // The colour parameter of a kind whose UpdateInstance is that colour's
  // step alone (sprites, models, ribbons); null for the others.
  virtual const ColourParam* SingleColour() const { return nullptr; }

  // The fade factor of an instance from its fade-in and fade-out records.
  // Inline: every drawn particle's colour update runs it.
  float GetFadeAlpha(const FadeTimes& times) const { return FadeRecord::Of(params.renderCommon).Alpha(times); }
  virtual int32_t GetKind() const { return kNodeEmitter; }

  NodeParameters params;
  // The rotation of a fixed rotation kind, composed once at load.
  Affine43 fixedRotation;
  // With a fixed (or identity) rotation and scale every particle's own
  // frame is the same: the rotation rows times the scale and the rotation's
  // translation, made once at load (`hasFixedFrame`).
  Affine43 fixedFrame;
  bool hasFixedFrame = false;
  // Settled at load: the node's particles move the plain way, which their
  // sibling group's update takes in one pass without the per-particle
  // choices: a single colour, the fixed frame, a fixed or PVA translation
  // without orientation to the generation point, no force field, no child
  // nodes, and rotation and scale always bound to the parent with the
  // translation bound never or at creation. Its groups keep their
  // particles' values in rows (PlainRows).
  bool plainUpdate = false;
  // A sprite node that moves the plain way and whose UV rectangle does not
  // move: its draw reads the rows its groups' updates left.
  bool plainDraw = false;
  int32_t drawOrder = 0;
  int32_t nodeOption = kNodeOptionPlain;
  void* rendererUserData = nullptr;

 private:
  friend bool LoadNode(EmitterNode* node, bmd::ByteCursor& cursor, const EffectSettings* settings,
                       const NodeReadOptions& options, int32_t depth, int32_t* nodesLeft);

  Effect* effect_;
  std::vector<std::unique_ptr<EmitterNode>> children_;
};

class RootEmitterNode : public EmitterNode {
 public:
  explicit RootEmitterNode(Effect* effect) : EmitterNode(effect) {}
  int32_t GetKind() const override { return kNodeRoot; }
};

// Reads the node record at the cursor (and its subtree). Null, with the
// cursor failed, for a kind code outside the table, a record that runs
// past the bytes, more children than bytes left for them, or a tree deeper
// or larger than the limits.
std::unique_ptr<EmitterNode> CreateNode(Effect* effect, bmd::ByteCursor& cursor, const EffectSettings* settings,
                                        const NodeReadOptions& options);

// Reads a node's record after its kind code, then its children.
bool LoadNode(EmitterNode* node, bmd::ByteCursor& cursor, const EffectSettings* settings,
              const NodeReadOptions& options, int32_t depth, int32_t* nodesLeft);

}  // namespace particle
