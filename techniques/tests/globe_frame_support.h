// A whole-earth frame for the GL tests: a UV sphere mesh, procedural day,
// city-light and halo textures, and DrawGlobeFrame, which draws a star
// field, the atmosphere halo and the lit globe with the renderer library's
// globe techniques into a 256 x 256 image.
//
// Each technique draws with its own pass's depth-stencil and rasterizer
// states (the stars and the halo without depth test or culling, the globe
// depth-tested with back faces culled); the halo is blended with source
// alpha, the stars and the globe are opaque. Everything is deterministic,
// so the frame can be compared with a reference image.
#pragma once

#include <GLES3/gl3.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "gtest/gtest.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_manager.h"
#include "render/system/technique.h"
#include "techniques/tests/technique_gl_test_support.h"

namespace vitrel {
namespace gl_test {

inline constexpr int kGlobeFrameSize = 256;

// A sphere of `radius` about the origin as a triangle list: `rings`
// latitude bands from the north pole (+y) and `segments` longitude steps.
// Positions are (x, y, z, 1); texture coordinates run u 0..1 eastwards
// with u = 0.5 on the +z meridian, v 1 at the north pole to 0 at the south
// pole. Triangles wind clockwise seen from outside (the globe's front
// faces).
struct SphereMesh {
  std::vector<float> positions;  // 4 floats a vertex
  std::vector<float> texcoords;  // 2 floats a vertex
  size_t VertexCount() const { return texcoords.size() / 2; }
};
inline SphereMesh MakeSphereMesh(int rings, int segments, float radius) {
  const double pi = 3.14159265358979323846;
  SphereMesh mesh;
  auto add = [&](int ring, int segment) {
    const double u = static_cast<double>(segment) / segments;
    const double v = 1.0 - static_cast<double>(ring) / rings;
    const double lat = pi * (v - 0.5);
    const double lon = 2 * pi * u - pi;
    mesh.positions.push_back(static_cast<float>(radius * cos(lat) * sin(lon)));
    mesh.positions.push_back(static_cast<float>(radius * sin(lat)));
    mesh.positions.push_back(static_cast<float>(radius * cos(lat) * cos(lon)));
    mesh.positions.push_back(1.0f);
    mesh.texcoords.push_back(static_cast<float>(u));
    mesh.texcoords.push_back(static_cast<float>(v));
  };
  for (int i = 0; i < rings; ++i) {
    for (int j = 0; j < segments; ++j) {
      // a b (ring i) over c d (ring i + 1), b and d east of a and c.
      add(i, j);
      add(i, j + 1);
      add(i + 1, j);
      add(i, j + 1);
      add(i + 1, j + 1);
      add(i + 1, j);
    }
  }
  return mesh;
}

// --- column-major 4 x 4 matrices ---------------------------------------------------------

struct GlobeMat4 {
  float m[16];
};
inline GlobeMat4 GlobeMultiply(const GlobeMat4& a, const GlobeMat4& b) {
  GlobeMat4 r;
  for (int c = 0; c < 4; ++c) {
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a.m[k * 4 + row] * b.m[c * 4 + k];
      r.m[c * 4 + row] = sum;
    }
  }
  return r;
}
inline GlobeMat4 GlobeIdentity() { return GlobeMat4{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }
// Perspective projection with a vertical field of view in radians.
inline GlobeMat4 GlobePerspective(float fovy, float aspect, float near_z, float far_z) {
  const float f = 1.0f / tanf(fovy / 2);
  GlobeMat4 r{{0}};
  r.m[0] = f / aspect;
  r.m[5] = f;
  r.m[10] = (far_z + near_z) / (near_z - far_z);
  r.m[11] = -1;
  r.m[14] = 2 * far_z * near_z / (near_z - far_z);
  return r;
}
inline GlobeMat4 GlobeTranslation(float x, float y, float z) {
  GlobeMat4 r = GlobeIdentity();
  r.m[12] = x;
  r.m[13] = y;
  r.m[14] = z;
  return r;
}

// --- the frame ---------------------------------------------------------------------------

// The scene of the frame: a globe of radius 1 at the origin seen from
// (0, 0, 4.2) with a 45 degree field of view, the sun towards the upper
// left and in front (the terminator runs over the right half), full
// day-and-night strength, the halo 1.3 globe radii wide.
struct GlobeFrameScene {
  float radius = 1.0f;
  float camera_distance = 4.2f;
  float fovy = 0.785398f;
  float sun[3] = {-0.6f, 0.35f, 0.72f};
  float strength = 1.0f;
  float halo_radius = 1.3f;
  float background[3] = {0.02f, 0.02f, 0.06f};
};

// The day texture: ocean blue with green and sand continents in bands of
// longitude, ice above 70 degrees of latitude; u = 0.5 (the meridian that
// faces the camera) lies in a continent.
inline std::vector<uint8_t> GlobeDayTexels(int w, int h) {
  std::vector<uint8_t> t;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const double u = (x + 0.5) / w, v = (y + 0.5) / h;
      const double lat = 180 * (v - 0.5);
      const double land = sin(u * 6 * 3.14159265 + 1.2 * sin(v * 9)) + 0.35 * cos(v * 13);
      uint8_t c[3] = {20, 60, 150};
      if (fabs(lat) > 70) {
        c[0] = 235, c[1] = 240, c[2] = 245;
      } else if (land > 0.3) {
        c[0] = static_cast<uint8_t>(70 + 90 * (land > 0.9)), c[1] = 140, c[2] = 60;
      }
      t.insert(t.end(), {c[0], c[1], c[2], 255});
    }
  }
  return t;
}
// City lights: warm dots on a black ground, on a fixed pattern.
inline std::vector<uint8_t> GlobeNightTexels(int w, int h) {
  std::vector<uint8_t> t;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const bool light = (x * 7 + y * 13) % 11 == 0 && (x / 4 + y / 3) % 3 != 0;
      t.insert(t.end(), {static_cast<uint8_t>(light ? 255 : 0), static_cast<uint8_t>(light ? 210 : 0),
                         static_cast<uint8_t>(light ? 110 : 0), 255});
    }
  }
  return t;
}
// The halo: a pale blue ring whose alpha peaks at `rim` (a share of the
// quad's half width) and fades over a tenth of it, transparent inside.
inline std::vector<uint8_t> GlobeHaloTexels(int size, double rim) {
  std::vector<uint8_t> t;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = (x + 0.5) / size * 2 - 1, dy = (y + 0.5) / size * 2 - 1;
      const double rho = sqrt(dx * dx + dy * dy);
      const double a = rho >= rim - 0.05 && rho <= 1 ? exp(-pow((rho - rim) / 0.1, 2)) : 0;
      t.insert(t.end(), {110, 170, 255, static_cast<uint8_t>(lround(a * 200))});
    }
  }
  return t;
}

// The globe's outline as seen from the camera, as a radius in the plane
// through its centre (where the halo quad lies): d r / sqrt(d^2 - r^2).
inline double GlobeOutlineRadius(const GlobeFrameScene& scene) {
  const double d = scene.camera_distance, r = scene.radius;
  return d * r / sqrt(d * d - r * r);
}

// A texture of RGBA bytes, linear and repeated (the globe) or clamped.
inline GLuint GlobeTexture(int w, int h, const std::vector<uint8_t>& texels, bool repeat) {
  GLuint t = 0;
  glGenTextures(1, &t);
  glBindTexture(GL_TEXTURE_2D, t);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE);
  return t;
}

// Puts technique `id`'s program in use and its pass's depth-stencil and
// rasterizer states into the context; 0 when it has no program.
inline GLuint UseGlobeTechnique(RenderManager* rm, uint64_t id) {
  Technique* technique = rm->FindTechnique(id);
  TechniquePass* pass = technique != nullptr ? technique->GetPass(0) : nullptr;
  const GLuint program = TechniqueProgramName(rm, id);
  if (pass == nullptr || program == 0) return 0;
  if (pass->GetDepthStencilState() != nullptr) pass->GetDepthStencilState()->Apply();
  if (pass->GetRasterizerState() != nullptr) pass->GetRasterizerState()->Apply();
  glUseProgram(program);
  for (GLuint i = 0; i < 8; ++i) glDisableVertexAttribArray(i);
  return program;
}

inline void GlobeUniform4(GLuint program, const char* name, float x, float y, float z, float w) {
  const GLint location = glGetUniformLocation(program, name);
  EXPECT_GE(location, 0) << name;
  glUniform4f(location, x, y, z, w);
}
inline void GlobeUniformMat4(GLuint program, const char* name, const GlobeMat4& m) {
  const GLint location = glGetUniformLocation(program, name);
  EXPECT_GE(location, 0) << name;
  glUniformMatrix4fv(location, 1, GL_FALSE, m.m);
}
inline void GlobeSampler(GLuint program, const char* name, int unit, GLuint texture) {
  glActiveTexture(GL_TEXTURE0 + unit);
  glBindTexture(GL_TEXTURE_2D, texture);
  const GLint location = glGetUniformLocation(program, name);
  EXPECT_GE(location, 0) << name;
  glUniform1i(location, unit);
}

// Draws the frame of `scene` with the globe techniques of `rm` (the
// renderer library installed, an ES 3 context current) into a 256 x 256
// target of its own with a depth buffer, and returns its pixels as RGBA
// rows from the top in `image`. The target and everything else made here
// is deleted before it returns.
inline void DrawGlobeFrame(RenderManager* rm, const GlobeFrameScene& scene, std::vector<uint8_t>* image) {
  const int size = kGlobeFrameSize;
  GLuint color = 0, depth = 0, fbo = 0, buffer = 0;
  glGenTextures(1, &color);
  glBindTexture(GL_TEXTURE_2D, color);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, size, size, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glGenRenderbuffers(1, &depth);
  glBindRenderbuffer(GL_RENDERBUFFER, depth);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, size, size);
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, color, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
  glGenBuffers(1, &buffer);
  const GLuint day = GlobeTexture(64, 32, GlobeDayTexels(64, 32), true);
  const GLuint night = GlobeTexture(64, 32, GlobeNightTexels(64, 32), true);
  const GLuint halo =
      GlobeTexture(64, 64, GlobeHaloTexels(64, GlobeOutlineRadius(scene) / (scene.halo_radius * scene.radius)), false);
  auto cleanup = [&] {
    glUseProgram(0);
    glDisable(GL_BLEND);
    const GLuint textures[4] = {color, day, night, halo};
    glDeleteTextures(4, textures);
    glDeleteRenderbuffers(1, &depth);
    glDeleteFramebuffers(1, &fbo);
    glDeleteBuffers(1, &buffer);
    glActiveTexture(GL_TEXTURE0);
  };
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    cleanup();
    FAIL() << "the frame's target is incomplete";
  }

  glViewport(0, 0, size, size);
  glDisable(GL_BLEND);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_SCISSOR_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glDepthMask(GL_TRUE);
  glClearColor(scene.background[0], scene.background[1], scene.background[2], 1.0f);
  glClearDepthf(1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  const GlobeMat4 view_projection =
      GlobeMultiply(GlobePerspective(scene.fovy, 1.0f, 0.5f, 20.0f), GlobeTranslation(0, 0, -scene.camera_distance));
  const float sun_length =
      sqrtf(scene.sun[0] * scene.sun[0] + scene.sun[1] * scene.sun[1] + scene.sun[2] * scene.sun[2]);
  const float sun[3] = {scene.sun[0] / sun_length, scene.sun[1] / sun_length, scene.sun[2] / sun_length};

  // Stars: small quads in clip space from a fixed sequence, exponents 1.5
  // to 3, over a background equal to the clear colour.
  GLuint program = UseGlobeTechnique(rm, renderer_tech::TECH_EARTH_STARS);
  if (program == 0) {
    cleanup();
    FAIL() << "TECH_EARTH_STARS has no program";
  }
  GlobeUniformMat4(program, "g_mvpMatrix", GlobeIdentity());
  GlobeUniform4(program, "backGroudColor", scene.background[0], scene.background[1], scene.background[2], 1);
  std::vector<float> star_positions, star_uv;
  uint32_t seed = 12345u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < 48; ++i) {
    const float cx = next() * 2 - 1, cy = next() * 2 - 1, exponent = 1.5f + 1.5f * next();
    const float half = (5.0f + 8.0f * next()) / size;
    const float corners[6][2] = {{-1, -1}, {-1, 1}, {1, -1}, {-1, 1}, {1, 1}, {1, -1}};
    for (const auto& k : corners) {
      star_positions.insert(star_positions.end(), {cx + k[0] * half, cy + k[1] * half, 0.99f, exponent});
      star_uv.insert(star_uv.end(), {k[0] * 0.5f, k[1] * 0.5f});
    }
  }
  DrawStreams(program, buffer, {{"position", 4, star_positions}, {"texCoord", 2, star_uv}}, GL_TRIANGLES);

  // The halo: a quad through the globe's centre facing the camera, lit on
  // the sun's side (its sun direction is the screen direction of the sun,
  // flipped, as the stage reads offsets flipped).
  program = UseGlobeTechnique(rm, renderer_tech::TECH_EARTH_ATMOSPHERE);
  if (program == 0) {
    cleanup();
    FAIL() << "TECH_EARTH_ATMOSPHERE has no program";
  }
  glEnable(GL_BLEND);
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  GlobeUniformMat4(program, "g_mvpMatrix", view_projection);
  GlobeUniform4(program, "g_Radius", scene.halo_radius * scene.radius, 0, 0, 0);
  const float sun_xy = sqrtf(sun[0] * sun[0] + sun[1] * sun[1]);
  GlobeUniform4(program, "g_lightDir", sun_xy > 0 ? -sun[0] / sun_xy : 0, sun_xy > 0 ? -sun[1] / sun_xy : 0, 0, 0);
  GlobeSampler(program, "diffuseSampler", 0, halo);
  DrawStreams(program, buffer,
              {{"position", 3, {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, 1, 0}}, {"texcoord", 2, {0, 0, 1, 0, 0, 1, 1, 1}}},
              GL_TRIANGLE_STRIP);
  glDisable(GL_BLEND);

  // The globe.
  program = UseGlobeTechnique(rm, renderer_tech::TECH_EARTH_TERRAIN);
  if (program == 0) {
    cleanup();
    FAIL() << "TECH_EARTH_TERRAIN has no program";
  }
  GlobeUniformMat4(program, "g_mvpMatrix", view_projection);
  GlobeUniformMat4(program, "g_texcoordTransform0", GlobeIdentity());
  GlobeUniformMat4(program, "g_localMatrix", GlobeIdentity());
  GlobeUniform4(program, "g_material", 1, 1, 1, 1);
  GlobeUniform4(program, "g_lightDir", sun[0], sun[1], sun[2], scene.strength);
  GlobeSampler(program, "dayTexSampler", 0, day);
  GlobeSampler(program, "nightLightSampler", 1, night);
  const SphereMesh mesh = MakeSphereMesh(32, 64, scene.radius);
  DrawStreams(program, buffer, {{"position", 4, mesh.positions}, {"texcoord", 2, mesh.texcoords}}, GL_TRIANGLES);

  std::vector<uint8_t> bottom_up(static_cast<size_t>(size) * size * 4);
  glReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  image->assign(bottom_up.size(), 0);
  const size_t row = static_cast<size_t>(size) * 4;
  for (int y = 0; y < size; ++y) {
    memcpy(&(*image)[static_cast<size_t>(y) * row], &bottom_up[static_cast<size_t>(size - 1 - y) * row], row);
  }
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  cleanup();
}

}  // namespace gl_test
}  // namespace vitrel
