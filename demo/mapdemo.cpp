// mapdemo: stands in for the app that embeds the map engine. It sets up what
// a device would give the engine (system properties, a display, one window
// per map), draws frames offscreen through each map's render pipeline (a
// background renderer queued for the main scene pass, which draws into the
// screen target) and writes each one to a PNG file.

#include <errno.h>
#include <sys/stat.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/egl_headless.h"
#include "platform/log.h"
#include "platform/native_window.h"
#include "platform/png_writer.h"
#include "platform/properties.h"
#include "render/camera.h"
#include "render/clear_technique_library.h"
#include "render/framework.h"
#include "render/gles/render_system_factory.h"
#include "render/gpu_buffer.h"
#include "render/pipeline/render_pipeline.h"
#include "render/ref_counted.h"
#include "render/render_geometry.h"
#include "render/render_system.h"
#include "render/renderer.h"
#include "render/technique.h"

namespace {

const char kDemoLogTag[] = "mapdemo";
constexpr int kDemoMaxMaps = 64;
constexpr int kDemoMaxFrames = 100000;

struct DemoOptions {
  int width = 1080;
  int height = 1920;
  int maps = 1;
  int frames = 1;
  std::string out = "out";
};

void DemoUsage(FILE* stream) {
  fprintf(stream,
          "usage: mapdemo [--width W] [--height H] [--maps N] [--frames N] [--out DIR]\n"
          "  --width W    window width in pixels, 1..%d (default 1080)\n"
          "  --height H   window height in pixels, 1..%d (default 1920)\n"
          "  --maps N     number of maps, 1..%d (default 1)\n"
          "  --frames N   frames drawn per map, 1..%d (default 1)\n"
          "  --out DIR    where the frames are written (default out)\n"
          "  --help       show this text\n"
          "Frames of the first map go to DIR/frame-<n>.png, those of map m > 0 to\n"
          "DIR/map<m>-frame-<n>.png.\n",
          platform::kNativeWindowMaxDimension, platform::kNativeWindowMaxDimension, kDemoMaxMaps,
          kDemoMaxFrames);
}

// Whole-string decimal integer within [lo, hi].
bool DemoParseInt(const char* text, int lo, int hi, int* out) {
  if (text == nullptr || text[0] == '\0') return false;
  errno = 0;
  char* end = nullptr;
  long value = strtol(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0' || value < lo || value > hi) return false;
  *out = static_cast<int>(value);
  return true;
}

enum class DemoParse { kRun, kHelp, kBad };

DemoParse DemoParseArgs(int argc, char** argv, DemoOptions* options) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) return DemoParse::kHelp;
    const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
    bool ok = false;
    if (strcmp(arg, "--width") == 0) {
      ok = DemoParseInt(value, 1, platform::kNativeWindowMaxDimension, &options->width);
    } else if (strcmp(arg, "--height") == 0) {
      ok = DemoParseInt(value, 1, platform::kNativeWindowMaxDimension, &options->height);
    } else if (strcmp(arg, "--maps") == 0) {
      ok = DemoParseInt(value, 1, kDemoMaxMaps, &options->maps);
    } else if (strcmp(arg, "--frames") == 0) {
      ok = DemoParseInt(value, 1, kDemoMaxFrames, &options->frames);
    } else if (strcmp(arg, "--out") == 0) {
      ok = value != nullptr && value[0] != '\0';
      if (ok) options->out = value;
    } else {
      fprintf(stderr, "mapdemo: unknown option %s\n", arg);
      return DemoParse::kBad;
    }
    if (!ok) {
      fprintf(stderr, "mapdemo: bad or missing value for %s\n", arg);
      return DemoParse::kBad;
    }
    ++i;
  }
  return DemoParse::kRun;
}

// Creates `path` and its missing parents.
bool DemoMakeDirs(const std::string& path) {
  std::string prefix;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t next = path.find('/', pos);
    if (next == std::string::npos) next = path.size();
    prefix = path.substr(0, next);
    pos = next + 1;
    if (prefix.empty()) continue;
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) {
      fprintf(stderr, "mapdemo: cannot create %s: %s\n", prefix.c_str(), strerror(errno));
      return false;
    }
  }
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    fprintf(stderr, "mapdemo: %s is not a directory\n", path.c_str());
    return false;
  }
  return true;
}

double DemoMillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// A colour of its own for each map and frame: hues spread around the wheel.
void DemoFrameColor(int map, int frame, float rgb[3]) {
  float hue = static_cast<float>((map * 137 + frame * 29) % 360) / 60.0f;
  int sector = static_cast<int>(hue);
  float f = hue - static_cast<float>(sector);
  const float v = 0.9f;
  const float s = 0.7f;
  float p = v * (1 - s);
  float q = v * (1 - s * f);
  float t = v * (1 - s * (1 - f));
  const float table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
  for (int i = 0; i < 3; ++i) rgb[i] = table[sector % 6][i];
}

// Full-screen quad in clip space (x, y, z per vertex), drawn as a strip.
const float kDemoQuad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};

// The map's background: a full-screen quad drawn with the clear technique in
// one colour.
class DemoBackgroundRenderer : public vitrel::Renderer {
 public:
  bool Initialize(vitrel::RenderSystem* rs) override {
    if (IsInitialized()) return true;
    SetRenderCommand(rs->CreateRenderObject());
    if (GetRenderCommand() == nullptr) return false;
    vitrel::RenderGeometry* geometry = GetRenderCommand()->GetOrCreateRenderGeometry();
    vitrel::VertexBuffer* vb = vitrel::CreateVertexBufferResource(rs, kDemoQuad, sizeof(kDemoQuad),
                                                                   vitrel::kBufferResidencyClientCopy, 10);
    if (vb == nullptr) return false;
    vitrel::VertexBuffer* buffers[1] = {vb};
    const uint32_t strides[1] = {12};
    geometry->SetVertexStreamsSimple(buffers, strides, nullptr, 1);
    vb->Release();
    geometry->SetArrayRange(vitrel::kPrimitiveTriangleStrip, 0, 2, 0);
    state_.SetTechniqueId(vitrel::TECH_CLEAR_EFFECT);
    SetInitialized(true);
    return true;
  }

  bool BindParameters(vitrel::RenderDrawParameter* p) override {
    vitrel::TechniquePass* pass = p->technique != nullptr ? p->technique->GetPass(0) : nullptr;
    vitrel::ShaderParameter* table = pass != nullptr ? pass->GetStageParameter(1) : nullptr;
    if (table == nullptr) return false;
    const int32_t index = table->FindMember("g_color");
    if (index < 0) return false;
    vitrel::SetPassVec4(pass, 1, static_cast<uint32_t>(index), &color_.x);
    return true;
  }

  void SetColor(const vitrel::Vector4f& color) { color_ = color; }

 private:
  vitrel::Vector4f color_{0.0f, 0.0f, 0.0f, 1.0f};
};

struct DemoWindowDeleter {
  void operator()(platform::NativeWindow* window) const { platform::NativeWindowRelease(window); }
};

struct DemoPipelineRelease {
  void operator()(vitrel::RenderPipeline* pipeline) const { pipeline->Release(); }
};
struct DemoCameraRelease {
  void operator()(vitrel::Camera* camera) const { camera->Release(); }
};

// One map: its window, its GL context, the render system that owns the
// context's GL work (one render system per render device), and the view's
// framework with its render pipeline and camera.
struct DemoMap {
  std::unique_ptr<platform::NativeWindow, DemoWindowDeleter> window;
  std::unique_ptr<platform::HeadlessEgl> egl;
  vitrel::SmartPtr<vitrel::RenderSystem> render_system;
  std::unique_ptr<vitrel::Framework> framework;
  std::unique_ptr<vitrel::RenderPipeline, DemoPipelineRelease> pipeline;
  std::unique_ptr<vitrel::Camera, DemoCameraRelease> camera;
  vitrel::SmartPtr<DemoBackgroundRenderer> background;

  DemoMap() = default;
  DemoMap(DemoMap&&) = default;
  ~DemoMap() {
    if (render_system && egl && egl->MakeCurrent()) {
      // The pipeline's and the renderer's GL objects go back to their pools
      // before the render system lets go of the context.
      pipeline.reset();
      camera.reset();
      background.Reset();
      if (framework) framework->SetRenderSystem(nullptr);
      render_system->ReclaimResources(1000);
      render_system->Destroy();
    }
  }
};

// Creates and initialises the render system of the context current on this
// thread, which becomes the map's render thread.
bool DemoStartRenderSystem(DemoMap* map) {
  const bool es3 = map->egl->es_major_version() >= 3;
  const vitrel::RenderSystemVersion version = es3 ? vitrel::kRenderSystemGLES3 : vitrel::kRenderSystemGLES2;
  map->render_system = vitrel::SmartPtr<vitrel::RenderSystem>::Adopt(vitrel::CreateRenderSystem(version));
  if (!map->render_system) return false;
  map->render_system->SetContextVersion(version, es3 ? map->egl->es_minor_version() : 0);
  if (!map->render_system->Initialize(nullptr, 0)) return false;
  map->framework = std::make_unique<vitrel::Framework>();
  map->framework->SetRenderSystem(map->render_system.Get());
  map->pipeline.reset(new vitrel::RenderPipeline(map->framework.get(), false));
  map->pipeline->SetRenderSystem(map->render_system.Get());
  map->pipeline->Build();
  map->camera.reset(new vitrel::Camera(0));
  vitrel::CameraViewport viewport;
  viewport.width = static_cast<int16_t>(map->egl->width());
  viewport.height = static_cast<int16_t>(map->egl->height());
  map->camera->SetViewport(viewport);
  map->background = vitrel::MakeSmart<DemoBackgroundRenderer>();
  return map->background->Initialize(map->render_system.Get());
}

int DemoRun(const DemoOptions& options) {
  // What a device would report about itself.
  platform::SetSystemProperty("ro.build.version.sdk", "30");
  platform::SetSystemProperty("ro.product.manufacturer", "Generic");
  platform::SetSystemProperty("ro.product.model", "mapdemo headless");

  if (!DemoMakeDirs(options.out)) return 1;

  auto setup_start = std::chrono::steady_clock::now();
  if (platform::OpenEglDisplay(platform::EglDisplayRoute::kAuto) == nullptr) {
    fprintf(stderr, "mapdemo: no EGL display\n");
    return 1;
  }
  std::vector<DemoMap> maps(static_cast<size_t>(options.maps));
  for (int m = 0; m < options.maps; ++m) {
    DemoMap& map = maps[static_cast<size_t>(m)];
    map.window.reset(platform::CreateNativeWindow(options.width, options.height,
                                                  platform::kWindowFormatRgba8888));
    if (!map.window) {
      fprintf(stderr, "mapdemo: cannot create a %dx%d window\n", options.width, options.height);
      return 1;
    }
    platform::HeadlessEglOptions egl_options;
    egl_options.width = platform::NativeWindowGetWidth(map.window.get());
    egl_options.height = platform::NativeWindowGetHeight(map.window.get());
    map.egl = std::make_unique<platform::HeadlessEgl>();
    if (!map.egl->Init(egl_options) || !map.egl->MakeCurrent()) {
      fprintf(stderr, "mapdemo: cannot create the GL context of map %d\n", m);
      return 1;
    }
    if (!DemoStartRenderSystem(&map)) {
      fprintf(stderr, "mapdemo: cannot start the render system of map %d\n", m);
      return 1;
    }
  }
  double setup_ms = DemoMillisSince(setup_start);
  const platform::HeadlessEgl& first = *maps[0].egl;
  printf("mapdemo: %d map(s), %d frame(s) each, %dx%d, %s on %s (%s), EGL setup %.1f ms\n",
         options.maps, options.frames, options.width, options.height, first.gl_version().c_str(),
         first.gl_renderer().c_str(),
         first.framebuffer_kind() == platform::EglFramebufferKind::kFbo ? "fbo" : "pbuffer",
         setup_ms);

  double total_draw_ms = 0;
  double total_png_ms = 0;
  for (int m = 0; m < options.maps; ++m) {
    DemoMap& map = maps[static_cast<size_t>(m)];
    platform::HeadlessEgl& egl = *map.egl;
    vitrel::RenderSystem& rs = *map.render_system;
    vitrel::RenderPipeline& pipeline = *map.pipeline;
    vitrel::ReadPixelResult frame;
    for (int n = 0; n < options.frames; ++n) {
      auto draw_start = std::chrono::steady_clock::now();
      if (!egl.MakeCurrent()) return 1;
      float rgb[3];
      DemoFrameColor(m, n, rgb);
      // Logic half: queue the frame's renderers and lay the pipeline out;
      // render half: take the frame and draw its stages (the main scene
      // pass clears the screen target and draws the queued background).
      map.background->SetColor(vitrel::Vector4f{rgb[0], rgb[1], rgb[2], 1.0f});
      pipeline.AddRenderer(map.background.Get());
      pipeline.Layout(map.camera.get());
      rs.BeginFrame();
      pipeline.Prepare();
      pipeline.Render();
      const bool read = rs.ReadPixel(frame, 0, 0, egl.width(), egl.height(), 0, vitrel::kPixelFormatRGBA8);
      rs.EndFrame();
      if (!read || !frame.ok) {
        fprintf(stderr, "mapdemo: reading map %d frame %d failed\n", m, n);
        return 1;
      }
      double draw_ms = DemoMillisSince(draw_start);
      // The scene pass clears to the pipeline's light grey, so the
      // background's colour shows that the renderer drew through it.
      for (int c = 0; c < 3; ++c) {
        const int want = static_cast<int>(rgb[c] * 255.0f + 0.5f);
        if (abs(static_cast<int>(frame.pixels[static_cast<size_t>(c)]) - want) > 2) {
          fprintf(stderr, "mapdemo: map %d frame %d was not drawn (channel %d is %u, expected %d)\n", m, n, c,
                  frame.pixels[static_cast<size_t>(c)], want);
          return 1;
        }
      }

      char name[64];
      if (m == 0) {
        snprintf(name, sizeof(name), "frame-%d.png", n);
      } else {
        snprintf(name, sizeof(name), "map%d-frame-%d.png", m, n);
      }
      std::string path = options.out + "/" + name;
      auto png_start = std::chrono::steady_clock::now();
      if (!platform::WritePngRgba(path.c_str(), frame.pixels.data(), static_cast<uint32_t>(frame.width),
                                  static_cast<uint32_t>(frame.height), static_cast<size_t>(frame.stride),
                                  platform::PngRowOrder::kBottomUp)) {
        fprintf(stderr, "mapdemo: writing %s failed\n", path.c_str());
        return 1;
      }
      double png_ms = DemoMillisSince(png_start);
      total_draw_ms += draw_ms;
      total_png_ms += png_ms;
      const uint8_t* px = frame.pixels.data();
      printf("mapdemo: map %d frame %d -> %s (rgba %u,%u,%u,%u), draw+read %.1f ms, png %.1f ms\n",
             m, n, path.c_str(), px[0], px[1], px[2], px[3], draw_ms, png_ms);
    }
  }
  printf("mapdemo: %d frame(s) written to %s: EGL setup %.1f ms, draw+read %.1f ms, png %.1f ms\n",
         options.maps * options.frames, options.out.c_str(), setup_ms, total_draw_ms,
         total_png_ms);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  DemoOptions options;
  switch (DemoParseArgs(argc, argv, &options)) {
    case DemoParse::kHelp: DemoUsage(stdout); return 0;
    case DemoParse::kBad: DemoUsage(stderr); return 2;
    case DemoParse::kRun: break;
  }
  platform::LogPrint(platform::kLogInfo, kDemoLogTag, "starting");
  int rc = DemoRun(options);
  fflush(stdout);
  return rc;
}
