/*
 * Prints what the player builds for frame 30 of shapes.json: the root's children, the draw objects
 * of those with type 4, and one pixel of the result. Only the set-up steps are asserted, so the
 * printed values can't fail the test.
 */
#include <gtest/gtest.h>
#include "lottie/lottie_layers.h"
#include "lottie/tests/lottie_frame_support.h"
namespace orvo { namespace lottie {
TEST(LottieDbg, Dbg) {
  FrameContext c; ASSERT_TRUE(c.Open(3, vitrel::kRenderSystemGLES3));
  auto player = LoadPlayer(LottieTestFile("shapes.json"));
  ASSERT_NE(player, nullptr);
  DrawFrame(&c, player.get(), 30);
  CompositionLayer* root = player->rootComposition();
  ASSERT_NE(root, nullptr);
  printf("children %zu frame %d display %d\n", root->children().size(), player->getState().currentFrame, player->getDisplayFrame());
  for (auto& l : root->children()) {
    printf("layer %s type %d recorded %d cached %zu\n", l->model().name.c_str(), l->model().type, l->hasRecorded(30), l->cachedFrameCount());
    if (l->model().type == 4) {
      auto* s = static_cast<ShapeLayer*>(l.get());
      const DrawList* list = s->frameObjects(30);
      printf("  objs %zu contents %zu\n", list ? list->size() : 0, s->contentGroup()->contents().size());
      if (list) for (auto& o : *list) printf("   kind %d verts %u cmds %d alpha %f col %d %d %d %d\n", o->drawKind(), o->vertexCount(), o->lastCommandCount(), o->style().alpha, o->style().color.a, o->style().color.r,o->style().color.g,o->style().color.b);
    }
  }
  // The index takes rows of 256 pixels at four bytes each: column 80 of row 70 starts at byte (70
  // * 256 + 80) * 4 = 72000.
  auto px = c.Pixels();
  printf("px %d %d %d %d\n", px[(70*256+80)*4], px[(70*256+80)*4+1], px[(70*256+80)*4+2], px[(70*256+80)*4+3]);
  c.Close();
}
}}
