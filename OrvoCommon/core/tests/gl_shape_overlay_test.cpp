/*
 * Checks how a shape overlay tracks change: its starting values, the bit a setter raises, and the
 * redraw it requests. The setter test is table driven. Every case gets a fresh shape bound to one
 * container's map context, and the listener on that container counts the redraws. The last test
 * covers textures compared by pointer and the mask left by marking everything dirty.
 */
#include "OrvoCommon/core/gl_shape_overlay.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_overlay_container.h"

namespace {

using namespace orvo_common;

// Stands in for the overlay layer. The tests construct their shapes directly, so CreateOverlay has
// nothing to supply and the redraw count is the part that matters.
class RedrawCounter : public GLOverlayListener {
 public:
  GLOverlay* CreateOverlay(GLOverlayOptions*) override { return nullptr; }
  void RequestRedraw() override { ++redraws; }
  int redraws = 0;
};

TEST(GLShapeOverlayTest, DefaultsSetNoBit) {
  GLShapeOverlay shape;
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(shape.GetColor(), (ColorF{0.0f, 1.0f, 0.0f, 1.0f}));
  EXPECT_DOUBLE_EQ(shape.GetMiterValue(), 2.0);
  EXPECT_TRUE(shape.IsReducePoints());
  EXPECT_FALSE(shape.IsShownRangeEnabled());
  EXPECT_EQ(shape.ShapeDirtyBits(), 0u);
  EXPECT_EQ(shape.GetDirtyState(), 0u);
}

// Each setter: the same value does nothing; a new one sets its bit (none
// for the two switches) and asks for one redraw through the map context.
TEST(GLShapeOverlayTest, SettersSetTheirBitAndRedrawOnlyOnChange) {
  // Two distinct objects, so the texture and footprint cases cannot pass by sharing a pointer. The
  // lambdas capture them by value and so share ownership.
  auto image = std::make_shared<SharedImage>();
  auto other = std::make_shared<SharedImage>();
  struct Case {
    const char* what;
    std::function<void(GLShapeOverlay&)> same;
    std::function<void(GLShapeOverlay&)> change;
    uint32_t bit;
  };
  const std::vector<Case> cases = {
      {"colour", [](GLShapeOverlay& s) { s.SetColor(0, 1, 0, 1); },
       [](GLShapeOverlay& s) { s.SetColor(0, 1, 0, 0.5f); }, kShapeDirtyColor},
      {"texture", [](GLShapeOverlay& s) { s.SetTexture(nullptr); }, [image](GLShapeOverlay& s) { s.SetTexture(image); },
       kShapeDirtyTexture},
      {"footprint texture", [](GLShapeOverlay& s) { s.SetFootprintTexture(nullptr); },
       [other](GLShapeOverlay& s) { s.SetFootprintTexture(other); }, kShapeDirtyFootprintTexture},
      {"footprint gap", [](GLShapeOverlay& s) { s.SetFootprintGap(0.0); },
       [](GLShapeOverlay& s) { s.SetFootprintGap(4.5); }, kShapeDirtyFootprintGap},
      {"width", [](GLShapeOverlay& s) { s.SetWidth(0.0); }, [](GLShapeOverlay& s) { s.SetWidth(7.0); },
       kShapeDirtyWidth},
      {"join", [](GLShapeOverlay& s) { s.SetLineJoin(0); }, [](GLShapeOverlay& s) { s.SetLineJoin(2); },
       kShapeDirtyLineJoin},
      {"cap", [](GLShapeOverlay& s) { s.SetLineCap(0); }, [](GLShapeOverlay& s) { s.SetLineCap(1); },
       kShapeDirtyLineCap},
      {"dash", [](GLShapeOverlay& s) { s.SetDashType(0); }, [](GLShapeOverlay& s) { s.SetDashType(3); },
       kShapeDirtyDashType},
      {"miter", [](GLShapeOverlay& s) { s.SetMiterValue(2.0); }, [](GLShapeOverlay& s) { s.SetMiterValue(4.0); },
       kShapeDirtyMiterValue},
      {"shown range end", [](GLShapeOverlay& s) { s.SetShownRange(0.0, 0.0); },
       [](GLShapeOverlay& s) { s.SetShownRange(0.0, 0.75); }, kShapeDirtyShownRange},
      {"shown-range switch", [](GLShapeOverlay& s) { s.SetShownRangeEnabled(false); },
       [](GLShapeOverlay& s) { s.SetShownRangeEnabled(true); }, 0u},
      {"reduce-points switch", [](GLShapeOverlay& s) { s.SetReducePoints(true); },
       [](GLShapeOverlay& s) { s.SetReducePoints(false); }, 0u},
  };
  GLOverlayContainer container(nullptr, nullptr);
  RedrawCounter listener;
  container.SetListener(&listener);
  for (const Case& c : cases) {
    GLShapeOverlay shape;
    shape.SetMapContext(container.GetMapContext());
    // The listener is shared by the cases, so the count restarts here, after binding, and holds
    // just what the setters below request.
    listener.redraws = 0;
    c.same(shape);
    EXPECT_EQ(shape.ShapeDirtyBits(), 0u) << c.what;
    EXPECT_EQ(listener.redraws, 0) << c.what;
    c.change(shape);
    // Compares the whole mask, so a setter that also raised a neighbour's bit would fail.
    EXPECT_EQ(shape.ShapeDirtyBits(), c.bit) << c.what;
    EXPECT_EQ(listener.redraws, 1) << c.what;
    // Repeating the change shows that the new value was stored: the count stays at 1.
    c.change(shape);
    EXPECT_EQ(listener.redraws, 1) << c.what;
    shape.ClearShapeDirtyBits(c.bit);
    EXPECT_EQ(shape.ShapeDirtyBits(), 0u) << c.what;
  }
}

TEST(GLShapeOverlayTest, TexturesCompareByIdentityAndMarkAllDirtySetsEveryBit) {
  GLShapeOverlay shape;
  auto a = std::make_shared<SharedImage>();
  auto b = std::make_shared<SharedImage>();  // same (empty) content
  shape.SetTexture(a);
  // The first SetTexture already raised the bit. Without this clear, the check below would pass
  // even if the second texture were ignored.
  shape.ClearShapeDirtyBits(kShapeDirtyTexture);
  shape.SetTexture(b);
  EXPECT_EQ(shape.ShapeDirtyBits(), kShapeDirtyTexture);
  EXPECT_EQ(shape.GetTexture(), b);
  shape.SetFootprintGap(2.25);
  EXPECT_FLOAT_EQ(shape.GetFootprintGap(), 2.25f);
  shape.MarkAllDirty();
  // The shape mask fills its low 16 bits, while the general dirty state fills all 64.
  EXPECT_EQ(shape.ShapeDirtyBits(), 0xffffu);
  EXPECT_EQ(shape.GetDirtyState(), ~uint64_t{0});
}

}  // namespace
