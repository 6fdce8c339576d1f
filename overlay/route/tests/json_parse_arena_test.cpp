#include "overlay/route/json_parse_arena.h"

#include <cjson/cJSON.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "overlay/route/map_route_overlay_json_parser.h"
#include "render/base/engine_types.h"

namespace veld {
namespace {

using route_data::JsonArenaHolds;
using route_data::JsonArenaScope;
using route_data::ParseJsonText;

struct TreeDeleter {
  void operator()(cJSON* tree) const { cJSON_Delete(tree); }
};
using Tree = std::unique_ptr<cJSON, TreeDeleter>;

// Bytes that end where an unreadable page begins: a read past them faults,
// whether the code that reads is instrumented or not.
class GuardedText {
 public:
  explicit GuardedText(const std::string& text) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    data_pages_ = (text.size() + page - 1) / page + 1;
    size_ = (data_pages_ + 1) * page;
    base_ =
        static_cast<unsigned char*>(mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    if (base_ == MAP_FAILED) abort();
    if (mprotect(base_ + data_pages_ * page, page, PROT_NONE) != 0) abort();
    begin_ = base_ + data_pages_ * page - text.size();
    memcpy(begin_, text.data(), text.size());
    length_ = text.size();
  }
  ~GuardedText() { munmap(base_, size_); }
  GuardedText(const GuardedText&) = delete;
  GuardedText& operator=(const GuardedText&) = delete;

  const uint8_t* data() const { return begin_; }
  size_t size() const { return length_; }

 private:
  unsigned char* base_ = nullptr;
  unsigned char* begin_ = nullptr;
  size_t size_ = 0;
  size_t data_pages_ = 0;
  size_t length_ = 0;
};

// The tree printed, or "(none)".
std::string Printed(const cJSON* tree) {
  if (tree == nullptr) return "(none)";
  char* text = cJSON_PrintUnformatted(tree);
  std::string out = text != nullptr ? text : "(unprintable)";
  cJSON_free(text);
  return out;
}

// What cJSON makes of a NUL-terminated copy of the bytes.
std::string CopyParsed(const std::string& text) {
  const Tree tree(cJSON_Parse(text.c_str()));
  return Printed(tree.get());
}

const std::string kRoute =
    "{\"updateType\":0,\"data\":{\"coordinateTypes\":\"p20\",\"point2ds\":[\"1000,2000\",\"1010,2000\","
    "\"1020,2005\"],\"trafficStatus\":[\"1,0\",\"2,1\"],\"roadNames\":[[\"Main \\u00e9\",0,3,0,0]],"
    "\"pointSpeeds\":[10,60,120]}}";

std::vector<std::string> Bodies() {
  std::vector<std::string> bodies;
  // The route and every cut of it.
  for (size_t n = 0; n <= kRoute.size(); ++n) bodies.push_back(kRoute.substr(0, n));
  const std::string deep(1200, '[');
  const char* others[] = {
      "[1,2,{\"a\":[true,false,null,-1.5e3,\"x\\n\\\"\"]}]",
      "\xEF\xBB\xBF"
      "7",
      "\xEF\xBB\xBF"
      "{}",
      "\xEF\xBB\xBF",
      "\"\\",
      "\"\\u12",
      "\"\\ud83d\\ude00\"",
      "{\"a\":1}}}garbage",
      "[[[[[]]]]",
      "{\"a\":[1,2,{\"b\":",
      "nul",
      "tru",
      "-",
      "1e",
      "  \t\n ",
      "{\"a\":\"\xff\xfe\"}",
  };
  for (const char* other : others) bodies.push_back(other);
  bodies.push_back(deep);
  bodies.push_back(deep.substr(0, 999) + std::string(999, ']'));
  // A NUL ends the text there, inside or after a value.
  bodies.push_back(std::string("{}\0{\"a\":1}", 10));
  bodies.push_back(std::string("{\"a\":\"x\0y\"}", 11));
  bodies.push_back(std::string("12\0", 3));
  return bodies;
}

TEST(JsonParseArena, TextsReadAsTheirNulTerminatedCopiesWithAndWithoutTheArena) {
  for (const std::string& body : Bodies()) {
    SCOPED_TRACE(testing::Message() << "body of " << body.size() << " bytes: " << body.substr(0, 60));
    const std::string expected = CopyParsed(body);
    const GuardedText text(body);
    {
      const JsonArenaScope scope(body.size());
      ASSERT_TRUE(scope.Active());
      const Tree tree(ParseJsonText(text.data(), text.size()));
      if (tree != nullptr) EXPECT_TRUE(JsonArenaHolds(tree.get()));
      EXPECT_EQ(expected, Printed(tree.get()));
    }
    const Tree plain(ParseJsonText(text.data(), text.size()));
    if (plain != nullptr) EXPECT_FALSE(JsonArenaHolds(plain.get()));
    EXPECT_EQ(expected, Printed(plain.get()));
  }
}

TEST(JsonParseArena, EveryCutOfARouteIsRefusedWithoutReadingPastIt) {
  {
    const GuardedText whole(kRoute);
    CMapRouteOverLayJsonParser parser;
    ASSERT_TRUE(parser.ParseRoute(whole.data(), static_cast<uint32_t>(whole.size()), 0.0f, 0.0f));
    EXPECT_EQ(3, parser.GetPt2DNum());
    EXPECT_EQ(1, parser.GetRoadNameNum());
  }
  for (size_t n = 0; n < kRoute.size(); ++n) {
    SCOPED_TRACE(n);
    const GuardedText cut(kRoute.substr(0, n));
    CMapRouteOverLayJsonParser parser;
    EXPECT_FALSE(parser.ParseRoute(cut.data(), static_cast<uint32_t>(cut.size()), 0.0f, 0.0f));
    EXPECT_EQ(0, parser.GetPt2DNum());
  }
}

TEST(JsonParseArena, TreesMayCrossTheEdgesOfAScope) {
  const std::string doc = "{\"a\":[1,2,3],\"b\":\"text\"}";
  const std::string expected = CopyParsed(doc);
  // Made outside a scope, freed inside one: a heap tree goes back to the
  // heap.
  Tree outside(cJSON_Parse(doc.c_str()));
  ASSERT_NE(nullptr, outside);
  EXPECT_FALSE(JsonArenaHolds(outside.get()));
  {
    const JsonArenaScope scope(doc.size());
    ASSERT_TRUE(scope.Active());
    outside.reset();
  }
  // Made inside, alive past the scope: the next scope leaves it alone and
  // takes from the heap; once freed, the arena serves again.
  Tree kept;
  const cJSON* keptAt = nullptr;
  {
    const JsonArenaScope scope(doc.size());
    ASSERT_TRUE(scope.Active());
    kept.reset(ParseJsonText(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));
    ASSERT_TRUE(JsonArenaHolds(kept.get()));
    keptAt = kept.get();
  }
  {
    const JsonArenaScope scope(doc.size());
    EXPECT_FALSE(scope.Active());
    const Tree other(ParseJsonText(reinterpret_cast<const uint8_t*>("[9,8]"), 5));
    EXPECT_FALSE(JsonArenaHolds(other.get()));
    EXPECT_EQ("[9,8]", Printed(other.get()));
  }
  EXPECT_EQ(expected, Printed(kept.get()));
  kept.reset();
  {
    const JsonArenaScope scope(doc.size());
    ASSERT_TRUE(scope.Active());
    // A scope inside another takes nothing of its own.
    const JsonArenaScope inner(doc.size());
    EXPECT_FALSE(inner.Active());
    const Tree again(ParseJsonText(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));
    // The arena is reused from its start.
    EXPECT_EQ(keptAt, again.get());
    EXPECT_EQ(expected, Printed(again.get()));
  }
  // Other cJSON users outside a scope: plain heap blocks, freed by free().
  cJSON* made = cJSON_CreateObject();
  cJSON_AddNumberToObject(made, "n", 4);
  EXPECT_FALSE(JsonArenaHolds(made));
  char* printed = cJSON_PrintUnformatted(made);
  EXPECT_FALSE(JsonArenaHolds(printed));
  EXPECT_STREQ("{\"n\":4}", printed);
  free(printed);
  cJSON_Delete(made);
}

TEST(JsonParseArena, ATreeLargerThanTheArenaGoesOnOnTheHeap) {
  std::string doc = "[";
  for (int i = 0; i < 20000; ++i) doc += (i ? ",\"" : "\"") + std::to_string(i * 7) + "\"";
  doc += "]";
  const std::string expected = CopyParsed(doc);
  // On a thread of its own, whose arena is made for a tiny text: the tree
  // outgrows it part way.
  std::thread parse([&] {
    const JsonArenaScope scope(1);
    ASSERT_TRUE(scope.Active());
    const Tree tree(ParseJsonText(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));
    ASSERT_NE(nullptr, tree);
    EXPECT_TRUE(JsonArenaHolds(tree.get()));
    const cJSON* last = tree->child;
    while (last->next != nullptr) last = last->next;
    EXPECT_FALSE(JsonArenaHolds(last));
    EXPECT_EQ(expected, Printed(tree.get()));
  });
  parse.join();
}

// A logger that makes a cJSON record of each line and keeps it for
// another thread to free, as a log service might.
class JsonRecordLogger : public vitrel::EngineLogger {
 public:
  JsonRecordLogger() : previous_(vitrel::GetLogger()) { vitrel::SetLogger(this); }
  ~JsonRecordLogger() override {
    vitrel::SetLogger(previous_);
    for (cJSON* record : records_) cJSON_Delete(record);
  }
  JsonRecordLogger(const JsonRecordLogger&) = delete;
  JsonRecordLogger& operator=(const JsonRecordLogger&) = delete;

  void Log(uint32_t, int, uint32_t, const char*, const char*, const char*, int, const char* format, ...) override {
    cJSON* record = cJSON_CreateObject();
    cJSON_AddStringToObject(record, "format", format);
    std::lock_guard<std::mutex> lock(mutex_);
    if (JsonArenaHolds(record)) ++inArena_;
    records_.push_back(record);
  }
  // Frees the kept records on another thread.
  void FreeElsewhere() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::thread([this] {
      for (cJSON* record : records_) cJSON_Delete(record);
    }).join();
    records_.clear();
  }
  size_t kept() {
    std::lock_guard<std::mutex> lock(mutex_);
    return records_.size();
  }
  int inArena() {
    std::lock_guard<std::mutex> lock(mutex_);
    return inArena_;
  }

 private:
  vitrel::EngineLogger* previous_;
  std::mutex mutex_;
  std::vector<cJSON*> records_;
  int inArena_ = 0;
};

// What the parser's walk of the tree calls (its log lines) takes nothing
// from the arena: a record freed on another thread stays a heap block.
TEST(JsonParseArena, WhatTheRouteParserLogsStaysOnTheHeap) {
  JsonRecordLogger logger;
  const std::string refused = "{\"data\":{\"coordinateTypes\":\"p20\",\"point2ds\":[\"1,2\",\"x,4\"]}}";
  for (const std::string& text : {kRoute, refused}) {
    CMapRouteOverLayJsonParser parser;
    parser.ParseRoute(reinterpret_cast<const uint8_t*>(text.data()), static_cast<uint32_t>(text.size()), 0.0f, 0.0f);
  }
  EXPECT_GT(logger.kept(), 0u);
  EXPECT_EQ(0, logger.inArena());
  logger.FreeElsewhere();
}

}  // namespace
}  // namespace veld
