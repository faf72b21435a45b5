// What a platform family keeps beyond its nodes, reached by the frame
// without knowing the families: state the nodes of one tree build share, and
// what CleanUpScsi and the library's last detach release. Each family defines
// its value in its own folder; families/family_table.cpp lists them.
#ifndef TLXSCAN_COMMON_FAMILY_HOOKS_H
#define TLXSCAN_COMMON_FAMILY_HOOKS_H

namespace tlx {

// Any hook may be null.
struct FamilyHooks {
  void (*beginBuild)();  // before the first node of a tree build
  void (*endBuild)();    // after its last, also when the build fails
  void (*cleanUp)();     // after CleanUpScsi released the tree
  void (*lastDetach)();  // when the library is going away
};

}  // namespace tlx

#endif  // TLXSCAN_COMMON_FAMILY_HOOKS_H
