// The float-array matrix functions against GLM.
#include "OrvoEngineOpenAdapter/open_storage/gl_matrix_array.h"

#include <string.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "gtest/gtest.h"

namespace {

// Compares 16 consecutive floats with GLM's column-major storage, where element i is column i / 4,
// row i % 4, so a translation sits in elements 12 to 14. `actual` must have 16 readable floats;
// callers add the offset themselves.
void ExpectNear(const float* actual, const glm::mat4& expected, float tolerance = 1e-5f) {
  const float* e = glm::value_ptr(expected);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual[i], e[i], tolerance) << "element " << i;
}

// Each GLM call multiplies on the right, so a vector is scaled first, then translated, then
// rotated. The parts do not commute, which lets a product taken in the wrong order show up.
glm::mat4 Sample() {
  glm::mat4 m = glm::rotate(glm::mat4(1.0f), 0.7f, glm::vec3(0.3f, -0.5f, 0.8f));
  m = glm::translate(m, glm::vec3(4.0f, -2.0f, 9.0f));
  m = glm::scale(m, glm::vec3(1.5f, 0.5f, 2.0f));
  m[0][3] = 0.25f;  // a projective row, so nothing is special
  return m;
}

TEST(GLMatrixArrayTest, ProductsTranslationsAndVectorsMatchGlm) {
  const glm::mat4 a = Sample();
  const glm::mat4 b = glm::perspective(0.9f, 1.3f, 0.5f, 80.0f);
  // Matrices at offsets inside larger arrays.
  float buffer[48] = {};
  // Slot 0 takes the result, 16 holds a and 32 holds b, so a mixed-up offset reads zeros or the
  // wrong operand.
  memcpy(buffer + 16, glm::value_ptr(a), sizeof(float) * 16);
  memcpy(buffer + 32, glm::value_ptr(b), sizeof(float) * 16);
  GLMatrixArray::Multiply(buffer, 0, buffer, 16, buffer, 32);
  ExpectNear(buffer, a * b, 1e-4f);

  float t[16];
  GLMatrixArray::Copy(glm::value_ptr(a), t);
  // Works in place and multiplies on the right, so the expected matrix differs from a in column 3
  // alone.
  GLMatrixArray::Translate(t, 0, 1.5f, -3.0f, 0.25f);
  ExpectNear(t, glm::translate(a, glm::vec3(1.5f, -3.0f, 0.25f)));

  // With w = 1 the translation column takes part. The bottom row of a is (0.25, 0, 0, 1), so the
  // expected w is 0.25 * 1 + 1 = 1.25, not 1.
  const float v[4] = {1.0f, 2.0f, -3.0f, 1.0f};
  float out[4];
  GLMatrixArray::MultiplyVector(out, glm::value_ptr(a), v);
  const glm::vec4 expected = a * glm::vec4(1.0f, 2.0f, -3.0f, 1.0f);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[i], expected[i], 1e-5f);
}

TEST(GLMatrixArrayTest, RotationsAndProjectionMatchGlm) {
  struct Axis {
    float x, y, z;
  } axes[] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0.3f, -0.5f, 0.8f}, {2, 2, 1}};
  // The last two axes are not of unit length, (2, 2, 1) having length 3. GLM normalises the axis,
  // so the array functions must give the same rotation as for the unit axis.
  for (const Axis& axis : axes) {
    float m[16];
    // The array functions take degrees and GLM takes radians, hence the conversion on the expected
    // side only.
    GLMatrixArray::SetRotate(m, 0, 35.0f, axis.x, axis.y, axis.z);
    ExpectNear(m, glm::rotate(glm::mat4(1.0f), glm::radians(35.0f), glm::vec3(axis.x, axis.y, axis.z)));
    GLMatrixArray::Copy(glm::value_ptr(Sample()), m);
    GLMatrixArray::Rotate(m, 0, -20.0f, axis.x, axis.y, axis.z);
    ExpectNear(m, glm::rotate(Sample(), glm::radians(-20.0f), glm::vec3(axis.x, axis.y, axis.z)), 1e-4f);
  }
  // (0, 0, 2) takes the general path and gives the z rotation.
  float z1[16], z2[16];
  GLMatrixArray::SetRotate(z1, 0, 50.0f, 0, 0, 1);
  GLMatrixArray::SetRotate(z2, 0, 50.0f, 0, 0, 2);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(z1[i], z2[i], 1e-6f);

  float p[16];
  // The angle is the vertical field of view: element 5 is 1 / tan(30 degrees) = 1.732, and element
  // 0 is that over the aspect, 1.155.
  GLMatrixArray::Perspective(p, 0, 60.0f, 1.5f, 1.0f, 500.0f);
  ExpectNear(p, glm::perspective(glm::radians(60.0f), 1.5f, 1.0f, 500.0f));

  float sky[16];
  GLMatrixArray::CopyWithoutTranslation(glm::value_ptr(Sample()), sky);
  glm::mat4 rotationOnly = Sample();
  // Column 3 becomes (0, 0, 0, 1) and the bottom row is cleared too, which drops the 0.25 set in
  // Sample. The scale stays, as it is part of the upper 3x3 block.
  rotationOnly[3] = glm::vec4(0, 0, 0, 1);
  rotationOnly[0][3] = rotationOnly[1][3] = rotationOnly[2][3] = 0.0f;
  ExpectNear(sky, rotationOnly);
}

TEST(GLMatrixArrayTest, InvertMatchesGlmAndRefusesSingularMatrices) {
  // Offset 4 makes the inverse fill elements 4 to 19 exactly; the 7s before it reveal a write that
  // ignores the offset.
  float inverse[20];
  for (float& f : inverse) f = 7.0f;
  ASSERT_TRUE(GLMatrixArray::Invert(inverse, 4, glm::value_ptr(Sample()), 0));
  ExpectNear(inverse + 4, glm::inverse(Sample()), 1e-4f);
  EXPECT_EQ(inverse[0], 7.0f);

  glm::mat4 singular = Sample();
  // Indices are [column][row], so this clears one row across all four columns. Every term of the
  // determinant has a factor from that row, which makes it exactly zero.
  singular[0][2] = singular[1][2] = singular[2][2] = singular[3][2] = 0.0f;  // row 2 all zero
  float untouched[16];
  for (float& f : untouched) f = 3.0f;
  EXPECT_FALSE(GLMatrixArray::Invert(untouched, 0, glm::value_ptr(singular), 0));
  for (float f : untouched) EXPECT_EQ(f, 3.0f);
}

}  // namespace

namespace {

TEST(GLMatrixArrayTest, IdentityOrthoScaleAndLookAtMatchGlm) {
  // At an offset, with the elements around it left alone.
  float buffer[20];
  for (float& f : buffer) f = 7.0f;
  // The matrix covers elements 2 to 17, leaving two guard values on either side.
  GLMatrixArray::SetIdentity(buffer, 2);
  ExpectNear(buffer + 2, glm::mat4(1.0f));
  EXPECT_EQ(buffer[0], 7.0f);
  EXPECT_EQ(buffer[19], 7.0f);

  float o[16];
  // Filled with a nonzero value so that an element Ortho fails to set, the zeros included, is
  // noticed.
  for (float& f : o) f = 3.0f;
  // Bottom above top flips y: element 5 is 2 / (0 - 512), a negative scale. The off-centre x range
  // gives element 12 = -(6 - 2) / 8 = -0.5.
  GLMatrixArray::Ortho(o, 0, -2.0f, 6.0f, 512.0f, 0.0f, -100.0f, 100.0f);
  ExpectNear(o, glm::ortho(-2.0f, 6.0f, 512.0f, 0.0f, -100.0f, 100.0f));

  const glm::mat4 a = Sample();
  float s[16];
  GLMatrixArray::Copy(glm::value_ptr(a), s);
  // Scales columns 0 to 2 whole, bottom row included: the 0.25 in column 0 becomes 0.5.
  GLMatrixArray::Scale(s, 0, 2.0f, -0.5f, 3.0f);
  ExpectNear(s, glm::scale(a, glm::vec3(2.0f, -0.5f, 3.0f)));

  struct View {
    glm::vec3 eye, centre, up;
  };
  const View views[] = {
      {{0.0f, 0.0f, 5.0f}, {0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}},
      {{3.0f, -4.0f, 12.0f}, {1.0f, 2.0f, -1.0f}, {0.2f, 0.9f, 0.1f}},
      {{-7.0f, 1.0f, 0.5f}, {4.0f, 4.0f, 4.0f}, {0.0f, 0.0f, 2.0f}},  // up not of unit length
  };
  // The first view needs no rotation and only moves z by -5. The other two have an up vector that
  // is not perpendicular to the view, so it must be made so.
  for (const View& v : views) {
    float l[16];
    GLMatrixArray::LookAt(l, 0, v.eye.x, v.eye.y, v.eye.z, v.centre.x, v.centre.y, v.centre.z, v.up.x, v.up.y, v.up.z);
    ExpectNear(l, glm::lookAt(v.eye, v.centre, v.up), 1e-4f);
  }
}

TEST(GLMatrixArrayTest, DegenerateOrthoAndLookAtLeaveTheMatrixAlone) {
  // No projection or view exists; dividing would fill the matrix with
  // infinities and NaNs.
  float m[16];
  // All five calls share this matrix, so the loop at the end catches a write by any one of them.
  for (float& f : m) f = 5.0f;
  GLMatrixArray::Ortho(m, 0, 1.0f, 1.0f, 0.0f, 10.0f, -1.0f, 1.0f);
  GLMatrixArray::Ortho(m, 0, 0.0f, 10.0f, 2.0f, 2.0f, -1.0f, 1.0f);
  GLMatrixArray::Ortho(m, 0, 0.0f, 10.0f, 0.0f, 10.0f, 3.0f, 3.0f);
  GLMatrixArray::LookAt(m, 0, 1.0f, 2.0f, 3.0f, 1.0f, 2.0f, 3.0f, 0.0f, 1.0f, 0.0f);  // eye on centre
  GLMatrixArray::LookAt(m, 0, 0.0f, 0.0f, 0.0f, 0.0f, 4.0f, 0.0f, 0.0f, 1.0f, 0.0f);  // up along the view
  for (float f : m) EXPECT_EQ(f, 5.0f);
}

}  // namespace
