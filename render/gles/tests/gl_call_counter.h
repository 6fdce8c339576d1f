// A GL call table for tests that counts, by entry-point name, the state
// calls the render system makes through GLES() and forwards them to the
// driver.
#pragma once

#include <GLES2/gl2.h>

#include <map>
#include <string>

#include "render/gles/gles_functions.h"

namespace vitrel {
namespace gl_test {

// Calls made since the last clear, by entry-point name.
inline std::map<std::string, int>& GlCallCounts() {
  // Built on the first call and kept until the program ends. The function is inline, so every
  // source file that includes this header shares one map, and clearing it through the returned
  // reference clears it for all of them. The map has no lock, so counted calls must come from one
  // thread at a time.
  static std::map<std::string, int> counts;
  return counts;
}

// Sum of every count.
inline int GlCallTotal() {
  // Two Enable calls and one Viewport call give 3, and an empty map gives 0. Reading a name with
  // [] may add an entry of 0, which leaves the sum unchanged.
  int n = 0;
  for (const auto& c : GlCallCounts()) n += c.second;
  return n;
}

// The counting table (install it with SetGLESFunctions).
inline const GLESFunctions& GlCountingTable() {
  // The lambda runs once, on the first call, and the reference returned below stays valid for
  // later callers.
  static const GLESFunctions table = [] {
    // Starting from a full copy keeps the entries not replaced below working, but their calls are
    // not counted.
    GLESFunctions t = DefaultGLESFunctions();
    // Each replacement forwards through DefaultGLESFunctions() and not GLES(): with this table
    // installed, GLES() would lead back to the same lambda without end.
    t.Enable = [](GLenum cap) {
      // A name seen for the first time starts at 0. Counting comes before forwarding, so a call
      // that raises a GL error counts too.
      ++GlCallCounts()["Enable"];
      DefaultGLESFunctions().Enable(cap);
    };
    t.Disable = [](GLenum cap) {
      ++GlCallCounts()["Disable"];
      DefaultGLESFunctions().Disable(cap);
    };
    t.ColorMask = [](GLboolean r, GLboolean g, GLboolean b, GLboolean a) {
      ++GlCallCounts()["ColorMask"];
      DefaultGLESFunctions().ColorMask(r, g, b, a);
    };
    t.BlendEquationSeparate = [](GLenum c, GLenum a) {
      ++GlCallCounts()["BlendEquationSeparate"];
      DefaultGLESFunctions().BlendEquationSeparate(c, a);
    };
    t.BlendFuncSeparate = [](GLenum a, GLenum b, GLenum c, GLenum d) {
      ++GlCallCounts()["BlendFuncSeparate"];
      DefaultGLESFunctions().BlendFuncSeparate(a, b, c, d);
    };
    t.CullFace = [](GLenum mode) {
      ++GlCallCounts()["CullFace"];
      DefaultGLESFunctions().CullFace(mode);
    };
    t.FrontFace = [](GLenum mode) {
      ++GlCallCounts()["FrontFace"];
      DefaultGLESFunctions().FrontFace(mode);
    };
    t.PolygonOffset = [](GLfloat f, GLfloat u) {
      ++GlCallCounts()["PolygonOffset"];
      DefaultGLESFunctions().PolygonOffset(f, u);
    };
    t.DepthMask = [](GLboolean flag) {
      ++GlCallCounts()["DepthMask"];
      DefaultGLESFunctions().DepthMask(flag);
    };
    t.DepthFunc = [](GLenum func) {
      ++GlCallCounts()["DepthFunc"];
      DefaultGLESFunctions().DepthFunc(func);
    };
    t.StencilFuncSeparate = [](GLenum face, GLenum func, GLint ref, GLuint mask) {
      ++GlCallCounts()["StencilFuncSeparate"];
      DefaultGLESFunctions().StencilFuncSeparate(face, func, ref, mask);
    };
    t.StencilOpSeparate = [](GLenum face, GLenum a, GLenum b, GLenum c) {
      ++GlCallCounts()["StencilOpSeparate"];
      DefaultGLESFunctions().StencilOpSeparate(face, a, b, c);
    };
    t.StencilMaskSeparate = [](GLenum face, GLuint mask) {
      ++GlCallCounts()["StencilMaskSeparate"];
      DefaultGLESFunctions().StencilMaskSeparate(face, mask);
    };
    t.Scissor = [](GLint x, GLint y, GLsizei w, GLsizei h) {
      ++GlCallCounts()["Scissor"];
      DefaultGLESFunctions().Scissor(x, y, w, h);
    };
    t.Viewport = [](GLint x, GLint y, GLsizei w, GLsizei h) {
      ++GlCallCounts()["Viewport"];
      DefaultGLESFunctions().Viewport(x, y, w, h);
    };
    t.LineWidth = [](GLfloat w) {
      ++GlCallCounts()["LineWidth"];
      DefaultGLESFunctions().LineWidth(w);
    };
    // The key is the name alone: binding two different framebuffers, or the same one twice, gives
    // 2.
    t.BindFramebuffer = [](GLenum target, GLuint fb) {
      ++GlCallCounts()["BindFramebuffer"];
      DefaultGLESFunctions().BindFramebuffer(target, fb);
    };
    return t;
  }();
  return table;
}

}  // namespace gl_test
}  // namespace vitrel
