// RemoteTarget in a build without libiscsi: no session can be made. The
// machine-file loader checks Supported() first and refuses a real target
// with a clear error instead.
#include "remote_target.h"

namespace tlx::sim {

struct RemoteTarget::Session {};

bool RemoteTarget::Supported() {
  return false;
}

RemoteTarget::RemoteTarget(std::string url) : url_(std::move(url)) {}

RemoteTarget::~RemoteTarget() = default;

std::shared_ptr<RemoteTarget> RemoteTarget::Connect(const std::string& url,
                                                    std::chrono::milliseconds) {
  std::shared_ptr<RemoteTarget> target(new RemoteTarget(url));
  target->loginError_ = "this simulator was built without iSCSI support (libiscsi)";
  return target;
}

RemoteReply RemoteTarget::Execute(const std::uint8_t*, std::size_t, DataDirection, std::size_t,
                                  const std::uint8_t*, std::chrono::milliseconds) {
  return {};
}

}  // namespace tlx::sim
