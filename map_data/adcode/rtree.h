// A Guttman R-tree with quadratic node splitting: axis-aligned rectangles
// with a datum each, searched by overlap. The administrative-code parsers
// index rectangles of grid cells (column and row units) with it; a tree is
// built once and then only read, so it has no lock.
//
// Nodes hold up to 8 branches; a split leaves at least 4 in each node.
// Rectangles are inclusive on both ends; two rectangles overlap when, on
// every axis, each one's min is at most the other's max (a shared edge
// counts). Areas are the rectangle's spherical volume, r^2 * pi with r^2 the
// sum of the squared half extents, computed in ElemTypeReal.
#pragma once

#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

namespace adcode {

template <typename DataType, typename ElemType, int NumDims, typename ElemTypeReal>
class RTree {
 public:
  static constexpr int kMaxNodes = 8;
  static constexpr int kMinNodes = 4;

  RTree() : root_(newNode(0)) {}
  RTree(const RTree&) = delete;
  RTree& operator=(const RTree&) = delete;

  void Insert(const ElemType min[NumDims], const ElemType max[NumDims], const DataType& data) {
    Branch branch;
    for (int axis = 0; axis < NumDims; ++axis) {
      branch.rect.min[axis] = min[axis];
      branch.rect.max[axis] = max[axis];
    }
    branch.data = data;
    insertRect(std::move(branch), 0);
  }

  // Calls `callback(datum)` for every stored rectangle overlapping the
  // query, in branch order; a callback answering false stops the search.
  // Returns the number of data found (the stopping one included).
  template <typename Callback>
  int32_t Search(const ElemType min[NumDims], const ElemType max[NumDims], Callback&& callback) const {
    Rect query;
    for (int axis = 0; axis < NumDims; ++axis) {
      query.min[axis] = min[axis];
      query.max[axis] = max[axis];
    }
    int32_t found = 0;
    search(root_.get(), query, &found, callback);
    return found;
  }

  // Empties the tree (a fresh leaf as root).
  void RemoveAll() { root_ = newNode(0); }

  // Levels above the leaves (0 while the root is a leaf).
  int32_t Height() const { return root_->level; }
  // Branch counts of the leaves, left to right.
  void LeafCounts(std::vector<int32_t>* counts) const { leafCounts(root_.get(), counts); }

 private:
  struct Rect {
    ElemType min[NumDims];
    ElemType max[NumDims];
  };
  struct Node;
  struct Branch {
    Rect rect{};
    std::unique_ptr<Node> child;  // inner nodes
    DataType data{};              // leaves
  };
  struct Node {
    int count = 0;
    int level = -1;
    Branch branches[kMaxNodes];
  };
  // The 9 branches of a split and their partition.
  struct Partition {
    Branch buffer[kMaxNodes + 1];
    int group[kMaxNodes + 1];
    int count[2] = {0, 0};
    Rect cover[2];
    ElemTypeReal area[2] = {0, 0};
    ElemTypeReal branchArea[kMaxNodes + 1];
    Rect coverAll;
    ElemTypeReal coverAllArea = 0;
  };

  static constexpr ElemTypeReal kUnitSphereVolume = static_cast<ElemTypeReal>(3.1415927);

  static std::unique_ptr<Node> newNode(int level) {
    std::unique_ptr<Node> node = std::make_unique<Node>();
    node->level = level;
    return node;
  }

  static bool overlap(const Rect& a, const Rect& b) {
    for (int axis = 0; axis < NumDims; ++axis) {
      if (a.min[axis] > b.max[axis] || b.min[axis] > a.max[axis]) return false;
    }
    return true;
  }

  static Rect combine(const Rect& a, const Rect& b) {
    Rect out;
    for (int axis = 0; axis < NumDims; ++axis) {
      out.min[axis] = a.min[axis] < b.min[axis] ? a.min[axis] : b.min[axis];
      out.max[axis] = a.max[axis] > b.max[axis] ? a.max[axis] : b.max[axis];
    }
    return out;
  }

  static ElemTypeReal volume(const Rect& rect) {
    ElemTypeReal sumOfSquares = 0;
    for (int axis = 0; axis < NumDims; ++axis) {
      const ElemTypeReal half =
          (static_cast<ElemTypeReal>(rect.max[axis]) - static_cast<ElemTypeReal>(rect.min[axis])) *
          static_cast<ElemTypeReal>(0.5);
      sumOfSquares += half * half;
    }
    return sumOfSquares * kUnitSphereVolume;
  }

  static Rect nodeCover(const Node* node) {
    Rect out = node->branches[0].rect;
    for (int i = 1; i < node->count; ++i) out = combine(out, node->branches[i].rect);
    return out;
  }

  template <typename Callback>
  static bool search(const Node* node, const Rect& query, int32_t* found, Callback& callback) {
    const bool leaf = node->level == 0;
    for (int i = 0; i < node->count; ++i) {
      const Branch& branch = node->branches[i];
      if (!overlap(query, branch.rect)) continue;
      if (!leaf) {
        if (!search(branch.child.get(), query, found, callback)) return false;
      } else {
        ++*found;
        if (!callback(branch.data)) return false;
      }
    }
    return true;
  }

  static void leafCounts(const Node* node, std::vector<int32_t>* counts) {
    if (node->level == 0) {
      counts->push_back(node->count);
      return;
    }
    for (int i = 0; i < node->count; ++i) leafCounts(node->branches[i].child.get(), counts);
  }

  // The branch needing the least growth to cover `rect`; ties go to the
  // smaller branch, then to the first.
  static int pickBranch(const Rect& rect, const Node* node) {
    int best = 0;
    bool first = true;
    ElemTypeReal bestIncrease = 0;
    ElemTypeReal bestArea = 0;
    for (int i = 0; i < node->count; ++i) {
      const ElemTypeReal area = volume(node->branches[i].rect);
      const ElemTypeReal increase = volume(combine(rect, node->branches[i].rect)) - area;
      if (first || increase < bestIncrease || (increase == bestIncrease && area < bestArea)) {
        best = i;
        bestIncrease = increase;
        bestArea = area;
        first = false;
      }
    }
    return best;
  }

  // Adds a branch to a node; when the node is full, splits it and returns
  // the new sibling in *sibling (true).
  static bool addBranch(Branch&& branch, Node* node, std::unique_ptr<Node>* sibling) {
    if (node->count < kMaxNodes) {
      node->branches[node->count++] = std::move(branch);
      return false;
    }
    splitNode(node, std::move(branch), sibling);
    return true;
  }

  static bool insertRec(Branch&& branch, Node* node, std::unique_ptr<Node>* sibling, int level) {
    if (node->level > level) {
      const int index = pickBranch(branch.rect, node);
      Node* child = node->branches[index].child.get();
      const Rect rect = branch.rect;
      std::unique_ptr<Node> otherNode;
      if (!insertRec(std::move(branch), child, &otherNode, level)) {
        node->branches[index].rect = combine(rect, node->branches[index].rect);
        return false;
      }
      node->branches[index].rect = nodeCover(child);
      Branch added;
      added.rect = nodeCover(otherNode.get());
      added.child = std::move(otherNode);
      return addBranch(std::move(added), node, sibling);
    }
    return addBranch(std::move(branch), node, sibling);
  }

  void insertRect(Branch&& branch, int level) {
    std::unique_ptr<Node> sibling;
    if (!insertRec(std::move(branch), root_.get(), &sibling, level)) return;
    // The root was split: a new root one level higher over both halves.
    std::unique_ptr<Node> root = newNode(root_->level + 1);
    Branch left;
    left.rect = nodeCover(root_.get());
    left.child = std::move(root_);
    Branch right;
    right.rect = nodeCover(sibling.get());
    right.child = std::move(sibling);
    root->branches[0] = std::move(left);
    root->branches[1] = std::move(right);
    root->count = 2;
    root_ = std::move(root);
  }

  static void classify(int index, int group, Partition* p) {
    p->group[index] = group;
    if (p->count[group] == 0) {
      p->cover[group] = p->buffer[index].rect;
    } else {
      p->cover[group] = combine(p->buffer[index].rect, p->cover[group]);
    }
    p->area[group] = volume(p->cover[group]);
    ++p->count[group];
  }

  static void pickSeeds(Partition* p) {
    constexpr int total = kMaxNodes + 1;
    for (int i = 0; i < total; ++i) p->branchArea[i] = volume(p->buffer[i].rect);
    ElemTypeReal worst = -p->coverAllArea - 1;
    int seed0 = 0;
    int seed1 = 1;
    for (int i = 0; i < total - 1; ++i) {
      for (int j = i + 1; j < total; ++j) {
        const ElemTypeReal waste =
            volume(combine(p->buffer[i].rect, p->buffer[j].rect)) - p->branchArea[i] - p->branchArea[j];
        if (waste > worst) {
          worst = waste;
          seed0 = i;
          seed1 = j;
        }
      }
    }
    classify(seed0, 0, p);
    classify(seed1, 1, p);
  }

  static void choosePartition(Partition* p) {
    constexpr int total = kMaxNodes + 1;
    constexpr int limit = total - kMinNodes;
    for (int i = 0; i < total; ++i) p->group[i] = -1;
    pickSeeds(p);
    while (p->count[0] + p->count[1] < total && p->count[0] < limit && p->count[1] < limit) {
      ElemTypeReal biggestDiff = -1;
      int chosen = -1;
      int betterGroup = 0;
      for (int i = 0; i < total; ++i) {
        if (p->group[i] != -1) continue;
        const Rect& rect = p->buffer[i].rect;
        const ElemTypeReal growth0 = volume(combine(rect, p->cover[0])) - p->area[0];
        const ElemTypeReal growth1 = volume(combine(rect, p->cover[1])) - p->area[1];
        ElemTypeReal diff = growth1 - growth0;
        int group = 0;
        if (diff < 0) {
          group = 1;
          diff = -diff;
        }
        if (diff > biggestDiff) {
          biggestDiff = diff;
          chosen = i;
          betterGroup = group;
        } else if (diff == biggestDiff && p->count[group] < p->count[betterGroup]) {
          chosen = i;
          betterGroup = group;
        }
      }
      classify(chosen, betterGroup, p);
    }
    if (p->count[0] + p->count[1] < total) {
      const int group = p->count[0] >= limit ? 1 : 0;
      for (int i = 0; i < total; ++i) {
        if (p->group[i] == -1) classify(i, group, p);
      }
    }
  }

  static void splitNode(Node* node, Branch&& branch, std::unique_ptr<Node>* sibling) {
    constexpr int total = kMaxNodes + 1;
    std::unique_ptr<Partition> p = std::make_unique<Partition>();
    for (int i = 0; i < kMaxNodes; ++i) p->buffer[i] = std::move(node->branches[i]);
    p->buffer[kMaxNodes] = std::move(branch);
    p->coverAll = p->buffer[0].rect;
    for (int i = 1; i < total; ++i) p->coverAll = combine(p->coverAll, p->buffer[i].rect);
    p->coverAllArea = volume(p->coverAll);
    choosePartition(p.get());
    const int level = node->level;
    node->count = 0;
    *sibling = newNode(level);
    for (int i = 0; i < total; ++i) {
      Node* into = p->group[i] == 0 ? node : sibling->get();
      into->branches[into->count++] = std::move(p->buffer[i]);
    }
  }

  std::unique_ptr<Node> root_;
};

}  // namespace adcode
