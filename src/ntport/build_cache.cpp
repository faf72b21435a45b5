/*
 * Keeps driver answers in maps keyed by port or drive number, and publishes the cache of the
 * running build through one file-wide pointer. Searches get it from ActiveBuildCache and must
 * handle null, which they see outside a BuildCacheScope.
 */
#include "ntport/build_cache.h"

#include <cstring>

namespace tlx {
namespace {

// Set and cleared under the registry lock, read only by the build it serves.
BuildCache* active = nullptr;

}  // namespace

const InquiryDataReply* BuildCache::PortInquiry(std::uint8_t port) const {
  const auto found = ports_.find(port);
  // Map entries do not move when others are added, so the pointer holds until the scope ends.
  return found == ports_.end() ? nullptr : &found->second;
}

void BuildCache::KeepPortInquiry(std::uint8_t port, const std::uint8_t* data,
                                 std::uint32_t returned) {
  InquiryDataReply& reply = ports_[port];
  // The length is cut to the reply's own array, so the copy below cannot run past it.
  reply.returned =
      returned < reply.data.size() ? returned : static_cast<std::uint32_t>(reply.data.size());
  std::memcpy(reply.data.data(), data, reply.returned);
}

std::optional<bool> BuildCache::PortIsIdeChannel(std::uint8_t port) const {
  const auto found = ideChannels_.find(port);
  // No value means not asked yet, which differs from a kept false.
  if (found == ideChannels_.end()) return std::nullopt;
  return found->second;
}

void BuildCache::KeepPortIsIdeChannel(std::uint8_t port, bool ide) {
  ideChannels_[port] = ide;
}

const DriveAddress* BuildCache::PhysicalDrive(unsigned number) const {
  const auto found = drives_.find(number);
  return found == drives_.end() ? nullptr : &found->second;
}

void BuildCache::KeepPhysicalDrive(unsigned number, const DriveAddress& address) {
  drives_[number] = address;
}

BuildCache* ActiveBuildCache() {
  return active;
}

BuildCacheScope::BuildCacheScope() {
  active = &cache_;
}

BuildCacheScope::~BuildCacheScope() {
  active = nullptr;
}

}  // namespace tlx
