// Render systems of one share group that draw on two threads at once: each
// thread links the programs it draws with (the group's list of linked
// programs is where the threads meet), and each keeps its own colours.
#include <GLES3/gl32.h>

#include <atomic>
#include <thread>
#include <vector>

#include "gtest/gtest.h"
#include "platform/tests/wait_until.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/rsys/gl_shared_programs.h"
#include "render/gles/tests/draw_path_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/gles/tests/shared_context_support.h"
#include "render/system/render_manager.h"
#include "render/system/render_share_group.h"
#include "render/system/render_target.h"
#include "render/system/technique.h"

namespace vitrel {
namespace {

constexpr int kMtSide = 8;
constexpr int kMtThreads = 2;
constexpr int kMtMembersPerThread = 2;
constexpr int kMtRounds = 8;

struct MtResult {
  int wrong_pictures = 0;
  bool opened = false;
  GLuint names[kMtMembersPerThread] = {};
};

ReadPixelResult MtDraw(OGLRenderSystem* rs, RenderTarget* target, draw_test::ClearRenderer* renderer) {
  RenderDrawParameter parameter;
  parameter.render_system = rs;
  rs->PushRenderTarget(target);
  Viewport vp;
  vp.width = kMtSide;
  vp.height = kMtSide;
  rs->SetViewport(vp);
  renderer->Initialize(rs);
  renderer->Render(&parameter);
  rs->PopRenderTarget(target);
  ReadPixelResult result;
  target->ReadPixelsAsync(result, 0, 0, kMtSide, kMtSide, nullptr, nullptr, kTargetAttachmentColor0, 0,
                          kPixelFormatRGBA8);
  return result;
}

GLuint MtClearProgramName(OGLRenderSystem* rs) {
  Technique* technique = rs->GetRenderManager()->FindTechnique(TECH_CLEAR_EFFECT);
  TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  return pass != nullptr && pass->GetProgram() != nullptr
             ? static_cast<OGLShaderProgram*>(pass->GetProgram())->GetProgramName()
             : 0;
}

// One drawing thread: members of the group of `egl`'s context, drawn in
// turns, member m of thread t in shade (t * members + m) / 4.
// Each thread keeps its members until every thread has drawn (`drawn`
// counts them), so the programs of both threads live at once.
void MtDrawingThread(const devkit::HeadlessEgl& egl, int thread_index, std::atomic<int>* drawn, MtResult* out) {
  gl_test::SharedTestContext contexts[kMtMembersPerThread];
  SmartPtr<OGLRenderSystem> members[kMtMembersPerThread];
  SmartPtr<RenderTarget> targets[kMtMembersPerThread];
  SmartPtr<draw_test::ClearRenderer> renderers[kMtMembersPerThread];
  std::vector<uint8_t> expected[kMtMembersPerThread];
  out->opened = true;
  for (int m = 0; m < kMtMembersPerThread; ++m) {
    const float shade = static_cast<float>(thread_index * kMtMembersPerThread + m) / 4.0f;
    if (!contexts[m].Open(egl, kMtSide, kMtSide) || !contexts[m].OpenRenderSystem(egl.context(), &members[m])) {
      out->opened = false;
      break;
    }
    targets[m] = gl_test::CreateSquareTarget(members[m].Get(), kMtSide);
    renderers[m] = MakeSmart<draw_test::ClearRenderer>(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"},
                                                       std::vector<Vector4f>{{shade, 0.5f, 1.0f - shade, 1.0f}});
    expected[m] = {static_cast<uint8_t>(shade * 255.0f + 0.5f), 128,
                   static_cast<uint8_t>((1.0f - shade) * 255.0f + 0.5f), 255};
  }
  for (int round = 0; out->opened && round < kMtRounds; ++round) {
    for (int m = 0; m < kMtMembersPerThread; ++m) {
      contexts[m].MakeCurrent();
      if (!draw_test::AllPixelsNear(MtDraw(members[m].Get(), targets[m].Get(), renderers[m].Get()), expected[m])) {
        ++out->wrong_pictures;
      }
      out->names[m] = MtClearProgramName(members[m].Get());
    }
  }
  drawn->fetch_add(1);
  engine_test::WaitUntil([&] { return drawn->load() >= kMtThreads; });
  for (int m = kMtMembersPerThread - 1; m >= 0; --m) {
    if (members[m] == nullptr) continue;
    contexts[m].MakeCurrent();
    targets[m].Reset();
    renderers[m].Reset();
    members[m]->Destroy();
    members[m].Reset();
    contexts[m].Close();
  }
}

TEST(GlSharedProgramsMtTest, MembersOfOneGroupOnTwoThreadsDrawTheirOwnColours) {
  devkit::HeadlessEgl egl;
  SmartPtr<OGLRenderSystem> root;
  ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl, kMtSide, &root));
  RenderShareGroup::Join(root.Get(), egl.context(), nullptr);
  if (egl.framebuffer_kind() != devkit::EglFramebufferKind::kPbuffer) GTEST_SKIP() << "no pbuffer contexts";
  // The drawing threads make their contexts current; this one lets go of
  // the root context first.
  eglMakeCurrent(egl.display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  const size_t entries_before = OGLSharedPrograms::LiveCount();

  MtResult results[kMtThreads];
  std::atomic<int> drawn{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kMtThreads; ++t) {
    threads.emplace_back([&egl, t, &drawn, &results] { MtDrawingThread(egl, t, &drawn, &results[t]); });
  }
  for (std::thread& thread : threads) thread.join();

  for (int t = 0; t < kMtThreads; ++t) {
    SCOPED_TRACE(t);
    ASSERT_TRUE(results[t].opened);
    EXPECT_EQ(results[t].wrong_pictures, 0);
    // The members of one thread share the program; another thread's never.
    EXPECT_NE(results[t].names[0], 0u);
    EXPECT_EQ(results[t].names[0], results[t].names[1]);
  }
  EXPECT_NE(results[0].names[0], results[1].names[0]);
  EXPECT_EQ(OGLSharedPrograms::LiveCount(), entries_before);
  ASSERT_TRUE(egl.MakeCurrent());
  root->Destroy();
}

}  // namespace
}  // namespace vitrel
