#include "ntport/nt_family_hooks.h"

#include <optional>

#include "ntport/build_cache.h"

namespace tlx {
namespace {

// Builds run under the registry lock, one at a time.
std::optional<BuildCacheScope> buildCache;

void BeginBuild() {
  buildCache.emplace();
}

void EndBuild() {
  buildCache.reset();
}

}  // namespace

const FamilyHooks kNtFamilyHooks{&BeginBuild, &EndBuild, nullptr, nullptr};

}  // namespace tlx
