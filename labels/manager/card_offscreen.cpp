#include "labels/manager/card_offscreen.h"

namespace veld {

bool CardOffscreenManager::Update(void* textRenderer, bool refresh) {
  (void)textRenderer;
  (void)refresh;
  return false;
}

bool CardOffscreenManager::Draw(vitrel::LayoutParameter* param) {
  (void)param;
  return false;
}

bool CardOffscreenRenderer::Draw(vitrel::Framework* framework, vitrel::LayoutParameter* param, int32_t kind) {
  (void)framework;
  (void)param;
  (void)kind;
  return false;
}

}  // namespace veld
