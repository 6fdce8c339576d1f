// Shared parts of the draw-path tests: a renderer that clears by drawing a
// full-screen quad with one of the clear techniques, a counting GL table and
// the render-system setup on a headless context.
#pragma once

#include <GLES2/gl2.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "devkit/egl/egl_headless.h"
#include "render/gles/gles_functions.h"
#include "render/gles/gles_render_system.h"
#include "render/scene/renderer.h"
#include "render/system/clear_technique_library.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"

namespace vitrel {
namespace draw_test {

// Full-screen quad in clip space, three floats a vertex, as a strip.
inline const float kQuad[12] = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0};

// Draws the quad with a clear technique, writing its colour members.
class ClearRenderer : public Renderer {
 public:
  // Names and colours are paired by index, so `colors` needs at least as many entries as
  // `members`; the lengths are not checked.
  ClearRenderer(uint64_t technique, std::vector<std::string> members, std::vector<Vector4f> colors)
      : technique_(technique), members_(std::move(members)), colors_(std::move(colors)) {}

  // Builds the render command and the quad's geometry on the first call; later calls return true
  // without touching them, so changes made to the geometry in between are kept.
  bool Initialize(RenderSystem* rs) override {
    if (IsInitialized()) return true;
    SetRenderCommand(rs->CreateRenderObject());
    RenderGeometry* g = GetRenderCommand()->GetOrCreateRenderGeometry();
    VertexBuffer* vb = CreateVertexBufferResource(rs, kQuad, sizeof(kQuad), usage, 10);
    VertexBuffer* buffers[1] = {vb};
    // One vertex is three 4-byte floats, which gives 12 bytes.
    const uint32_t strides[1] = {12};
    g->SetVertexStreamsSimple(buffers, strides, nullptr, 1);
    // The local reference is given up only after the stream is set, so the buffer is alive while
    // the geometry takes it over.
    if (vb != nullptr) vb->Release();
    // Two triangles as a strip use the four vertices of kQuad.
    g->SetArrayRange(kPrimitiveTriangleStrip, 0, 2, 0);
    state_.SetTechniqueId(technique_);
    SetInitialized(true);
    return true;
  }

  // Writes the colours into the parameters of stage 1 of the first pass. Returns false when the
  // technique, the pass or the stage's table is missing.
  bool BindParameters(RenderDrawParameter* p) override {
    TechniquePass* pass = p->technique != nullptr ? p->technique->GetPass(0) : nullptr;
    ShaderParameter* table = pass != nullptr ? pass->GetStageParameter(1) : nullptr;
    if (table == nullptr) return false;
    for (size_t i = 0; i < members_.size(); ++i) {
      const int32_t index = table->FindMember(members_[i].c_str());
      // A name that the table lacks is skipped and the call still succeeds, so a shader variant
      // without one of the colours can be drawn. The address of x stands for four consecutive
      // floats.
      if (index >= 0) SetPassVec4(pass, 1, static_cast<uint32_t>(index), &colors_[i].x);
    }
    return true;
  }

  // Takes effect at the next BindParameters. `i` must be below the number of colours given to the
  // constructor.
  void SetColor(size_t i, const Vector4f& color) { colors_[i] = color; }

  // Read once, when Initialize creates the vertex buffer; a later change has no effect on that
  // buffer.
  uint32_t usage = kBufferResidencyClientCopy;

 private:
  uint64_t technique_;
  std::vector<std::string> members_;
  std::vector<Vector4f> colors_;
};

// A clear renderer of colour (shade, 0.5, 1 - shade, alpha) with its quad
// in a static GPU buffer, initialised on `rs`.
inline SmartPtr<ClearRenderer> MakeShadedClearRenderer(RenderSystem* rs, float shade, float alpha) {
  SmartPtr<ClearRenderer> r = MakeSmart<ClearRenderer>(TECH_CLEAR_EFFECT, std::vector<std::string>{"g_color"},
                                                       std::vector<Vector4f>{{shade, 0.5f, 1.0f - shade, alpha}});
  // Must be set before Initialize, which would otherwise create the buffer with the default usage.
  r->usage = kBufferUsageGpuStatic;
  r->Initialize(rs);
  return r;
}

// Counts of the GL calls the draw path makes.
struct DrawCounts {
  // Only entries that CountingTable wraps are counted; uniform uploads, for example, are not. Both
  // indexed draw calls share draw_elements.
  int use_program = 0;
  int enable_attrib = 0;
  int disable_attrib = 0;
  int attrib_pointer = 0;
  int attrib_constant = 0;
  int bind_buffer = 0;
  int draw_arrays = 0;
  int draw_elements = 0;
  int state_calls = 0;  // enable/disable, masks, functions, blend, cull
  int Total() const {
    return use_program + enable_attrib + disable_attrib + attrib_pointer + attrib_constant + bind_buffer + draw_arrays +
           draw_elements + state_calls;
  }
};

// The function-local static gives one set of counters for the whole program, even when several
// sources include this header. The lambdas in CountingTable reach it without captures.
inline DrawCounts& Counts() {
  static DrawCounts counts;
  return counts;
}

// Builds, once, a copy of the default table in which the wrapped entries count and then forward.
// Entries that are not replaced keep their default function and go uncounted.
inline const GLESFunctions& CountingTable() {
  static const GLESFunctions table = [] {
    GLESFunctions t = DefaultGLESFunctions();
    // Lambdas without captures convert to the plain function pointers of the table. Each forwards
    // to the default table and not to the active one, which would call the wrapper again without
    // end.
    t.UseProgram = [](GLuint p) {
      ++Counts().use_program;
      DefaultGLESFunctions().UseProgram(p);
    };
    t.EnableVertexAttribArray = [](GLuint i) {
      ++Counts().enable_attrib;
      DefaultGLESFunctions().EnableVertexAttribArray(i);
    };
    t.DisableVertexAttribArray = [](GLuint i) {
      ++Counts().disable_attrib;
      DefaultGLESFunctions().DisableVertexAttribArray(i);
    };
    t.VertexAttribPointer = [](GLuint i, GLint n, GLenum type, GLboolean norm, GLsizei stride, const void* p) {
      ++Counts().attrib_pointer;
      DefaultGLESFunctions().VertexAttribPointer(i, n, type, norm, stride, p);
    };
    t.VertexAttrib4f = [](GLuint i, GLfloat x, GLfloat y, GLfloat z, GLfloat w) {
      ++Counts().attrib_constant;
      DefaultGLESFunctions().VertexAttrib4f(i, x, y, z, w);
    };
    t.BindBuffer = [](GLenum target, GLuint name) {
      ++Counts().bind_buffer;
      DefaultGLESFunctions().BindBuffer(target, name);
    };
    t.DrawArrays = [](GLenum mode, GLint first, GLsizei count) {
      ++Counts().draw_arrays;
      DefaultGLESFunctions().DrawArrays(mode, first, count);
    };
    t.DrawElements = [](GLenum mode, GLsizei count, GLenum type, const void* indices) {
      ++Counts().draw_elements;
      DefaultGLESFunctions().DrawElements(mode, count, type, indices);
    };
    t.DrawElementsBaseVertex = [](GLenum mode, GLsizei count, GLenum type, const void* indices, GLint base_vertex) {
      ++Counts().draw_elements;
      DefaultGLESFunctions().DrawElementsBaseVertex(mode, count, type, indices, base_vertex);
    };
    // From here on the wrappers share state_calls, so a test sees how many state changes were
    // issued but not which ones.
    t.Enable = [](GLenum cap) {
      ++Counts().state_calls;
      DefaultGLESFunctions().Enable(cap);
    };
    t.Disable = [](GLenum cap) {
      ++Counts().state_calls;
      DefaultGLESFunctions().Disable(cap);
    };
    t.ColorMask = [](GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
      ++Counts().state_calls;
      DefaultGLESFunctions().ColorMask(r, g, b, a);
    };
    t.DepthMask = [](GLboolean f) {
      ++Counts().state_calls;
      DefaultGLESFunctions().DepthMask(f);
    };
    t.DepthFunc = [](GLenum f) {
      ++Counts().state_calls;
      DefaultGLESFunctions().DepthFunc(f);
    };
    t.CullFace = [](GLenum f) {
      ++Counts().state_calls;
      DefaultGLESFunctions().CullFace(f);
    };
    t.FrontFace = [](GLenum f) {
      ++Counts().state_calls;
      DefaultGLESFunctions().FrontFace(f);
    };
    t.BlendEquationSeparate = [](GLenum a, GLenum b) {
      ++Counts().state_calls;
      DefaultGLESFunctions().BlendEquationSeparate(a, b);
    };
    t.BlendFuncSeparate = [](GLenum a, GLenum b, GLenum c, GLenum d) {
      ++Counts().state_calls;
      DefaultGLESFunctions().BlendFuncSeparate(a, b, c, d);
    };
    t.StencilFuncSeparate = [](GLenum f, GLenum fn, GLint r, GLuint m) {
      ++Counts().state_calls;
      DefaultGLESFunctions().StencilFuncSeparate(f, fn, r, m);
    };
    t.StencilOpSeparate = [](GLenum f, GLenum a, GLenum b, GLenum c) {
      ++Counts().state_calls;
      DefaultGLESFunctions().StencilOpSeparate(f, a, b, c);
    };
    t.StencilMaskSeparate = [](GLenum f, GLuint m) {
      ++Counts().state_calls;
      DefaultGLESFunctions().StencilMaskSeparate(f, m);
    };
    t.PolygonOffset = [](GLfloat a, GLfloat b) {
      ++Counts().state_calls;
      DefaultGLESFunctions().PolygonOffset(a, b);
    };
    t.Scissor = [](GLint x, GLint y, GLsizei w, GLsizei h) {
      ++Counts().state_calls;
      DefaultGLESFunctions().Scissor(x, y, w, h);
    };
    return t;
  }();
  return table;
}

// The GL calls that one call of `frame` makes through the GLES table.
template <class Frame>
DrawCounts CountCalls(Frame&& frame) {
  // Resetting before the table is installed keeps earlier calls out of the result, which is
  // returned as a copy. Calls to `frame` must not nest CountCalls: the inner one would zero the
  // counters and replace the table for the rest of the outer frame.
  Counts() = DrawCounts();
  SetGLESFunctions(&CountingTable());
  frame();
  SetGLESFunctions(nullptr);
  return Counts();
}

// Pixel of `r` at (x, y) as four bytes.
inline std::vector<uint8_t> PixelAt(const ReadPixelResult& r, int32_t x, int32_t y) {
  // Rows are stride bytes apart, which may exceed width * 4. With a stride of 64, pixel (3, 2)
  // starts at 2 * 64 + 3 * 4 = 140. Coordinates are not checked against the image.
  const size_t at = static_cast<size_t>(y) * r.stride + static_cast<size_t>(x) * 4;
  return std::vector<uint8_t>(r.pixels.begin() + at, r.pixels.begin() + at + 4);
}

// True when every pixel of `r` is within 1 of `rgba` in every channel.
inline bool AllPixelsNear(const ReadPixelResult& r, const std::vector<uint8_t>& rgba) {
  // A failed or empty read must not count as a match; with no pixels to visit, the loops would
  // otherwise end in true.
  if (!r.ok || r.pixels.empty()) return false;
  for (int32_t y = 0; y < r.height; ++y) {
    for (int32_t x = 0; x < r.width; ++x) {
      std::vector<uint8_t> p = PixelAt(r, x, y);
      for (int c = 0; c < 4; ++c) {
        // The tolerance absorbs rounding: 0.5 * 255 is 127.5, which may be stored as 127 or 128.
        // `rgba` must hold four values.
        if (std::abs(static_cast<int>(p[c]) - static_cast<int>(rgba[c])) > 1) return false;
      }
    }
  }
  return true;
}

}  // namespace draw_test
}  // namespace vitrel
