// The memory rows of a pipeline's frame targets: a row for each target of a
// stage that runs and none for a stage switched off, each of the size its
// camera gives it, so that two views of different surfaces account
// different targets.
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/base/memory_table.h"
#include "render/pipeline/pipeline_frame_targets.h"

namespace vitrel {
namespace {

constexpr int16_t kTmWidth = 200;
constexpr int16_t kTmHeight = 100;
constexpr uint64_t kTmPixels = static_cast<uint64_t>(kTmWidth) * kTmHeight;

FrameTargetInputs TmInputs(int16_t width, int16_t height) {
  FrameTargetInputs in;
  in.width = width;
  in.height = height;
  in.surface_height = height;
  in.final_stage = kStageFinalCopy;
  return in;
}

// The texture rows by name, and the frame buffers held.
struct TmRows {
  std::map<std::string, uint64_t> textures;
  uint64_t frame_buffers = 0;
};

TmRows TmRead(const PipelineFrameTargets& targets) {
  MemoryTable table;
  targets.AddRows(&table);
  TmRows rows;
  for (const MemoryRow& row : table.Rows()) {
    if (row.name == "pipeline frame buffers") {
      EXPECT_TRUE(row.has_entries);
      EXPECT_FALSE(row.detail);
      rows.frame_buffers = row.entries;
    } else {
      // A texture's bytes are in the render system's texture row already.
      EXPECT_TRUE(row.detail) << row.name;
      EXPECT_TRUE(rows.textures.emplace(row.name, row.bytes).second) << "twice: " << row.name;
    }
  }
  return rows;
}

TEST(PipelineTargetMemoryTest, OnlyTheTargetsOfStagesThatRunHaveRows) {
  struct Case {
    const char* name;
    bool depth_normal, second_normal, occlusion, fog, post, hdr, custom_bloom;
    std::map<std::string, uint64_t> textures;
    uint64_t frame_buffers;
    bool read_in_scene = false;
  };
  const uint64_t rgba = kTmPixels * 4;
  const Case cases[] = {
      {"nothing runs: the scene draws into the bound target", false, false, false, false, false, false, false, {}, 0},
      // Occlusion and fog read the pre-pass: without it they hold nothing.
      {"occlusion and fog without the pre-pass", false, false, true, true, false, false, false, {}, 0},
      {"pre-pass alone", true, false, false, false, false, false, false, {{"pipeline depth-normal", rgba}}, 1},
      // Its second target only while something samples it.
      {"pre-pass with its second target, nothing reading it",
       true,
       true,
       false,
       false,
       false,
       false,
       false,
       {{"pipeline depth-normal", rgba}},
       1},
      {"pre-pass with its second target (RGB8) read in the scene",
       true,
       true,
       false,
       false,
       false,
       false,
       false,
       {{"pipeline depth-normal", rgba}, {"pipeline depth-normal 2", kTmPixels * 3}},
       1,
       true},
      // Occlusion at scale 1 in R8, fog in RGBA8, each with a frame buffer.
      {"occlusion and fog over the pre-pass",
       true,
       true,
       true,
       true,
       false,
       false,
       false,
       {{"pipeline depth-normal", rgba},
        {"pipeline depth-normal 2", kTmPixels * 3},
        {"pipeline occlusion", kTmPixels},
        {"pipeline fog", rgba}},
       3},
      // The post stage: scene colour plus the scene and post frame buffers.
      {"post stage", false, false, false, false, true, false, false, {{"pipeline scene colour", rgba}}, 2},
      {"post stage in hdr", false, false, false, false, true, true, false, {{"pipeline scene colour", rgba * 2}}, 2},
      {"post stage with a custom bloom source",
       false,
       false,
       false,
       false,
       true,
       false,
       true,
       {{"pipeline scene colour", rgba}, {"pipeline bloom source", rgba}},
       2},
      // The pre-pass and the scene pass take turns on one depth-stencil
      // texture (24-bit depth, 8-bit stencil) instead of a renderbuffer each,
      // and the scene colour on the pre-pass texture's storage, counted once.
      {"pre-pass and post stage",
       true,
       false,
       false,
       false,
       true,
       false,
       false,
       {{"pipeline depth-normal", rgba}, {"pipeline depth stencil", rgba}},
       3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PipelineFrameTargets targets;
    FrameTargetInputs in = TmInputs(kTmWidth, kTmHeight);
    in.depth_normal = c.depth_normal;
    in.frame_flags = kFrameFlagDepthNormal | (c.second_normal ? kFrameFlagDepthNormal2 : 0u);
    in.occlusion = c.occlusion;
    in.fog = c.fog;
    in.post_stage = c.post;
    in.hdr = c.hdr;
    in.custom_bloom = c.custom_bloom;
    in.depth_normal_read_in_scene = c.read_in_scene;
    targets.Update(in, nullptr);
    targets.Link(in, nullptr, 0);
    const TmRows rows = TmRead(targets);
    EXPECT_EQ(rows.textures, c.textures);
    EXPECT_EQ(rows.frame_buffers, c.frame_buffers);
  }
}

TEST(PipelineTargetMemoryTest, TargetsFollowTheSurfaceOfTheirViewAndGoWithTheirStage) {
  // Two views of one process with surfaces of different sizes, the second
  // a quarter of the first: each one's targets are sized to its own.
  PipelineFrameTargets first;
  PipelineFrameTargets second;
  FrameTargetInputs big = TmInputs(kTmWidth, kTmHeight);
  FrameTargetInputs small = TmInputs(kTmWidth / 2, kTmHeight / 2);
  for (FrameTargetInputs* in : {&big, &small}) {
    in->post_stage = true;
    in->depth_normal = true;
    in->fog = true;
  }
  first.Update(big, nullptr);
  second.Update(small, nullptr);
  TmRows rows_first = TmRead(first);
  TmRows rows_second = TmRead(second);
  // The scene colour takes turns with the pre-pass texture: one row each.
  EXPECT_EQ(rows_first.textures["pipeline depth-normal"], kTmPixels * 4);
  EXPECT_EQ(rows_first.textures["pipeline fog"], kTmPixels * 4);
  EXPECT_EQ(rows_second.textures["pipeline depth-normal"], kTmPixels);
  EXPECT_EQ(rows_second.textures["pipeline fog"], kTmPixels);
  EXPECT_EQ(rows_first.textures.count("pipeline scene colour"), 0u);
  EXPECT_EQ(rows_second.textures.count("pipeline scene colour"), 0u);

  // The internal size follows the render scale; the scene colour does not
  // (and has storage of its own again).
  big.render_scale = 0.5f;
  first.Update(big, nullptr);
  rows_first = TmRead(first);
  EXPECT_EQ(rows_first.textures["pipeline fog"], kTmPixels);
  EXPECT_EQ(rows_first.textures["pipeline scene colour"], kTmPixels * 4);

  // Switching the stages off lets their targets go.
  big.fog = false;
  first.Update(big, nullptr);
  EXPECT_EQ(TmRead(first).textures.count("pipeline fog"), 0u);
  big.post_stage = false;
  big.depth_normal = false;
  first.Update(big, nullptr);
  rows_first = TmRead(first);
  EXPECT_TRUE(rows_first.textures.empty());
  EXPECT_EQ(rows_first.frame_buffers, 0u);
}

TEST(PipelineTargetMemoryTest, TheSecondColourHasARowOnceThePostChainNeedsIt) {
  // Two post stages before the final copy, and the late pass of an
  // offscreen overlay, draw through the second colour.
  PipelineFrameTargets targets;
  FrameTargetInputs in = TmInputs(kTmWidth, kTmHeight);
  in.post_stage = true;
  in.composite = true;
  in.fxaa = true;
  in.final_stage = kStageFinalCopy;
  in.overlay_offscreen = 1;
  in.late_list_nonempty = true;
  targets.Update(in, nullptr);
  targets.Link(in, nullptr, 0);
  ASSERT_TRUE(*targets.SecondColor());
  TmRows rows = TmRead(targets);
  EXPECT_EQ(rows.textures["pipeline scene colour"], kTmPixels * 4);
  EXPECT_EQ(rows.textures["pipeline second colour"], kTmPixels * 4);
  EXPECT_EQ(rows.textures.size(), 2u);
}

}  // namespace
}  // namespace vitrel
