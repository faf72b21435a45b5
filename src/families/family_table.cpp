// The families of this library and their hooks. A new family adds its
// hooks here, its case to common/family.h and its pointer to FamilyNode.
#include "families/family_table.h"

#include <iterator>

#include "aspi/aspi_family_hooks.h"
#include "common/family_hooks.h"
#include "ntport/nt_family_hooks.h"

namespace tlx {
namespace {

const FamilyHooks* const kFamilies[] = {&kNtFamilyHooks, &kAspiFamilyHooks};

template <typename Hook>
void EachFamily(Hook hook) {
  for (const FamilyHooks* family : kFamilies) {
    if (family->*hook) (family->*hook)();
  }
}

template <typename Hook>
void EachFamilyReversed(Hook hook) {
  for (auto it = std::rbegin(kFamilies); it != std::rend(kFamilies); ++it) {
    if ((*it)->*hook) ((*it)->*hook)();
  }
}

}  // namespace

void BeginFamilyBuilds() {
  EachFamily(&FamilyHooks::beginBuild);
}

void EndFamilyBuilds() {
  EachFamilyReversed(&FamilyHooks::endBuild);
}

void CleanUpFamilies() {
  EachFamily(&FamilyHooks::cleanUp);
}

void DetachFamilies() {
  EachFamily(&FamilyHooks::lastDetach);
}

}  // namespace tlx
