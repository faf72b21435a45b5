// The iSCSI transport of RemoteTarget, over libiscsi's asynchronous API: each
// login and command is driven with poll() up to a deadline, so a target that
// stops answering costs one time-out and never blocks for good.
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "remote_target.h"

extern "C" {
#include <iscsi/iscsi.h>
#include <iscsi/scsi-lowlevel.h>
}

namespace tlx::sim {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kInitiatorName = "iqn.2026-12.test.tlxscan:simulator";
constexpr std::uint8_t kTestUnitReady[6] = {0x00, 0, 0, 0, 0, 0};
constexpr std::uint8_t kStandardInquiry[6] = {0x12, 0, 0, 0, 36, 0};
constexpr std::uint8_t kSenseKeyUnitAttention = 0x06;
// A target may queue several unit attentions (power on, then parameters
// changed ...); each TEST UNIT READY reports one of them.
constexpr int kMostUnitAttentions = 8;

// Where one asynchronous call stands; its callback fills it in.
struct Completion {
  bool done = false;
  int status = 0;
  scsi_task* task = nullptr;
};

void OnConnect(iscsi_context*, int status, void*, void* privateData) {
  auto* completion = static_cast<Completion*>(privateData);
  completion->done = true;
  completion->status = status;
}

void OnCommand(iscsi_context*, int status, void* commandData, void* privateData) {
  auto* completion = static_cast<Completion*>(privateData);
  completion->done = true;
  completion->status = status;
  completion->task = static_cast<scsi_task*>(commandData);
}

}  // namespace

struct RemoteTarget::Session {
  iscsi_context* context = nullptr;
  int lun = 0;
  // The connection's callback runs again when the connection drops, so its
  // state (and the login's) lives as long as the context.
  Completion connected;
  Completion login;

  ~Session() {
    if (context) iscsi_destroy_context(context);
  }

  // Services the context until `completion` is done; false at the deadline
  // or when the connection fails.
  bool Drive(const Completion& completion, Clock::time_point deadline) {
    while (!completion.done) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      if (left <= 0) return false;
      pollfd fd{};
      fd.fd = iscsi_get_fd(context);
      fd.events = static_cast<short>(iscsi_which_events(context));
      if (fd.fd < 0) return false;
      // No events wanted: libiscsi is between reconnect attempts, which we
      // never ask for. Treat it as a lost connection.
      if (fd.events == 0) return false;
      const int ready = poll(&fd, 1, static_cast<int>(left > 100 ? 100 : left));
      if (ready < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      if (iscsi_service(context, ready == 0 ? 0 : fd.revents) < 0) return false;
    }
    return true;
  }
};

bool RemoteTarget::Supported() {
  return true;
}

RemoteTarget::RemoteTarget(std::string url) : url_(std::move(url)) {}

RemoteTarget::~RemoteTarget() = default;

std::shared_ptr<RemoteTarget> RemoteTarget::Connect(const std::string& url,
                                                    std::chrono::milliseconds timeout) {
  std::shared_ptr<RemoteTarget> target(new RemoteTarget(url));
  auto session = std::make_unique<Session>();
  session->context = iscsi_create_context(kInitiatorName);
  if (!session->context) {
    target->loginError_ = "cannot create an iSCSI context";
    return target;
  }
  iscsi_url* parsed = iscsi_parse_full_url(session->context, url.c_str());
  if (!parsed) {
    target->loginError_ = iscsi_get_error(session->context);
    return target;
  }
  const std::string portal = parsed->portal;
  session->lun = parsed->lun;
  iscsi_set_targetname(session->context, parsed->target);
  iscsi_destroy_url(parsed);
  iscsi_set_session_type(session->context, ISCSI_SESSION_NORMAL);
  iscsi_set_header_digest(session->context, ISCSI_HEADER_DIGEST_NONE);
  // A lost session stays lost: the unit then does not answer, as a unit
  // that drops off the bus does not.
  iscsi_set_noautoreconnect(session->context, 1);

  // The connection, then the login, each as its own step: libiscsi's
  // combined connect keeps state that only its callback frees, which a
  // time-out never reaches. Neither step sends TEST UNIT READY, so the unit
  // attention is still there to be cleared below, explicitly.
  const auto deadline = Clock::now() + timeout;
  const Completion& connected = session->connected;
  const bool loggedIn =
      iscsi_connect_async(session->context, portal.c_str(), OnConnect, &session->connected) == 0 &&
      session->Drive(connected, deadline) && connected.status == SCSI_STATUS_GOOD &&
      iscsi_login_async(session->context, OnConnect, &session->login) == 0 &&
      session->Drive(session->login, deadline) && session->login.status == SCSI_STATUS_GOOD;
  if (!loggedIn) {
    const char* why = iscsi_get_error(session->context);
    const bool answered = session->login.done || (connected.done && connected.status != 0);
    target->loginError_ = answered ? (why && *why ? why : "login refused")
                                   : "no answer to the login within the time-out";
    return target;
  }
  target->session_ = std::move(session);
  target->answeredAtLogin_ = true;

  for (int i = 0; i < kMostUnitAttentions; ++i) {
    const RemoteReply reply = target->Execute(kTestUnitReady, sizeof kTestUnitReady,
                                              DataDirection::None, 0, nullptr, timeout);
    if (!reply.answered || reply.status != SCSI_STATUS_CHECK_CONDITION || reply.sense.size() < 3)
      break;
    // Fixed format keeps the sense key in byte 2, descriptor format in byte 1.
    const bool descriptor = (reply.sense[0] & 0x7F) >= 0x72;
    const std::uint8_t key = (descriptor ? reply.sense[1] : reply.sense[2]) & 0x0F;
    if (key != kSenseKeyUnitAttention) break;
  }
  const RemoteReply inquiry = target->Execute(kStandardInquiry, sizeof kStandardInquiry,
                                              DataDirection::In, 36, nullptr, timeout);
  if (!inquiry.answered || inquiry.status != SCSI_STATUS_GOOD) {
    target->answeredAtLogin_ = false;
    target->loginError_ = "no answer to INQUIRY after the login";
    target->session_.reset();
    return target;
  }
  target->inquiry_ = inquiry.data;
  return target;
}

RemoteReply RemoteTarget::Execute(const std::uint8_t* cdb, std::size_t cdbLength,
                                  DataDirection direction, std::size_t transferLength,
                                  const std::uint8_t* dataOut, std::chrono::milliseconds timeout) {
  std::lock_guard<std::mutex> lock(mutex_);
  RemoteReply reply;
  if (!session_ || cdb == nullptr || cdbLength == 0 || cdbLength > SCSI_CDB_MAX_SIZE) return reply;

  std::vector<unsigned char> bytes(cdb, cdb + cdbLength);
  const int xferDir = direction == DataDirection::In    ? SCSI_XFER_READ
                      : direction == DataDirection::Out ? SCSI_XFER_WRITE
                                                        : SCSI_XFER_NONE;
  const int expected = direction == DataDirection::None ? 0 : static_cast<int>(transferLength);
  scsi_task* task = scsi_create_task(static_cast<int>(cdbLength), bytes.data(), xferDir, expected);
  if (!task) return reply;

  std::vector<unsigned char> out;
  iscsi_data data{};
  if (direction == DataDirection::Out && dataOut != nullptr && transferLength > 0) {
    out.assign(dataOut, dataOut + transferLength);
    data.size = out.size();
    data.data = out.data();
  }
  Completion completion;
  const auto deadline = Clock::now() + timeout;
  const bool sent = iscsi_scsi_command_async(session_->context, session_->lun, task, OnCommand,
                                             data.data ? &data : nullptr, &completion) == 0;
  if (!sent || !session_->Drive(completion, deadline) ||
      completion.status >= SCSI_STATUS_CANCELLED) {
    // Tearing the context down cancels the task; only then may it be freed.
    session_.reset();
    scsi_free_scsi_task(task);
    return reply;
  }

  reply.answered = true;
  reply.status = static_cast<std::uint8_t>(task->status);
  const auto* in = task->datain.data;
  const std::size_t size = task->datain.size > 0 ? static_cast<std::size_t>(task->datain.size) : 0;
  if (task->status == SCSI_STATUS_CHECK_CONDITION) {
    // The sense data segment: a 2-byte big-endian length, then the sense data.
    if (in && size >= 2) {
      const std::size_t length = std::min<std::size_t>((std::size_t{in[0]} << 8) | in[1], size - 2);
      reply.sense.assign(in + 2, in + 2 + length);
    }
  } else if (task->status == SCSI_STATUS_GOOD && in && direction == DataDirection::In) {
    reply.data.assign(in, in + std::min(size, transferLength));
  }
  scsi_free_scsi_task(task);
  return reply;
}

}  // namespace tlx::sim
