// The overlay's own batch renderer: an overlay that draws geometry of its
// own beside its items (one batch for the whole overlay) installs one; the
// kinds' renderer pass draws it inside the overlay's layout scope, after
// the items. It keeps its own render parameters. Logic thread.
#pragma once

#include <memory>
#include <utility>

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class IOverlayBatchRenderer {
 public:
  virtual ~IOverlayBatchRenderer() = default;
  // A disabled renderer is kept but not drawn.
  virtual bool isEnabled() const = 0;
  // Queues the batch for the frame of `layout` (never null).
  virtual void draw(vitrel::LayoutParameter* layout) = 0;
};

// The overlay's slot of its batch renderer (empty: the items draw alone).
class OverlayBatchSlot {
 public:
  void set(std::unique_ptr<IOverlayBatchRenderer> renderer) { m_renderer = std::move(renderer); }
  IOverlayBatchRenderer* get() const { return m_renderer.get(); }

 private:
  std::unique_ptr<IOverlayBatchRenderer> m_renderer;
};

}  // namespace veld
