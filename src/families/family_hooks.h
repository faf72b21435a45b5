// What a platform family keeps beyond its nodes, reached by the frame
// without knowing the families: state the nodes of one tree build share, and
// what CleanUpScsi and the library's last detach release. The table of every
// family's hooks is family_table.cpp.
#ifndef TLXSCAN_FAMILIES_FAMILY_HOOKS_H
#define TLXSCAN_FAMILIES_FAMILY_HOOKS_H

namespace tlx {

struct FamilyHooks {
  void (*beginBuild)();  // before the first node of a tree build
  void (*endBuild)();    // after its last, also when the build fails
  void (*cleanUp)();     // after CleanUpScsi released the tree
  void (*lastDetach)();  // when the library is going away
};

// Every family's hooks, in the table's order; the ends in the reverse order.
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

#endif  // TLXSCAN_FAMILIES_FAMILY_HOOKS_H
