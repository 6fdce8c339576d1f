// The deep-info fixture card on a true OpenGL ES 2.0 context (see
// card_fixture_frame_support.h): the same frames, the same reference.
#include <stdlib.h>

#include "map_modules/components/card_component/tests/card_fixture_frame_support.h"

namespace veld {
namespace card_fixture_frame {

// Mesa hands out a real ES 2.0 context when asked before any EGL call.
const int kCardEs2Override = setenv("MESA_GLES_VERSION_OVERRIDE", "2.0", 1);

class CardFixtureFrameEs2Test : public CardFixtureFrame {
 protected:
  CardFixtureFrameEs2Test() : CardFixtureFrame(true) {}
};

TEST_F(CardFixtureFrameEs2Test, TheCardDrawnDirectlyAndThroughItsFrameBufferHoldsToOneReference) {
  ASSERT_EQ(kCardEs2Override, 0);
  DrawsDirectlyAndThroughItsFrameBuffer("_es2");
}

}  // namespace card_fixture_frame
}  // namespace veld
