/*
 * Runs one writer against two readers on a shared store; each document pairs a url with its own
 * width, so a mixed entry shows up as a mismatched pair.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "OrvoCommon/tile/vector_layer_style.h"

namespace orvo_common {
namespace {

// Documents replaced from one thread while two others look entries up:
// every lookup sees one whole document's entry, never a mix.
TEST(VectorLayerStyleMtTest, DocumentsSetDuringLookups) {
  constexpr int kReplacements = 200;
  const std::string documents[] = {R"({"roads":{"url":"a","line":{"lineWidth":1}}})",
                                   R"({"roads":{"url":"b","line":{"lineWidth":2}}})", "[]"};
  VectorLayerStyleStore store;
  std::atomic<bool> done{false};
  std::atomic<int> lookups{0};
  auto reader = [&] {
    // Readers outlast the writer and, if it finishes early, continue until they have made 400
    // lookups between them.
    while (!done.load() || lookups.load() < 2 * kReplacements) {
      VectorLayerStyle style = FindVectorLayerStyle(store, "roads");
      int32_t width = style.line.lineWidth.value;
      // The empty pair is valid too: a lookup gives it before the first replacement and while "[]"
      // is loaded.
      bool whole =
          (style.url == "a" && width == 1) || (style.url == "b" && width == 2) || (style.url.empty() && width == 0);
      EXPECT_TRUE(whole) << style.url << " " << width;
      lookups.fetch_add(1);
    }
  };
  std::thread first(reader);
  std::thread second(reader);
  for (int i = 0; i < kReplacements; ++i) {
    const std::string& text = documents[i % 3];
    SetVectorLayerStyles(&store, text.data(), text.size());
  }
  // Must precede the joins, since the readers loop until it is set.
  done.store(true);
  first.join();
  second.join();
}

}  // namespace
}  // namespace orvo_common
