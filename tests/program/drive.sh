# What the scripts that drive the real desk_client on a private X server
# share (sourced by declarative.sh, widget.sh and presets.sh). The sourcing
# script sets work (its scratch folder), shots (where screenshots go) and,
# once started, client_pid and client_log; start_demo_broker sets broker_pid.
broker_pid="" client_pid="" client_log=""

# Ends the client and the broker, whatever happened, and removes the scratch
# folder: no process is left behind.
cleanup() {
  local pid
  for pid in $client_pid $broker_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap cleanup EXIT
# Says why, with the end of what the client and the broker wrote and the
# client's windows as they are.
fail() {
  echo "FAIL: $*" >&2
  tail -n 40 "$work/client.out" >&2 2>/dev/null || true
  grep -v 'ENTRY\|EXIT' "$client_log" 2>/dev/null | tail -n 30 >&2 || true
  grep '^request' "$work/broker.log" >&2 2>/dev/null || true
  local id
  for id in $(xdotool search --all --onlyvisible --pid "${client_pid:-0}" --name '.' 2>/dev/null); do
    echo "window $id: '$(xdotool getwindowname "$id")' $(xdotool getwindowgeometry "$id" | tr '\n' ' ')" >&2
  done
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
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/screen.sh"

# Starts the demo broker with the arguments given and waits until it serves;
# what it offers is then in address, user and password. Its log is
# $work/broker.log. A broker that ends first (it could not listen, say) fails
# the script at once with what it wrote.
start_demo_broker() { # BUILD_DIR, demo_broker arguments...
  local build_dir=$1
  shift
  "$build_dir/tools/demo_broker" "$@" >"$work/broker.log" 2>&1 &
  broker_pid=$!
  wait_for 30 "demo broker" broker_serves
  address=$(sed -n 's/^  address: *\([^ ]*\).*/\1/p' "$work/broker.log")
  user=$(sed -n 's/^  user: *//p' "$work/broker.log")
  password=$(sed -n 's/^  password: *//p' "$work/broker.log")
}
broker_serves() {
  grep -qs '^Press Ctrl+C' "$work/broker.log" && return 0
  kill -0 "$broker_pid" 2>/dev/null && return 1
  local status=0
  wait "$broker_pid" || status=$?
  broker_pid=""
  fail "the demo broker ended with status $status before it served; it said: $(cat "$work/broker.log")"
}
# The demo broker (run with --idle-close) closed an idle connection after it
# had listed the desktops.
closed_after_listing() {
  awk '/ get-resource-list$/ { listed = 1 } listed && /^idle connection closed/ { closed = 1 } END { exit !closed }' \
    "$work/broker.log"
}
# A screenshot once the screen has stopped changing.
shot() { # name
  screenshot_when_still "$shots/$1.png"
  echo "screenshot $shots/$1.png"
}
# True once the log holds the line at least n times.
logged() { # n, fixed text
  # grep -c prints 0 itself when nothing matches (and then exits 1).
  local n
  n=$(grep -cF -- "$2" "$client_log" 2>/dev/null) || true
  [ "${n:-0}" -ge "$1" ]
}
named() { # title pattern (bash): true when a visible client window has it; its id in $found
  local id
  for id in $(xdotool search --onlyvisible --pid "$client_pid" --name '.' 2>/dev/null); do
    if [[ "$(xdotool getwindowname "$id" 2>/dev/null)" =~ $1 ]]; then found=$id; return 0; fi
  done
  return 1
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
