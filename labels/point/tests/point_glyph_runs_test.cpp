#include "labels/point/point_glyph_runs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "labels/text/label_text.h"

namespace point_glyph_runs_test {

std::vector<veld::CardTextRun> Runs(const std::vector<std::string>& texts) {
  std::vector<veld::CardTextRun> runs;
  for (const std::string& text : texts) {
    veld::CardTextRun run;
    run.text = text;
    runs.push_back(run);
  }
  return runs;
}

// The newest published runs wait until they are taken, once; publishing no
// runs leaves the waiting ones alone.
TEST(PointGlyphRunQueueTest, TheNewestRunsWaitUntilTakenOnce) {
  veld::PointGlyphRunQueue queue;
  EXPECT_FALSE(queue.Take());

  queue.Publish(7, Runs({"ab"}));
  queue.Publish(9, Runs({"cd", "e"}));
  queue.Publish(5, Runs({}));
  std::shared_ptr<veld::PointGlyphRuns> taken = queue.Take();
  ASSERT_TRUE(taken);
  ASSERT_EQ(1u, taken->size());
  EXPECT_EQ(9u, (*taken)[0].fontKey);
  ASSERT_EQ(2u, (*taken)[0].runs.size());
  EXPECT_EQ("cd", (*taken)[0].runs[0].text);
  EXPECT_EQ("e", (*taken)[0].runs[1].text);
  EXPECT_FALSE(queue.Take());
}

// Taking into a batch adds each character once in the group's font, a
// surrogate pair as one character; without a batch the runs are dropped.
TEST(PointGlyphRunQueueTest, TakeIntoAddsCharactersInTheGroupsFont) {
  struct Case {
    const char* what;
    std::vector<std::string> texts;
    size_t characters;
  };
  const Case cases[] = {
      {"plain letters, repeats kept once", {"aba", "b"}, 2},
      {"a pair outside the basic plane", {"a\U0001F600a"}, 2},
      {"two pairs and a letter", {"\U0001F600", "\U0001F601z"}, 3},
  };
  for (const Case& c : cases) {
    veld::PointGlyphRunQueue queue;
    queue.Publish(3, Runs(c.texts));
    veld::GlyphPreloadBatch batch;
    queue.TakeInto(&batch);
    EXPECT_EQ(c.characters, batch.CharacterCount()) << c.what;
    EXPECT_FALSE(queue.Take()) << c.what;
  }

  veld::PointGlyphRunQueue queue;
  queue.Publish(3, Runs({"abc"}));
  queue.TakeInto(nullptr);
  EXPECT_FALSE(queue.Take());
}

}  // namespace point_glyph_runs_test
