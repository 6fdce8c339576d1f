// Render systems whose contexts share objects, drawn on one thread: a name
// one of them deletes is forgotten by the others' binding caches, the
// shared textures a render system made that another still holds stay alive
// with a member of the group when the render system goes, and a program of
// one technique is compiled and linked once for the group, each member
// drawing with its own uniform values.
#include <GLES3/gl32.h>

#include <vector>

#include "gtest/gtest.h"
#include "render/base/memory_table.h"
#include "render/gles/gl_shader_program.h"
#include "render/gles/gl_texture.h"
#include "render/gles/rsys/gl_shared_programs.h"
#include "render/gles/tests/draw_path_support.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/gles/tests/shared_context_support.h"
#include "render/system/render_manager.h"
#include "render/system/render_share_group.h"
#include "render/system/render_target.h"
#include "render/system/technique.h"
#include "render/system/texture.h"

namespace vitrel {
namespace {

constexpr int kShareSide = 8;

uint64_t ShareTextureBytes(const RenderSystem* rs) {
  MemoryTable table;
  rs->AddMemoryRows(&table);
  const MemoryRow* row = table.Find("gpu textures");
  return row != nullptr ? row->bytes : 0;
}

// The RGBA pixels of texture `name` in the current context.
std::vector<uint8_t> ShareReadTexture(GLuint name) {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  std::vector<uint8_t> pixels(kShareSide * kShareSide * 4, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glReadPixels(0, 0, kShareSide, kShareSide, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  return pixels;
}

class GlShareGroupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gl_test::OpenGles3RenderSystem(&egl_, kShareSide, &first_));
    RenderShareGroup::Join(first_.Get(), egl_.context(), nullptr);
    if (!second_context_.Open(egl_, kShareSide, kShareSide)) GTEST_SKIP() << "no second pbuffer context";
    ASSERT_TRUE(second_context_.OpenRenderSystem(egl_.context(), &second_));
    ASSERT_TRUE(egl_.MakeCurrent());
  }
  void TearDown() override {
    for (SmartPtr<OGLRenderSystem>* rs : {&second_, &first_}) {
      if (*rs == nullptr) continue;
      if (rs == &second_) {
        second_context_.MakeCurrent();
      } else {
        egl_.MakeCurrent();
      }
      (*rs)->Destroy();
      rs->Reset();
    }
    second_context_.Close();
    egl_.MakeCurrent();
    EXPECT_EQ(RenderShareGroup::LiveGroupCount(), 0u);
  }

  // Draws `renderer` with render system `rs` (its context current) into
  // `target` and reads the target back.
  static ReadPixelResult DrawWith(OGLRenderSystem* rs, RenderTarget* target, draw_test::ClearRenderer* renderer) {
    RenderDrawParameter parameter;
    parameter.render_system = rs;
    EXPECT_TRUE(rs->PushRenderTarget(target));
    Viewport vp;
    vp.width = kShareSide;
    vp.height = kShareSide;
    rs->SetViewport(vp);
    renderer->Initialize(rs);
    renderer->Render(&parameter);
    rs->PopRenderTarget(target);
    ReadPixelResult result;
    EXPECT_TRUE(target->ReadPixelsAsync(result, 0, 0, kShareSide, kShareSide, nullptr, nullptr, kTargetAttachmentColor0,
                                        0, kPixelFormatRGBA8));
    return result;
  }

  // The program the clear technique of `rs` draws with (null before its
  // first draw).
  static OGLShaderProgram* ClearProgram(OGLRenderSystem* rs) {
    Technique* technique = rs->GetRenderManager()->FindTechnique(TECH_CLEAR_EFFECT);
    TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
    return pass != nullptr ? static_cast<OGLShaderProgram*>(pass->GetProgram()) : nullptr;
  }

  // The value of the program's colour uniform as GL holds it: what the
  // next draw of any user reads, whatever the driver cached per context.
  static std::vector<uint8_t> ProgramColour(GLuint program) {
    GLfloat value[4] = {0, 0, 0, 0};
    const GLint location = glGetUniformLocation(program, "g_color");
    if (location >= 0) glGetUniformfv(program, location, value);
    std::vector<uint8_t> bytes(4);
    for (int c = 0; c < 4; ++c) bytes[c] = static_cast<uint8_t>(value[c] * 255.0f + 0.5f);
    return bytes;
  }

  static SmartPtr<draw_test::ClearRenderer> ColourRenderer(const Vector4f& colour) {
    return MakeSmart<draw_test::ClearRenderer>(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"},
                                               std::vector<Vector4f>{colour});
  }

  int32_t SecondBinds() const {
    return second_->GetParameter().m_groups[kStatTexture].binds.load(std::memory_order_relaxed);
  }

  devkit::HeadlessEgl egl_;
  gl_test::SharedTestContext second_context_;
  SmartPtr<OGLRenderSystem> first_;
  SmartPtr<OGLRenderSystem> second_;
};

TEST_F(GlShareGroupTest, ANameOneMemberDeletesIsForgottenByTheOthersBindingCaches) {
  SmartPtr<RenderShareGroup> group;
  uint64_t thread = 0;
  ASSERT_TRUE(RenderShareGroup::Of(second_.Get(), &group, &thread));
  EXPECT_EQ(group->MemberCount(), 2);
  EXPECT_EQ(RenderShareGroup::FindOther(first_.Get()), second_.Get());

  // The second context binds a texture the first one made, on unit 0; a
  // bind of the bound name costs no GL call.
  GLuint name = 0;
  glGenTextures(1, &name);
  ASSERT_TRUE(second_context_.MakeCurrent());
  second_->Textures().BindTexture(0, GL_TEXTURE_2D, name);
  const int32_t bound = SecondBinds();
  second_->Textures().BindTexture(0, GL_TEXTURE_2D, name);
  EXPECT_EQ(SecondBinds(), bound);

  // The first deletes it: the second context still has the deleted object
  // bound and the name may come back for a new texture, so its cache must
  // not answer "bound" for the name any more.
  ASSERT_TRUE(egl_.MakeCurrent());
  first_->DeleteTexture(name);
  ASSERT_TRUE(second_context_.MakeCurrent());
  second_->Textures().BindTexture(0, GL_TEXTURE_2D, name);
  EXPECT_EQ(SecondBinds(), bound + 1);
  second_->Textures().BindTexture(0, GL_TEXTURE_2D, 0);

  // A member that left is no longer told.
  RenderShareGroup::Leave(second_.Get());
  second_->Textures().BindTexture(0, GL_TEXTURE_2D, name);
  const int32_t alone = SecondBinds();
  ASSERT_TRUE(egl_.MakeCurrent());
  first_->DeleteTexture(name);
  ASSERT_TRUE(second_context_.MakeCurrent());
  second_->Textures().BindTexture(0, GL_TEXTURE_2D, name);
  EXPECT_EQ(SecondBinds(), alone);
  second_->Textures().BindTexture(0, GL_TEXTURE_2D, 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlShareGroupTest, ASharedTextureAnotherMemberHoldsOutlivesItsMakerAndMovesItsBytes) {
  const TextureDesc desc(kShareSide, kShareSide, TextureDesc::kDefaultFormat);
  const uint64_t first_before = ShareTextureBytes(first_.Get());
  const uint64_t second_before = ShareTextureBytes(second_.Get());
  SmartPtr<SharedTexture> shared = SmartPtr<SharedTexture>::Adopt(first_->CreateSharedTexture());
  ASSERT_EQ(shared->Create(desc, nullptr), 0);
  const GLuint name = shared->GetHandle();
  const uint64_t bytes = ShareTextureBytes(first_.Get()) - first_before;
  ASSERT_GT(bytes, 0u);
  // Filled red in the first context.
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, name, 0);
  glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  glFinish();

  // The second render system samples it through a texture of its own.
  ASSERT_TRUE(second_context_.MakeCurrent());
  SmartPtr<Texture> held = SmartPtr<Texture>::Adopt(second_->CreateTexture());
  ASSERT_EQ(held->Create(shared.Get()), 0);

  // The first goes: the texture stays, with its bytes, on the second.
  ASSERT_TRUE(egl_.MakeCurrent());
  first_->Destroy();
  ASSERT_TRUE(second_context_.MakeCurrent());
  EXPECT_TRUE(shared->IsValid());
  EXPECT_TRUE(held->IsValid());
  EXPECT_EQ(static_cast<OGLSharedTexture*>(shared.Get())->GetRenderSystem(), second_.Get());
  EXPECT_EQ(ShareTextureBytes(first_.Get()), first_before);
  EXPECT_EQ(ShareTextureBytes(second_.Get()) - second_before, bytes);
  EXPECT_EQ(glIsTexture(name), static_cast<GLboolean>(GL_TRUE));
  const std::vector<uint8_t> pixels = ShareReadTexture(name);
  ASSERT_FALSE(pixels.empty());
  for (size_t i = 0; i < pixels.size(); i += 4) {
    ASSERT_EQ(pixels[i], 255) << i;
    ASSERT_EQ(pixels[i + 1], 0) << i;
  }

  // Let go by its holders, it is recycled by the second render system.
  held.Reset();
  shared.Reset();
  second_->ReclaimResources(1000);
  EXPECT_EQ(glIsTexture(name), static_cast<GLboolean>(GL_FALSE));
  EXPECT_EQ(ShareTextureBytes(second_.Get()), second_before);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GlShareGroupTest, WithoutAnotherMemberAGoingMakerEmptiesItsSharedTextures) {
  RenderShareGroup::Leave(second_.Get());
  const TextureDesc desc(kShareSide, kShareSide, TextureDesc::kDefaultFormat);
  SmartPtr<SharedTexture> shared = SmartPtr<SharedTexture>::Adopt(first_->CreateSharedTexture());
  ASSERT_EQ(shared->Create(desc, nullptr), 0);
  first_->Destroy();
  EXPECT_FALSE(shared->IsValid());
}

}  // namespace
}  // namespace vitrel

namespace vitrel {
namespace {

const Vector4f kShareRed{1.0f, 0.0f, 0.0f, 1.0f};
const Vector4f kShareGreen{0.0f, 1.0f, 0.0f, 1.0f};
const std::vector<uint8_t> kShareRedBytes{255, 0, 0, 255};
const std::vector<uint8_t> kShareGreenBytes{0, 255, 0, 255};

TEST_F(GlShareGroupTest, MembersLinkATechniquesProgramOnceAndEachDrawsItsOwnColours) {
  const size_t entries_before = OGLSharedPrograms::LiveCount();
  SmartPtr<RenderTarget> first_target = gl_test::CreateSquareTarget(first_.Get(), kShareSide);
  ASSERT_TRUE(first_target);
  SmartPtr<draw_test::ClearRenderer> red = ColourRenderer(kShareRed);
  EXPECT_TRUE(draw_test::AllPixelsNear(DrawWith(first_.Get(), first_target.Get(), red.Get()), kShareRedBytes));
  OGLShaderProgram* first_program = ClearProgram(first_.Get());
  ASSERT_NE(first_program, nullptr);

  ASSERT_TRUE(second_context_.MakeCurrent());
  SmartPtr<RenderTarget> second_target = gl_test::CreateSquareTarget(second_.Get(), kShareSide);
  ASSERT_TRUE(second_target);
  SmartPtr<draw_test::ClearRenderer> green = ColourRenderer(kShareGreen);
  EXPECT_TRUE(draw_test::AllPixelsNear(DrawWith(second_.Get(), second_target.Get(), green.Get()), kShareGreenBytes));
  OGLShaderProgram* second_program = ClearProgram(second_.Get());
  ASSERT_NE(second_program, nullptr);
  // Two wrappers, one GL program.
  EXPECT_NE(first_program, second_program);
  EXPECT_EQ(first_program->GetProgramName(), second_program->GetProgramName());
  EXPECT_TRUE(first_program->IsShared());
  EXPECT_TRUE(second_program->IsShared());
  // The second member compiled no stage either.
  const GLuint vertex_shader = first_program->GetVertexShader()->GetHandle();
  const GLuint pixel_shader = first_program->GetPixelShader()->GetHandle();
  EXPECT_EQ(second_program->GetVertexShader()->GetHandle(), vertex_shader);
  EXPECT_EQ(second_program->GetPixelShader()->GetHandle(), pixel_shader);

  // Each member draws again with values it uploaded before and did not
  // change (nothing of its table is dirty): the program holds the other
  // member's colour, which neither may see.
  // (A driver may keep the values it last uploaded per context, so the
  // program's own values are checked too.)
  const GLuint shared_name = first_program->GetProgramName();
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(egl_.MakeCurrent());
    EXPECT_TRUE(draw_test::AllPixelsNear(DrawWith(first_.Get(), first_target.Get(), red.Get()), kShareRedBytes))
        << round;
    EXPECT_EQ(ProgramColour(shared_name), kShareRedBytes) << round;
    ASSERT_TRUE(second_context_.MakeCurrent());
    EXPECT_TRUE(draw_test::AllPixelsNear(DrawWith(second_.Get(), second_target.Get(), green.Get()), kShareGreenBytes))
        << round;
    EXPECT_EQ(ProgramColour(shared_name), kShareGreenBytes) << round;
  }
  // A member that changes its colour changes its own pictures only.
  green->SetColor(0, {0.0f, 0.0f, 1.0f, 1.0f});
  EXPECT_TRUE(draw_test::AllPixelsNear(DrawWith(second_.Get(), second_target.Get(), green.Get()), {0, 0, 255, 255}));
  ASSERT_TRUE(egl_.MakeCurrent());
  EXPECT_TRUE(draw_test::AllPixelsNear(DrawWith(first_.Get(), first_target.Get(), red.Get()), kShareRedBytes));
  EXPECT_EQ(first_->GetLastErrorCode(), 0);
  EXPECT_EQ(second_->GetLastErrorCode(), 0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // The first member goes: the second keeps drawing with the program, which
  // its last user then deletes.
  const GLuint name = first_program->GetProgramName();
  first_target.Reset();
  red.Reset();
  first_->Destroy();
  ASSERT_TRUE(second_context_.MakeCurrent());
  EXPECT_EQ(glIsProgram(name), static_cast<GLboolean>(GL_TRUE));
  green->SetColor(0, kShareGreen);
  EXPECT_TRUE(draw_test::AllPixelsNear(DrawWith(second_.Get(), second_target.Get(), green.Get()), kShareGreenBytes));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  second_target.Reset();
  green.Reset();
  second_->Destroy();
  // The first context still has the program current (a deleted program
  // lives while it is current somewhere): once it lets go, it is gone.
  ASSERT_TRUE(egl_.MakeCurrent());
  glUseProgram(0);
  EXPECT_EQ(glIsProgram(name), static_cast<GLboolean>(GL_FALSE));
  EXPECT_EQ(glIsShader(vertex_shader), static_cast<GLboolean>(GL_FALSE));
  EXPECT_EQ(glIsShader(pixel_shader), static_cast<GLboolean>(GL_FALSE));
  EXPECT_EQ(OGLSharedPrograms::LiveCount(), entries_before);
}

TEST_F(GlShareGroupTest, MembersOnTwoThreadsOrInTwoGroupsLinkTheirOwnPrograms) {
  SmartPtr<RenderTarget> first_target = gl_test::CreateSquareTarget(first_.Get(), kShareSide);
  SmartPtr<draw_test::ClearRenderer> red = ColourRenderer(kShareRed);
  EXPECT_TRUE(draw_test::AllPixelsNear(DrawWith(first_.Get(), first_target.Get(), red.Get()), kShareRedBytes));
  ASSERT_NE(ClearProgram(first_.Get()), nullptr);
  const GLuint first_name = ClearProgram(first_.Get())->GetProgramName();
  const GLuint first_pixel_shader = ClearProgram(first_.Get())->GetPixelShader()->GetHandle();

  struct Case {
    const char* what;
    bool other_thread;  // the group's record of the second member names another thread
    bool other_group;   // the second member left the group for one of its own
  };
  const Case cases[] = {{"another thread", true, false}, {"another group", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.other_thread) RenderShareGroup::SetThread(second_.Get(), second_->GetParameter().m_threadID + 1);
    if (c.other_group) RenderShareGroup::Join(second_.Get(), second_context_.context(), nullptr);
    ASSERT_TRUE(second_context_.MakeCurrent());
    SmartPtr<RenderTarget> second_target = gl_test::CreateSquareTarget(second_.Get(), kShareSide);
    SmartPtr<draw_test::ClearRenderer> green = ColourRenderer(kShareGreen);
    EXPECT_TRUE(draw_test::AllPixelsNear(DrawWith(second_.Get(), second_target.Get(), green.Get()), kShareGreenBytes));
    ASSERT_NE(ClearProgram(second_.Get()), nullptr);
    EXPECT_NE(ClearProgram(second_.Get())->GetProgramName(), first_name);
    EXPECT_NE(ClearProgram(second_.Get())->GetPixelShader()->GetHandle(), first_pixel_shader);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // A fresh second member for the next case.
    second_target.Reset();
    green.Reset();
    second_->Destroy();
    second_.Reset();
    second_context_.Close();
    ASSERT_TRUE(second_context_.Open(egl_, kShareSide, kShareSide));
    ASSERT_TRUE(second_context_.OpenRenderSystem(egl_.context(), &second_));
  }
  ASSERT_TRUE(egl_.MakeCurrent());
  EXPECT_TRUE(draw_test::AllPixelsNear(DrawWith(first_.Get(), first_target.Get(), red.Get()), kShareRedBytes));
}

}  // namespace
}  // namespace vitrel
