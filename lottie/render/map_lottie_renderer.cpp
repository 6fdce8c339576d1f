/*
 * Draws one Lottie animation per Render call. Render returns early unless the player is loaded,
 * then has BindParameters copy the holder's current context into members. It lends those members
 * to the player just for the wrapper's draw.
 */
#include "lottie/render/map_lottie_renderer.h"

#include "lottie/lottie_placement.h"
#include "render/system/render_system.h"

namespace orvo {
namespace lottie {

CMapLottieRenderer::CMapLottieRenderer(vitrel::SmartPtr<zrc::CMapLottieWrapper> wrapper)
    : m_wrapper(std::move(wrapper)) {}

CMapLottieRenderer::~CMapLottieRenderer() = default;

bool CMapLottieRenderer::Initialize(vitrel::RenderSystem* renderSystem) {
  (void)renderSystem;
  // The layers' draw objects bring their own techniques.
  SetInitialized(true);
  return true;
}

bool CMapLottieRenderer::BindParameters(vitrel::RenderDrawParameter* parameter) {
  if (!m_holder) return true;
  m_holder->acquire();
  const LottiePlayContext& context = m_holder->renderContext();
  m_state = context.GetState();
  m_replaceTextures = context.replaceTextures;
  vitrel::RenderSystem* rs = parameter != nullptr ? parameter->render_system : nullptr;
  if (!m_params) {
    m_params = std::make_unique<LottieRenderParam>();
    m_params->renderSystem = rs;
    m_params->kind = kLottieRenderKindMap;
    m_params->renderMode = kLottieRenderDraw;
  }
  // m_params outlives the call, so a later null parameter keeps the earlier render system and
  // viewport.
  if (rs != nullptr) {
    m_params->renderSystem = rs;
    const vitrel::Viewport& viewport = rs->GetViewport();
    m_params->viewportWidth = static_cast<float>(viewport.width);
    m_params->viewportHeight = static_cast<float>(viewport.height);
    m_params->wideIndexes = rs->GetVersion() >= vitrel::kRenderSystemGLES3;
  }
  m_drawFrame = context.drawFrame;
  // Release pairs with the acquire load in isPlaying().
  m_playing.store(context.playing, std::memory_order_release);
  return true;
}

void CMapLottieRenderer::Render(vitrel::RenderDrawParameter* parameter) {
  if (!m_holder || !m_wrapper) return;
  LottieImpl* player = m_wrapper->player();
  if (player == nullptr || player->getStatus() != kLottieOk || (player->getFlags() & kLottieFlagLoaded) == 0) return;
  BindParameters(parameter);
  // A negative frame, such as the initial -1, draws nothing; the render system stays null if no
  // bind has supplied one yet.
  if (m_drawFrame < 0 || !m_params || m_params->renderSystem == nullptr) return;
  // Into the render-side copy alone: the live state is the logic thread's.
  player->placement().setRenderPlacement(m_state);
  player->setDrawFrame(m_drawFrame);
  player->setReplaceTextures(&m_replaceTextures);
  m_wrapper->Render(m_params.get());
  // The player was given the address of a member map, so the pointer is cleared and the frame
  // reset to -1 once drawing ends.
  player->setReplaceTextures(nullptr);
  player->setDrawFrame(-1);
}

}  // namespace lottie
}  // namespace orvo
