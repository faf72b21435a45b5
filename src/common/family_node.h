// What every node of the tree shares: the implementation of the family
// chosen when it is made, or the start values when there is none (an
// implementation that cannot be allocated leaves the node absent). The
// node's own state (roll-up, caches, last reported value, record image) stays
// in the node.
#ifndef TLXSCAN_COMMON_FAMILY_NODE_H
#define TLXSCAN_COMMON_FAMILY_NODE_H

#include <memory>
#include <new>

#include "common/family.h"

namespace tlx {

template <typename Attrs, typename Nt, typename Aspi>
class FamilyNode {
 public:
  // Asks the family, then calls the one maker for it: each returns a new
  // (std::nothrow) implementation or null.
  template <typename MakeNt, typename MakeAspi>
  FamilyNode(MakeNt makeNt, MakeAspi makeAspi) {
    switch (ChooseFamily()) {
      case Family::kNt:
        nt_.reset(makeNt());
        if (nt_) attributes_ = &nt_->Attributes();
        break;
      case Family::kAspi:
        aspi_.reset(makeAspi());
        if (aspi_) attributes_ = &aspi_->Attributes();
        break;
    }
  }
  FamilyNode(const FamilyNode&) = delete;
  FamilyNode& operator=(const FamilyNode&) = delete;

  // Frees the implementation and with it the children it owns.
  void Destroy() {
    attributes_ = &kStartValues;
    nt_.reset();
    aspi_.reset();
  }

  const Attrs& Attributes() const { return *attributes_; }

  // `call(implementation)`, or `otherwise` without one.
  template <typename Call, typename Result>
  Result Visit(Call call, Result otherwise) {
    if (nt_) return call(*nt_);
    if (aspi_) return call(*aspi_);
    return otherwise;
  }

 private:
  static inline const Attrs kStartValues{};

  std::unique_ptr<Nt> nt_;
  std::unique_ptr<Aspi> aspi_;
  const Attrs* attributes_ = &kStartValues;
};

}  // namespace tlx

#endif  // TLXSCAN_COMMON_FAMILY_NODE_H
