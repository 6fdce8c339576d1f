// The external filter of the label scene reads a road name's placed glyphs
// (from inside the label's own layout pass, on the same thread; the label
// takes no lock the read could wait on).
#include <gtest/gtest.h>

#include <vector>

#include "labels/line/line_label_factory.h"
#include "labels/line/line_label_item.h"

namespace {

TEST(LineLabelFilterGlyphsTest, AnUnplacedLabelHandsOutNoGlyphsAndClearsTheOldOnes) {
  auto item = veld::CreateLineLabelFromText("Harbour Lane", static_cast<int32_t>(veld::kLineLabelTypeRoadA));
  ASSERT_TRUE(item);
  std::vector<veld::LabelFilterGlyph> glyphs(1);
  item->AlongLine().GetFilterGlyphs(&glyphs);
  // Not placed yet: no glyphs, and the old contents are gone.
  EXPECT_TRUE(glyphs.empty());
}

}  // namespace
