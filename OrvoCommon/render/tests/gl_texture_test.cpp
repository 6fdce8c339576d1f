// Textures and their manager on OpenGL ES 3: the cache by image id, the
// batched deletion of dropped names, short pixel buffers, render and cube
// textures and the wrap mode, read back where GL keeps the answer.
#include "OrvoCommon/render/gl_texture.h"

#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <vector>

#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "platform/log.h"

namespace {

using orvo_common::ImageRef;

// An image of `width` x `height` with `length` bytes, every pixel `rgba`.
ImageRef MakeImage(uint64_t id, int width, int height, int32_t length, uint32_t rgba = 0x11223344u) {
  auto image = std::make_shared<orvo_common::SharedImage>();
  image->id = id;
  image->width = width;
  image->height = height;
  image->length = length;
  image->pixels = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
  for (int32_t i = 0; i + 4 <= length; i += 4) memcpy(image->pixels.get() + i, &rgba, 4);
  return image;
}

ImageRef RgbaImage(uint64_t id, int width, int height, uint32_t rgba = 0x11223344u) {
  return MakeImage(id, width, height, width * height * 4, rgba);
}

// The first pixel of a texture's level 0, read through a frame buffer.
uint32_t FirstTexel(GLuint texture) {
  GLuint fbo = 0;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  uint32_t texel = 0;
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &texel);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(1, &fbo);
  return texel;
}

class GLTextureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
    context_ = std::make_unique<GLRenderContext>();
    manager_ = context_->GetTextureManager();
  }
  void TearDown() override {
    manager_.reset();
    context_.reset();
  }

  std::unique_ptr<GLRenderContext> context_;
  std::shared_ptr<GLTextureManager> manager_;
};

TEST_F(GLTextureTest, OneImageShownTwiceIsOneTextureAndOneGlName) {
  ImageRef image = RgbaImage(101, 3, 2, 0x80402010u);
  std::shared_ptr<GLTexture> first = manager_->GetImageTexture(image);
  std::shared_ptr<GLTexture> second = manager_->GetImageTexture(image);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_TRUE(manager_->HasImageTexture(101));
  first->Bind();
  ASSERT_TRUE(first->IsLoaded());
  const int32_t name = first->glName();
  second->Bind();
  EXPECT_EQ(second->glName(), name);
  EXPECT_EQ(FirstTexel(static_cast<GLuint>(name)), 0x80402010u);
  double w = 0, h = 0;
  first->GetSize(&w, &h);
  EXPECT_EQ(w, 3.0);
  EXPECT_EQ(h, 2.0);
  // Another image object with the same pixels is another texture.
  EXPECT_NE(manager_->GetImageTexture(RgbaImage(102, 3, 2, 0x80402010u)), first);
  EXPECT_EQ(manager_->GetImageTexture(nullptr), nullptr);
  EXPECT_EQ(manager_->GetImageTexture(std::make_shared<orvo_common::SharedImage>()), nullptr);
}

TEST_F(GLTextureTest, DroppedNamesWaitForTheNextPassAndGoInOneBatch) {
  std::vector<GLuint> names;
  {
    std::vector<std::shared_ptr<GLTexture>> held;
    for (uint64_t id = 201; id <= 203; ++id) {
      held.push_back(manager_->GetImageTexture(RgbaImage(id, 2, 2)));
      held.back()->Bind();
      names.push_back(static_cast<GLuint>(held.back()->glName()));
    }
    // One never loaded has no name to hand back.
    held.push_back(manager_->GetImageTexture(RgbaImage(204, 2, 2)));
  }
  for (uint64_t id = 201; id <= 204; ++id) EXPECT_FALSE(manager_->HasImageTexture(id));
  EXPECT_EQ(manager_->PendingCount(), 3u);
  for (GLuint name : names) EXPECT_TRUE(glIsTexture(name));  // not deleted where they were dropped

  // The next request for the image makes a new texture.
  std::shared_ptr<GLTexture> again = manager_->GetImageTexture(RgbaImage(201, 2, 2));
  ASSERT_NE(again, nullptr);
  EXPECT_FALSE(again->IsLoaded());

  manager_->DeletePendingTextures();
  EXPECT_EQ(manager_->PendingCount(), 0u);
  for (GLuint name : names) EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTextureTest, ALateDestructorLeavesTheEntryOfTheTextureMadeAfterIt) {
  // A texture whose last holder let go may still be in its destructor when
  // the image is asked for again; the new texture's entry must survive it.
  std::shared_ptr<GLTexture> live = manager_->GetImageTexture(RgbaImage(301, 1, 1));
  manager_->RemoveTexture(live.get(), kGLNoTexture);  // what the old texture's destructor does
  EXPECT_TRUE(manager_->HasImageTexture(301));
  EXPECT_EQ(manager_->GetImageTexture(RgbaImage(301, 1, 1)), live);
}

TEST_F(GLTextureTest, AnUploadRefusesABufferShorterThanItsPixels) {
  struct Case {
    int width, height;
    int32_t length;
    bool loads;
  };
  const Case cases[] = {
      {4, 4, 4 * 4 * 2, false},  // two bytes a pixel, as a 16-bit bitmap has
      {4, 4, 4 * 4 * 4 - 1, false},
      {4, 4, 4 * 4 * 4, true},
      {4, 4, 4 * 4 * 4 + 8, true},  // longer is fine: the upload reads w x h x 4
      {0, 4, 16, false},
  };
  uint64_t id = 401;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << ", " << c.length << " bytes");
    platform::LogCapture log;
    std::shared_ptr<GLTexture> texture = manager_->GetImageTexture(MakeImage(id++, c.width, c.height, c.length));
    ASSERT_NE(texture, nullptr);
    texture->Bind();
    EXPECT_EQ(texture->IsLoaded(), c.loads);
    EXPECT_EQ(log.Contains(kGLStdoutLogTag, "Error: load texture failed"), !c.loads);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLTextureTest, RepeatTakesEffectOnlyBeforeTheUpload) {
  std::shared_ptr<GLTexture> repeated = manager_->GetImageTexture(RgbaImage(501, 2, 2));
  repeated->SetRepeat(true);
  repeated->Bind();
  GLint wrap = 0;
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  EXPECT_EQ(wrap, GL_REPEAT);

  std::shared_ptr<GLTexture> clamped = manager_->GetImageTexture(RgbaImage(502, 2, 2));
  clamped->Bind();
  clamped->SetRepeat(true);
  clamped->Bind();
  glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
  EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
}

TEST_F(GLTextureTest, ARenderTextureKeepsItsNameWhenResized) {
  std::shared_ptr<GLTexture> target = manager_->CreateRenderTexture();
  ASSERT_NE(target, nullptr);
  target->Bind();
  EXPECT_FALSE(target->IsLoaded());  // 0 x 0 has no storage
  target->SetSize(256, 256);
  target->Bind();
  ASSERT_TRUE(target->IsLoaded());
  const int32_t name = target->glName();
  target->SetSize(256.0000005, 256);
  double w = 0, h = 0;
  target->GetSize(&w, &h);
  EXPECT_EQ(w, 256.0);
  target->SetSize(512, 256);
  EXPECT_EQ(target->glName(), name);
  glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(name));
  GLuint fbo = 0;
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, static_cast<GLuint>(name), 0);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  glClearColor(0, 1, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  uint8_t texel[4] = {};
  glReadPixels(511, 255, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);  // inside only at the new size
  EXPECT_EQ(texel[1], 255);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  glDeleteFramebuffers(1, &fbo);
  // Released, it loads again at its size.
  target->Release();
  EXPECT_FALSE(target->IsLoaded());
  target->Bind();
  EXPECT_TRUE(target->IsLoaded());
}

TEST_F(GLTextureTest, ACubeTextureLoadsOnlyWithSixWholeFaces) {
  EXPECT_EQ(manager_->CreateCubeTexture({}), nullptr);
  std::vector<ImageRef> five;
  for (int i = 0; i < 5; ++i) five.push_back(RgbaImage(600 + static_cast<uint64_t>(i), 2, 2));
  std::shared_ptr<GLTexture> partial = manager_->CreateCubeTexture(five);
  partial->Bind();
  EXPECT_FALSE(partial->IsLoaded());

  std::vector<ImageRef> six;
  for (int i = 0; i < 6; ++i) six.push_back(RgbaImage(610 + static_cast<uint64_t>(i), 2, 2));
  std::shared_ptr<GLTexture> cube = manager_->CreateCubeTexture(six);
  double w = 0, h = 0;
  cube->GetSize(&w, &h);
  EXPECT_EQ(w, 2.0);
  cube->Bind();
  EXPECT_TRUE(cube->IsLoaded());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

  // Faces of different sizes, or a face that is not square, make no complete
  // cube: such a cube would sample black, so it is never loaded.
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{{3, 3}, {2, 4}}) {
    std::vector<ImageRef> uneven = six;
    uneven[2] = RgbaImage(630 + static_cast<uint64_t>(width * 8 + height), width, height);
    std::shared_ptr<GLTexture> mixed = manager_->CreateCubeTexture(uneven);
    mixed->Bind();
    EXPECT_FALSE(mixed->IsLoaded()) << width << "x" << height;
  }

  // A short face is never read.
  six[3] = MakeImage(620, 2, 2, 8);
  std::shared_ptr<GLTexture> shortFace = manager_->CreateCubeTexture(six);
  shortFace->Bind();
  EXPECT_FALSE(shortFace->IsLoaded());
  glGetError();
}

TEST_F(GLTextureTest, ReleaseAllEmptiesTheCacheAndLeavesTheHoldersUnloaded) {
  std::shared_ptr<GLTexture> a = manager_->GetImageTexture(RgbaImage(701, 2, 2));
  std::shared_ptr<GLTexture> b = manager_->GetImageTexture(RgbaImage(702, 2, 2));
  a->Bind();
  const GLuint name = static_cast<GLuint>(a->glName());
  manager_->ReleaseAll();
  EXPECT_FALSE(manager_->HasImageTexture(701));
  EXPECT_FALSE(manager_->HasImageTexture(702));
  EXPECT_FALSE(a->IsLoaded());
  EXPECT_FALSE(glIsTexture(name));
  a->Bind();
  EXPECT_FALSE(a->IsLoaded());  // its pixels went with the upload
  a.reset();
  b.reset();
  EXPECT_EQ(manager_->PendingCount(), 0u);  // nothing left to hand back
}

TEST_F(GLTextureTest, TheRenderContextDeletesPendingNamesWhenItGoes) {
  GLuint name = 0;
  {
    std::shared_ptr<GLTexture> t = manager_->GetImageTexture(RgbaImage(801, 1, 1));
    t->Bind();
    name = static_cast<GLuint>(t->glName());
  }
  EXPECT_TRUE(glIsTexture(name));
  std::shared_ptr<GLTexture> held = manager_->GetImageTexture(RgbaImage(802, 1, 1));
  held->Bind();
  const GLuint heldName = static_cast<GLuint>(held->glName());
  manager_.reset();
  context_.reset();
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_FALSE(glIsTexture(heldName));
  EXPECT_FALSE(held->IsLoaded());
  held.reset();  // outlives its manager: hands its name to nobody
}

}  // namespace
