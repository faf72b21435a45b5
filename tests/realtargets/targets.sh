#!/usr/bin/env bash
# Two independent SCSI target implementations on loopback, for the tests that
# let simulated units be real targets: tgtd (tgt) and istgt, each on a
# loopback port of its own, each with a disk, a CD-ROM or DVD and a tape.
#
#   targets.sh start DIR   start both in DIR (their images, configuration,
#                          logs); writes DIR/targets.env with the URLs
#   targets.sh stop DIR    stop both, each by its own pid
#
# Sourced, it defines start_targets and stop_targets for a caller that traps
# its own exit.
set -euo pipefail

# A TCP port on 127.0.0.1 that nothing listens on now.
free_port() {
  local port
  for _ in $(seq 1 200); do
    port=$((30000 + RANDOM % 25000))
    if [ -z "$(ss -Hltn "sport = :$port" 2>/dev/null)" ]; then
      echo "$port"
      return 0
    fi
  done
  echo "targets: no free loopback port" >&2
  return 1
}

# Waits up to $2 tenths of a second until something listens on port $1.
wait_listening() {
  local port=$1 tenths=$2
  for _ in $(seq 1 "$tenths"); do
    [ -n "$(ss -Hltn "sport = :$port" 2>/dev/null)" ] && return 0
    sleep 0.1
  done
  return 1
}

# Waits up to $2 tenths of a second for pid $1 to end.
wait_gone() {
  local pid=$1 tenths=$2
  for _ in $(seq 1 "$tenths"); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

tgt_adm() {
  timeout 10 tgtadm -C "$TGT_CONTROL" "$@"
}

start_tgtd() {
  local dir=$1/tgtd attempt
  mkdir -p "$dir"
  dd if=/dev/zero of="$dir/disk.img" bs=1M count=64 status=none
  dd if=/dev/zero of="$dir/cd.iso" bs=2048 count=2048 status=none
  rm -f "$dir/tape.img"
  timeout 10 tgtimg --op new --device-type tape --barcode=T1 --size=100 --type=data \
    --file="$dir/tape.img" >/dev/null
  # Another instance may hold a control port or a portal: try others.
  for attempt in 1 2 3 4 5; do
    TGT_CONTROL=$((100 + RANDOM % 30000))
    TGT_PORT=$(free_port)
    setsid tgtd -f -C "$TGT_CONTROL" --iscsi portal=127.0.0.1:"$TGT_PORT" \
      >"$dir/tgtd.log" 2>&1 </dev/null &
    TGT_PID=$!
    echo "$TGT_PID" >"$dir/pid"
    echo "$TGT_CONTROL" >"$dir/control"
    if wait_listening "$TGT_PORT" 50 && tgt_adm --op show --mode sys >/dev/null 2>&1; then
      break
    fi
    stop_tgtd "$1"
    TGT_PID=
    [ "$attempt" -lt 5 ] || { echo "targets: tgtd did not start:" >&2; cat "$dir/tgtd.log" >&2; return 1; }
  done
  TGT_IQN=iqn.2026-12.test.tgt
  local tid=0 lun=1
  add_tgt_target() {  # name file [device-type options...]
    local name=$1 file=$2
    shift 2
    tid=$((tid + 1))
    tgt_adm --lld iscsi --mode target --op new --tid $tid --targetname "$TGT_IQN:$name"
    tgt_adm --lld iscsi --mode logicalunit --op new --tid $tid --lun $lun -b "$file" "$@"
    tgt_adm --lld iscsi --mode target --op bind --tid $tid -I 127.0.0.1
  }
  set_tgt_params() {  # tid params
    tgt_adm --lld iscsi --mode logicalunit --op update --tid "$1" --lun $lun --params "$2"
  }
  add_tgt_target disk "$dir/disk.img"
  set_tgt_params 1 "vendor_id=TGTVEND,product_id=TGT DISK 64M,product_rev=0105,scsi_sn=TGTDISK0001"
  add_tgt_target cd "$dir/cd.iso" --device-type cd
  set_tgt_params 2 "vendor_id=TGTVEND,product_id=TGT CDROM,product_rev=0205,scsi_sn=TGTCD0002"
  add_tgt_target tape "$dir/tape.img" --device-type tape --bstype ssc
  set_tgt_params 3 "vendor_id=TGTVEND,product_id=TGT TAPE,product_rev=0305,scsi_sn=TGTTAPE0003"
}

stop_tgtd() {
  local dir=$1/tgtd pid control tid
  [ -f "$dir/pid" ] || return 0
  pid=$(cat "$dir/pid")
  control=$(cat "$dir/control")
  if kill -0 "$pid" 2>/dev/null; then
    # tgtd ignores SIGTERM while it has targets: take them away, then the system.
    for tid in 1 2 3; do
      timeout 10 tgtadm -C "$control" --lld iscsi --mode target --op delete --force --tid $tid \
        >/dev/null 2>&1 || true
    done
    timeout 10 tgtadm -C "$control" --op update --mode sys --name State -v offline \
      >/dev/null 2>&1 || true
    timeout 10 tgtadm -C "$control" --op delete --mode system >/dev/null 2>&1 || true
    wait_gone "$pid" 50 || kill -KILL "$pid" 2>/dev/null || true
    wait_gone "$pid" 50 || echo "targets: tgtd $pid did not stop" >&2
  fi
  rm -f "$dir/pid"
}

start_istgt() {
  local dir=$1/istgt attempt
  mkdir -p "$dir/media"
  dd if=/dev/zero of="$dir/media/disk.img" bs=1M count=64 status=none
  dd if=/dev/zero of="$dir/media/dvd.iso" bs=2048 count=2048 status=none
  rm -f "$dir/media/tape.img"
  : >"$dir/auth.conf"
  ISTGT_IQN=iqn.2026-12.test.istgt
  for attempt in 1 2 3 4 5; do
    ISTGT_PORT=$(free_port)
    local control
    control=$(free_port)
    cat >"$dir/istgt.conf" <<CONF
[Global]
  NodeBase "$ISTGT_IQN"
  PidFile $dir/istgt.pid
  AuthFile $dir/auth.conf
  MediaDirectory $dir/media
  Timeout 30
  NopInInterval 20
  DiscoveryAuthMethod None
  MaxSessions 16
  MaxConnections 4
[UnitControl]
  AuthMethod None
  Portal UC1 127.0.0.1:$control
  Netmask 127.0.0.1
[PortalGroup1]
  Portal DA1 127.0.0.1:$ISTGT_PORT
[InitiatorGroup1]
  InitiatorName "ALL"
  Netmask 127.0.0.1
[LogicalUnit1]
  TargetName disk
  Mapping PortalGroup1 InitiatorGroup1
  AuthMethod None
  UnitType Disk
  UnitInquiry "ISTVEND" "ISTGT DISK 64M" "0104" "ISTDISK00001"
  LUN0 Storage $dir/media/disk.img 64MB
[LogicalUnit2]
  TargetName dvd
  Mapping PortalGroup1 InitiatorGroup1
  AuthMethod None
  UnitType DVD
  UnitInquiry "ISTVEND" "ISTGT DVD" "0204" "ISTDVD00002"
  LUN0 Removable ro $dir/media/dvd.iso auto
[LogicalUnit3]
  TargetName tape
  Mapping PortalGroup1 InitiatorGroup1
  AuthMethod None
  UnitType Tape
  UnitInquiry "ISTVEND" "ISTGT TAPE" "0304" "ISTTAPE00003"
  LUN0 Removable "rw" $dir/media/tape.img 64MB
CONF
    setsid istgt -D -c "$dir/istgt.conf" -p "$dir/istgt.pid" >"$dir/istgt.log" 2>&1 </dev/null &
    ISTGT_PID=$!
    echo "$ISTGT_PID" >"$dir/pid"
    if wait_listening "$ISTGT_PORT" 50 && kill -0 "$ISTGT_PID" 2>/dev/null; then
      break
    fi
    stop_istgt "$1"
    ISTGT_PID=
    [ "$attempt" -lt 5 ] || { echo "targets: istgt did not start:" >&2; cat "$dir/istgt.log" >&2; return 1; }
  done
}

stop_istgt() {
  local dir=$1/istgt pid
  [ -f "$dir/pid" ] || return 0
  pid=$(cat "$dir/pid")
  if kill -0 "$pid" 2>/dev/null; then
    # A test may have frozen it (SIGSTOP) and not lived to let it go.
    kill -CONT "$pid" 2>/dev/null || true
    kill -TERM "$pid" 2>/dev/null || true
    wait_gone "$pid" 100 || kill -KILL "$pid" 2>/dev/null || true
    wait_gone "$pid" 50 || echo "targets: istgt $pid did not stop" >&2
  fi
  rm -f "$dir/pid"
}

start_targets() {
  local dir=$1 tool
  mkdir -p "$dir"
  for tool in tgtd tgtadm tgtimg istgt ss; do
    command -v "$tool" >/dev/null || {
      echo "targets: $tool is missing (scripts/install-deps.sh installs tgt, istgt, iproute2)" >&2
      return 1
    }
  done
  start_tgtd "$dir"
  start_istgt "$dir"
  cat >"$dir/targets.env" <<ENV
TLXSCAN_TGT_PORTAL=127.0.0.1:$TGT_PORT
TLXSCAN_TGT_IQN=$TGT_IQN
TLXSCAN_TGT_PID=$TGT_PID
TLXSCAN_ISTGT_PORTAL=127.0.0.1:$ISTGT_PORT
TLXSCAN_ISTGT_IQN=$ISTGT_IQN
TLXSCAN_ISTGT_PID=$ISTGT_PID
ENV
}

stop_targets() {
  local dir=$1
  stop_tgtd "$dir"
  stop_istgt "$dir"
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  case "${1:-}" in
    start) start_targets "${2:?directory}" && cat "$2/targets.env" ;;
    stop) stop_targets "${2:?directory}" ;;
    *) echo "usage: $0 start|stop DIR" >&2; exit 64 ;;
  esac
fi
