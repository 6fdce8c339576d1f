// GlFrameThrottle over a recording GL table: what each frame end calls, how
// deep the queue gets, and what failing fences and waits do.
#include "render/gles/gl_frame_throttle.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace {

using vitrel::GlFrameThrottle;

// The calls the throttle made, as text ("fence 1", "wait 1", ...); fences
// are numbered from 1 in the order they were made.
struct Recorder {
  std::vector<std::string> calls;
  uintptr_t next_fence = 1;
  bool fail_fences = false;
  GLenum wait_answer = GL_CONDITION_SATISFIED;
  GLuint64 last_timeout = 0;
};

Recorder& Rec() {
  static Recorder recorder;
  return recorder;
}

std::string Name(GLsync sync) { return std::to_string(reinterpret_cast<uintptr_t>(sync)); }

const vitrel::GlFrameThrottleFunctions kRecording = {
    [] { Rec().calls.push_back("flush"); },
    [] { Rec().calls.push_back("finish"); },
    [](GLenum, GLbitfield) -> GLsync {
      if (Rec().fail_fences) return nullptr;
      const uintptr_t id = Rec().next_fence++;
      Rec().calls.push_back("fence " + std::to_string(id));
      return reinterpret_cast<GLsync>(id);
    },
    [](GLsync sync, GLbitfield, GLuint64 timeout) -> GLenum {
      Rec().calls.push_back("wait " + Name(sync));
      Rec().last_timeout = timeout;
      return Rec().wait_answer;
    },
    [](GLsync sync) { Rec().calls.push_back("delete " + Name(sync)); },
};

class GlFrameThrottleTest : public ::testing::Test {
 protected:
  void SetUp() override { Rec() = Recorder(); }
  // The calls since the last look.
  static std::vector<std::string> Take() {
    std::vector<std::string> calls;
    calls.swap(Rec().calls);
    return calls;
  }
};

using Calls = std::vector<std::string>;

// With fences each frame is fenced and flushed; from the third frame on the
// frame two back is waited for and its fence deleted, so that at most two
// frames are ever queued behind the one being drawn.
TEST_F(GlFrameThrottleTest, FencedFramesWaitForTheFrameTwoBack) {
  static_assert(GlFrameThrottle::kFramesInFlight == 2, "the expected calls assume two frames in flight");
  GlFrameThrottle throttle(&kRecording);
  const Calls expected[] = {
      {"fence 1", "flush"},
      {"fence 2", "flush"},
      {"fence 3", "flush", "wait 1", "delete 1"},
      {"fence 4", "flush", "wait 2", "delete 2"},
      {"fence 5", "flush", "wait 3", "delete 3"},
  };
  for (size_t frame = 0; frame < sizeof expected / sizeof expected[0]; ++frame) {
    SCOPED_TRACE(frame);
    EXPECT_TRUE(throttle.EndFrame(true));
    EXPECT_EQ(expected[frame], Take());
    EXPECT_EQ(frame + 1 < 2 ? frame + 1 : 2u, throttle.Pending());
  }
  EXPECT_EQ(GlFrameThrottle::kWaitTimeoutNanos, Rec().last_timeout);
  // The fences still pending are deleted oldest first.
  throttle.Release();
  EXPECT_EQ((Calls{"delete 4", "delete 5"}), Take());
  EXPECT_EQ(0u, throttle.Pending());
  // The queue starts afresh.
  EXPECT_TRUE(throttle.EndFrame(true));
  EXPECT_TRUE(throttle.EndFrame(true));
  EXPECT_TRUE(throttle.EndFrame(true));
  EXPECT_EQ((Calls{"fence 6", "flush", "fence 7", "flush", "fence 8", "flush", "wait 6", "delete 6"}), Take());
}

// Without fence objects (OpenGL ES 2), or when a fence cannot be made, the
// frame is finished at once: nothing is left queued by it.
TEST_F(GlFrameThrottleTest, FramesWithoutAFenceAreFinished) {
  GlFrameThrottle throttle(&kRecording);
  EXPECT_TRUE(throttle.EndFrame(false));
  EXPECT_TRUE(throttle.EndFrame(false));
  EXPECT_EQ((Calls{"finish", "finish"}), Take());
  EXPECT_EQ(0u, throttle.Pending());

  // A fenced frame, then one whose fence fails: the earlier fence stays
  // pending and is waited for in turn later.
  EXPECT_TRUE(throttle.EndFrame(true));
  Rec().fail_fences = true;
  EXPECT_TRUE(throttle.EndFrame(true));
  EXPECT_EQ((Calls{"fence 1", "flush", "finish"}), Take());
  EXPECT_EQ(1u, throttle.Pending());
  Rec().fail_fences = false;
  EXPECT_TRUE(throttle.EndFrame(true));
  EXPECT_TRUE(throttle.EndFrame(true));
  EXPECT_EQ((Calls{"fence 2", "flush", "fence 3", "flush", "wait 1", "delete 1"}), Take());
}

// A wait that times out or fails is reported, the fence is deleted all the
// same and the queue keeps its depth.
TEST_F(GlFrameThrottleTest, AFailedWaitIsReportedAndItsFenceStillDeleted) {
  const GLenum answers[] = {GL_TIMEOUT_EXPIRED, GL_WAIT_FAILED};
  for (GLenum answer : answers) {
    SCOPED_TRACE(answer);
    Rec() = Recorder();
    GlFrameThrottle throttle(&kRecording);
    EXPECT_TRUE(throttle.EndFrame(true));
    EXPECT_TRUE(throttle.EndFrame(true));
    Rec().wait_answer = answer;
    EXPECT_FALSE(throttle.EndFrame(true));
    EXPECT_EQ((Calls{"fence 1", "flush", "fence 2", "flush", "fence 3", "flush", "wait 1", "delete 1"}), Take());
    EXPECT_EQ(2u, throttle.Pending());
    Rec().wait_answer = GL_ALREADY_SIGNALED;
    EXPECT_TRUE(throttle.EndFrame(true));
    EXPECT_EQ((Calls{"fence 4", "flush", "wait 2", "delete 2"}), Take());
    throttle.Release();
  }
}

// Fences of a context that is gone are forgotten without a GL call.
TEST_F(GlFrameThrottleTest, AbandonForgetsTheFencesWithoutGl) {
  GlFrameThrottle throttle(&kRecording);
  EXPECT_TRUE(throttle.EndFrame(true));
  EXPECT_TRUE(throttle.EndFrame(true));
  Take();
  throttle.Abandon();
  EXPECT_EQ(0u, throttle.Pending());
  throttle.Release();
  EXPECT_TRUE(Take().empty());
  EXPECT_TRUE(throttle.EndFrame(true));
  EXPECT_EQ((Calls{"fence 3", "flush"}), Take());
}

}  // namespace
