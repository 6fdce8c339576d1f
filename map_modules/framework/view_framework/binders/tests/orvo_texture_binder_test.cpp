// The view's texture binder: requests that find, load and keep textures by
// their guid, the decode sources (host bytes, icon packs, generated and
// colour textures, cube containers), bad input refused into state 0, and on
// a headless OpenGL ES 3 context the traffic and flow textures read back
// through a frame buffer; the map core's texture manager component over it
// (two maps' building and area styles read back their own images).
#include "map_modules/framework/view_framework/binders/orvo_texture_binder.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <string.h>
#include <zlib.h>
#include <jpeglib.h>

#include <map>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "devkit/fixture/fixture_icons.h"
#include "glyph/resource/texture_resource_manager.h"
#include "glyph/text/string_hash_key.h"
#include "map_base/areas/effect/area_render_effects.h"
#include "map_base/areas/effect/area_render_style.h"
#include "map_base/buildings/building_render_style.h"
#include "map_base/core/effect/map_core_images.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_manager_adapter.h"
#include "map_modules/framework/view_framework/binders/zv_framework_binders.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/framework_task.h"
#include "render/framework/tasks/task.h"
#include "render/framework/tests/resource_queue_drain.h"
#include "render/gles/gles_render_system.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/system/render_manager.h"
#include "render/system/render_states.h"
#include "render/system/texture.h"

namespace {

using maco::IconTextureParams;
using maco::TextureResourceRef;

constexpr int32_t kCommonPoiIcons = 10;    // texture type 34
constexpr int32_t kCommonFlow = 31;        // texture type 45
constexpr int32_t kCommonSkyCube = 39;     // texture type 51
constexpr int32_t kCommonBatchIcons = 11;  // texture type 35

std::string FixturePng(uint16_t code) {
  // A gtest ASSERT cannot be used in a function that returns a value, so a failure here is
  // recorded and the test runs on with whatever the string holds.
  std::string png;
  EXPECT_TRUE(bmd::MakeFixtureIconPng(code, &png));
  return png;
}

std::string EncodeJpeg(int width, int height) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3, 0);
  // Sets the first byte of each RGB triple, which makes the whole picture red 200 with green and
  // blue 0.
  for (size_t i = 0; i < rgb.size(); i += 3) rgb[i] = 200;
  jpeg_compress_struct cinfo;
  jpeg_error_mgr err;
  // The error handler has to be in place before jpeg_create_compress, which may already report
  // through it.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  // Given a null buffer and size 0, libjpeg allocates the output itself and may move it while it
  // grows. Pointer and size are final only after jpeg_finish_compress, and the memory is the
  // caller's to free.
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so this call comes after in_color_space is set
  // and before compression starts.
  jpeg_set_defaults(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    // Rows are packed without padding: with a width of 16, row 2 starts at byte 2 * 16 * 3 = 96.
    // jpeg_write_scanlines advances next_scanline, which moves the loop on.
    JSAMPROW row = &rgb[static_cast<size_t>(cinfo.next_scanline) * width * 3];
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::string out(reinterpret_cast<char*>(buffer), size);
  free(buffer);
  return out;
}

// A PNG signature and an IHDR chunk (valid CRC) declaring width x height,
// then nothing.
std::string PngHeaderOnly(uint32_t width, uint32_t height) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  // 25 bytes: a big-endian length of 13, the four type letters, 13 data bytes and the CRC. The
  // width goes to bytes 8 to 11 and the height to 12 to 15; bytes left at 0 are valid header
  // values.
  uint8_t chunk[4 + 4 + 13 + 4] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (int i = 0; i < 4; ++i) {
    // PNG numbers are big-endian: 100000 is 0x000186A0 and is stored as 00 01 86 A0.
    chunk[8 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
    chunk[12 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
  }
  chunk[16] = 8;  // bit depth
  chunk[17] = 6;  // RGBA
  // A PNG chunk's CRC covers its type and data, 4 + 13 = 17 bytes, but not the length before them.
  // With a wrong CRC the header could be refused for that instead of for its declared size.
  const uint32_t crc = static_cast<uint32_t>(crc32(0, chunk + 4, 17));
  for (int i = 0; i < 4; ++i) chunk[21 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
  out.append(reinterpret_cast<char*>(chunk), sizeof(chunk));
  return out;
}

// Returned as a string so that tests can cut or patch the archive and put it straight into the
// fake host's file table.
std::string Zip(const std::vector<codec_test::ZipTestEntry>& entries) {
  std::vector<uint8_t> bytes = codec_test::BuildZip(entries);
  return std::string(bytes.begin(), bytes.end());
}

// Sets the uncompressed size of every central directory record.
void SetDeclaredEntrySizes(std::string* zip, uint32_t size) {
  for (size_t at = zip->find("PK\x01\x02"); at != std::string::npos; at = zip->find("PK\x01\x02", at + 4)) {
    // The uncompressed size sits 24 bytes into a central directory record. The local headers and
    // the packed data stay as they were, so the directory then contradicts the content.
    memcpy(&(*zip)[at + 24], &size, 4);
  }
}

// Appends in the machine's own byte order. For the cube container this works because its header
// opens with 0x04030201, from which a reader tells the order.
void Put32(std::string* out, uint32_t v) { out->append(reinterpret_cast<const char*>(&v), 4); }

// A KTX 1.1 RGBA8 cube container with `levels` levels; every byte of face f,
// level l is 16 * f + l.
std::string KtxCube(uint32_t side, uint32_t levels) {
  static const uint8_t kId[12] = {0xAB, 'K', 'T', 'X', ' ', '1', '1', 0xBB, '\r', '\n', 0x1A, '\n'};
  std::string out(reinterpret_cast<const char*>(kId), sizeof(kId));
  // 13 words, 52 bytes, which with the 12 identifier bytes put the first level at byte 64. The
  // last four say no array, 6 faces, the level count and no key/value data.
  const uint32_t fields[] = {0x04030201, 0x1401, 1, 0x1908, 0x8058, 0x1908, side, side, 0, 0, 6, levels, 0};
  for (uint32_t v : fields) Put32(&out, v);
  for (uint32_t level = 0; level < levels; ++level) {
    // Halves the side per level but never below 1: a side of 4 gives 4, 2, 1, and any further
    // level stays at 1.
    const uint32_t s = side >> level > 0 ? side >> level : 1;
    const uint32_t bytes = s * s * 4;
    // The size written ahead of a level is that of one face, not of all six: 64, 16 and 4 bytes
    // for a side of 4. The six faces then follow without gaps.
    Put32(&out, bytes);
    for (uint32_t face = 0; face < 6; ++face) out.append(bytes, static_cast<char>(16 * face + level));
  }
  return out;
}

// The view services: bytes by (restype, name) and a resource-set hash.
class FakeHost : public OrvoTextureBinderHost {
 public:
  bool RequestResource(veld::TextureResourceRequest* request, std::vector<uint8_t>* bytes) override {
    // Counted and recorded before the lookup, so a request for a file the host lacks shows up in
    // the counters too. A null name is looked up as the empty one.
    ++requests;
    const std::string name = request->name != nullptr ? request->name : "";
    names.push_back(name);
    auto found = files.find(std::make_pair(request->restype, name));
    if (found == files.end()) return false;
    // The version is filled in for a hit only; on a miss the request and the byte vector are left
    // as they came.
    request->version = version;
    bytes->assign(found->second.begin(), found->second.end());
    return true;
  }
  int32_t GetResourceSetHash() override { return resourceSet; }
  std::string GetTrafficTextureName() override { return maco::kDefaultTrafficTextureName; }
  veld::MapModeState GetMapModeState() override { return mode; }
  bool IsAltTmcPaletteOn() override { return altPalette; }
  bool GetTmcLineStyle(int32_t, veld::TmcLineStyle*) override { return false; }

  std::map<std::pair<int32_t, std::string>, std::string> files;
  std::vector<std::string> names;
  int32_t requests = 0;
  int32_t resourceSet = 0;
  uint64_t version = 0;
  // Changing this field tells the binder nothing. A test that needs cached keys dropped must also
  // change the state machine.
  veld::MapModeState mode;
  bool altPalette = false;
};

// A started task proxy that keeps what it is given until the test runs it.
class HoldingProxy : public vitrel::Task {
 public:
  bool AddTask(zrc::Task* task) override {
    // The smart pointer keeps the task alive after AddTask returns; the caller may drop its own
    // reference before the task is run.
    held.push_back(vitrel::SmartPtr<zrc::Task>(task));
    return true;
  }
  void RunAll() {
    // Runs the tasks on the calling thread in the order they came. The loop walks the vector
    // itself, so a task must not add another to this proxy while it runs.
    for (auto& task : held) task->Run();
    held.clear();
  }
  std::vector<vitrel::SmartPtr<zrc::Task>> held;
};

// Works without a render system: textures are judged by their state and decoded image, not by a
// GPU object. Decoding is synchronous unless a test registers a proxy and raises the decode flags.
class TextureBinderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    framework_.GetStateMachine()->SetupEntries();
    textures_ = std::make_unique<zrc::MapTextureResourceManager>(framework_.GetResourceQueue());
    // The binder gets plain pointers to the framework, the texture manager and, below, the host;
    // all three are fixture members and outlive it.
    binder_ = vitrel::MakeSmart<OrvoTextureBinder>(&framework_, textures_.get());
    binder_->SetHost(&host_);
  }
  void TearDown() override {
    // The framework must stop answering through the binder before the reference is dropped, so the
    // registration goes first.
    binder_->ReleaseRegistration();
    binder_ = nullptr;
  }
  void AddIconPack(const std::string& pack, const std::vector<codec_test::ZipTestEntry>& entries) {
    host_.files[{maco::kResTypeIconPack, pack}] = Zip(entries);
  }
  const uint8_t* Pixels(const TextureResourceRef& texture) {
    // Borrows the image's memory, so the texture must be loaded and stay referenced while the
    // pointer is used; an idle one has no image to point into.
    return static_cast<const uint8_t*>(texture->GetImage()->data.data());
  }

  // Members are destroyed in reverse order, host_ first and framework_ last. TearDown has let the
  // binder go by then, so the fixture does not keep it past the host it points to.
  vitrel::Framework framework_;
  std::unique_ptr<zrc::MapTextureResourceManager> textures_;
  vitrel::SmartPtr<OrvoTextureBinder> binder_;
  FakeHost host_;
};

TEST_F(TextureBinderTest, FindGivesAnIdlePlaceholderThatALaterRequireLoads) {
  host_.files[{maco::kResTypeStyle, "poi_1016"}] = FixturePng(1);
  TextureResourceRef found = binder_->FindTexture(kCommonPoiIcons, "poi_1016");
  ASSERT_TRUE(found);
  EXPECT_EQ(maco::kTextureStateIdle, found->GetState());
  // Finding makes the wrapper under its guid but does not ask the host. The request below fills
  // that same wrapper, so a reference taken early sees the texture load.
  EXPECT_EQ(0, host_.requests);

  TextureResourceRef loaded = binder_->RequireTexture(kCommonPoiIcons, "poi_1016");
  EXPECT_EQ(found.Get(), loaded.Get());
  // Asynchronous decoding is off: loaded before the request returns.
  EXPECT_EQ(maco::kTextureStateLoaded, loaded->GetState());
  EXPECT_EQ(1, host_.requests);
  ASSERT_NE(nullptr, loaded->GetImage());
  EXPECT_EQ(bmd::kFixtureIconSize, loaded->GetImage()->width);
  // Type 34 names with 1015 or 1016 have no mipmaps; others have.
  EXPECT_FALSE(loaded->HasMipmaps());
  host_.files[{maco::kResTypeStyle, "poi_2001"}] = FixturePng(2);
  EXPECT_TRUE(binder_->RequireTexture(kCommonPoiIcons, "poi_2001")->HasMipmaps());
}

TEST_F(TextureBinderTest, TheFrameworkResourceServiceAnswersStyleTexturesByName) {
  host_.files[{maco::kResTypeStyle, "lane_dash"}] = FixturePng(1);
  maco::StyleTextureKey key;
  key.name = "lane_dash";
  key.id = 3;
  // The binder is the framework's resource service.
  vitrel::SmartPtr<vitrel::GraphicsResource> found =
      maco::FindResourceByType(&framework_, maco::kFrameworkResourceTexture, key);
  auto* texture = dynamic_cast<vitrel::TextureResource*>(found.Get());
  ASSERT_NE(nullptr, texture);
  EXPECT_EQ(maco::kTextureStateLoaded, texture->GetState());
  ASSERT_NE(nullptr, texture->GetImage());
  EXPECT_EQ(texture, binder_->RequireTexture(maco::kCommonTypeStyleTexture, "lane_dash").Get());
  // Only textures are served, and only by name.
  EXPECT_FALSE(binder_->FindResource(maco::kFrameworkResourceTexture + 1, key));
  maco::StyleTextureKey unnamed;
  EXPECT_FALSE(binder_->FindResource(maco::kFrameworkResourceTexture, unnamed));
  // The one fetch came from the first lookup. The by-name request found the loaded wrapper, and
  // the two refused lookups ended before the host was asked.
  EXPECT_EQ(1, host_.requests);
  // Once the binder left the framework nothing answers.
  binder_->ReleaseRegistration();
  // A cleared registration and a null framework both give an empty reference, so callers need no
  // check of their own before asking.
  EXPECT_FALSE(maco::FindResourceByType(&framework_, maco::kFrameworkResourceTexture, key));
  EXPECT_FALSE(maco::FindResourceByType(nullptr, maco::kFrameworkResourceTexture, key));
}

TEST_F(TextureBinderTest, PngAndJpegSourcesDecodeToRgba) {
  struct Case {
    const char* name;
    std::string bytes;
    int32_t width;
    // The channel count follows the source: the JPEG has no alpha and stays RGB8, while the PNG
    // icon comes out as RGBA8.
    int32_t format;
  };
  const Case cases[] = {
      {"poi_png", FixturePng(3), static_cast<int32_t>(bmd::kFixtureIconSize), vitrel::kPixelFormatRGBA8},
      {"poi_jpeg", EncodeJpeg(16, 8), 16, vitrel::kPixelFormatRGB8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host_.files[{maco::kResTypeStyle, c.name}] = c.bytes;
    TextureResourceRef texture = binder_->RequireTexture(kCommonPoiIcons, c.name);
    ASSERT_EQ(maco::kTextureStateLoaded, texture->GetState());
    EXPECT_EQ(c.width, texture->GetImage()->width);
    EXPECT_EQ(c.format, texture->GetImage()->format);
  }
}

TEST_F(TextureBinderTest, TwoRequestsStartOneDecodeOnThePool) {
  auto proxy = vitrel::MakeSmart<HoldingProxy>();
  // Three things put a decode on the pool here: a proxy under the pool's name, that proxy in its
  // started state, and the two flags raised below.
  ASSERT_TRUE(framework_.GetTaskProxyTable()->registerProxy(zrc::kTaskProxyPool, proxy.Get()));
  ASSERT_TRUE(vitrel::AsyncState::Start(proxy.Get()));
  framework_.GetStateMachine()->SetBool(maco::kBoolStateDecodeAsync, true);
  framework_.GetStateMachine()->SetBool(maco::kBoolStateDecodeStarted, true);
  host_.files[{maco::kResTypeStyle, "poi_5"}] = FixturePng(5);

  TextureResourceRef first = binder_->RequireTexture(kCommonPoiIcons, "poi_5");
  TextureResourceRef second = binder_->RequireTexture(kCommonPoiIcons, "poi_5");
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(maco::kTextureStateLoading, first->GetState());
  EXPECT_EQ(1u, proxy->held.size());
  // The count is already 1 although the held task has not run: the bytes are fetched inside the
  // request, and only decoding is put off. The second request found the wrapper loading and added
  // nothing.
  EXPECT_EQ(1, host_.requests);
  proxy->RunAll();
  EXPECT_EQ(maco::kTextureStateLoaded, first->GetState());

  // A proxy that no longer runs refuses: the wrapper goes back to idle, and
  // the next request asks again.
  proxy->Shut();
  host_.files[{maco::kResTypeStyle, "poi_6"}] = FixturePng(6);
  TextureResourceRef refused = binder_->RequireTexture(kCommonPoiIcons, "poi_6");
  EXPECT_EQ(maco::kTextureStateIdle, refused->GetState());
  binder_->RequireTexture(kCommonPoiIcons, "poi_6");
  // One fetch for poi_5 and two for poi_6. A refused task leaves its wrapper idle, so the next
  // request starts over, bytes included.
  EXPECT_EQ(3, host_.requests);
  // The table must not keep offering this proxy to the binder once the test is done with it.
  framework_.GetTaskProxyTable()->Remove(zrc::kTaskProxyPool);
}

TEST_F(TextureBinderTest, ASourceWithoutBytesLeavesIdleAndIsAskedAgain) {
  TextureResourceRef texture = binder_->RequireTexture(kCommonPoiIcons, "missing");
  EXPECT_EQ(maco::kTextureStateIdle, texture->GetState());
  EXPECT_EQ(texture.Get(), binder_->RequireTexture(kCommonPoiIcons, "missing").Get());
  // Idle means "ask again", so a host that gets the file later can still fill the same wrapper.
  // The price is one host call per request while the file is missing.
  EXPECT_EQ(2, host_.requests);
}

TEST_F(TextureBinderTest, IconsComeFromTheirPackByEntryId) {
  // Type 35 resolves to pack "icons_40_25".
  AddIconPack("icons_40_25", {{"7", FixturePng(1)}, {"12", FixturePng(2)}});
  IconTextureParams icon;
  icon.iconId = 12;
  TextureResourceRef texture = binder_->RequireIconTexture(kCommonBatchIcons, icon);
  EXPECT_EQ(maco::kTextureStateLoaded, texture->GetState());
  // A pack without the entry: decoded to nothing (state 10), not idle.
  icon.iconId = 99;
  // Failed differs from idle: the pack arrived and was read but holds no entry 99. A source that
  // gave no bytes at all would have left the wrapper idle.
  EXPECT_EQ(maco::kTextureStateFailed, binder_->RequireIconTexture(kCommonBatchIcons, icon)->GetState());
  // The uri's iconName picks another pack.
  AddIconPack("special_25", {{"3", FixturePng(4)}});
  icon.iconId = 3;
  icon.uri = "local://icons?size=2&iconName=special";
  EXPECT_EQ(maco::kTextureStateLoaded, binder_->RequireIconTexture(kCommonBatchIcons, icon)->GetState());
  // The uri's "special" became pack "special_25", which shows that the binder adds the suffix and
  // that the type's own pack was not the last one asked for.
  EXPECT_EQ("special_25", host_.names.back());

  // Hands the decoded image to the caller, who owns it, instead of a shared wrapper. It takes just
  // type and id, so the pack is the type's own; an id the pack lacks gives null.
  std::unique_ptr<vitrel::ImageData> image = binder_->LoadIconImage(kCommonBatchIcons, 7);
  ASSERT_NE(nullptr, image);
  EXPECT_EQ(bmd::kFixtureIconSize, image->width);
  EXPECT_EQ(nullptr, binder_->LoadIconImage(kCommonBatchIcons, 99));
}

TEST_F(TextureBinderTest, ModeIconsResolveByMapModeState) {
  struct Case {
    int32_t mode, state, expected;
  };
  // Each row is mode, state and the resulting icon, where 0 stands for no icon. Neighbouring
  // states can differ: in mode 1 state 8 gives 4013 and state 9 gives 0, and in mode 3 so do 32
  // and 33.
  const Case cases[] = {{1, 9, 0},       {1, 8, 4013},  {1, 0, 0},  {0, 9, 0}, {0, 10, 4013},
                        {2, 1500, 4013}, {3, 32, 4013}, {3, 33, 0}, {4, 1, 0}};
  for (const Case& c : cases) {
    host_.mode.mapMode = c.mode;
    host_.mode.mapState = c.state;
    EXPECT_EQ(c.expected, binder_->ResolveIconId(maco::kCommonTypeModeIcons, 5)) << c.mode << "/" << c.state;
  }
  // For another type the id passes through unchanged, whatever mode the loop left behind.
  EXPECT_EQ(5, binder_->ResolveIconId(kCommonBatchIcons, 5));
  host_.mode.mapMode = 1;
  host_.mode.mapState = 9;
  IconTextureParams icon;
  icon.iconId = 5;
  // Mode 1 with state 9 resolves to 0, and then no wrapper is made at all: both calls give an
  // empty reference, not an idle texture.
  EXPECT_FALSE(binder_->RequireIconTexture(maco::kCommonTypeModeIcons, icon));
  EXPECT_FALSE(binder_->FindIconTexture(maco::kCommonTypeModeIcons, icon));
}

TEST_F(TextureBinderTest, IconsStayWhileTheirResourceSetMatches) {
  AddIconPack("icons_40_25", {{"7", FixturePng(1)}});
  // The host reports this version along with the bytes. It ends up on the texture and as the
  // current version of its type, as checked below.
  host_.version = 5;
  host_.resourceSet = 77;
  IconTextureParams icon;
  icon.iconId = 7;
  TextureResourceRef first = binder_->RequireIconTexture(kCommonBatchIcons, icon);
  ASSERT_EQ(maco::kTextureStateLoaded, first->GetState());
  EXPECT_EQ(5u, first->GetVersion());
  EXPECT_EQ(5u, binder_->GetVersion(kCommonBatchIcons));
  // A newer data version does not drop an icon of the current set.
  binder_->UpdateVersion(kCommonBatchIcons, 9);
  // Version 9 against the texture's 5 changes nothing, since the resource-set hash alone decides
  // here whether the icon is kept.
  EXPECT_EQ(first.Get(), binder_->RequireIconTexture(kCommonBatchIcons, icon).Get());
  EXPECT_EQ(1, host_.requests);
  // Another resource set drops it and loads a new one.
  host_.resourceSet = 78;
  TextureResourceRef second = binder_->RequireIconTexture(kCommonBatchIcons, icon);
  // The first texture is still referenced here, so its address cannot be reused and differing
  // pointers do prove a new wrapper.
  EXPECT_NE(first.Get(), second.Get());
  EXPECT_EQ(maco::kTextureStateLoaded, second->GetState());
  EXPECT_EQ(2, host_.requests);
  // Textures made without a set are never dropped for it.
  host_.resourceSet = 0;
  host_.files[{maco::kResTypeStyle, "poi_1"}] = FixturePng(1);
  // Made while the host's hash is 0, which marks it as belonging to no set. The change to 79 below
  // therefore leaves it in place, where the icon above was dropped.
  TextureResourceRef untagged = binder_->RequireTexture(kCommonPoiIcons, "poi_1");
  host_.resourceSet = 79;
  EXPECT_EQ(untagged.Get(), binder_->RequireTexture(kCommonPoiIcons, "poi_1").Get());
}

TEST_F(TextureBinderTest, ColourTexturesAreSolidUnderTheirKeyText) {
  struct Case {
    int32_t index;
    uint8_t rgba[4];
  };
  const Case cases[] = {{1, {0, 0, 0, 255}}, {3, {255, 0, 0, 255}}, {5, {0, 0, 255, 255}}, {6, {0, 0, 0, 0}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    TextureResourceRef texture = binder_->RequireColorTypeTexture(c.index);
    ASSERT_EQ(maco::kTextureStateLoaded, texture->GetState());
    // The guid is the hash of a readable text: index 3 gives "texture_color_type_3_0_0". Changing
    // that text would change the key under which the texture is shared.
    EXPECT_EQ(veld::StringToHashKey("texture_color_type_" + std::to_string(c.index) + "_0_0"), texture->GetGuid());
    // 16 bytes are four RGBA texels of the same colour, hence the i % 4 in the comparison.
    ASSERT_EQ(16u, texture->GetImage()->data.size());
    for (int i = 0; i < 16; ++i) EXPECT_EQ(c.rgba[i % 4], Pixels(texture)[i]);
  }
  // The colour is given as A, R, G, B but stored with red first: 0x80102030 becomes the bytes 10
  // 20 30 80. The cast is needed because the value does not fit a positive int32_t.
  TextureResourceRef cube = binder_->RequireCubeColorTexture(static_cast<int32_t>(0x80102030));
  ASSERT_EQ(maco::kTextureStateLoaded, cube->GetState());
  // Six faces of 16 bytes each.
  EXPECT_EQ(96u, cube->GetImage()->data.size());
  EXPECT_EQ(0x10, Pixels(cube)[0]);
  EXPECT_EQ(0x80, Pixels(cube)[3]);
  EXPECT_EQ(0, host_.requests);
}

TEST_F(TextureBinderTest, ACubeOfEighteenImagesBecomesFaceMajorWithTwoMips) {
  // The container is ordered by level, with all six faces of a level together. The binder has to
  // regroup its 18 images by face, each face with its levels in falling size.
  host_.files[{maco::kResTypeIconPack, "sky"}] = KtxCube(4, 3);
  TextureResourceRef cube = binder_->RequireCubeTextureData(kCommonSkyCube, "sky");
  ASSERT_EQ(maco::kTextureStateLoaded, cube->GetState());
  const vitrel::ImageData* image = cube->GetImage();
  // Counts the levels beyond the base one: three stored levels give 2.
  EXPECT_EQ(2, image->mip_levels);
  const size_t levelBytes[3] = {64, 16, 4};
  // One face takes 64 + 16 + 4 = 84 bytes and the six take 504. Face 1 therefore starts at byte
  // 84, where the value 16 is expected.
  ASSERT_EQ(6 * (64 + 16 + 4), image->data.size());
  size_t at = 0;
  for (int face = 0; face < 6; ++face) {
    for (int level = 0; level < 3; ++level) {
      EXPECT_EQ(16 * face + level, Pixels(cube)[at]) << face << "/" << level;
      // Checking the last byte of each block as well as the first catches a block that was copied
      // short or from a shifted position.
      EXPECT_EQ(16 * face + level, Pixels(cube)[at + levelBytes[level] - 1]) << face << "/" << level;
      at += levelBytes[level];
    }
  }
  // Known now: a second request asks nobody.
  EXPECT_EQ(cube.Get(), binder_->RequireCubeTextureData(kCommonSkyCube, "sky").Get());
  EXPECT_EQ(1, host_.requests);
  // A name the style lacks gives the transparent black cube.
  TextureResourceRef none = binder_->RequireCubeTextureData(kCommonSkyCube, "nothing");
  // The fallback is the shared colour cube under its own key, not a wrapper under the missing
  // name, so the caller gets something it can draw with.
  EXPECT_EQ(veld::StringToHashKey("texture_cube_color_0_0_0"), none->GetGuid());
  EXPECT_EQ(96u, none->GetImage()->data.size());
}

TEST_F(TextureBinderTest, BadInputIsRefusedIntoStateZero) {
  const std::string png = FixturePng(1);
  std::string overLong = Zip({{"7", png}});
  // The entry itself is small; its declared size is one byte over the limit, so the refusal has to
  // come from the declaration.
  SetDeclaredEntrySizes(&overLong, maco::kMaxIconPackEntryBytes + 1);
  std::string underDeclared = Zip({{"7", png}});
  // The reverse case: 16 bytes are declared for an icon that unpacks to more, so unpacking must
  // not run past the declared size.
  SetDeclaredEntrySizes(&underDeclared, 16);
  std::string shortCube = KtxCube(4, 3);
  // Level 2 holds six faces of 4 bytes. Taking off 10 leaves 14, which is faces 0 to 2 whole and
  // half of face 3, while the header still promises all six.
  shortCube.resize(shortCube.size() - 10);
  struct Case {
    const char* what;
    int32_t restype;
    std::string bytes;
  };
  // The large PNG declares 100000 x 100000 pixels, 40 GB as RGBA, in 33 bytes. The five-face cube
  // is cut after 64 header bytes, the 4-byte size and five faces of 64, though its header says 6.
  const Case cases[] = {
      {"truncated png", maco::kResTypeStyle, png.substr(0, png.size() / 2)},
      {"100k x 100k png", maco::kResTypeStyle, PngHeaderOnly(100000, 100000)},
      {"not an image", maco::kResTypeStyle, "hello"},
      {"over-long zip entry", maco::kResTypeIconPack, overLong},
      {"entry longer than declared", maco::kResTypeIconPack, underDeclared},
      {"not a zip", maco::kResTypeIconPack, "PK\x03\x04garbage"},
      {"short cube block", maco::kResTypeIconPack, shortCube},
      {"five faces", maco::kResTypeIconPack, KtxCube(4, 1).substr(0, 64 + 4 + 5 * 64)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host_.files.clear();
    TextureResourceRef texture;
    // The label decides the route: a cube case must have "cube" in its text or be called "five
    // faces". Any other archive case goes through the icon pack.
    if (std::string(c.what).find("cube") != std::string::npos || std::string(c.what) == "five faces") {
      host_.files[{c.restype, c.what}] = c.bytes;
      texture = binder_->RequireCubeTextureData(kCommonSkyCube, c.what);
    } else if (c.restype == maco::kResTypeIconPack) {
      host_.files[{c.restype, "icons_40_25"}] = c.bytes;
      IconTextureParams icon;
      icon.iconId = 7;
      // The three icon pack cases ask for the same icon 7 and so share a key. Releasing the
      // wrapper makes each case start anew instead of meeting the one left by the case before.
      binder_->ReleaseTexture(binder_->FindIconTexture(kCommonBatchIcons, icon).Get());
      texture = binder_->RequireIconTexture(kCommonBatchIcons, icon);
    } else {
      host_.files[{c.restype, c.what}] = c.bytes;
      texture = binder_->RequireTexture(kCommonPoiIcons, c.what);
    }
    ASSERT_TRUE(texture);
    // Refused data gives idle without an image, unlike a readable pack that merely lacks the
    // entry, which gives the failed state.
    EXPECT_EQ(maco::kTextureStateIdle, texture->GetState());
    EXPECT_EQ(nullptr, texture->GetImage());
  }
  // Bytes handed in by the caller have no wrapper to fall back to: if they do not decode, the
  // result is an empty reference.
  EXPECT_FALSE(binder_->SetTexture(34, "bad", reinterpret_cast<const uint8_t*>(png.data()), png.size() / 2, false));
}

TEST_F(TextureBinderTest, CallerBytesAndBatchesRegisterLoadedTextures) {
  const std::string png = FixturePng(2);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(png.data());
  EXPECT_FALSE(binder_->SetTexture(34, "mine", nullptr, 0, false));
  host_.resourceSet = 12;
  TextureResourceRef mine = binder_->SetTexture(34, "mine", bytes, png.size(), true);
  ASSERT_TRUE(mine);
  EXPECT_EQ(maco::kTextureStateLoaded, mine->GetState());
  // The texture takes the host's resource-set hash at the time of the call, so the hash is set
  // before the bytes are handed over.
  EXPECT_EQ(12, mine->GetResourceSetHash());
  // Stored under texture type 34 and found through common type 10, which stands for that type, so
  // both ways build the same key.
  EXPECT_EQ(mine.Get(), binder_->FindTexture(kCommonPoiIcons, "mine").Get());

  // Type 18 is mipmapped by its row: only ids 2000-3999 keep mipmaps.
  const std::string zip = Zip({{"2001", png}, {"17", png}, {"x", png}, {"18", "bad"}});
  // Entries are taken one by one, keyed by the number in their name. The undecodable entry 18 gets
  // no texture and does not stop the others.
  binder_->SetTextureBatch(18, "pack", reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
  auto entry = [&](int32_t id) {
    // Asks the manager and not the binder, whose find would make a placeholder for a missing key.
    // The text ends in id and type, such as 2001_18_0; the batch name "pack" is no part of it.
    return textures_->Find(veld::StringToHashKey("file:///texture_assets/icons_5_25/" + std::to_string(id) + "_18_0"));
  };
  ASSERT_TRUE(entry(2001));
  ASSERT_TRUE(entry(17));
  EXPECT_FALSE(entry(18));
  EXPECT_TRUE(entry(2001)->HasMipmaps());
  EXPECT_FALSE(entry(17)->HasMipmaps());
  EXPECT_EQ(maco::kTextureStateLoaded, entry(17)->GetState());
}

TEST_F(TextureBinderTest, TrafficKeysFollowStateAndPaletteSwitch) {
  TextureResourceRef traffic = binder_->RequireCommonTexture(maco::kCommonTypeTraffic);
  ASSERT_EQ(maco::kTextureStateLoaded, traffic->GetState());
  EXPECT_EQ(128, traffic->GetImage()->width);
  EXPECT_EQ(128, traffic->GetImage()->height);
  const uint64_t dayKey = traffic->GetGuid();
  EXPECT_EQ(traffic.Get(), binder_->RequireCommonTexture(maco::kCommonTypeTraffic).Get());
  // Two requests for the same type leave one remembered key, so the second did not add another.
  EXPECT_EQ(1u, binder_->GetTypeKeyCacheSize());

  // The switch on (day, state 2): another palette, so another key.
  host_.altPalette = true;
  // The host is switched first and the state flag second: raising the flag empties the remembered
  // keys, and the next request works out its key from what the host says then.
  framework_.GetStateMachine()->SetBool(maco::kBoolStateTmcAltPalette, true);
  EXPECT_EQ(0u, binder_->GetTypeKeyCacheSize());
  TextureResourceRef alt = binder_->RequireCommonTexture(maco::kCommonTypeTraffic);
  EXPECT_NE(dayKey, alt->GetGuid());

  // A mode state change empties the key cache; night gives another key.
  host_.altPalette = false;
  host_.mode.mapTime = 1;
  // Same order as above: the host already reports night when the state change drops the remembered
  // key.
  framework_.GetStateMachine()->SetInt(maco::kIntStateModeTimeState, 0x100);
  EXPECT_EQ(0u, binder_->GetTypeKeyCacheSize());
  EXPECT_NE(dayKey, binder_->RequireCommonTexture(maco::kCommonTypeTraffic)->GetGuid());
  // Traffic textures are generated from palette and mode, so none of these requests asked the host
  // for bytes.
  EXPECT_EQ(0, host_.requests);
}

TEST(TextureToolSetTest, TwoViewsInOneStateGiveOneDescriptionAndKey) {
  FakeHost a;
  FakeHost b;
  std::vector<uint8_t> da, db;
  uint64_t ka = 0, kb = 0;
  veld::CTextureToolSet::GenerateTmcKey(&a, 21, &ka, &da);
  veld::CTextureToolSet::GenerateTmcKey(&b, 21, &kb, &db);
  // The key must not depend on which host object is asked, or two views in the same state could
  // not share a texture. Comparing the raw bytes also demands that any padding in the description
  // is filled the same way.
  EXPECT_EQ(da, db);
  EXPECT_EQ(ka, kb);
  ASSERT_EQ(sizeof(veld::AutoGenTextureDataTMC), da.size());
  // The mode state is part of the description, so changing it alone must move the key.
  b.mode.mapState = 4;
  veld::CTextureToolSet::GenerateTmcKey(&b, 21, &kb, &db);
  EXPECT_NE(ka, kb);
  // Type 45 has no description.
  std::vector<uint8_t> none;
  uint64_t kn = 0;
  // Both outputs stay as they were passed in: the vector empty and the key 0.
  veld::CTextureToolSet::GenerateTmcKey(&a, 45, &kn, &none);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(0u, kn);
}

TEST(TextureToolSetTest, PaletteSwitchOnlyAppliesInDayOutsideListedStates) {
  struct Case {
    bool on;
    int32_t time, state;
    bool alt;
  };
  // Three conditions have to hold together: the switch is on, the time is 0 (day) and the state is
  // not a listed one. Rows three and four each break one of them: time 1, then state 14.
  const Case cases[] = {{false, 0, 2, false}, {true, 0, 2, true}, {true, 1, 2, false}, {true, 0, 14, false}};
  for (const Case& c : cases) {
    FakeHost host;
    host.altPalette = c.on;
    veld::MapModeState state;
    state.mapTime = c.time;
    state.mapState = c.state;
    EXPECT_EQ(c.alt, veld::CTextureToolSet::UseAltTmcPalette(&host, state)) << c.on << c.time << c.state;
  }
}

TEST(TextureToolSetTest, StyledBordersEnterTheStrip) {
  struct StyledHost : FakeHost {
    bool GetTmcLineStyle(int32_t id, veld::TmcLineStyle* out) override {
      // Styles other than 1 report no style of their own, so a single band of the strip is
      // affected by this host.
      if (id != 1) return false;
      out->kind = 4;
      out->fillColor = 0x80112233;
      out->borderColor = 0xff445566;
      out->width = 50.0f;  // border (1 - 0.5) * 8 = 4 pixels
      return true;
    }
  } host;
  std::vector<uint8_t> data;
  vitrel::ImageData image;
  ASSERT_TRUE(veld::CTextureToolSet::GenTmcTexture(&host, &data, &image));
  // Style 1 is band 5.
  const uint8_t* row = static_cast<const uint8_t*>(image.data.data()) + 5 * 16 * 128 * 4;
  // Pixels outside the strip keep the border's colour with alpha 0, so a filtered sample across
  // the edge fades out without shifting in hue.
  const uint8_t outer[4] = {0x44, 0x55, 0x66, 0};
  const uint8_t border[4] = {0x44, 0x55, 0x66, 0xff};
  const uint8_t body[4] = {0x11, 0x22, 0x33, 0x80};
  // The styled strip covers pixels 96 to 111: border 96 to 99, body 100 to 107, border 108 to 111.
  // The checks sit on both sides of those edges, where a width off by one would show.
  EXPECT_EQ(0, memcmp(row + 95 * 4, outer, 4));
  EXPECT_EQ(0, memcmp(row + 96 * 4, border, 4));
  EXPECT_EQ(0, memcmp(row + 99 * 4, border, 4));
  EXPECT_EQ(0, memcmp(row + 100 * 4, body, 4));
  EXPECT_EQ(0, memcmp(row + 108 * 4, border, 4));
  EXPECT_EQ(0, memcmp(row + 112 * 4, outer, 4));
  EXPECT_EQ(0, row[0 * 4 + 3]);
}

// Reads the level 0 pixels of a GL texture through a frame buffer.
std::vector<uint8_t> ReadTexture(uint32_t handle, int32_t width, int32_t height) {
  GLuint fbo = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, handle, 0);
  // Prefilled with 0x5a so that a read that did not happen cannot pass for a transparent or black
  // texture.
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4, 0x5a);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  } else {
    // Recorded without leaving the function, so the binding is still reset and the frame buffer
    // deleted.
    ADD_FAILURE() << "frame buffer not complete";
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fbo);
  return pixels;
}

// Host bytes and batches reach the GPU with the sampler their type asks for:
// the wrapper is made on its texture, so the sampler set with the image is
// applied when the render thread creates it.
TEST(TextureBinderGlTest, HostTexturesAndBatchesKeepTheirSamplersOnTheGpu) {
  // Declared before the render system and the textures, so the context is destroyed after the
  // things that live in it.
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl, 16, &rs)) << "no ES 3 context";
  {
    // The inner block makes the framework, binder and textures go away while the render system
    // still exists; it is destroyed after the block.
    vitrel::Framework framework;
    ASSERT_TRUE(framework.Init());
    framework.SetRenderSystem(rs.Get());
    framework.GetStateMachine()->SetupEntries();
    zrc::MapTextureResourceManager textures(framework.GetResourceQueue());
    auto binder = vitrel::MakeSmart<OrvoTextureBinder>(&framework, &textures);
    FakeHost host;
    binder->SetHost(&host);
    const std::string png = FixturePng(2);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(png.data());
    // Type 74 (the day colour table) clamps (3, 3) without mipmaps; the
    // batch of type 18 repeats (1, 1), mipmapped only for ids 2000-3999.
    TextureResourceRef table = binder->SetTexture(74, "", bytes, png.size(), false);
    ASSERT_TRUE(table);
    const std::string zip = Zip({{"2001", png}, {"17", png}});
    binder->SetTextureBatch(18, "pack", reinterpret_cast<const uint8_t*>(zip.data()), zip.size());
    auto entry = [&](int32_t id) {
      return textures.Find(veld::StringToHashKey("file:///texture_assets/icons_5_25/" + std::to_string(id) + "_18_0"));
    };
    ASSERT_TRUE(entry(2001));
    ASSERT_TRUE(entry(17));
    framework.GetResourceQueue()->Flush();
    // Flush hands the queued resource work over and the drain carries it out on the test's own
    // thread. The GPU textures are looked at only after both.
    vitrel::queue_test::DrainResourceQueue(framework.GetResourceQueue());

    const struct {
      const char* what;
      TextureResourceRef texture;
      uint32_t filter;
      uint32_t wrap;
    } kCases[] = {
        {"colour table", table, static_cast<uint32_t>(maco::kFilterLinear), 3},
        {"batch id 2001", entry(2001), static_cast<uint32_t>(maco::kFilterLinearMipNearest), 1},
        {"batch id 17", entry(17), static_cast<uint32_t>(maco::kFilterLinear), 1},
    };
    for (const auto& c : kCases) {
      SCOPED_TRACE(c.what);
      ASSERT_TRUE(c.texture->IsReady());
      // An update still waiting here would mean that the sampler had not reached the texture, and
      // the checks below would read an older state.
      EXPECT_EQ(0u, c.texture->PendingUpdateCount());
      vitrel::SmartPtr<vitrel::Texture> gpu = c.texture->GetTexture();
      ASSERT_TRUE(gpu);
      const vitrel::SamplerState* sampler = gpu->GetSamplerState();
      ASSERT_NE(nullptr, sampler);
      EXPECT_EQ(c.filter, sampler->GetDesc().filter);
      EXPECT_EQ(c.wrap, sampler->GetDesc().wrap_s);
      // Both axes are checked because they are separate fields; a wrap mode set on one alone would
      // pass a single check.
      EXPECT_EQ(c.wrap, sampler->GetDesc().wrap_t);
    }
    binder->ReleaseRegistration();
    textures.Clear();
  }
  rs->Destroy();
}

TEST(TextureBinderGlTest, TrafficAndFlowTexturesReadBackFromTheGpu) {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl, 16, &rs)) << "no ES 3 context";
  {
    vitrel::Framework framework;
    ASSERT_TRUE(framework.Init());
    framework.SetRenderSystem(rs.Get());
    framework.GetStateMachine()->SetupEntries();
    zrc::MapTextureResourceManager textures(framework.GetResourceQueue());
    auto binder = vitrel::MakeSmart<OrvoTextureBinder>(&framework, &textures);
    FakeHost host;
    binder->SetHost(&host);
    TextureResourceRef traffic = binder->RequireCommonTexture(maco::kCommonTypeTraffic);
    TextureResourceRef flow = binder->RequireCommonTexture(kCommonFlow);
    // Both textures were generated on the CPU by the requests above; GPU objects to read back
    // exist only after the flush and the drain.
    framework.GetResourceQueue()->Flush();
    vitrel::queue_test::DrainResourceQueue(framework.GetResourceQueue());
    ASSERT_TRUE(traffic->IsReady());
    ASSERT_TRUE(flow->IsReady());

    // Rows are read bottom-up from GL's origin, which is the image's first
    // row: row r of the read-back is image row r.
    const std::vector<uint8_t> strip = ReadTexture(traffic->GetTexture()->GetHandle(), 128, 128);
    // Six bands of 16 rows, 0 to 5, fill rows 0 to 95. What lies below must be zero in all four
    // channels, not just transparent.
    for (int32_t row = 96; row < 128; ++row) {
      for (int32_t x = 0; x < 128; ++x) {
        const uint8_t* p = &strip[(static_cast<size_t>(row) * 128 + x) * 4];
        ASSERT_EQ(0, p[0] | p[1] | p[2] | p[3]) << row << "," << x;
      }
    }
    // Band 2 (style 4, slot 2) of the day palette in its body: 0xffffc91b.
    const uint8_t* body = &strip[(static_cast<size_t>(2 * 16) * 128 + 100) * 4];
    // The palette value is A, R, G, B and the read-back is R, G, B, A, so the leading ff is looked
    // for last.
    EXPECT_EQ(0xff, body[0]);
    EXPECT_EQ(0xc9, body[1]);
    EXPECT_EQ(0x1b, body[2]);
    EXPECT_EQ(0xff, body[3]);
    // Same row, but at x = 10, outside the line's strip: the band must be transparent there.
    EXPECT_EQ(0, strip[(static_cast<size_t>(2 * 16) * 128 + 10) * 4 + 3]);

    const std::vector<uint8_t> spot = ReadTexture(flow->GetTexture()->GetHandle(), 32, 48);
    auto alpha = [&](int32_t x, int32_t y) { return spot[(static_cast<size_t>(y) * 32 + x) * 4 + 3]; };
    EXPECT_EQ(0, alpha(0, 0));
    // The image is 32 x 48, so its centre falls between columns 15 and 16 and rows 23 and 24.
    // These four pixels are the fully opaque peak.
    for (int32_t x : {15, 16}) {
      for (int32_t y : {23, 24}) EXPECT_EQ(255, alpha(x, y));
    }
    EXPECT_EQ(219, alpha(15, 22));
    // One step sideways drops the alpha to 183, one step up only to 219: the spot is narrower than
    // it is tall, like the image.
    EXPECT_EQ(183, alpha(14, 23));
    // The transparent corner still has full red, so in that channel the fade lies in alpha alone.
    EXPECT_EQ(255, spot[0]);
    binder->ReleaseRegistration();
    textures.Clear();
  }
  rs->Destroy();
}

}  // namespace

// ---------------------------------------------------------------------------
// The map core's texture manager component over the binder.

// A PNG of `width` x `height` pixels of one RGBA colour.
std::string SolidPng(const uint8_t rgba[4], uint32_t width, uint32_t height) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); i += 4) memcpy(&pixels[i], rgba, 4);
  std::string png;
  EXPECT_TRUE(devkit::EncodePngRgba(pixels.data(), width, height, width * 4, devkit::PngRowOrder::kTopDown, &png));
  return png;
}

// Every pixel of the GL texture under `texture` (a texture wrapper) is
// `rgba`.
void ExpectTextureColour(vitrel::RefCounted* texture, int32_t side, const uint8_t rgba[4], const char* what) {
  SCOPED_TRACE(what);
  // May be null when the wrapper has no GPU texture. The assertions leave this helper only, so the
  // calling test goes on with its next check.
  vitrel::Texture* gpu = maco::AreaTextureOf(texture);
  ASSERT_NE(nullptr, gpu);
  ASSERT_TRUE(gpu->IsValid());
  const std::vector<uint8_t> pixels = ReadTexture(gpu->GetHandle(), side, side);
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // Stops at the first wrong pixel, which keeps a wholly wrong texture from printing one message
    // per pixel.
    ASSERT_EQ(0, memcmp(&pixels[i], rgba, 4))
        << "pixel " << i / 4 << ": " << int(pixels[i]) << "," << int(pixels[i + 1]) << "," << int(pixels[i + 2]) << ","
        << int(pixels[i + 3]);
  }
}

// One map as a view sets it up: its framework on the shared context, its
// texture resource manager, and the binders (the texture binder and the
// texture manager component over it) with the view's texture host.
struct AdapterMap {
  // The steps build on each other: the manager needs the framework's queue, the binders need both,
  // and the host can be set only once the binders exist. The caller must check for fatal failures,
  // since an assertion here ends just this function.
  void Open(vitrel::RenderSystem* rs, int32_t engineId) {
    ASSERT_TRUE(framework.Init());
    framework.SetRenderSystem(rs);
    framework.GetStateMachine()->SetupEntries();
    textures = std::make_unique<zrc::MapTextureResourceManager>(framework.GetResourceQueue());
    binders.CreateBinders(&framework, textures.get(), engineId, nullptr, nullptr);
    binders.SetTextureHost(&host, nullptr);
  }
  void Close() {
    // Registrations go first so that the framework finds neither binder any more, then the
    // textures are cleared, and the binders are dropped last.
    binders.ReleaseRegistrations(&framework);
    textures->Clear();
    binders.DropBinders();
  }
  // Declared first and so destroyed last, after the manager and the binders that were set up with
  // its pointer.
  vitrel::Framework framework;
  std::unique_ptr<zrc::MapTextureResourceManager> textures;
  CZvFrameworkBinders binders;
  FakeHost host;
};

// Two maps, each with its own component: a building style's wall texture
// and an area style's pattern, both named in the style, read back from the
// GPU in the colours of that map's image; the building wrapper carries
// sampler preset 9; the one-pixel colour texture and the placeholder
// textures read back as given. Without the component neither style has a
// texture to draw.
TEST(TextureManagerAdapterGlTest, StyleTexturesOfTwoMapsReadBackTheirOwnImages) {
  devkit::HeadlessEgl egl;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs;
  ASSERT_TRUE(vitrel::gl_test::OpenGles3RenderSystem(&egl, 16, &rs)) << "no ES 3 context";
  {
    static constexpr uint8_t kWalls[2][4] = {{200, 40, 10, 255}, {20, 90, 220, 255}};
    static constexpr uint8_t kPatterns[2][4] = {{10, 200, 30, 255}, {250, 250, 0, 128}};
    // Declared ahead of the styles and texture references, which are therefore destroyed before
    // the maps they came from.
    AdapterMap maps[2];
    vitrel::SmartPtr<maco::BuildingRenderStyle> buildings[2];
    maco::AreaRenderStyle areas[2];
    vitrel::SmartPtr<vitrel::RefCounted> colour[2];
    vitrel::SmartPtr<vitrel::RefCounted> placeholders[2][2];
    maco::BuildingStyleTable table;
    table.flags = maco::kBuildingBothTextures;
    table.has_default = true;
    // Both maps use this one table, so the names are the same and only each map's host can make
    // the pictures differ.
    table.default_record.textures[0] = "wall.png";
    table.default_record.textures[1] = "missing.png";   // no host has it
    table.default_record.colors[0].argb = 0x80102030u;  // A, R, G, B
    maco::RenderStyleRecord area;
    area.kind = maco::kStyleRecordKindArea;
    for (int m = 0; m < 2; ++m) {
      ASSERT_NO_FATAL_FAILURE(maps[m].Open(rs.Get(), m));
      ASSERT_NE(nullptr, maps[m].binders.GetTextureManager());
      EXPECT_EQ(maps[m].binders.GetTextureManager(), maco::GetTextureManagerComponent(&maps[m].framework));
      // Same names, different colours per map: a texture shared across the maps by its key would
      // show the wrong colour in one of them.
      maps[m].host.files[{maco::kResTypeStyle, "wall.png"}] = SolidPng(kWalls[m], 4, 4);
      maps[m].host.files[{maco::kResTypeStyle, "pattern.png"}] = SolidPng(kPatterns[m], 4, 4);

      maco::BuildingStyleInputs inputs;
      inputs.style_table = &table;
      maco::RenderStyleUpdateContext context;
      context.framework = &maps[m].framework;
      context.building = &inputs;
      buildings[m] = vitrel::MakeSmart<maco::BuildingRenderStyle>();
      buildings[m]->Update(context);
      ASSERT_TRUE(buildings[m]->HasTexture0()) << "map " << m;
      EXPECT_FALSE(buildings[m]->textures[1]) << "an image without bytes gives the slot nothing";

      maco::RenderStyleUpdateContext area_context;
      area_context.framework = &maps[m].framework;
      area_context.area_entry = &area;
      area_context.texture_name = "pattern.png";
      areas[m].Update(area_context);
      ASSERT_NE(nullptr, areas[m].GetCurrentTexture()) << "map " << m;

      maco::TextureManagerComponent* component = maco::GetTextureManagerComponent(&maps[m].framework);
      // The component takes the colour with red in the low byte: 0x80102030 becomes 0x80302010,
      // which lies in memory as 10 20 30 80 on a little-endian machine.
      colour[m] = component->MakeColorTexture(maco::ArgbToAbgr(table.default_record.colors[0].argb));
      // Only the numbers 0 and 2 have a placeholder, so index 0 and 1 are mapped to those.
      for (int p = 0; p < 2; ++p) placeholders[m][p] = component->GetPlaceholderTexture(p == 0 ? 0 : 2);
      EXPECT_EQ(colour[m].Get(), buildings[m]->textures[2].Get()) << "one colour, one texture";
      maps[m].framework.GetResourceQueue()->Flush();
      vitrel::queue_test::DrainResourceQueue(maps[m].framework.GetResourceQueue());
    }
    // A numbered texture (the default line texture, as the blur kind's image
    // id) is ready once the render side made it and took its sampler.
    vitrel::SmartPtr<vitrel::RefCounted> numbered[2];
    // One request does not finish the texture, since the render side works only in the drain. Each
    // pass asks again after the last drain, so a later one can pick up what was made, with both
    // maps advancing in turn.
    for (int pass = 0; pass < 3; ++pass) {
      for (int m = 0; m < 2; ++m) {
        maco::TextureRequest request;
        request.variant = maco::kLineTextureId;
        numbered[m] = maco::GetTextureManagerComponent(&maps[m].framework)->RequestTexture(26, request);
        maps[m].framework.GetResourceQueue()->Flush();
        vitrel::queue_test::DrainResourceQueue(maps[m].framework.GetResourceQueue());
      }
    }
    // Both maps draw through the same render system, so there is one preset object and the check
    // below can compare pointers.
    vitrel::SamplerState* preset9 = rs->GetRenderManager()->GetSamplerStateByIndex(maco::kBuildingTextureSamplerPreset);
    static constexpr uint8_t kColour[4] = {0x10, 0x20, 0x30, 0x80};
    static constexpr uint8_t kClear[4] = {0, 0, 0, 0};
    static constexpr uint8_t kWhite[4] = {255, 255, 255, 255};
    for (int m = 0; m < 2; ++m) {
      SCOPED_TRACE(m == 0 ? "map 0" : "map 1");
      EXPECT_TRUE(buildings[m]->IsLoaded());
      ExpectTextureColour(buildings[m]->textures[0].Get(), 4, kWalls[m], "building wall");
      ExpectTextureColour(areas[m].GetCurrentTexture(), 4, kPatterns[m], "area pattern");
      ExpectTextureColour(colour[m].Get(), 1, kColour, "colour texture");
      // Placeholder 0 is a transparent black pixel and placeholder 2 an opaque white one, in both
      // maps.
      ExpectTextureColour(placeholders[m][0].Get(), 1, kClear, "placeholder 0");
      ExpectTextureColour(placeholders[m][1].Get(), 1, kWhite, "placeholder 2");
      EXPECT_EQ(preset9, maco::AreaTextureOf(buildings[m]->textures[0].Get())->GetSamplerState());
      ASSERT_TRUE(numbered[m]);
      EXPECT_TRUE(maco::GetTextureManagerComponent(&maps[m].framework)->HasSourceData(numbered[m].Get()));
      ASSERT_NE(nullptr, maco::AreaTextureOf(numbered[m].Get()));
      EXPECT_TRUE(maco::AreaTextureOf(numbered[m].Get())->IsValid());
    }
    // Equal names in two maps must lead to two GPU textures; the colours above show the right
    // content, this shows that nothing is shared.
    EXPECT_NE(maco::AreaTextureOf(buildings[0]->textures[0].Get()),
              maco::AreaTextureOf(buildings[1]->textures[0].Get()));
    // Closed while the frameworks, the context and the render system are still alive, so the
    // framework can be asked below whether its component is gone.
    for (auto& map : maps) map.Close();
    EXPECT_EQ(nullptr, maco::GetTextureManagerComponent(&maps[0].framework)) << "the view takes it back";
  }
  rs->Destroy();
}

// What the component answers by kind and name, and what it answers once
// the view has let it go.
TEST_F(TextureBinderTest, TheTextureManagerComponentRoutesNamedKindsToTheBinder) {
  host_.files[{maco::kResTypeStyle, "roof.png"}] = FixturePng(3);
  auto component = vitrel::MakeSmart<OrvoTextureManagerAdapter>(&framework_, binder_.Get());
  // (Without a render system no wrapper holds a texture: what holds data
  // is told on the GPU, below.)
  struct Case {
    int32_t kind;
    const char* name;
    int32_t variant;
    bool texture;
  } cases[] = {
      {kTextureKindImageUri, "roof.png", 0, true},
      {kTextureKindStyleName, "roof.png", 0, true},
      {kTextureKindStyleName, "missing.png", 0, true},  // a wrapper that stays without data
      {kCommonPoiIcons, "roof.png", 0, false},          // not a named kind
      {kTextureKindImageUri, "", 0, false},             // number 18: no such map-core texture
      {23, "", 3, false},                               // the image-based light's kind is not a numbered one
  };
  // Remembers the wrapper of the first matching case as a plain pointer, used for comparison and
  // never followed.
  vitrel::RefCounted* roof = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + c.name);
    maco::TextureRequest request;
    request.name = c.name;
    request.variant = c.variant;
    vitrel::SmartPtr<vitrel::RefCounted> texture = component->RequestTexture(c.kind, request);
    EXPECT_EQ(c.texture, static_cast<bool>(texture));
    // The identity checks apply to cases that gave a texture for roof.png; a refused one or the
    // missing file has nothing to compare.
    if (!texture || std::string(c.name) != "roof.png") continue;
    // Both kinds name the one style texture of the binder.
    if (roof == nullptr) roof = texture.Get();
    EXPECT_EQ(roof, texture.Get());
    EXPECT_EQ(binder_->RequireTexture(maco::kCommonTypeStyleTexture, "roof.png").Get(), texture.Get());
  }
  EXPECT_FALSE(component->GetPlaceholderTexture(1)) << "only 0 and 2";

  // From here on the component answers with empty references, even for roof.png, which the binder
  // still holds. Code that kept a pointer to the component gets nothing instead of reaching into a
  // closed view.
  component->Detach();
  maco::TextureRequest request;
  request.name = "roof.png";
  EXPECT_FALSE(component->RequestTexture(kTextureKindStyleName, request));
  EXPECT_FALSE(component->GetPlaceholderTexture(0));
  EXPECT_FALSE(component->MakeColorTexture(0xFFFFFFFFu));
}
