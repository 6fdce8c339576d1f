// The deep-info fixture card on an OpenGL ES 3 context (see
// card_fixture_frame_support.h).
#include "map_modules/components/card_component/tests/card_fixture_frame_support.h"

namespace veld {
namespace card_fixture_frame {

class CardFixtureFrameGlTest : public CardFixtureFrame {
 protected:
  CardFixtureFrameGlTest() : CardFixtureFrame(false) {}
};

TEST_F(CardFixtureFrameGlTest, TheCardDrawnDirectlyAndThroughItsFrameBufferHoldsToOneReference) {
  DrawsDirectlyAndThroughItsFrameBuffer("");
}

}  // namespace card_fixture_frame
}  // namespace veld
