// A headless OpenGL ES 3 frame for the canvas's read-back tests: a
// width x height surface with an ES 3 render system, a framework over it,
// and one pipeline frame of whatever a layout pass queued, read back top
// row first. The framework's resource queue is flushed and processed
// between the layout pass and the frame, as the render thread does at the
// start of its half.
#pragma once

#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "devkit/egl/png_writer.h"
#include "render/framework/frame_resource_queue.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/gles_render_system.h"
#include "render/math/camera.h"
#include "render/pipeline/render_pipeline.h"
#include "render/system/render_manager.h"
#include "techniques/renderer_technique_library.h"

namespace canvas_test {

// The clear colour of every frame (0..255).
inline constexpr int kClear[3] = {237, 232, 219};
inline constexpr int kChannelTolerance = 8;
inline constexpr int32_t kQueueBudgetMs = 1000;

struct Rgb {
  int r, g, b;
};

class GlFrame {
 public:
  // An ES 3 context, or with `es2` an ES 2.0 one (the program asks Mesa for
  // it before any EGL call).
  bool Open(int32_t width, int32_t height, bool es2 = false) {
    width_ = width;
    height_ = height;
    devkit::HeadlessEglOptions options;
    options.width = width;
    options.height = height;
    if (!egl_.Init(options) || (es2 ? egl_.es_major_version() != 2 : egl_.es_major_version() < 3)) return false;
    const auto kind = es2 ? vitrel::kRenderSystemGLES2 : vitrel::kRenderSystemGLES3;
    rs_ = vitrel::SmartPtr<vitrel::OGLRenderSystem>::Adopt(new vitrel::OGLRenderSystem(kind));
    rs_->SetContextVersion(kind, egl_.es_minor_version());
    if (!rs_->Initialize(nullptr, 0)) return false;
    if (!vitrel::InstallTechniqueLibrary(rs_->GetRenderManager(), vitrel::CreateRendererTechniqueLibrary()))
      return false;
    // The resource queue comes with the framework's initialisation.
    if (!framework_.Init()) return false;
    framework_.SetRenderSystem(rs_.Get());
    return true;
  }
  void Close() {
    framework_.Uninit();
    framework_.SetRenderSystem(nullptr);
    if (rs_) {
      rs_->Destroy();
      rs_.Reset();
    }
  }

  // One frame of what `layout` queues over the clear colour.
  std::vector<uint8_t> Frame(const std::function<void(vitrel::LayoutParameter*)>& layout) {
    vitrel::RefQueue<vitrel::Renderer> queue;
    vitrel::LayoutParameter parameter(&framework_);
    parameter.BeginFrame();
    parameter.SetQueues(&queue, &queue);
    layout(&parameter);
    parameter.SetQueues(nullptr, nullptr);
    queued_ = queue.Size();
    framework_.GetResourceQueue()->Flush();
    framework_.GetResourceQueue()->Process(kQueueBudgetMs);
    auto* pipeline = new vitrel::RenderPipeline(&framework_, false);
    pipeline->SetRenderSystem(rs_.Get());
    for (int c = 0; c < 3; ++c) pipeline->GetSettings().clear_color[c] = static_cast<float>(kClear[c]) / 255.0f;
    pipeline->GetSettings().clear_color[3] = 1.0f;
    pipeline->Build();
    auto* camera = new vitrel::Camera(0);
    vitrel::CameraViewport viewport;
    viewport.width = width_;
    viewport.height = height_;
    camera->SetViewport(viewport);
    camera->SetPerspective(0.785f, static_cast<float>(width_) / static_cast<float>(height_), 1.0f, 100.0f);
    for (size_t i = 0; i < queue.Size(); ++i) pipeline->AddRenderer(queue.GetAt(i));
    pipeline->Layout(camera);
    pipeline->Prepare();
    pipeline->Render();
    const std::vector<uint8_t> bottomUp = egl_.ReadPixels();
    queue.Clear();
    pipeline->Release();
    camera->Release();
    const size_t row = static_cast<size_t>(width_) * 4;
    std::vector<uint8_t> image(bottomUp.size());
    if (bottomUp.size() != row * static_cast<size_t>(height_)) return std::vector<uint8_t>();
    for (int32_t y = 0; y < height_; ++y) {
      memcpy(image.data() + static_cast<size_t>(y) * row, bottomUp.data() + static_cast<size_t>(height_ - 1 - y) * row,
             row);
    }
    return image;
  }

  Rgb At(const std::vector<uint8_t>& image, int x, int y) const {
    const size_t at = (static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4;
    if (x < 0 || y < 0 || x >= width_ || y >= height_ || at + 3 >= image.size()) return {-1, -1, -1};
    return {image[at], image[at + 1], image[at + 2]};
  }
  bool Near(const std::vector<uint8_t>& image, int x, int y, const Rgb& want) const {
    const Rgb got = At(image, x, y);
    const int d[3] = {got.r - want.r, got.g - want.g, got.b - want.b};
    for (int v : d) {
      if (v > kChannelTolerance || v < -kChannelTolerance) return false;
    }
    return true;
  }
  std::string Describe(const std::vector<uint8_t>& image, int x, int y) const {
    const Rgb got = At(image, x, y);
    return "(" + std::to_string(got.r) + ", " + std::to_string(got.g) + ", " + std::to_string(got.b) + ")";
  }
  // Writes the frame beside the test program, for a look after a failure.
  void Save(const std::vector<uint8_t>& image, const std::string& name) const {
    if (image.empty()) return;
    devkit::WritePngRgba(name.c_str(), image.data(), static_cast<uint32_t>(width_), static_cast<uint32_t>(height_),
                         static_cast<size_t>(width_) * 4, devkit::PngRowOrder::kTopDown);
  }

  vitrel::Framework* framework() { return &framework_; }
  vitrel::RenderSystem* renderSystem() { return rs_.Get(); }
  size_t queued() const { return queued_; }
  static Rgb ClearColor() { return {kClear[0], kClear[1], kClear[2]}; }

 private:
  devkit::HeadlessEgl egl_;
  vitrel::SmartPtr<vitrel::OGLRenderSystem> rs_;
  vitrel::Framework framework_;
  int32_t width_ = 0;
  int32_t height_ = 0;
  size_t queued_ = 0;
};

}  // namespace canvas_test
