// Every family's hooks (common/family_hooks.h), run for the frame in the
// table's order; the ends in the reverse order.
#ifndef TLXSCAN_FAMILIES_FAMILY_TABLE_H
#define TLXSCAN_FAMILIES_FAMILY_TABLE_H

namespace tlx {

void BeginFamilyBuilds();
void EndFamilyBuilds();
void CleanUpFamilies();
void DetachFamilies();

// Begins every family's build for its lifetime.
class FamilyBuildScope {
 public:
  FamilyBuildScope() { BeginFamilyBuilds(); }
  ~FamilyBuildScope() { EndFamilyBuilds(); }
  FamilyBuildScope(const FamilyBuildScope&) = delete;
  FamilyBuildScope& operator=(const FamilyBuildScope&) = delete;
};

}  // namespace tlx

#endif  // TLXSCAN_FAMILIES_FAMILY_TABLE_H
