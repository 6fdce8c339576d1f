/*
 * Exercises the camera through its public calls: projecting local and world points to the screen,
 * casting screen points back onto a plane of given altitude, and reading the frustum. The setters
 * raise flag bits, and the conversions or UpdateMatrices bring the matrices up to date and clear
 * them, so several tests read the flags before and after a call. World conversions go through an
 * origin kept in double precision by the attachment. The last tests cover the log line written for
 * a non-finite result and the lifetime and source handling that a Camera also offers.
 */
#include "render/math/camera.h"

#include <gtest/gtest.h>
#include <math.h>
#include <stdarg.h>

#include <string>
#include <vector>

#include "render/base/engine_types.h"

namespace {

using vitrel::Camera;
using vitrel::Vector2f;
using vitrel::Vector3d;
using vitrel::Vector3f;

// Sets the size alone; the remaining fields keep the defaults of CameraViewport.
vitrel::CameraViewport Viewport(int16_t w, int16_t h) {
  vitrel::CameraViewport vp;
  vp.width = w;
  vp.height = h;
  return vp;
}

TEST(CameraTest, NewCameraProjectsTheViewAxisToTheCentre) {
  for (int32_t mode : {0, 1}) {
    vitrel::SmartPtr<Camera> cam = vitrel::MakeSmart<Camera>(mode);
    // A new camera has its update bits raised. The LocalToScreen call below works the matrices out
    // on demand, which is why the flags read 0 afterwards without a call to UpdateMatrices.
    EXPECT_EQ(cam->GetFlags(), 0x111);
    Vector3f out;
    ASSERT_TRUE(cam->LocalToScreen(out, Vector3f(0, 0, 10), true)) << mode;
    EXPECT_NEAR(out.x, 0.5f, 1e-6f) << mode;
    EXPECT_NEAR(out.y, 0.5f, 1e-6f) << mode;
    EXPECT_GE(out.z, 0.0f);
    EXPECT_LE(out.z, 1.0f);
    EXPECT_EQ(cam->GetFlags(), 0);
    Vector3f dir = cam->GetDirection();
    EXPECT_NEAR(dir.z, 1.0f, 1e-6f) << "direction points at the target, mode " << mode;
  }
}

TEST(CameraTest, ProjectionCentreMovesTheEyeRay) {
  Camera cam(0);
  cam.SetViewport(Viewport(100, 50));
  // The centre is a fraction of the viewport with y counted from the bottom, so (0, 0) in a 100 by
  // 50 viewport puts the view axis at pixel (0, 50).
  cam.SetProjectionCenter(0, 0);
  Vector3f out;
  ASSERT_TRUE(cam.LocalToScreen(out, Vector3f(0, 0, 10), true));
  EXPECT_NEAR(out.x, 0.0f, 1e-4f);   // left edge
  EXPECT_NEAR(out.y, 50.0f, 1e-4f);  // bottom edge (screen y grows downwards)
  // A symmetric frustum for the default centre.
  cam.SetProjectionCenter(0.5f, 0.5f);
  // Points mirrored about the axis must land at mirrored pixels, so their x values add up to the
  // viewport width of 100.
  Vector3f l, r;
  cam.LocalToScreen(l, Vector3f(-3, 0, 10), true);
  cam.LocalToScreen(r, Vector3f(3, 0, 10), true);
  EXPECT_NEAR(l.x + r.x, 100.0f, 1e-3f);
}

TEST(CameraTest, ScreenCentreLooksDownAtThePointUnderTheEye) {
  for (int32_t mode : {0, 1}) {
    Camera cam(mode);
    cam.SetViewport(Viewport(800, 600));
    cam.SetPerspective(0.8f, 800.0f / 600.0f, 1.0f, 1000.0f);
    cam.LookAt(Vector3f(3, 4, 100), Vector3f(3, 4, 0), Vector3f(0, 1, 0));
    // The eye is straight above (3, 4), so the centre ray meets both altitude planes at the same x
    // and y. The altitude itself must come back exactly, without rounding from the ray arithmetic.
    for (float altitude : {0.0f, 10.0f}) {
      Vector3f local;
      cam.ScreenToLocal(local, Vector2f{400, 300}, altitude);
      EXPECT_NEAR(local.x, 3.0f, 1e-3f) << mode;
      EXPECT_NEAR(local.y, 4.0f, 1e-3f) << mode;
      EXPECT_EQ(local.z, altitude);
    }
    // Screen -> ground -> screen round trip off-centre.
    Vector3f ground, screen;
    cam.ScreenToLocal(ground, Vector2f{123, 456}, 0);
    ASSERT_TRUE(cam.LocalToScreen(screen, ground, true));
    EXPECT_NEAR(screen.x, 123.0f, 0.01f) << mode;
    EXPECT_NEAR(screen.y, 456.0f, 0.01f) << mode;
  }
}

TEST(CameraTest, ClippedPointsAreMarked) {
  Camera cam(0);
  // The default depth range is 1 to 1000: 0.5 is nearer than the near plane, -5 is behind the eye
  // and 2000 is beyond the far plane.
  const Vector3f outside[] = {Vector3f(0, 0, 0.5f), Vector3f(0, 0, -5), Vector3f(0, 0, 2000)};
  for (const Vector3f& p : outside) {
    Vector3f out;
    EXPECT_FALSE(cam.LocalToScreen(out, p, true)) << p.z;
    EXPECT_EQ(out.x, -10000.0f);
    EXPECT_EQ(out.y, -10000.0f);
    EXPECT_EQ(out.z, -10000.0f);
  }
  Vector3f out;
  // With the last argument false the depth range is not enforced, and the point refused above is
  // accepted.
  EXPECT_TRUE(cam.LocalToScreen(out, Vector3f(0, 0, 0.5f), false));
}

TEST(CameraTest, NewPerspectiveIsUsedByScreenToLocal) {
  Camera cam(1);
  cam.SetViewport(Viewport(800, 600));
  cam.LookAt(Vector3f(0, 0, 100), Vector3f(0, 0, 0), Vector3f(0, 1, 0));
  Vector3f top;
  cam.ScreenToLocal(top, Vector2f{400, 0}, 0);
  // Half of a vertical angle of pi/4 is pi/8, so from a height of 100 the top row meets the ground
  // at 100 * tan(pi/8), about 41.4.
  EXPECT_NEAR(top.y, 100.0f * tanf(static_cast<float>(M_PI) / 8), 1e-2f);
  cam.SetPerspective(static_cast<float>(M_PI) / 2, 800.0f / 600.0f, 1.0f, 1000.0f);
  // No explicit update between the two calls: the inverse matrix used for the first must not be
  // reused. With pi/2 the half angle has tangent 1, giving y = 100.
  cam.ScreenToLocal(top, Vector2f{400, 0}, 0);
  EXPECT_NEAR(top.x, 0.0f, 1e-2f);
  EXPECT_NEAR(top.y, 100.0f, 1e-2f);
}

TEST(CameraTest, SettersIgnoreTinyChanges) {
  Camera cam(0);
  // Clears the bits of a new camera first, since otherwise a setter that raises nothing could not
  // be told from one that does.
  cam.UpdateMatrices();
  ASSERT_EQ(cam.GetFlags(), 0);
  cam.SetFovy(cam.GetFovy() + 1e-9f);
  cam.SetProjectionCenter(0.5f, 0.5f);
  EXPECT_EQ(cam.GetFlags(), 0);
  cam.SetAspect(1.5f);
  EXPECT_EQ(cam.GetFlags(), 0x110);
  EXPECT_EQ(cam.GetAspect(), 1.5f);
  // Drops the bits raised by SetAspect so that the next check sees those of LookAt alone: 0x110
  // for the first, 0x101 for the second, with 0x100 common to both.
  cam.UpdateMatrices();
  cam.LookAt(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0));
  EXPECT_EQ(cam.GetFlags(), 0x101);
}

TEST(CameraTest, FrustumCorners) {
  Camera cam(0);
  cam.SetPerspective(static_cast<float>(M_PI) / 2, 2.0f, 1.0f, 10.0f);
  Vector3f corners[8];
  cam.GetFrustumCorners(corners, 1.0f, 10.0f);
  // The half height at depth 1 is tan(pi/4) = 1 and the half width is that times the aspect, 2.
  // The order runs right-top, left-top, left-bottom, right-bottom, near plane first; the far
  // corners at depth 10 are ten times as wide.
  const Vector3f expected_near[4] = {{2, 1, 1}, {-2, 1, 1}, {-2, -1, 1}, {2, -1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(corners[i].x, expected_near[i].x, 1e-5f) << i;
    EXPECT_NEAR(corners[i].y, expected_near[i].y, 1e-5f) << i;
    EXPECT_NEAR(corners[i].z, expected_near[i].z, 1e-5f) << i;
    EXPECT_NEAR(corners[4 + i].x, expected_near[i].x * 10, 1e-4f) << i;
  }
  // The (right, top) near corner is the top-right screen corner.
  cam.SetViewport(Viewport(200, 100));
  Vector3f screen;
  // A depth a little past the near plane shifts x to about 199.99, still within the tolerance of
  // 0.01.
  cam.LocalToScreen(screen, Vector3f(2, 1, 1.0001f), false);
  EXPECT_NEAR(screen.x, 200.0f, 0.01f);
  EXPECT_NEAR(screen.y, 0.0f, 0.01f);
}

TEST(CameraTest, OriginConversionsUseTheAttachment) {
  Camera cam(0);
  EXPECT_EQ(cam.GetOrigin().x, 0.0);
  cam.SetAttachment(std::make_unique<vitrel::CameraPose>());
  // Near 1e8 neighbouring floats are 8 apart, so the fraction 0.25 survives only if the origin is
  // held in double and subtracted before narrowing: 1.5 - 0.25 gives exactly 1.25.
  cam.AttachmentQuery(Vector3d(1e8 + 0.25, 2e8, 5));
  Vector3d origin = cam.GetOrigin();
  EXPECT_EQ(origin.x, 1e8 + 0.25);
  Vector3f local = cam.WorldToLocal(1e8 + 1.5, 2e8 - 2, 5);
  EXPECT_EQ(local.x, 1.25f);
  EXPECT_EQ(local.y, -2.0f);
  EXPECT_EQ(local.z, 0.0f);
  Vector3d world = cam.LocalToWorld(Vector3f(1.25f, -2, 0));
  EXPECT_EQ(world.x, 1e8 + 1.5);
  Vector2f flat = cam.WorldToLocal2D(1e8, 2e8 + 3);
  EXPECT_EQ(flat.x, -0.25f);
  EXPECT_EQ(flat.y, 3.0f);
  // World round trip through the screen.
  Vector3f screen;
  ASSERT_TRUE(cam.WorldToScreen(screen, Vector3d(1e8 + 0.25, 2e8, 25), true));
  EXPECT_NEAR(screen.x, 0.5f, 1e-5f);
  Vector3d back;
  cam.ScreenToWorld(back, Vector2f{screen.x, screen.y}, 20);
  EXPECT_NEAR(back.x, 1e8 + 0.25, 1e-3);
  EXPECT_NEAR(back.y, 2e8, 1e-3);
  // The frustum follows the origin.
  const vitrel::Frustum& f = cam.GetFrustum();
  // World z 45 is 40 in front of the origin's z of 5, inside the depth range, so the signed
  // distance to the plane must be positive.
  double d = f.planes[5][0] * back.x + f.planes[5][1] * back.y + f.planes[5][2] * 45 + f.planes[5][3];
  EXPECT_GT(d, 0);
  cam.SetAttachment(nullptr);
  EXPECT_EQ(cam.GetOrigin().x, 0.0);
}

TEST(CameraTest, CopyFrom) {
  Camera a(1), b(0);
  a.SetViewport(Viewport(64, 32));
  a.LookAt(Vector3f(1, 2, 3), Vector3f(0, 0, 0), Vector3f(0, 0, 1));
  // Brings the source up to date first, so the copy arrives with flags 0 and with matrices equal
  // to the last bit.
  a.UpdateMatrices();
  b.CopyFrom(a);
  EXPECT_EQ(b.GetMode(), 1);
  EXPECT_EQ(b.GetViewport().width, 64);
  EXPECT_EQ(b.GetFlags(), 0);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(b.GetInvViewProjMatrix().m[i], a.GetInvViewProjMatrix().m[i]);
  EXPECT_EQ(b.GetFrustum().planes[2][1], a.GetFrustum().planes[2][1]);
}

// Keeps each message as one string, "level module/tag text", so that a test can match it. Text
// beyond the 4096-byte buffer is cut off by vsnprintf.
class CameraCaptureLogger : public vitrel::EngineLogger {
 public:
  void Log(uint32_t level, int, uint32_t, const char* module, const char* tag, const char*, int, const char* format,
           ...) override {
    va_list args;
    va_start(args, format);
    char text[4096];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back(std::to_string(level) + " " + module + "/" + tag + " " + text);
  }
  std::vector<std::string> lines;
};

TEST(CameraTest, NonFiniteResultIsLogged) {
  CameraCaptureLogger logger;
  vitrel::SetLogger(&logger);
  Camera cam(0);
  Vector3f out;
  cam.ScreenToLocal(out, Vector2f{0.5f, 0.5f}, 1.0f);  // finite: nothing logged
  EXPECT_TRUE(logger.lines.empty());
  cam.ScreenToLocal(out, Vector2f{0.5f, 0.5f}, NAN);
  // Unregisters before the ASSERT below, which leaves the test on failure; the logger is a local
  // and must not stay registered after it is destroyed.
  vitrel::SetLogger(nullptr);
  ASSERT_EQ(logger.lines.size(), 1u);
  const std::string& line = logger.lines[0];
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test.
  EXPECT_EQ(line.rfind("8 glintvale/core ScreenToLocal screen[0.500000 0.500000] local[", 0), 0u) << line;
  EXPECT_NE(line.find("m_viewport[0 0 1 1 0.000000 1.000000]"), std::string::npos) << line;
  EXPECT_NE(line.find("]][m_zn(1.000000) m_zf(1000.000000)"), std::string::npos) << line;
}

struct CountingSource : vitrel::CachedSource {
  int updates = 0;
  void* last = nullptr;
  void Notify(void* argument) override { last = argument; }
  void Update() override { ++updates; }
};

TEST(CachedObjectTest, LifetimeAndSource) {
  Camera cam(0);
  EXPECT_EQ(cam.GetId(), 4294967295u);
  EXPECT_EQ(cam.GetLifetime(), 1000);
  cam.SetLastUseTime(10000);
  // The limit is strict: exactly 1000 after the last use is not expired, 1001 is. The factor
  // speeds ageing up, so 600 elapsed at 2.0 weighs as 1200.
  EXPECT_FALSE(cam.IsExpired(11000, 1.0f));
  EXPECT_TRUE(cam.IsExpired(11001, 1.0f));
  EXPECT_TRUE(cam.IsExpired(10600, 2.0f));
  EXPECT_FALSE(cam.GetSource());
  vitrel::SmartPtr<CountingSource> source = vitrel::MakeSmart<CountingSource>();
  cam.SetSource(source.Get());
  cam.SourceUpdate();
  int arg = 0;
  cam.SourceNotify(&arg);
  cam.SetState(1);
  cam.SourceUpdate();  // only in state 0
  EXPECT_EQ(source->updates, 1);
  EXPECT_EQ(source->last, &arg);
  EXPECT_EQ(cam.GetSource().Get(), source.Get());
}

}  // namespace
