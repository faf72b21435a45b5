#!/usr/bin/env bash
# The i686 tool, DLL and C client on ReactOS's own storage stack (scsiport,
# UniATA, disk and CD-ROM class drivers) under QEMU, software emulation only
# (docs/reactos.md). Two machines boot at once, each running all its
# commands in one boot: `tlxscan.exe list --json`, `capture`, `trace list`
# and examples/c/list_units.c. Every unit found is checked against what QEMU
# was told (channel and position, type, model, size, drive letters), and the
# capture is replayed with the host tool: its listing and its requests must
# be those of the live run.
#   tests/reactos/run.sh MINGW_I686_BUILD HOST_TLXSCAN WORK_DIR
#   tests/reactos/run.sh --have-image    status 0 when the image is there
# The ReactOS folder is $TLXSCAN_REACTOS_DIR, by default ../shared/reactos
# beside the repository; without its run.sh or image the test says so and
# exits 0 (skipped).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
reactos=${TLXSCAN_REACTOS_DIR:-$root/../shared/reactos}

if [ ! -x "$reactos/run.sh" ] || [ ! -s "$reactos/reactos-livecd.iso.xz" ]; then
  echo "reactos: SKIPPED: no ReactOS image ($reactos/run.sh and reactos-livecd.iso.xz;" \
    "set TLXSCAN_REACTOS_DIR; docs/reactos.md says how to make one)"
  [ "${1:-}" = --have-image ] && exit 1
  exit 0
fi
[ "${1:-}" = --have-image ] && exit 0
[ $# -eq 3 ] || {
  echo "usage: $0 MINGW_I686_BUILD HOST_TLXSCAN WORK_DIR | --have-image" >&2
  exit 64
}
build=$1 host_tool=$2 work=$3

fail() {
  echo "reactos: FAIL: $*" >&2
  exit 1
}

rm -rf "$work"
mkdir -p "$work/payload"
payload=$work/payload
cp "$build/bin/tlxscan.exe" "$build/bin/tlxscan.dll" "$payload/"
i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -Werror -O2 -static -I"$root/include" \
  -I"$build/include" "$root/examples/c/list_units.c" -o "$payload/list_units.exe"
# One boot runs everything; each answer between its own markers.
{
  echo '@echo off'
  echo 'echo ==list'
  echo 'tlxscan.exe list --json'
  echo 'echo ==exit %ERRORLEVEL%'
  echo 'echo ==capture'
  echo 'tlxscan.exe capture'
  echo 'echo ==exit %ERRORLEVEL%'
  echo 'echo ==trace'
  echo 'tlxscan.exe trace list'
  echo 'echo ==exit %ERRORLEVEL%'
  echo 'echo ==client'
  echo 'list_units.exe 0'
  echo 'echo ==exit %ERRORLEVEL%'
  echo 'exit 0'
} >"$payload/run.cmd"

# The machines: disks on both channels, the CD-ROM, a disk with two volumes.
# POS:SIZE:MODEL:SERIAL[:2vol] as run.sh takes them, then the INQUIRY vendor
# and product (VENDOR|PRODUCT) UniATA makes of the model (an empty model is QEMU's
# "QEMU HARDDISK"); the CD's position.
machine_disks_1=(ps:256M:TESTDISK-A:TLXSER-0001 ss:300M:TESTDISK-B:TLXSER-0042:2vol)
machine_names_1=("|TESTDISK-A" "|TESTDISK-B")
machine_cd_1=sm
machine_disks_2=("sm:160M::TLXSER-0100"
  "ss:200M:ACME SUPERDISK 2000 PRO EXTRA LONG NAME:TLXSER-0200:2vol")
machine_names_2=("QEMU|HARDDISK" "ACME|SUPERDISK 2000")
machine_cd_2=ps

boot() {
  local m=$1 disks cd args=()
  eval "disks=(\"\${machine_disks_$m[@]}\")"
  eval "cd=\$machine_cd_$m"
  for d in "${disks[@]}"; do args+=(--disk "$d"); done
  "$reactos/run.sh" --payload "$payload" "${args[@]}" --cd "$cd" --keep "$work/vm$m" \
    --out "$work/out$m.txt" >"$work/run$m.log" 2>&1
}

started=$SECONDS
boot 1 &
pid1=$!
boot 2 &
pid2=$!
status1=0 status2=0
wait "$pid1" || status1=$?
wait "$pid2" || status2=$?
echo "reactos: both boots done after $((SECONDS - started)) s"
for m in 1 2; do
  eval "status=\$status$m"
  [ "$status" -eq 0 ] || fail "machine $m: run.sh exited with $status: $(tail -3 "$work/run$m.log")"
done

# The text between "==NAME" and its "==exit N"; N must be 0.
section() {
  local file=$1 name=$2
  awk -v name="==$name" '$0 == name {on = 1; next} on && /^==exit / {exit} on' "$file"
}
section_status() {
  awk -v name="==$name" '$0 == name {on = 1; next} on && /^==exit / {print $2; exit}' "$1"
}

# The size the disk class driver reports: 16 heads of 63 sectors, cylinders rounded down.
geometry_mib() {
  echo $(($1 / 516096 * 516096 / 1048576))
}
bytes_of() {
  local size=$1
  case "$size" in
    *K) echo $((${size%K} * 1024)) ;;
    *M) echo $((${size%M} * 1048576)) ;;
    *G) echo $((${size%G} * 1073741824)) ;;
    *) echo "$size" ;;
  esac
}
# Port, IDE key, I/O address, target, LUN, type, vendor, product, serial, MiB, letters.
units_of() {
  jq -r '.controllers[] as $c | $c.buses[].devices[] as $d | $d.luns[] |
    [$c.key, ($c.ide_key // "-"), $c.io_address, $d.target_id, .lun, .device_type_name,
     .vendor_id, .product_id, .serial_number, (.disk.size_mib // "-"),
     ((.disk.drive_letters // []) | join(","))] | @tsv' "$1"
}

# What QEMU was told, as the library should report it. The payload disk is
# the primary master (C:); the 2vol disk's volumes take the next letters.
expected_units() {
  local m=$1 disks names cd
  eval "disks=(\"\${machine_disks_$m[@]}\")"
  eval "names=(\"\${machine_names_$m[@]}\")"
  eval "cd=\$machine_cd_$m"
  local -A row=()
  local payload_bytes
  payload_bytes=$(stat -c %s "$work/vm$m/payload.img")
  row[pm]=$(printf '0\t0\t496\t0\t0\tdisk\t\tPAYLOAD-DISK\t\t%s\tC' "$(geometry_mib "$payload_bytes")")
  row[$cd]="CD"
  local next=D i
  for i in "${!disks[@]}"; do
    IFS=: read -r pos size _ _ opt <<<"${disks[$i]}"
    local mib letters=""
    mib=$(geometry_mib "$(bytes_of "$size")")
    if [ "${opt:-}" = 2vol ]; then
      letters="$next,$(echo "$next" | tr 'A-Y' 'B-Z')"
      next=$(echo "$next" | tr 'A-X' 'C-Z')
    fi
    row[$pos]="${names[$i]}|$mib|$letters"
  done
  local pos port ide io target
  for pos in pm ps sm ss; do
    [ -n "${row[$pos]:-}" ] || continue
    case "$pos" in
      pm) printf '%s\n' "${row[pm]}"; continue ;;
      ps) port=0 ide=0 io=496 target=1 ;;
      sm) port=1 ide=1 io=0 target=0 ;;
      ss) port=1 ide=1 io=0 target=1 ;;
    esac
    if [ "${row[$pos]}" = CD ]; then
      printf '%s\t%s\t%s\t%s\t0\tCD-ROM\tQEMU\tQEMU DVD-ROM\t\t-\t\n' "$port" "$ide" "$io" "$target"
    else
      IFS='|' read -r vendor product mib letters <<<"${row[$pos]}"
      printf '%s\t%s\t%s\t%s\t0\tdisk\t%s\t%s\t\t%s\t%s\n' "$port" "$ide" "$io" "$target" \
        "$vendor" "$product" "$mib" "$letters"
    fi
  done
}

for m in 1 2; do
  out=$work/out$m.txt
  for name in list capture trace client; do
    [ "$(section_status "$out" "$name")" = 0 ] || fail "machine $m: $name did not exit with 0 ($out)"
  done
  section "$out" list >"$work/list$m.json"
  section "$out" capture >"$work/capture$m.json"
  section "$out" trace >"$work/trace$m.txt"
  section "$out" client >"$work/client$m.txt"

  # Every unit as QEMU was told; no serial numbers (the stack has no VPD
  # page 80h, and IDE units are not asked), both channels IDE channels.
  units_of "$work/list$m.json" >"$work/units$m.tsv"
  expected_units "$m" >"$work/expected$m.tsv"
  diff -u "$work/expected$m.tsv" "$work/units$m.tsv" >"$work/units$m.diff" ||
    fail "machine $m: the units differ from what QEMU was told ($work/units$m.diff)"
  jq -e '[.controllers[] | .scsi_key] | all(. == null)' "$work/list$m.json" >/dev/null ||
    fail "machine $m: a channel is counted as a SCSI controller"

  # The C client lists the same units.
  awk -F'\t' '{printf "controller %s target %s lun %s: type %s  product \"%s\"\n", $1, $4, $5, $6, $8}' \
    "$work/units$m.tsv" >"$work/client-expected$m.txt"
  sed -n 's/^\(controller [0-9]* target [0-9]* lun [0-9]*: type [0-9]*\).*\(  product "[^"]*"\).*/\1\2/p' \
    "$work/client$m.txt" | sed -e 's/type 0 /type disk /' -e 's/type 5 /type CD-ROM /' \
    >"$work/client-units$m.txt"
  diff -u "$work/client-expected$m.txt" "$work/client-units$m.txt" >"$work/client$m.diff" ||
    fail "machine $m: the C client's list differs ($work/client$m.diff)"

  # The capture replayed on the host: the same records and the same requests.
  "$host_tool" --machine "$work/capture$m.json" list --json >"$work/replay$m.json" ||
    fail "machine $m: the host tool does not replay the capture"
  diff -u <(jq .controllers "$work/list$m.json") <(jq .controllers "$work/replay$m.json") \
    >"$work/replay$m.diff" || fail "machine $m: the replayed records differ ($work/replay$m.diff)"
  # Every request with its outcome and reply, but the bytes of two replies:
  # ReactOS's port driver leaves the padding of its inquiry data (after each
  # bus entry's id, after each unit's 36 bytes) as it found it, so that every
  # reply differs there (what the library reads of them is compared through
  # the records), and a capture keeps only the AlignmentMask of the
  # capabilities.
  strip_times() {
    sed -E -e 's/ \([0-9.]+ ms\)$//' \
      -e 's/(IOCTL_SCSI_GET_(INQUIRY_DATA|CAPABILITIES) .*: ok); \[.*\]$/\1/' "$1"
  }
  "$host_tool" --machine "$work/capture$m.json" trace list >"$work/replay-trace$m.txt"
  diff -u <(strip_times "$work/trace$m.txt") <(strip_times "$work/replay-trace$m.txt") \
    >"$work/replay-trace$m.diff" || fail "machine $m: the replayed requests differ ($work/replay-trace$m.diff)"
  echo "reactos: machine $m: $(wc -l <"$work/units$m.tsv") units as QEMU was told; the capture replays them with the same $(wc -l <"$work/trace$m.txt") requests"
done
echo "reactos: PASS"
