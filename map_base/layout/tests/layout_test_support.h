// A started framework with its core user parameters, component table and
// style object registry, for the layout tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "map_base/param/core_user_parameter.h"
#include "map_base/param/light_style_controler.h"
#include "render/base/state_machine.h"
#include "render/framework/component_table.h"
#include "render/framework/framework.h"

namespace layout_test {

// Members are destroyed in reverse order, so lights_ and components_ drop their references before
// framework_ itself goes.
class ViewFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT here leaves SetUp at once, and gtest then skips the test body but still runs
    // TearDown, possibly with params_ null.
    ASSERT_TRUE(framework_.Init());
    states()->SetupEntries();
    framework_.Start();
    params_ = std::make_unique<CoreUserParameter>(&framework_);
    ASSERT_TRUE(params_->InstallCullServices());
    components_ = vitrel::MakeSmart<vitrel::ComponentTable>(true);
    components_->Attach(&framework_);
    // The parameters get raw pointers, while the fixture keeps its own references in components_
    // and lights_.
    params_->SetComponentTable(1, components_.Get());
    lights_ = vitrel::MakeSmart<maco::LightStyleControler>();
    params_->SetLightStyleControler(lights_.Get());
  }
  void TearDown() override {
    // params_ was built on the framework's address, so it goes before the framework stops.
    params_.reset();
    framework_.Stop();
    framework_.Uninit();
  }

  vitrel::StateMachine* states() { return framework_.GetStateMachine(); }

  vitrel::Framework framework_;
  std::unique_ptr<CoreUserParameter> params_;
  vitrel::SmartPtr<vitrel::ComponentTable> components_;
  vitrel::SmartPtr<maco::LightStyleControler> lights_;
};

}  // namespace layout_test
