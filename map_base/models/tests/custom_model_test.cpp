/*
 * Checks the way a custom model takes from bytes to GPU objects, stage by stage. The parser takes
 * a block and fills a custom resource, whose inner CZvMqoModelResource an observer fills by moving
 * the blocks of a parsed md::GModelData and decoding its images. Create on that holder then turns
 * the CPU blocks into buffers and textures and frees them, reporting the freed bytes as a negative
 * CPU delta. The helpers at the top build small blocks, PNG files, gzip streams and objects, so
 * each stage can be tested without the one before it. A fake render system records what is
 * created.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <vector>

#include "devkit/egl/png_writer.h"
#include "map_base/models/custom_model_parser.h"
#include "map_base/models/custom_model_resource.h"
#include "map_base/models/model_constants.h"
#include "map_base/models/mqo_model_resource.h"
#include "model/model_parser_param.h"
#include "model/tests/model_test_blocks.h"
#include "qtk/tests/temp_dir.h"
#include "render/framework/scenes/parser_parameter.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace {

using vitrel::geometry_fakes::FakeBufferRenderSystem;

// The returned block carries no length, so a caller whose code under test reads the bytes must set
// the matching size field itself.
md::ModelBlock CustomBlockOf(std::initializer_list<uint8_t> bytes) {
  auto block = std::make_unique<uint8_t[]>(bytes.size());
  size_t i = 0;
  for (uint8_t b : bytes) block[i++] = b;
  return block;
}

// The bytes of a w x h PNG of one colour.
std::vector<uint8_t> CustomPngBytes(uint32_t w, uint32_t h, uint8_t red) {
  // The directory object lives until the return, so the file must be written and read back within
  // this function.
  qtk_test::TempDir dir("custom-model");
  const std::string path = dir.path() + "/i.png";
  // Starts every channel at 255, then the loop sets the first byte of each group of four: red 10
  // gives pixels of 10, 255, 255, 255, which are opaque.
  std::vector<uint8_t> pixels(static_cast<size_t>(w) * h * 4, 255);
  for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = red;
  EXPECT_TRUE(devkit::WritePngRgba(path.c_str(), pixels.data(), w, h, w * 4, devkit::PngRowOrder::kTopDown));
  std::vector<uint8_t> bytes;
  // If the file can't be opened, the result is an empty vector and no expectation fails here; the
  // caller's checks on the decoded image would show it.
  if (FILE* f = fopen(path.c_str(), "rb")) {
    // An int, not a byte: fgetc returns 0 to 255 or EOF, and a narrower type could take a 0xFF
    // byte for the end of the file.
    int c;
    while ((c = fgetc(f)) != EOF) bytes.push_back(static_cast<uint8_t>(c));
    fclose(f);
  }
  return bytes;
}

// `bytes` as a gzip stream.
std::vector<uint8_t> CustomGzip(const std::vector<uint8_t>& bytes) {
  z_stream stream{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // zlib wrapper.
  EXPECT_EQ(Z_OK, deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY));
  // deflateBound needs the initialised stream, so the buffer is sized after deflateInit2. It has
  // to hold the whole result, as deflate is called just once.
  std::vector<uint8_t> out(deflateBound(&stream, bytes.size()) + 32);
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = out.data();
  stream.avail_out = static_cast<uInt>(out.size());
  // With Z_FINISH, Z_STREAM_END means that all input was consumed and the trailer written; a
  // buffer too small would give another code.
  EXPECT_EQ(Z_STREAM_END, deflate(&stream, Z_FINISH));
  // Drops the spare room, so the vector ends with the stream's last byte. The broken-stream test
  // relies on this when it halves the size.
  out.resize(stream.total_out);
  deflateEnd(&stream);
  return out;
}

md::GModelImage CustomImageOf(uint32_t id, const std::vector<uint8_t>& bytes) {
  md::GModelImage image;
  image.image_id = id;
  image.byte_size = static_cast<int32_t>(bytes.size());
  image.bytes = std::make_unique<uint8_t[]>(bytes.size());
  std::copy(bytes.begin(), bytes.end(), image.bytes.get());
  return image;
}

md::GModelObject CustomObject(float x0, float y0, float z0, float x1, float y1, float z1) {
  md::GModelObject object;
  object.min[0] = x0;
  object.min[1] = y0;
  object.min[2] = z0;
  object.max[0] = x1;
  object.max[1] = y1;
  object.max[2] = z1;
  // Gives the object one default group, so its group list is not empty.
  object.groups.resize(1);
  return object;
}

// --- the GPU-object holder --------------------------------------------------

TEST(MqoModelResourceTest, CreateMakesEverythingOnceAndReportsTheFreedBytes) {
  auto resource = vitrel::MakeSmart<CZvMqoModelResource>();
  resource->VertexDesc().vertex_data = CustomBlockOf({1, 2, 3, 4, 5, 6, 7, 8});
  resource->VertexDesc().vertex_size = 8;
  resource->VertexDesc().index_data = CustomBlockOf({0, 0, 1, 0});
  resource->VertexDesc().index_size = 4;
  MqoTextureEntry entry;
  entry.pixels = CustomBlockOf({9, 9, 9, 9});
  entry.byte_size = 4;
  entry.desc = vitrel::TextureDesc(1, 1, vitrel::TextureDesc::kDefaultFormat);
  resource->Textures().emplace(7u, std::move(entry));

  FakeBufferRenderSystem rs;
  vitrel::MemoryUsageParameter first;
  first.render_system = &rs;
  // Without a parameter there is no render system to create with. The failed call must leave the
  // CPU blocks alone, as the next one still reports all 16 bytes.
  EXPECT_FALSE(resource->Create(nullptr));
  ASSERT_TRUE(resource->Create(&first));
  // Pixels 4, vertices 8 and indexes 4 were freed, so the delta is -16.
  EXPECT_EQ(-(4 + 8 + 4), first.cpu_delta);
  EXPECT_EQ(16, resource->GetMemorySize());
  EXPECT_TRUE(resource->IsCreated());
  EXPECT_EQ(1u, rs.vertex_buffers.size());
  EXPECT_EQ(1u, rs.index_buffers.size());
  EXPECT_EQ(1u, rs.textures.size());
  // The texture entry stays in the map under its id; its CPU pixels alone are released.
  EXPECT_EQ(nullptr, resource->Textures().at(7).pixels);
  EXPECT_EQ(nullptr, resource->VertexDesc().vertex_data);

  // The second call creates nothing and reports 0.
  vitrel::MemoryUsageParameter second;
  second.render_system = &rs;
  ASSERT_TRUE(resource->Create(&second));
  EXPECT_EQ(0, second.cpu_delta);
  // The size describes the latest Create call, not a running total: 16 after the first, 0 after
  // this one.
  EXPECT_EQ(0, resource->GetMemorySize());
  EXPECT_EQ(1u, rs.vertex_buffers.size());
  EXPECT_EQ(1u, rs.textures.size());
}

TEST(MqoModelResourceTest, VertexDataAloneGivesOnlyAVertexBufferAndDestroyFreesCpuData) {
  auto resource = vitrel::MakeSmart<CZvMqoModelResource>();
  resource->VertexDesc().vertex_data = CustomBlockOf({1, 2, 3, 4});
  resource->VertexDesc().vertex_size = 4;
  FakeBufferRenderSystem rs;
  vitrel::MemoryUsageParameter parameter;
  parameter.render_system = &rs;
  ASSERT_TRUE(resource->Create(&parameter));
  EXPECT_EQ(-4, parameter.cpu_delta);
  EXPECT_NE(nullptr, resource->GetVertexBuffer());
  EXPECT_EQ(nullptr, resource->GetIndexBuffer());
  EXPECT_TRUE(rs.index_buffers.empty());

  // Destroy before Create: the CPU blocks and pixels go (ASan sees a leak
  // otherwise), and the holder loses its auxiliary buffer.
  auto unused = vitrel::MakeSmart<CZvMqoModelResource>();
  // No sizes are set on this holder, so the release has to go by the pointers.
  unused->VertexDesc().vertex_data = CustomBlockOf({1, 2});
  unused->VertexDesc().extra_data = CustomBlockOf({3});
  MqoTextureEntry entry;
  entry.pixels = CustomBlockOf({1, 1, 1, 1});
  unused->Textures().emplace(2u, std::move(entry));
  EXPECT_TRUE(unused->Destroy(nullptr));
  EXPECT_EQ(nullptr, unused->VertexDesc().vertex_data);
  EXPECT_EQ(nullptr, unused->Textures().at(2).pixels);
  EXPECT_EQ(nullptr, unused->GetAuxBuffer());
}

// --- the observer -----------------------------------------------------------

TEST(ObjParserObserverTest, AModelWithoutObjectsHasZeroBoundsAndOpenHeights) {
  auto resource = vitrel::MakeSmart<CZvMqoModelResource>();
  ObjParserObserver observer(nullptr, resource.Get());
  md::GModelData model;
  ASSERT_TRUE(observer.OnModelDataList(&model, 1));
  const float* rect = resource->GetBoundsRect();
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(0.0f, rect[i]);
  // Elements 2 and 5 are the lowest and highest z. With no object to narrow them they stay
  // inverted, low above high, which is an empty range.
  EXPECT_DOUBLE_EQ(9999.0, resource->GetBoundsBox()[2]);
  EXPECT_DOUBLE_EQ(-9999.0, resource->GetBoundsBox()[5]);

  ObjParserObserver without(nullptr, nullptr);
  EXPECT_FALSE(without.OnModelDataList(&model, 1));
  EXPECT_FALSE(observer.OnModelDataList(nullptr, 1));
}

TEST(ObjParserObserverTest, BoundsSpanTheObjectsAndASecondModelLeavesTheFirstWhole) {
  auto resource = vitrel::MakeSmart<CZvMqoModelResource>();
  ObjParserObserver observer(nullptr, resource.Get());
  md::GModelData model;
  model.vertex.index_data = CustomBlockOf({0, 0, 1, 0, 2, 0});
  model.vertex.index_size = 6;
  model.objects.push_back(CustomObject(1, 2, 3, 4, 5, 6));
  model.objects.push_back(CustomObject(-1, 3, 0, 2, 9, 10));
  ASSERT_TRUE(observer.OnModelDataList(&model, 1));
  // The order is min x, min y, max x, max y. The second object supplies -1 and 9, the first 2 and
  // 4, so neither object's own bounds would pass.
  const float* rect = resource->GetBoundsRect();
  EXPECT_FLOAT_EQ(-1.0f, rect[0]);
  EXPECT_FLOAT_EQ(2.0f, rect[1]);
  EXPECT_FLOAT_EQ(4.0f, rect[2]);
  EXPECT_FLOAT_EQ(9.0f, rect[3]);
  const double* box = resource->GetBoundsBox();
  // Lowest z is min(3, 0) = 0 and highest is max(6, 10) = 10.
  EXPECT_DOUBLE_EQ(0.0, box[2]);
  EXPECT_DOUBLE_EQ(10.0, box[5]);
  ASSERT_EQ(2u, resource->Objects().size());

  // A second model for the same holder (a second "obj" segment): the first
  // model's objects, blocks and bounds stay together; the second is freed.
  md::GModelData second;
  second.vertex.index_data = CustomBlockOf({7, 0});
  second.vertex.index_size = 2;
  // Lies wholly outside the first model's bounds, so merging it by mistake would pull the minimum
  // x from -1 to -50.
  second.objects.push_back(CustomObject(-50, -50, -50, -40, -40, -40));
  // Dropping the second model still counts as success.
  ASSERT_TRUE(observer.OnModelDataList(&second, 1));
  EXPECT_EQ(6, resource->VertexDesc().index_size);
  EXPECT_EQ(0, resource->VertexDesc().index_data[0]);
  EXPECT_FLOAT_EQ(1.0f, resource->Objects().at(0).min[0]);
  EXPECT_FLOAT_EQ(-1.0f, resource->GetBoundsRect()[0]);
}

TEST(ObjParserObserverTest, BlocksMoveOverAndImagesDecodeWithTheFirstIdKept) {
  auto resource = vitrel::MakeSmart<CZvMqoModelResource>();
  ObjParserObserver observer(nullptr, resource.Get());
  md::GModelData model;
  model.vertex.vertex_data = CustomBlockOf({1, 2, 3, 4});
  model.vertex.vertex_size = 4;
  model.vertex.index_data = CustomBlockOf({5, 6});
  model.vertex.index_size = 2;
  // Taken before the move: finding the same address in the resource later proves that the block
  // changed owner and was not copied.
  uint8_t* vertex_bytes = model.vertex.vertex_data.get();
  model.images.push_back(CustomImageOf(3, CustomPngBytes(2, 1, 10)));
  // Same id: its pixels are freed, not kept and not leaked.
  model.images.push_back(CustomImageOf(3, CustomPngBytes(4, 4, 20)));
  model.images.push_back(CustomImageOf(4, {1, 2, 3}));                             // not an image: skipped
  model.images.push_back(CustomImageOf(5, CustomGzip(CustomPngBytes(3, 1, 30))));  // gzip-wrapped
  std::vector<uint8_t> broken = CustomGzip(CustomPngBytes(3, 1, 30));
  // Half a stream keeps a valid gzip header but loses its end, so the failure comes while
  // inflating, not when the format is recognised.
  broken.resize(broken.size() / 2);
  model.images.push_back(CustomImageOf(6, broken));  // a cut gzip stream: skipped
  ASSERT_TRUE(observer.OnModelDataList(&model, 1));

  // One owner per block: the model no longer points at what moved.
  EXPECT_EQ(nullptr, model.vertex.vertex_data);
  EXPECT_EQ(nullptr, model.vertex.index_data);
  EXPECT_EQ(0, model.vertex.vertex_size);
  EXPECT_EQ(vertex_bytes, resource->VertexDesc().vertex_data.get());
  EXPECT_EQ(4, resource->VertexDesc().vertex_size);
  // The list is emptied whatever became of each image, skipped and duplicate ones included.
  EXPECT_TRUE(model.images.empty());

  // Five images went in: the second with id 3 is a duplicate, and 4 and 6 don't decode, which
  // leaves ids 3 and 5.
  ASSERT_EQ(2u, resource->Textures().size());
  EXPECT_EQ(3 * 1 * 4, resource->Textures().at(5).byte_size);
  EXPECT_EQ(30, resource->Textures().at(5).pixels[0]);
  const MqoTextureEntry& entry = resource->Textures().at(3);
  // The first image with id 3 is 2 x 1 at 4 bytes a pixel, so 8 bytes; the duplicate would have
  // given 64.
  EXPECT_EQ(2 * 1 * 4, entry.byte_size);
  EXPECT_EQ(2, entry.desc.width);
  ASSERT_NE(nullptr, entry.pixels);
  EXPECT_EQ(10, entry.pixels[0]);
}

TEST(ObjParserObserverTest, AnImagesSamplerFollowsItsSize) {
  struct Case {
    uint32_t w, h;
    bool mipmaps;
    uint32_t preset;
  };
  const Case cases[] = {
      {100, 60, false, maco::kModelSamplerClamped},        // neither side a power of two
      {64, 60, false, maco::kModelSamplerClamped},         // one side only
      {64, 32, true, maco::kModelSamplerRepeatMipmapped},  // both
      {1, 1, true, maco::kModelSamplerRepeatMipmapped},    // 2^0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
    auto resource = vitrel::MakeSmart<CZvMqoModelResource>();
    ObjParserObserver observer(nullptr, resource.Get());
    md::GModelData model;
    model.images.push_back(CustomImageOf(1, CustomPngBytes(c.w, c.h, 10)));
    ASSERT_TRUE(observer.OnModelDataList(&model, 1));
    const MqoTextureEntry& entry = resource->Textures().at(1);
    // The mipmap usage bit and the sampler preset must agree, so both are checked for each size.
    EXPECT_EQ(c.mipmaps, (entry.desc.usage & vitrel::TextureDesc::kUsageMipmaps) != 0);
    EXPECT_EQ(c.preset, entry.sampler_preset);
  }
  // Sides the decoder could never give are clamped too.
  EXPECT_FALSE(ModelImageSamplerFor(0, 0).mipmaps);
  // One good side does not make up for a negative one.
  EXPECT_FALSE(ModelImageSamplerFor(-4, 4).mipmaps);
}

// --- the parser -------------------------------------------------------------

void* RunCustomParser(maco::CustomModelResource* resource, const std::vector<uint8_t>& block,
                      md::ModelParserParam* options) {
  auto parser = vitrel::MakeSmart<CustomModelParser>();
  vitrel::ParserParameter param;
  param.resource = resource;
  // An empty block is passed explicitly as null with a count of 0, since data() of an empty vector
  // may or may not be null.
  param.bytes = block.empty() ? nullptr : block.data();
  param.byte_count = static_cast<int32_t>(block.size());
  param.auxiliary = options;
  return parser->Parse(&param);
}

TEST(CustomModelParserTest, AGoodBlockFillsTheHolderAndAFailedOneGivesNull) {
  auto resource = vitrel::MakeSmart<maco::CustomModelResource>();
  // The key is set before parsing because the parser hands it on to the inner model, as checked
  // below.
  resource->SetKey(0x1234, 0x5);
  md::ModelParserParam options;
  ASSERT_EQ(resource.Get(),
            RunCustomParser(resource.Get(), model_test::MakeObjBlock(model_test::kSquareObj), &options));
  CZvMqoModelResource* model = resource->GetModelResource();
  ASSERT_NE(nullptr, model);
  EXPECT_EQ(maco::kCustomModelResourceKind, model->GetKindWord());
  EXPECT_EQ(resource->GetKey(), model->GetModelKey());
  EXPECT_EQ(4, model->VertexDesc().vertex_count);
  EXPECT_EQ(1u, model->Objects().size());

  // A block the OBJ reader refuses (no normals) is a failed parse.
  auto failing = vitrel::MakeSmart<maco::CustomModelResource>();
  EXPECT_EQ(nullptr, RunCustomParser(failing.Get(), model_test::MakeObjBlock("v 0 0 0\nf 1 1 1\n"), &options));
  EXPECT_EQ(nullptr, RunCustomParser(failing.Get(), {}, &options));
  // The block is good here but the holder is of the wrong type: the parser must refuse a resource
  // that is not a custom model resource.
  auto other = vitrel::MakeSmart<CZvMqoModelResource>();
  vitrel::ParserParameter param;
  const std::vector<uint8_t> block = model_test::MakeObjBlock(model_test::kSquareObj);
  param.resource = other.Get();
  param.bytes = block.data();
  param.byte_count = static_cast<int32_t>(block.size());
  EXPECT_EQ(nullptr, vitrel::MakeSmart<CustomModelParser>()->Parse(&param));
}

TEST(CustomModelParserTest, OnlyModelModesOneAndTwoReachTheOptions) {
  const std::vector<uint8_t> block = model_test::MakeObjBlock(model_test::kSquareObj);
  // 77 is a marker that no case uses as a mode. Finding it afterwards means the parser left the
  // option as it was, as for modes 0 and 3.
  const struct {
    int32_t mode;
    int32_t written;
  } cases[] = {{0, 77}, {1, 1}, {2, 2}, {3, 77}};
  for (const auto& c : cases) {
    // A fresh resource for each case keeps one parse from affecting the next.
    auto resource = vitrel::MakeSmart<maco::CustomModelResource>();
    resource->SetModelMode(c.mode);
    md::ModelParserParam options;
    options.model_mode = 77;
    // The parse result is ignored, since this test is about what the parser writes into the
    // options.
    RunCustomParser(resource.Get(), block, &options);
    EXPECT_EQ(c.written, options.model_mode) << c.mode;
  }
}

}  // namespace
