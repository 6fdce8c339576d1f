// The binders of a running map view on Mesa: the map core finds the view's
// texture binder in the render framework's object registry and gets a
// style icon through it (the view's proxy asks the view's style, which
// finds the icon pack through its icon list and the host); the observer
// binder's render milestone reaches an observer of the view and, through
// the render command it queues, the observer's GL-side notice when the
// frame is drawn.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/fixture/fixture_icons.h"
#include "map_base/core/param/view_services.h"
#include "map_modules/framework/view/frame/map_view_frame_step.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_observer_mgr.h"
#include "map_modules/framework/view/map_view_proxy.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "map_modules/framework/view_framework/binders/orvo_observer_binder.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_binder.h"
#include "map_modules/framework/view_framework/binders/orvo_texture_manager_adapter.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "qtk/codec/tests/zip_fixtures.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/gles/tests/gles3_test_context.h"
#include "render/pipeline/pipeline_frame_context.h"
#include "render/pipeline/render_pipeline.h"
#include "render/shading/generated_technique.h"
#include "render/system/texture.h"
#include "techniques/renderer_technique_library.h"

namespace veld {
namespace {

constexpr int32_t kBindersEngineId = 37;
constexpr int32_t kBindersSurface = 32;
// Common texture type 11 is texture type 35, the icons of "icons_40_25".
constexpr int32_t kBindersCommonIcons = 11;
constexpr int32_t kBindersIconId = 7;
constexpr uint16_t kBindersIconCode = 3;
constexpr char kBindersIconFile[] = "icons_40_25_3.data";
constexpr char kBindersIconList[] = "styleiconslist.data";
// Render event 0 is render code 2 for the observers.
constexpr int32_t kBindersEventFirst = 0;
constexpr int32_t kBindersCodeFirst = 2;
constexpr int32_t kBindersFrameArg = 16;

// zlib-wrapped bytes, as the style stores its icon packs.
std::string BindersDeflate(const std::vector<uint8_t>& raw) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string out(size, '\0');
  EXPECT_EQ(Z_OK, compress2(reinterpret_cast<Bytef*>(&out[0]), &size, raw.data(), static_cast<uLong>(raw.size()),
                            Z_BEST_SPEED));
  out.resize(size);
  return out;
}

// The host: the style icon list and one icon pack, by file name.
class BindersHost : public IMapViewProxy {
 public:
  bool requireMapResource(int32_t /*engineId*/, const char* name, std::vector<uint8_t>* out) override {
    const std::string wanted = name != nullptr ? name : "";
    asked.push_back(wanted);
    for (const auto& file : files) {
      if (file.first == wanted) {
        out->assign(file.second.begin(), file.second.end());
        return true;
      }
    }
    return false;
  }
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> asked;
};

// Records what the view tells its observers.
class BindersObserver : public IMapViewObserver {
 public:
  void onMapRender(int32_t engineId, int32_t stage) override { renders.emplace_back(engineId, stage); }
  void onMapRenderSync(int32_t engineId, int32_t renderType) override { syncs.emplace_back(engineId, renderType); }
  std::vector<std::pair<int32_t, int32_t>> renders;
  std::vector<std::pair<int32_t, int32_t>> syncs;
};

class MapViewBindersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vitrel::gl_test::OpenGles3RenderSystem(&egl_, kBindersSurface, &rs_)) GTEST_SKIP() << "no headless GL";
    ASSERT_TRUE(vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()));
    const MapViewInitParam param = maptest::SameThreadViewInit(kBindersEngineId, 0, kBindersSurface, kBindersSurface);
    view_ = maptest::MakeTestView(param, &resources_);
    view_->GetFramework()->SetRenderSystem(rs_.Get());
    style_ = vitrel::SmartPtr<CMapStyle>::Adopt(new CMapStyle());
    map().parts().styling.setMapStyle(style_.Get());
    map().setMapViewProxy(&host_);
  }
  void TearDown() override {
    if (view_) map().setMapViewProxy(nullptr);
    view_ = nullptr;
    style_ = nullptr;
    rs_ = nullptr;
  }
  CMapView& map() { return view_->getMapView(); }
  vitrel::Framework* env() { return map().GetMapEnv(); }
  template <class T>
  T* FindInRegistry(vitrel::ServiceKey<vitrel::RegistryObject> key) {
    return dynamic_cast<T*>(vitrel::ServiceTable(env()).Find(key).Get());
  }

  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  MapViewResourceManager resources_;
  vitrel::SmartPtr<MapBaseViewImpl> view_;
  vitrel::SmartPtr<CMapStyle> style_;
  BindersHost host_;
};

TEST_F(MapViewBindersTest, TheTextureBinderFindsAStyleIconThroughTheView) {
  std::string png;
  ASSERT_TRUE(bmd::MakeFixtureIconPng(kBindersIconCode, &png));
  host_.files.emplace_back(kBindersIconList, std::string("1\n") + kBindersIconFile + "\n");
  host_.files.emplace_back(kBindersIconFile,
                           BindersDeflate(codec_test::BuildZip({{std::to_string(kBindersIconId), png}})));
  // The style takes the default theme and reads its icon list, as its
  // first theme does.
  style_->SetRuntimeThemeState(false, false);
  ASSERT_GT(style_->GetStyleIconsList(), 0);

  auto* binder = FindInRegistry<OrvoTextureBinder>(kTextureBinderService);
  ASSERT_NE(nullptr, binder) << "the view's framework registers its texture binder";
  EXPECT_EQ(&resources_.sharedTextures(), binder->GetSharedTextureManager());
  // ... and the map core's texture manager component over it.
  ASSERT_NE(nullptr, dynamic_cast<OrvoTextureManagerAdapter*>(maco::GetTextureManagerComponent(env())));
  maco::IconTextureParams icon;
  icon.iconId = kBindersIconId;
  maco::TextureResourceRef texture = binder->RequireIconTexture(kBindersCommonIcons, icon);
  ASSERT_TRUE(texture);
  // Decodes run inline here (asynchronous decoding is off).
  ASSERT_EQ(maco::kTextureStateLoaded, texture->GetState());
  EXPECT_NE(std::find(host_.asked.begin(), host_.asked.end(), kBindersIconFile), host_.asked.end());
  const vitrel::ImageData* image = texture->GetImage();
  ASSERT_NE(nullptr, image);
  std::vector<uint8_t> expected;
  ASSERT_TRUE(bmd::MakeFixtureIconPixels(kBindersIconCode, &expected));
  ASSERT_EQ(bmd::kFixtureIconSize, image->width);
  ASSERT_EQ(expected.size(), image->data.size());
  EXPECT_EQ(0, memcmp(expected.data(), image->data.data(), expected.size()));
  // The same request finds the same wrapper; the render thread makes its
  // GL texture.
  EXPECT_EQ(texture.Get(), binder->RequireIconTexture(kBindersCommonIcons, icon).Get());
  env()->GetResourceQueue()->Flush();
  env()->GetResourceQueue()->Process(kBindersFrameArg);
  vitrel::SmartPtr<vitrel::Texture> gpu = texture->GetTexture();
  ASSERT_TRUE(gpu);
  EXPECT_TRUE(gpu->IsValid());
}

TEST_F(MapViewBindersTest, ARenderMilestoneReachesTheObserversOnBothThreads) {
  BindersObserver observer;
  map().addObserver(&observer);
  auto* binder = FindInRegistry<OrvoObserverBinder>(kObserverBinderService);
  auto* queues = dynamic_cast<vitrel::RenderPipeline*>(env()->GetRenderQueueSet());
  vitrel::RefQueue<vitrel::Renderer>* renderers =
      queues != nullptr ? queues->GetContext()->GetRendererList(1) : nullptr;
  if (binder != nullptr && renderers != nullptr) {
    EXPECT_EQ(map().parts().observerMgr.get(), binder->GetObserver());
    const size_t before = renderers->Size();
    binder->NotifyMapEvent(kBindersEventFirst);
    ASSERT_EQ(1u, observer.renders.size());
    EXPECT_EQ(std::make_pair(kBindersEngineId, kBindersCodeFirst), observer.renders[0]);
    // One render command waits in the view's render queue, ordered by its
    // key; its render step (the GL thread's) tells the GL side.
    ASSERT_EQ(before + 1, renderers->Size());
    vitrel::Renderer* command = renderers->GetAt(before);
    EXPECT_EQ(kMapRenderSyncCommandKey, command->GetCommandToken().order);
    EXPECT_TRUE(observer.syncs.empty());
    command->Render(nullptr);
    ASSERT_EQ(1u, observer.syncs.size());
    EXPECT_EQ(std::make_pair(kBindersEngineId, kBindersCodeFirst), observer.syncs[0]);
    // Events that send nothing queue nothing.
    binder->NotifyMapEvent(3);
    EXPECT_EQ(before + 1, renderers->Size());
  }
  map().removeObserver(&observer);
  ASSERT_NE(nullptr, binder);
  ASSERT_NE(nullptr, renderers);
}

TEST_F(MapViewBindersTest, ACommandDrawnAfterTheViewWentCallsNothing) {
  BindersObserver observer;
  map().addObserver(&observer);
  auto* queues = dynamic_cast<vitrel::RenderPipeline*>(env()->GetRenderQueueSet());
  ASSERT_NE(nullptr, queues);
  vitrel::RefQueue<vitrel::Renderer>* renderers = queues->GetContext()->GetRendererList(1);
  map().parts().observerMgr.get()->onMapRender(kBindersEngineId, kBindersCodeFirst);
  vitrel::SmartPtr<vitrel::Renderer> command(renderers->GetAt(renderers->Size() - 1));
  ASSERT_TRUE(command);
  map().removeObserver(&observer);
  view_ = nullptr;  // the view, its observer manager and its framework go
  command->Render(nullptr);
  EXPECT_TRUE(observer.syncs.empty());
}

}  // namespace
}  // namespace veld
