// The atlas text batches on a headless Mesa context: an update draws each
// batch through the atlas text renderer with the rebuilt atlas in slot 0,
// and an icon quad written into the batch reads back in the atlas image's
// colour where it lies and nowhere else.
#include <gtest/gtest.h>
#include <string.h>

#include <vector>

#include "devkit/egl/egl_headless.h"
#include "glyph/image_atlas/atlas_controller.h"
#include "glyph/image_atlas/tests/atlas_test_support.h"
#include "render/framework/framework.h"
#include "render/framework/graphics_resource.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/shading/generated_technique.h"
#include "render/system/render_target.h"
#include "render/system/texture.h"
#include "techniques/card_label_technique_library.h"

namespace zrc {
namespace {

using atlas_image_test::RecordingOwner;

// The context, the render target, the viewport and the row length in PixelAt all take their size
// from this one value, so they must change together. It must also stay even, so that the quad's
// edge falls between two pixel columns.
constexpr int32_t kSize = 64;

// One vertex as the test writes it into the batch. Each member is built from four-byte values, so
// there is no padding: 12 + 4 + 8 + 4 + 16 + 8 + 4 gives 56 bytes. A changed member order would
// keep the size check below happy and still shift what the renderer reads.
struct IconVertex {
  float pos[3];
  uint32_t color;
  float uv[2];
  uint32_t border;
  float sdf[4];
  float weight[2];
  float type;
};
static_assert(sizeof(IconVertex) == 56, "kind-4 record");

std::shared_ptr<CZvMapImage> SolidImage(uint64_t id, uint16_t w, uint16_t h, uint32_t rgba) {
  auto image = std::make_shared<CZvMapImage>();
  image->SetName("icon", id);
  const size_t bytes = size_t{w} * h * 4;
  auto* pixels = static_cast<uint8_t*>(malloc(bytes));
  // Copying the word whole puts its low byte first on a little-endian machine: 0xFF0000FF becomes
  // FF 00 00 FF, which is opaque red in RGBA order.
  for (size_t i = 0; i < bytes; i += 4) memcpy(pixels + i, &rgba, 4);
  // The image takes over the malloc buffer, so it must not be freed here.
  image->initWithRawData(pixels, bytes, w, h, false, vitrel::kDataBlockTakeOver);
  return image;
}

// Pixels as read back: r, g, b, a from the low byte.
uint32_t PixelAt(const std::vector<uint8_t>& image, int x, int y) {
  uint32_t v;
  // The rows are packed, so x = 1, y = 2 lies at byte (2 * 64 + 1) * 4 = 516. Copying the bytes
  // avoids reading a byte buffer through a uint32_t pointer.
  memcpy(&v, image.data() + (size_t(y) * kSize + x) * 4, 4);
  return v;
}

TEST(AtlasTextGlTest, AnIconQuadDrawsTheAtlasImageThroughTheAtlasTextRenderer) {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl, kSize, &rs));
  ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs->GetRenderManager(), vitrel::CreateCardLabelTechniqueLibrary()));
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  framework.SetRenderSystem(rs.Get());
  {
    // The inner block makes the target, the controller and the textures go out of scope before the
    // framework and the render system are shut down below.
    auto target = vitrel::SmartPtr<vitrel::RenderTarget>::Adopt(rs->CreateRenderTarget());
    vitrel::RenderTargetAttach attach;
    attach.width = kSize;
    attach.height = kSize;
    ASSERT_EQ(target->Create(&attach, 1, 10), 0);

    RecordingOwner owner(rs.Get());
    std::vector<vitrel::SmartPtr<vitrel::TextureResource>> created;
    // Runs inside QueueTextureResource, so the texture already exists on the GL side when the
    // controller's call returns. Each run adds one entry to the list, which lets the test count
    // the atlas textures queued.
    owner.onQueue = [&](uint64_t, vitrel::TextureResource* resource) {
      vitrel::MemoryUsageParameter parameter;
      parameter.render_system = rs.Get();
      EXPECT_TRUE(resource->Create(&parameter));
      created.push_back(vitrel::SmartPtr<vitrel::TextureResource>(resource));
    };
    AtlasController controller(&owner, [] { return int64_t{0}; });
    // A red image beside a blue one: the quad samples only the red one.
    ASSERT_NE(controller.addImage(SolidImage(21, 16, 16, 0xFFFF0000u)), nullptr);
    const AtlasPosition* red = controller.addImage(SolidImage(22, 16, 16, 0xFF0000FFu));
    ASSERT_NE(red, nullptr);
    // Blue is 16 texels wide, so a left edge of 17 shows that red was placed beside it and not
    // below. Sampling the wrong place could then show up as blue.
    ASSERT_EQ(red->pixelRect[0], 17.0f);

    // The icon covers the left half of the view (clip space, type 0). The
    // texture coordinates stay half a texel inside the image.
    const float l = (red->pixelRect[0] + 0.5f) / red->atlasSize[0];
    // With a left edge of 17 the quad's u range starts at texel 17.5, the centre of the first red
    // column. This edge is pulled in likewise, so linear filtering has no neighbouring texel to
    // mix in.
    const float r = (red->pixelRect[2] - 0.5f) / red->atlasSize[0];
    const float t = (red->pixelRect[1] + 0.5f) / red->atlasSize[1];
    const float b = (red->pixelRect[3] - 0.5f) / red->atlasSize[1];
    // Each row is clip x, clip y, u, v, in the order top left, bottom left, bottom right, top
    // right. The indexes split the quad along its 0-2 diagonal, and both triangles wind
    // counter-clockwise.
    const float corners[4][4] = {{-1, 1, l, t}, {-1, -1, l, b}, {0, -1, r, b}, {0, 1, r, t}};
    const uint16_t indexes[6] = {0, 1, 2, 0, 2, 3};
    controller.SetGlyphRenderer(nullptr);
    auto* v = static_cast<IconVertex*>(controller.AllocVertices(4, 6, indexes));
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < 4; ++i) {
      // Zeroing the record first gives the border, the weights and the depth a defined value, as
      // only some members are set below.
      IconVertex vertex = {};
      vertex.pos[0] = corners[i][0];
      vertex.pos[1] = corners[i][1];
      vertex.uv[0] = corners[i][2];
      vertex.uv[1] = corners[i][3];
      vertex.color = 0xFFFFFFFFu;
      for (float& s : vertex.sdf) s = 1.0f;
      vertex.type = 0.0f;
      memcpy(v + i, &vertex, sizeof(vertex));
    }

    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::RefQueue<vitrel::Renderer> blended;
    vitrel::LayoutParameter layout(&framework);
    layout.SetQueues(&queue, &blended);
    // The vertices must be written before this call, which brings the atlas up to date and puts
    // the batch into a queue. The single texture expected next shows that both images went into
    // one atlas.
    controller.Update(&layout);
    ASSERT_EQ(created.size(), 1u);
    ASSERT_NE(controller.currentTexture(), nullptr);
    ASSERT_EQ(queue.Size() + blended.Size(), 1u);

    ASSERT_TRUE(rs->PushRenderTarget(target.Get()));
    vitrel::Viewport vp;
    vp.width = kSize;
    vp.height = kSize;
    rs->SetViewport(vp);
    rs->Clear(vitrel::kClearColor, vitrel::Vector4f{0.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
    vitrel::RenderDrawParameter parameter;
    parameter.render_system = rs.Get();
    // Only the sum of the two queue sizes is checked, so both are drawn and the test does not
    // depend on which one the batch chose.
    for (vitrel::RefQueue<vitrel::Renderer>* q : {&queue, &blended}) {
      for (size_t i = 0; i < q->Size(); ++i) q->GetAt(i)->Render(&parameter);
    }
    rs->PopRenderTarget(target.Get());
    vitrel::ReadPixelResult result;
    ASSERT_TRUE(target->ReadPixels(result, 0, 0, kSize, kSize, 0, vitrel::kPixelFormatRGBA8));
    ASSERT_TRUE(result.ok);
    std::vector<uint8_t> image(size_t{kSize} * kSize * 4);
    for (int32_t y = 0; y < kSize; ++y) {
      // Rows are copied one by one because the stride of the result may be larger than the 256
      // bytes of a row, while PixelAt expects packed rows.
      memcpy(image.data() + size_t(y) * kSize * 4, result.pixels.data() + size_t(y) * result.stride, kSize * 4);
    }
    size_t red_pixels = 0;
    size_t other = 0;
    for (int y = 0; y < kSize; ++y) {
      for (int x = 0; x < kSize; ++x) {
        const uint32_t p = PixelAt(image, x, y);
        // Clip x = 0 maps to (0 + 1) / 2 * 64 = 32. Column 31 has its centre at 31.5, inside the
        // quad, and column 32 at 32.5, outside, so no pixel is ambiguous. The quad spans the full
        // height, so the row order of the read-back does not matter.
        if (x < kSize / 2) {
          red_pixels += p == 0xFF0000FFu ? 1 : 0;
        } else {
          other += p == 0xFF000000u ? 0 : 1;
        }
      }
    }
    // Expects 32 * 64 = 2048 exact matches, so even a slight blend at the edge would fail.
    EXPECT_EQ(red_pixels, size_t{kSize / 2} * kSize);
    EXPECT_EQ(other, 0u) << "the right half stays cleared";
    queue.Clear();
    blended.Clear();
  }
  framework.Uninit();
  rs->Destroy();
}

}  // namespace
}  // namespace zrc
