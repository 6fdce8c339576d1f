#include "map_base/core/config/view_component_context.h"

#include <gtest/gtest.h>

#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

using vitrel::SmartPtr;

struct View {
  View() {
    framework.Init();
    framework.GetStateMachine()->SetupEntries();
  }
  ~View() { framework.Uninit(); }
  int32_t ContextId() { return framework.GetStateMachine()->GetInt(vitrel::kIntStateComponentTable); }
  vitrel::Framework framework;
};

TEST(ViewComponentContextTest, ASecondViewOfOneConfigurationSharesTheContext) {
  View first;
  SmartPtr<vitrel::ComponentTable> context = maco::ObtainViewComponentContext(&first.framework);
  ASSERT_TRUE(context);
  EXPECT_TRUE(context->IsLocked());
  EXPECT_EQ(context->GetFramework(), &first.framework);
  const int32_t id = first.ContextId();
  EXPECT_NE(id, vitrel::kInvalidIndex);
  EXPECT_EQ(maco::FindViewComponentContext(id).Get(), context.Get());

  // The state names the context: the same view or another with that state
  // gets the same one.
  EXPECT_EQ(maco::ObtainViewComponentContext(&first.framework).Get(), context.Get());
  View second;
  second.framework.GetStateMachine()->SetInt(vitrel::kIntStateComponentTable, id);
  EXPECT_EQ(maco::ObtainViewComponentContext(&second.framework).Get(), context.Get());

  // A view without it gets its own.
  View third;
  SmartPtr<vitrel::ComponentTable> own = maco::ObtainViewComponentContext(&third.framework);
  EXPECT_NE(own.Get(), context.Get());
  EXPECT_NE(third.ContextId(), id);

  // A destroyed context leaves the registry; the next view makes a new one.
  context = nullptr;
  EXPECT_FALSE(maco::FindViewComponentContext(id));
  SmartPtr<vitrel::ComponentTable> fresh = maco::ObtainViewComponentContext(&second.framework);
  ASSERT_TRUE(fresh);
  EXPECT_NE(second.ContextId(), id);
  EXPECT_EQ(maco::ObtainViewComponentContext(nullptr), nullptr);
}

}  // namespace
