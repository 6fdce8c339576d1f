// The smart-map label component of a view: the point labels of the
// smart-map scenes' label components, which the label collector takes in
// (two queries), restyles and tells when a collection is complete. The
// labels come from the source set on the label scene
// (LabelScene::SetSmartMapLabelSource).
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "glyph/label_base/label_style_context.h"

namespace veld {

// The view's smart-map label component as the label collector asks it.
class LabelSmartMapComponent {
 public:
  virtual ~LabelSmartMapComponent() = default;
  // The first and second label queries.
  virtual void QueryLabelsA(std::vector<BaseLabelItemRef>* out) = 0;
  virtual void QueryLabelsB(std::vector<BaseLabelItemRef>* out) = 0;
  virtual void Restyle(const LabelStyleContext& context) = 0;
  virtual void Finish() = 0;
};

// What the smart map gives the component: the label items of its scenes'
// label components.
class SmartMapLabelSource {
 public:
  virtual ~SmartMapLabelSource() = default;
  // Appends the labels of every label component (`shownOnly` false) or of
  // the shown ones only.
  virtual void AppendLabels(bool shownOnly, std::vector<BaseLabelItemRef>* out) = 0;
};

class SmartMapLabelComponent : public LabelSmartMapComponent {
 public:
  SmartMapLabelComponent() = default;
  // Null: no source, nothing is listed.
  explicit SmartMapLabelComponent(std::shared_ptr<SmartMapLabelSource> source) : m_source(std::move(source)) {}
  void SetSource(std::shared_ptr<SmartMapLabelSource> source) { m_source = std::move(source); }

  // Every scene's labels (first query) and the shown ones (second query),
  // appended to `out`.
  void QueryLabelsA(std::vector<BaseLabelItemRef>* out) override;
  void QueryLabelsB(std::vector<BaseLabelItemRef>* out) override;
  // Every label is given the context's style and marked prepared.
  void Restyle(const LabelStyleContext& context) override;
  // Drops the labels held since the last restyle.
  void Finish() override { m_scratch.clear(); }

 private:
  std::shared_ptr<SmartMapLabelSource> m_source;
  std::vector<BaseLabelItemRef> m_scratch;
};

}  // namespace veld
