// Textures taken and dropped on host threads while the GL thread runs draw
// passes that bind them and delete the names handed back: every GL name
// made is deleted once, by a pass, and the cache ends empty.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "OrvoCommon/render/gl_render_context.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"
#include "platform/tests/wait_until.h"

namespace {

constexpr int kImages = 8;
constexpr int kHostThreads = 3;
constexpr int kHostRounds = 300;
constexpr size_t kHeldPerThread = 3;

orvo_common::ImageRef Image(uint64_t id) {
  auto image = std::make_shared<orvo_common::SharedImage>();
  image->id = id;
  image->width = 2;
  image->height = 2;
  image->length = 16;
  image->pixels = std::make_unique<uint8_t[]>(16);
  return image;
}

TEST(GLTextureMtTest, TexturesDroppedOnHostThreadsAreDeletedByThePasses) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  auto context = std::make_unique<GLRenderContext>();
  std::shared_ptr<GLTextureManager> manager = context->GetTextureManager();
  std::vector<orvo_common::ImageRef> images;
  for (int i = 0; i < kImages; ++i) images.push_back(Image(9000 + static_cast<uint64_t>(i)));

  std::atomic<int> finished{0};
  std::atomic<bool> firstPassDone{false};
  std::vector<std::thread> hosts;
  for (int t = 0; t < kHostThreads; ++t) {
    hosts.emplace_back([&, t] {
      // The hosts start once the GL thread has loaded textures.
      engine_test::WaitUntil([&] { return firstPassDone.load(); });
      std::vector<std::shared_ptr<GLTexture>> held;
      for (int round = 0; round < kHostRounds; ++round) {
        held.push_back(manager->GetImageTexture(images[static_cast<size_t>((round + t) % kImages)]));
        if (held.size() > kHeldPerThread) held.erase(held.begin());  // dropped here, on a host thread
        (void)manager->HasImageTexture(9000);
      }
      held.clear();
      finished.fetch_add(1);
    });
  }

  // Passes on the GL thread until the hosts are done, and one more. Each
  // pass binds half the images, alternating, and keeps those textures until
  // the next pass, as overlays do: the hosts take loaded textures, and a
  // texture that neither pass keeps often dies with a host's reference.
  std::set<GLuint> made;
  std::vector<std::shared_ptr<GLTexture>> kept;
  int passes = 0;
  auto pass = [&] {
    manager->DeletePendingTextures();
    std::vector<std::shared_ptr<GLTexture>> bound;
    for (size_t i = static_cast<size_t>(passes % 2); i < images.size(); i += 2) {
      std::shared_ptr<GLTexture> texture = manager->GetImageTexture(images[i]);
      texture->Bind();
      if (texture->IsLoaded()) made.insert(static_cast<GLuint>(texture->glName()));
      bound.push_back(std::move(texture));
    }
    kept.swap(bound);  // the previous pass's references go here
    ++passes;
  };
  pass();
  firstPassDone.store(true);
  while (finished.load() < kHostThreads) pass();
  for (std::thread& host : hosts) host.join();
  pass();
  pass();  // both halves once more after the hosts
  kept.clear();
  manager->DeletePendingTextures();

  EXPECT_GE(passes, 3);
  EXPECT_EQ(manager->PendingCount(), 0u);
  for (const orvo_common::ImageRef& image : images) EXPECT_FALSE(manager->HasImageTexture(image->id));
  for (GLuint name : made) EXPECT_FALSE(glIsTexture(name)) << name;
  manager.reset();
  context.reset();
}

}  // namespace
