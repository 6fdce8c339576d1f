// The card offscreen managers and renderer of the label scene: cards drawn
// to offscreen targets before the frame.
//
// Placeholder: no-ops until card rendering reaches labels. Update and Draw
// do nothing and answer false.
//
// Threads: the view's logic and render threads, as their callers.
#pragma once

#include <stdint.h>

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace veld {

inline constexpr int32_t kCardOffscreenDrawKind = 202699;

class CardOffscreenManager {
 public:
  // With the view's text renderer of type 1 and boolean parameter 334.
  bool Update(void* textRenderer, bool refresh);
  bool Draw(vitrel::LayoutParameter* param);
};

class CardOffscreenRenderer {
 public:
  explicit CardOffscreenRenderer(int32_t mode) : m_mode(mode) {}
  bool Draw(vitrel::Framework* framework, vitrel::LayoutParameter* param, int32_t kind);
  int32_t GetMode() const { return m_mode; }

 private:
  int32_t m_mode;
};

}  // namespace veld
