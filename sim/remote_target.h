// A real SCSI target behind a simulated unit: an iSCSI session on loopback
// that carries every CDB the unit receives to an independent target
// implementation and brings its answer back unchanged. Built with libiscsi
// when it is found (sim/iscsi/remote_target_iscsi.cpp); without it,
// `Supported()` is false and no session is ever made.
#ifndef TLXSCAN_SIM_REMOTE_TARGET_H
#define TLXSCAN_SIM_REMOTE_TARGET_H

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "machine.h"

namespace tlx::sim {

// What the target did with one CDB.
struct RemoteReply {
  bool answered = false;    // false: no answer within the time-out, or the session is gone
  std::uint8_t status = 0;  // SCSI status
  Bytes data;               // data-in the target sent (its residual already counted)
  Bytes sense;              // the sense data of a CHECK CONDITION, as the target sent them
};

enum class DataDirection { None, In, Out };

class RemoteTarget {
 public:
  // The longest a login or a command may take before the target counts as
  // not answering.
  static constexpr std::chrono::milliseconds kDefaultTimeout{2000};

  // Whether this build can reach iSCSI targets at all.
  static bool Supported();

  // Logs in to the target and logical unit of an "iscsi://host:port/iqn/lun"
  // URL, then clears the unit attention a target raises after a login or its
  // start, as a port driver does long before any program asks. A target that
  // does not let us log in within `timeout` gives a target that never answers
  // (`answeredAtLogin()` false); the reason is in `loginError()`.
  static std::shared_ptr<RemoteTarget> Connect(const std::string& url,
                                               std::chrono::milliseconds timeout = kDefaultTimeout);

  ~RemoteTarget();
  RemoteTarget(const RemoteTarget&) = delete;
  RemoteTarget& operator=(const RemoteTarget&) = delete;

  // Sends one CDB. A command that gets no answer within `timeout` ends the
  // session: from then on the target does not answer at all, at once.
  RemoteReply Execute(const std::uint8_t* cdb, std::size_t cdbLength, DataDirection direction,
                      std::size_t transferLength, const std::uint8_t* dataOut,
                      std::chrono::milliseconds timeout = kDefaultTimeout);

  const std::string& url() const { return url_; }
  bool answeredAtLogin() const { return answeredAtLogin_; }
  const std::string& loginError() const { return loginError_; }
  // The standard INQUIRY data (36 bytes asked for) read right after the login;
  // empty when the target did not answer.
  const Bytes& inquiry() const { return inquiry_; }

  struct Session;  // the transport's own state

 private:
  explicit RemoteTarget(std::string url);

  std::mutex mutex_;  // one command at a time on the session
  std::string url_;
  bool answeredAtLogin_ = false;
  std::string loginError_;
  Bytes inquiry_;
  std::unique_ptr<Session> session_;
};

// Whether an iSCSI URL names a portal on loopback (127.0.0.0/8, "localhost"
// or [::1]). Machine files may only reach targets on this machine.
bool IsLoopbackTargetUrl(const std::string& url);

}  // namespace tlx::sim

#endif  // TLXSCAN_SIM_REMOTE_TARGET_H
