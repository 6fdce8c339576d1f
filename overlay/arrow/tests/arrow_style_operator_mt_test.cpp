// A style operator under concurrent use: a host thread sets good and broken
// styles and moves the anchor while a reader asks the sizes and walks the
// record it was handed, as the overlay's items do at layout. A record once
// handed over stays whole whatever the host does next.
#include <gtest/gtest.h>
#include <math.h>

#include <atomic>
#include <string>
#include <thread>

#include "overlay/arrow/arrow_style_operator.h"
#include "overlay/arrow/arrow_style_record.h"

namespace veld {
namespace {

constexpr int kStyleWriterRounds = 400;
constexpr int kStyleMinReads = 50;

void SetStyleText(CMapArrowStyleOperatorImpl& op, const std::string& text) {
  op.setArrowStyleParam(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()));
}

TEST(ArrowStyleOperatorMtTest, StylesChangeWhileSizesAreRead) {
  CMapTwsitArrowStyleOperatorImpl op(nullptr);
  const std::string good[] = {
      R"([{"type":0,"width":10,"headWidthRate":2,"level":[10,15]},{"type":0,"width":20,"level":[18]}])",
      R"([{"type":0,"width":30,"headWidthRate":2,"level":[5]}])",
  };
  const std::string broken = R"({"level":[10]})";
  std::atomic<bool> writing{true};
  std::atomic<int> reads{0};
  std::atomic<int> faults{0};

  std::thread reader([&] {
    while (writing.load() || reads.load() < kStyleMinReads) {
      const float w = op.getWidth(12);
      const float head = op.getHeadSize(18);
      if (!isfinite(w) || !isfinite(head) || w < 0.0f) faults.fetch_add(1);
      vitrel::SmartPtr<ArrowStyleRecord> held = op.getStyleRecord();
      if (held != nullptr) {
        // The record does not change under the reader.
        const size_t count = held->entryCount();
        for (int level = 0; level < 20; ++level) {
          const ArrowStyleEntry* e = held->selectEntry(level);
          if (e == nullptr || held->entryCount() != count) faults.fetch_add(1);
          else if (e->width != 10.0f && e->width != 20.0f && e->width != 30.0f) faults.fetch_add(1);
        }
      }
      reads.fetch_add(1);
    }
  });

  for (int i = 0; i < kStyleWriterRounds; ++i) {
    SetStyleText(op, i % 3 == 2 ? broken : good[i % 2]);
    op.setAnchor(2, 1.0 + i, 1.0, 0.0);
  }
  writing.store(false);
  reader.join();
  EXPECT_EQ(faults.load(), 0);
  EXPECT_GE(reads.load(), kStyleMinReads);
}

}  // namespace
}  // namespace veld
