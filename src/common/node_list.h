// The owning child lists of the tree: nodes in discovery order, kept only when
// their implementation found what it stands for, destroyed head first.
#ifndef TLXSCAN_COMMON_NODE_LIST_H
#define TLXSCAN_COMMON_NODE_LIST_H

#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace tlx {

template <typename Node>
using NodeList = std::vector<std::unique_ptr<Node>>;

// Constructs a node (its whole discovery runs in the constructor) and keeps
// it when it reports present; otherwise destroys it at once and gives null. A
// node that cannot be allocated is not present either.
//
// Kept as it is: a child that cannot be allocated is left out and discovery
// goes on, so an allocation failure gives a truncated tree, not an error.
template <typename Node, typename... Args>
std::unique_ptr<Node> MakeIfPresent(Args&&... args) {
  std::unique_ptr<Node> node(new (std::nothrow) Node(std::forward<Args>(args)...));
  if (node && !node->IsPresent()) {
    node->Destroy();
    node.reset();
  }
  return node;
}

// The same, appending a present node to `list`.
template <typename Node, typename... Args>
void AppendIfPresent(NodeList<Node>& list, Args&&... args) {
  if (std::unique_ptr<Node> node = MakeIfPresent<Node>(std::forward<Args>(args)...)) {
    list.push_back(std::move(node));
  }
}

// Destroys and frees the nodes head first, each after it has left the list.
template <typename Node>
void DestroyHeadFirst(NodeList<Node>& list) {
  for (std::unique_ptr<Node>& entry : list) {
    std::unique_ptr<Node> node = std::move(entry);
    if (node) node->Destroy();
  }
  list.clear();
}

}  // namespace tlx

#endif  // TLXSCAN_COMMON_NODE_LIST_H
