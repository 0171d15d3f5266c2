#!/usr/bin/env bash
# The real desk_client given a server whose port is above 65535 (--server):
# the demo broker's own address with its port plus 65536, which the system's
# look-up would take modulo 65536 and so reach the broker. The client refuses
# it as an address that is not one, before anything connects: its log names
# the address as not valid, the skin shows the message a bad address gets
# (the widget skin's error window; the declarative page's "Unable to find
# connection broker."),
# and the broker sees no request. Over IPv4 and, where ::1 can be listened
# on, IPv6 in brackets; SIGTERM then ends the client.
#
#   bad_port.sh SKIN BUILD_DIR   (qt or qml; run on a private X server: desk_test_run --xvfb)
set -euo pipefail
skin=$1 build_dir=$2
work=$(mktemp -d "${TMPDIR:-/tmp}/desk_bad_port.XXXXXX")
source "$(dirname "$0")/drive.sh"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
client_log=$HOME/.zorv_logs/desk_client.log

families=(127.0.0.1)
if python3 -c 'import socket; socket.socket(socket.AF_INET6).bind(("::1", 0))' 2>/dev/null; then
  families+=(::1)
else
  echo "no IPv6 loopback: IPv4 only"
fi

for family in "${families[@]}"; do
  start_demo_broker "$build_dir" --listen "$family"
  bad="${address%:*}:$((${address##*:} + 65536))"
  rm -f "$client_log"
  "$build_dir/desk_client/desk_client" --skin="$skin" --server="$bad" --verification-mode=0 \
    >"$work/client.out" 2>&1 &
  client_pid=$!
  wait_for 60 "'$bad' refused as no address" logged 1 "\"$bad\" is not a valid server address"
  # The widget skin's message is a window of its own; the declarative one
  # logs what its page shows.
  if [ "$skin" = qt ]; then
    wait_for 60 "the message a bad address gets" named ' - Error$'
  else
    wait_for 60 "the message a bad address gets" logged 1 "Error: Unable to find connection broker."
  fi
  ! grep -q '^request' "$work/broker.log" || fail "the broker at $address was asked"
  ok "$bad is no address and reached nothing"
  kill -TERM "$client_pid"
  wait_for 30 "end of the client after SIGTERM" client_ended
  wait "$client_pid" 2>/dev/null || true
  client_pid=""
  kill "$broker_pid" && wait "$broker_pid" 2>/dev/null || true
  broker_pid=""
done
