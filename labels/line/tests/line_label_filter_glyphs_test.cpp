// The external filter of the label scene reads a road name's placed glyphs
// from inside the label's own layout pass: the read takes the label's lock,
// which the pass holds on the same thread.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "labels/line/line_label_factory.h"
#include "labels/line/line_label_item.h"

namespace {

TEST(LineLabelFilterGlyphsTest, GlyphsAreReadWhileTheLayoutPassHoldsTheLabelsLock) {
  auto item = veld::CreateLineLabelFromText("Harbour Lane", static_cast<int32_t>(veld::kLineLabelTypeRoadA));
  ASSERT_TRUE(item);
  std::vector<veld::LabelFilterGlyph> glyphs(1);
  {
    // As LayoutWithAlpha holds it while the filter runs.
    std::lock_guard<std::recursive_mutex> pass(item->Mutex());
    item->AlongLine().GetFilterGlyphs(&glyphs);
  }
  // Not placed yet: no glyphs, and the old contents are gone.
  EXPECT_TRUE(glyphs.empty());
}

}  // namespace
