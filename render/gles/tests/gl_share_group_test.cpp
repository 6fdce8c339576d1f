// Render systems whose contexts share objects, drawn on one thread: a name
// one of them deletes is forgotten by the others' binding caches, and the
// shared textures a render system made that another still holds stay alive
// with a member of the group when the render system goes.
#include <GLES3/gl32.h>

#include <vector>

#include "gtest/gtest.h"
#include "render/base/memory_table.h"
#include "render/gles/gl_texture.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/gles/tests/shared_context_support.h"
#include "render/system/render_share_group.h"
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
