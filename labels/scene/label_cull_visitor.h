// The label scene's cull visitor: the per-frame bookkeeping of the label
// pass (restyling on zoom changes, the triggers that force a refresh) and,
// when the refresh controller decided a refresh, the hand-over to the
// labels manager's collection. DoVisit answers whether the label layout
// nodes are linked for drawing this frame.
//
// The visitor reads the camera through the frame context alone: the view
// builds it from its camera (CZvOrvoFramework::PublishCullView), the
// scenes cull with the frame parameter that carries it, the label scene's
// culling visits with that parameter, and DoVisit hands the context
// (LabelSceneHost::Frame) by const reference to VisitFrame, which gives
// the labels manager its viewport and zoom.
//
// Threads: the view's logic thread, inside the label scene's culling.
#pragma once

#include <stdint.h>

#include "render/framework/layout/visitor.h"

namespace maco {
struct FrameContext;
}  // namespace maco

namespace veld {

class LabelScene;

class CZvLabelCullVisitor : public vitrel::Visitor {
 public:
  // `scene` (not owned) owns the visitor.
  explicit CZvLabelCullVisitor(LabelScene* scene) : m_scene(scene) {}
  ~CZvLabelCullVisitor() override = default;

  bool DoVisit(vitrel::VisitorParameter* param) override;
  // The label frame's bookkeeping for the frame of `frame`.
  bool VisitFrame(const maco::FrameContext& frame);

  bool IsProviderActive() const { return m_providerActive != 0; }
  bool IsFullRecollect() const { return m_fullRecollect != 0; }
  void SetReferenceOrientation(float first, float second) {
    m_referenceOrientation[0] = first;
    m_referenceOrientation[1] = second;
  }
  float GetReferenceOrientation(int32_t index) const { return m_referenceOrientation[index & 1]; }

 private:
  LabelScene* m_scene;
  uint8_t m_providerActive = 0;
  uint8_t m_fullRecollect = 0;
  float m_referenceOrientation[2] = {0.0f, 0.0f};
};

}  // namespace veld
