// The fixture cards (tools/card_fixtures.py) inflate and lay out to the
// view trees of their checked-in dumps. Text and image content is not
// measured yet: content views keep their style sizes.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "map_modules/components/card/card.h"
#include "map_modules/components/card/card_views.h"

namespace {

using veld::card::View;

// A file that can't be opened gives an empty string rather than an error: a missing card is then
// refused by setLayout, and a missing dump shows up as a mismatch with the whole tree.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the view and, for a group, its children depth first, one line per view, indented by two
// spaces per level. Parts such as "hidden" and "bg" appear only when set. Order and separators
// must stay as in the checked-in dumps, which are compared as whole strings.
void Dump(const View* view, int depth, std::ostringstream& out) {
  out << std::string(static_cast<size_t>(depth) * 2, ' ') << view->getType() << " " << view->getId() << " @"
      << view->getAbsoluteLeft() << "," << view->getAbsoluteTop() << " " << view->getLayoutWidth() << "x"
      << view->getLayoutHeight();
  if (!view->look().isVisible()) out << " hidden";
  // std::hex sticks to the stream, so std::dec must follow or later coordinates would print in
  // hex.
  if (view->colors().getBackgroundColor() != 0)
    out << " bg=" << std::hex << view->colors().getBackgroundColor() << std::dec;
  for (const auto& attribute : view->records().getAttributes())
    out << " " << attribute.first << "=" << attribute.second;
  if (view->getType() == veld::card::kViewImage) {
    out << " src=" << static_cast<const veld::card::Image*>(view)->getSource();
  }
  // Rich texts are labels too, so they print the label part here and add their spans below.
  if (view->getType() == veld::card::kViewLabel || view->getType() == veld::card::kViewRichText) {
    const auto* label = static_cast<const veld::card::Label*>(view);
    out << " text=" << label->getText() << " size=" << label->getFontSize() << " weight=" << label->getFontWeight();
  }
  if (view->getType() == veld::card::kViewRichText) {
    for (const auto& span : static_cast<const veld::card::RichText*>(view)->getSpans()) {
      out << " [" << span->getText() << "/" << span->getFontWeight() << "/" << std::hex << span->getTextColor()
          << std::dec << "]";
    }
  }
  if (!view->records().getShowAnimations().empty()) out << " show=" << view->records().getShowAnimations()[0];
  for (const auto& definition : view->records().getAnimationDefinitions()) {
    out << " anim:" << definition.first << "=" << definition.second;
  }
  out << "\n";
  if (view->getType() != veld::card::kViewGroup) return;
  for (const auto& entry : static_cast<const veld::card::ViewGroup*>(view)->getChildren()) {
    Dump(entry.second.get(), depth + 1, out);
  }
}

TEST(CardFixtureTest, FixtureCardsMatchTheirDumps) {
  for (const char* name : {"poi", "nine_patch", "row"}) {
    const std::string base = std::string(CARD_TEST_DATA_DIR) + "/" + name;
    veld::card::Card card;
    // Density 2 doubles px lengths: a width of 10px is dumped as 20.
    card.setDensity(2.0f);
    // A refused layout ends the test for the remaining names, while a differing dump does not.
    ASSERT_TRUE(card.setLayout(ReadFile(base + ".card.xml"), {"${name}", "${title}", "${w}"})) << name;
    card.layout();
    std::ostringstream dump;
    Dump(card.getRoot(), 0, dump);
    EXPECT_EQ(ReadFile(base + ".dump"), dump.str()) << name;
  }
}

}  // namespace
