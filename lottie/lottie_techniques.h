// The four techniques everything of a Lottie animation is drawn with: a
// solid-colour and an image technique that share one vertex and one pixel
// stage, and a linear and a radial gradient technique that share the
// gradient vertex stage. The technique library builds them on demand for
// the render system it is registered with; each stage and program is made
// once and then found by name.
#pragma once

#include <stdint.h>

#include "render/system/technique.h"

namespace vitrel {
class RenderManager;
}  // namespace vitrel

namespace orvo {
namespace lottie {

// Draw kinds of a render object, and the technique each is drawn with.
inline constexpr int32_t kLottieDrawNormal = 1;
inline constexpr int32_t kLottieDrawImage = 2;
inline constexpr int32_t kLottieDrawLinearGradient = 3;
inline constexpr int32_t kLottieDrawRadialGradient = 4;

// Technique ids, taken at load time in this order.
extern const uint32_t kLottieTechniqueNormal;
extern const uint32_t kLottieTechniqueImage;
extern const uint32_t kLottieTechniqueLinearGradient;
extern const uint32_t kLottieTechniqueRadialGradient;

// Added to the first unique id to make the process-wide library id.
inline constexpr int32_t kLottieLibraryIdBase = 3000;

// Bytes of one vertex of the common and the gradient stage.
inline constexpr uint32_t kLottieCommonVertexBytes = 24;
inline constexpr uint32_t kLottieGradientVertexBytes = 20;
// Tags of the stages.
inline constexpr int32_t kLottieCommonStageTag = 44;
inline constexpr int32_t kLottieGradientStageTag = 36;

class LottieEffectCreator : public vitrel::TechniqueLibrary {
 public:
  LottieEffectCreator();
  ~LottieEffectCreator() override;

  // The process-wide id every Lottie animation registers its library under.
  void SetLibraryId(uint64_t id) { library_id_ = static_cast<uint32_t>(id); }
  void Initialize() override;
  // One of the four ids builds its technique; any other builds nothing.
  void CreateTechnique(uint64_t id) override;
  void CreateUniformBlock(uint64_t id) override;
  void CreateComputeTechnique(uint64_t id) override;
};

// The technique of draw kind 1..4 (built by the registered library when it
// is missing); null without a manager or for another kind.
vitrel::Technique* GetLottieTechnique(vitrel::RenderManager* manager, int32_t kind);

// The stage texts by language level (2 or 3); null for another level.
// Exposed for the tests that compile them on a real context.
const char* LottieCommonVertexSource(int32_t level);
const char* LottieCommonPixelSource(int32_t level);
const char* LottieGradientVertexSource(int32_t level);
const char* LottieLinearGradientPixelSource(int32_t level);
const char* LottieRadialGradientPixelSource(int32_t level);

}  // namespace lottie
}  // namespace orvo
