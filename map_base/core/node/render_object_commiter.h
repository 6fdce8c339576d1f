// The object through which layout code commits render objects: bound to a
// layout parameter (the object joins the layout pass) or to a framework (the
// object goes straight into the framework's default render-queue set,
// stamped with the frame's depth base). The updating committer also keeps a
// list of objects to update once per frame.
#pragma once

#include "render/base/ref_counted.h"
#include "render/scene/renderer.h"

namespace vitrel {

class Framework;
class LayoutParameter;
class RefQueueSet;
class UpdateItem;
class UpdateList;

class RenderObjectCommiter {
 public:
  explicit RenderObjectCommiter(Framework* framework) : framework_(framework) {}
  explicit RenderObjectCommiter(LayoutParameter* layout_parameter) : layout_parameter_(layout_parameter) {}
  virtual ~RenderObjectCommiter() {}
  RenderObjectCommiter(const RenderObjectCommiter&) = delete;
  RenderObjectCommiter& operator=(const RenderObjectCommiter&) = delete;

  // With a layout parameter: hands the object to it. Otherwise, with a
  // framework: queues it in the framework's default render-queue set. With
  // neither (or a null object) commits nothing and answers false.
  virtual bool Commit(Renderer* render_object);
  // Base: nothing.
  virtual void AddUpdate(UpdateItem* object) { (void)object; }

  Framework* GetFramework() const { return framework_; }
  LayoutParameter* GetLayoutParameter() const { return layout_parameter_; }

 private:
  Framework* framework_ = nullptr;
  LayoutParameter* layout_parameter_ = nullptr;
};

}  // namespace vitrel

namespace maco {

// A committer that pushes every object into one render-queue set (not the
// framework's default one); commits nothing without a set.
class QueueSetCommitter : public vitrel::RenderObjectCommiter {
 public:
  QueueSetCommitter(vitrel::Framework* framework, vitrel::RefQueueSet* set)
      : vitrel::RenderObjectCommiter(framework), set_(set) {}
  bool Commit(vitrel::Renderer* renderer) override;

 private:
  vitrel::RefQueueSet* set_;
};

// A committer that also adds objects once to an update list.
class UpdatingCommiter : public vitrel::RenderObjectCommiter {
 public:
  UpdatingCommiter(vitrel::LayoutParameter* layout_parameter, vitrel::UpdateList* update_list);
  UpdatingCommiter(vitrel::Framework* framework, vitrel::UpdateList* update_list);
  ~UpdatingCommiter() override;

  // Adds `object` to the update list unless it is already there (the list
  // takes a reference); nothing without a list or for null.
  void AddUpdate(vitrel::UpdateItem* object) override;

  vitrel::UpdateList* GetUpdateList() const { return update_list_.Get(); }

 private:
  vitrel::SmartPtr<vitrel::UpdateList> update_list_;
};

}  // namespace maco
