/*
 * Checks how SceneApi hands out ids and when it refuses a call. An operation is registered under a
 * signature and a name, gets an id back, and can be called by that id once Start has run, which
 * also closes registration. The tests register operations that count their runs, so the counter
 * shows whether a call reached its operation or was refused before it.
 */
#include "render/framework/scenes/scene_api.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The caller owns the counter, which must outlive the returned operation. Giving each registration
// its own code shows which one ran.
SceneApi::Method Answer(int32_t code, int* calls) {
  return [code, calls](const vitrel::Variants*, vitrel::Variants*) {
    ++*calls;
    return code;
  };
}

TEST(SceneApiRegistration, IdsAreTagAndIndexAndANameRegistersOnce) {
  vitrel::SmartPtr<SceneApi> api = vitrel::MakeSmart<SceneApi>();
  int calls = 0;
  // The index fills the low 20 bits and counts separately in each table: "b" follows "a" with
  // 0x100001, while "a" under kInputOutput starts again at index 0 with 0x1200000.
  EXPECT_EQ(0x100000, api->Register(SceneApi::kNoArgument, "a", Answer(0, &calls)));
  EXPECT_EQ(0x100001, api->Register(SceneApi::kNoArgument, "b", Answer(0, &calls)));
  EXPECT_EQ(0x1200000, api->Register(SceneApi::kInputOutput, "a", Answer(5, &calls)));
  EXPECT_EQ(0x1100000, api->Register(SceneApi::kOutput, "c", Answer(0, &calls)));
  EXPECT_EQ(0x200000, api->Register(SceneApi::kInput, "d", Answer(0, &calls)));
  // A second registration of a name in the same table is refused; the
  // first id stays valid and keeps its operation.
  EXPECT_EQ(SceneApi::kInvalidId, api->Register(SceneApi::kInputOutput, "a", Answer(9, &calls)));
  EXPECT_EQ(0x1200000, api->FindId(SceneApi::kInputOutput, "a"));
  EXPECT_EQ(SceneApi::kInvalidId, api->FindId(SceneApi::kInput, "a"));
  EXPECT_EQ(SceneApi::kInvalidId, api->FindId(SceneApi::kOutput, "missing"));
  api->Start();
  EXPECT_EQ(SceneApi::kStateStarted, api->GetState());
  // The answer 5 proves that the first "a" is still in place; the refused registration would have
  // answered 9.
  EXPECT_EQ(5, api->Call(SceneApi::kInputOutput, 0x1200000, nullptr, nullptr));
  EXPECT_EQ(1, calls);
  // Registration is closed once started.
  EXPECT_EQ(SceneApi::kInvalidId, api->Register(SceneApi::kNoArgument, "late", Answer(0, &calls)));
}

TEST(SceneApiCalls, RefusalsComeBeforeTheOperation) {
  vitrel::SmartPtr<SceneApi> api = vitrel::MakeSmart<SceneApi>();
  int calls = 0;
  const int32_t id = api->Register(SceneApi::kInput, "op", Answer(0, &calls));
  const int32_t out = api->Register(SceneApi::kOutput, "out", Answer(0, &calls));
  struct Case {
    SceneApi::Signature signature;
    int32_t id;
    int32_t answer;
  };
  EXPECT_EQ(SceneApi::kCallNotStarted, api->Call(SceneApi::kInput, id, nullptr, nullptr));
  api->Start();
  // Here id is 0x200000, so id | 0xFFFFF is 0x2FFFFF: the tag still matches and just the index has
  // no entry. Nothing was registered under kNoArgument, hence kCallNoTable.
  const Case cases[] = {
      {SceneApi::kNoArgument, 0x100000, SceneApi::kCallNoTable},
      {SceneApi::kInput, out, SceneApi::kCallWrongTag},  // a foreign tag
      {SceneApi::kInput, id + 1, SceneApi::kCallNoEntry},
      {SceneApi::kInput, id | 0xFFFFF, SceneApi::kCallNoEntry},
      {SceneApi::kInput, id, SceneApi::kCallOk},
      {SceneApi::kOutput, out, SceneApi::kCallOk},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.answer, api->Call(c.signature, c.id, nullptr, nullptr)) << std::hex << c.id;
  }
  // The two kCallOk rows account for both runs; no refused call touched the counter.
  EXPECT_EQ(2, calls);
}

}  // namespace
