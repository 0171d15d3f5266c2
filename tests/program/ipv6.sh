#!/usr/bin/env bash
# The real desk_client given an IPv6 address in brackets as the server: the
# demo broker on ::1, logged in with presets from "--server=[::1]:PORT" to
# the simulated session; then a host reached directly at "[::1]" (port 4172)
# on to its session at ::1. Each session ends with its message, the next run
# starts from the address dialog and is left with Escape (status 0).
# 4172 is a fixed port, and another program may hold [::1]:4172 (a demo
# broker started by hand, say): the test runs in a network namespace of its
# own (desk_test_run --own-network=required), whose loopback no other program
# shares. Skipped (status 77) where ::1 cannot be listened on.
#
#   ipv6.sh BUILD_DIR   (run on a private X server in a network of its own:
#                        desk_test_run --own-network=required --xvfb)
set -euo pipefail
build_dir=$1
python3 -c 'import socket; socket.socket(socket.AF_INET6).bind(("::1", 0))' 2>/dev/null || {
  echo "no IPv6 loopback: skipped"
  exit 77
}
work=$(mktemp -d "${TMPDIR:-/tmp}/desk_ipv6.XXXXXX")
source "$(dirname "$0")/drive.sh"

start_demo_broker "$build_dir" --listen ::1 --direct-host ::1
[[ $address == \[::1\]:* ]] || fail "the demo broker gave '$address', not an address on [::1]"
(umask 077; printf '%s' "$password" >"$work/secret")

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
client_log=$HOME/.zorv_logs/desk_client.log

# The session's end is told; the next run's address dialog is left.
through_the_session() { # name, sdk trace
  wait_for 60 "$1 session" grep -qs 'Kovra_Connect' "$2"
  wait_for 60 "disconnect message after the $1 session" named ' - Alert$'
  xdotool windowfocus "$found" 2>/dev/null || true
  xdotool key Return
  wait_for 60 "address dialog after the $1 session" named '^Vorlane Kovra Client$'
  xdotool windowfocus "$found" 2>/dev/null || true
  xdotool key Escape
  ends_with_status_0
}

"$build_dir/desk_client/desk_client" --skin=qt --server="$address" --user=demo --domain=DEMO --desktop=Finance \
  --password-file="$work/secret" --verification-mode=0 --sdk-init="disconnect=258@1000;trace=$work/brokered.trace" \
  >"$work/client.out" 2>&1 &
client_pid=$!
through_the_session brokered "$work/brokered.trace"
grep -q 'request 5: POST /kovra-broker/xml allocate-resource' "$work/broker.log" || fail "no desktop was allocated"
grep -q 'Kovra_Connect address=127.0.0.1 port=4172 ' "$work/brokered.trace" || fail "the session went elsewhere"
grep -qF "Connecting to $address with timeout" "$client_log" || fail "the log does not name $address"
ok "a login at $address on to the session"

rm -f "$client_log"
"$build_dir/desk_client/desk_client" --skin=qt --direct --server='[::1]' --verification-mode=0 \
  --sdk-init="disconnect=258@1000;trace=$work/direct.trace" >"$work/client.out" 2>&1 &
client_pid=$!
through_the_session direct "$work/direct.trace"
grep -q 'Kovra_Connect address=::1 port=4172 ' "$work/direct.trace" || fail "the direct session went elsewhere"
grep -q '^direct connection 1 accepted on \[::1\]:4172' "$work/broker.log" || fail "the direct host saw no connection"
ok "the host at [::1] reached directly on to its session"
