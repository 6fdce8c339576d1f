#include "labels/scene/label_cull_visitor.h"

bool CZvLabelCullVisitor::DoVisit(vitrel::VisitorParameter*) { return false; }
