#!/usr/bin/env bash
# The declarative skin through the real desk_client, on the private X server
# that desk_test_run started, against the demo broker, typing what a person
# would:
#
#   declarative.sh broker-error BUILD_DIR    the broker answers the hello with
#       an error before any page is up (--server): the message is shown in the
#       main window; Escape closes it and the client ends with status 0
#   declarative.sh broker-silent BUILD_DIR   the broker never answers the
#       hello: the main window shows the wait; closing it ends the client (0)
#
# DESK_CLIENT names another client binary; DESK_SHOTS a folder that keeps the
# screenshots. No process is left behind, whatever happens.
set -euo pipefail
mode=$1 build_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
client_bin=${DESK_CLIENT:-$build_dir/desk_client/desk_client}
close_window=$here/../../scripts/close_window.py
work=$(mktemp -d "${TMPDIR:-/tmp}/desk_qml.XXXXXX")
shots=${DESK_SHOTS:-$work/shots}
mkdir -p "$shots"
broker_pid="" client_pid=""

cleanup() {
  local pid
  for pid in $client_pid $broker_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  tail -n 40 "$work/client.out" >&2 2>/dev/null || true
  grep -v 'ENTRY\|EXIT' "$HOME/.zorv_logs/desk_client.log" 2>/dev/null | tail -n 30 >&2 || true
  exit 1
}
ok() { echo "ok: $*"; }
wait_for() { # seconds, what, command...
  local seconds=$1 what=$2
  local deadline=$((SECONDS + seconds))
  shift 2
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "no $what after ${seconds}s"
    sleep 0.2
  done
}

# ---------------------------------------------------------------- the broker
broker_args=()
case $mode in
  broker-error) broker_args=(--hello error) ;;
  broker-silent) broker_args=(--hello silent) ;;
  *) echo "declarative.sh: unknown mode '$mode'" >&2; exit 2 ;;
esac
"$build_dir/tools/demo_broker" "${broker_args[@]}" >"$work/broker.log" 2>&1 &
broker_pid=$!
wait_for 30 "demo broker" grep -qs '^Press Ctrl+C' "$work/broker.log"
address=$(sed -n 's/^  address: *\([^ ]*\).*/\1/p' "$work/broker.log")
password=$(sed -n 's/^  password: *//p' "$work/broker.log")

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME/Vorlane" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
client_log=$HOME/.zorv_logs/desk_client.log

# ---------------------------------------------------------------- the screen
# The client's main window, once it is mapped; its id in $main.
main_window_shows() {
  main=$(xdotool search --onlyvisible --pid "$client_pid" --name '^Vorlane Kovra Client$' 2>/dev/null | head -1)
  [ -n "$main" ]
}
main_window_hidden() {
  local id
  for id in $(xdotool search --pid "$client_pid" --name '^Vorlane Kovra Client$' 2>/dev/null); do
    xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable' && return 1
  done
  return 0
}
pixel() { # x y: the colour there as RRGGBB
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- 2>/dev/null | sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -1
}
not_dark() { # x y
  local c
  c=$(pixel "$1" "$2")
  [ -n "$c" ] && [ $((16#${c:0:2} + 16#${c:2:2} + 16#${c:4:2})) -gt 192 ]
}
# A screenshot once the screen has stopped changing.
shot() { # name
  local file=$shots/$1.png previous="" current deadline=$((SECONDS + 5))
  while :; do
    import -window root "$file"
    current=$(md5sum <"$file")
    [ "$current" = "$previous" ] || [ $SECONDS -ge $deadline ] && break
    previous=$current
    sleep 0.3
  done
  echo "screenshot $file"
}
# True once the log holds the line at least n times.
logged() { # n, fixed text
  [ "$(grep -cF -- "$2" "$client_log" 2>/dev/null || echo 0)" -ge "$1" ]
}
# Keys go to the main window, as a person's typing would.
keys() {
  xdotool windowfocus --sync "$main" 2>/dev/null || true
  xdotool key --delay 60 "$@"
}
client_ended() { ! kill -0 "$client_pid" 2>/dev/null; }
ends_with_status_0() {
  wait_for 30 "end of the client" client_ended
  local status=0
  wait "$client_pid" || status=$?
  client_pid=""
  [ $status = 0 ] || fail "the client ended with status $status"
  ok "the client ended with status 0"
}

start_client() {
  "$client_bin" --skin=qml --verification-mode=0 "$@" >"$work/client.out" 2>&1 &
  client_pid=$!
}

# ---------------------------------------------------------------- the runs
case $mode in
  broker-error)
    start_client --server="$address"
    wait_for 30 "catastrophic error in the log" logged 1 '[CATASTROPHIC] protocol error'
    wait_for 30 "window showing the error" main_window_shows
    ok "the error before any page is shown in a window"
    # The page shows through the popup's fade: the corner is not black.
    eval "$(xdotool getwindowgeometry --shell "$main")"
    wait_for 10 "page under the popup" not_dark $((X + 20)) $((Y + HEIGHT - 20))
    shot broker-error
    keys Escape
    ends_with_status_0
    ;;
  broker-silent)
    start_client --server="$address"
    wait_for 30 "hello request" grep -q 'POST /kovra-broker/xml hello' "$work/broker.log"
    wait_for 30 "window showing the wait" main_window_shows
    ok "the wait on a silent broker is shown in a window"
    shot broker-silent
    python3 "$close_window" "$main"
    ends_with_status_0
    ;;
esac
