// The render item a map component queues each frame for its Lottie
// animation: on the render thread it takes the last published play context
// from the component's render holder, pushes its placement and the
// textures that replace image assets into the Lottie object and draws the
// frame the last update recorded.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

#include "lottie/lottie_render_param.h"
#include "lottie/lottie_state.h"
#include "lottie/map_lottie_wrapper.h"
#include "lottie/render/lottie_render_holder.h"
#include "render/scene/renderer.h"

namespace orvo {
namespace lottie {

class CMapLottieRenderer : public vitrel::Renderer {
 public:
  explicit CMapLottieRenderer(vitrel::SmartPtr<zrc::CMapLottieWrapper> wrapper);

  // The holder of the owner's play contexts (one reference kept).
  void setRenderHolder(LottieRenderHolder* holder) { m_holder = holder; }
  LottieRenderHolder* renderHolder() const { return m_holder.Get(); }

  bool Initialize(vitrel::RenderSystem* renderSystem) override;
  bool BindParameters(vitrel::RenderDrawParameter* parameter) override;
  void Render(vitrel::RenderDrawParameter* parameter) override;

  // Set and read by the owner; the renderer does not use them.
  bool flagA = false;
  bool flagB = false;
  int32_t drawFrame() const { return m_drawFrame; }
  // The replacements of the last context taken.
  const LottieReplaceTextureMap& replaceTextures() const { return m_replaceTextures; }
  const LottieRenderParam* renderParam() const { return m_params.get(); }
  // Whether the last drawn context still animates.
  bool isPlaying() const { return m_playing.load(std::memory_order_acquire); }

 protected:
  ~CMapLottieRenderer() override;

 private:
  vitrel::SmartPtr<zrc::CMapLottieWrapper> m_wrapper;
  vitrel::SmartPtr<LottieRenderHolder> m_holder;
  std::unique_ptr<LottieRenderParam> m_params;
  LottieState m_state;
  LottieReplaceTextureMap m_replaceTextures;
  int32_t m_drawFrame = -1;
  std::atomic<bool> m_playing{false};
};

}  // namespace lottie
}  // namespace orvo
