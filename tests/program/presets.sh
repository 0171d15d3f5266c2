#!/usr/bin/env bash
# The real desk_client with every preset of its command line, the password
# read from standard input: no dialog until the session's ending message,
# then a new run that starts from the address dialog (the presets are gone)
# and is cancelled (status 0). The same presets with an --sdk-init text the
# session library refuses end with status 2 before the session starts.
# Nothing secret in what the client wrote.
#
#   presets.sh BUILD_DIR   (run on a private X server: desk_test_run --xvfb)
set -euo pipefail
build_dir=$1
work=$(mktemp -d)
broker_pid="" client_pid=""
cleanup() {
  [ -n "$client_pid" ] && kill "$client_pid" 2>/dev/null
  [ -n "$broker_pid" ] && kill "$broker_pid" 2>/dev/null
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; cat "$work/client.out" >&2 2>/dev/null || true; exit 1; }
wait_for() { # seconds, what, command...
  local deadline=$((SECONDS + $1)) what=$2; shift 2
  until "$@"; do [ $SECONDS -lt $deadline ] || fail "no $what after a minute"; sleep 0.2; done
}

session_id=presets-session-$RANDOM$RANDOM
"$build_dir/tools/demo_broker" --session-id "$session_id" >"$work/broker.log" 2>&1 &
broker_pid=$!
wait_for 30 "demo broker" grep -qs '^Press Ctrl+C' "$work/broker.log"
address=$(sed -n 's/^  address: *\([^ ]*\).*/\1/p' "$work/broker.log")
password=$(sed -n 's/^  password: *//p' "$work/broker.log")

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
printf '%s\n' "$password" | "$build_dir/desk_client/desk_client" --skin=qt --server="$address" --user=demo \
  --domain=DEMO --desktop=Finance --password-stdin --verification-mode=0 --title="Preset desktop" \
  --sdk-init="disconnect=258@2000;trace=$work/sdk.trace" >"$work/client.out" 2>&1 &
client_pid=$!

named() { # title pattern (bash): true when a visible client window has it; its id in $found
  local id
  for id in $(xdotool search --onlyvisible --pid "$client_pid" --name '.' 2>/dev/null); do
    if [[ "$(xdotool getwindowname "$id" 2>/dev/null)" =~ $1 ]]; then found=$id; return 0; fi
  done
  return 1
}
wait_for 60 "disconnect message" named ' - Alert$'
xdotool windowfocus "$found" 2>/dev/null || true
xdotool key Return
# The next run asks for the address: the presets applied to the first only.
# (Nothing was typed before: the presets alone led to the session.)
second_run() { [ "$(grep -c 'Entered GettingUrl state' "$HOME/.zorv_logs/desk_client.log")" -ge 2 ]; }
wait_for 60 "second run" second_run
wait_for 60 "address dialog" named '^Vorlane Kovra Client$'
xdotool windowfocus "$found" 2>/dev/null || true
xdotool key Escape
status=0
wait "$client_pid" || status=$?
client_pid=""
[ $status = 0 ] || fail "the client ended with $status"

grep -q 'request 5: POST /kovra-broker/xml allocate-resource' "$work/broker.log" || fail "no desktop was allocated"
grep -q 'Kovra_Connect address=127.0.0.1 port=4172 ' "$work/sdk.trace" || fail "the session did not connect"

# The same presets with an --sdk-init text the session library refuses: the
# session is not started, the user is told why, and the status is 2.
status=0
printf '%s\n' "$password" | timeout 120 "$build_dir/desk_client/desk_client" --skin=qt --server="$address" \
  --user=demo --domain=DEMO --desktop=Finance --password-stdin --verification-mode=0 \
  --sdk-init="colour=red;trace=$work/refused.trace" >"$work/refused.out" 2>&1 || status=$?
[ $status = 2 ] || fail "with a refused --sdk-init the client ended with $status: $(cat "$work/refused.out")"
grep -q 'the session library refused the --sdk-init text' "$work/refused.out" || fail "the refusal was not told"
grep -q 'The session library refused --sdk-init' "$HOME/.zorv_logs/desk_client.log" || fail "the refusal was not logged"
grep -q 'call Kovra_Initialize items_ignored=1' "$work/refused.trace" || fail "the library did not see the text"
! grep -q 'Kovra_Connect' "$work/refused.trace" || fail "the session was started with a refused --sdk-init"
while IFS= read -r -d '' f; do
  ! grep -qF -- "$password" "$f" || fail "the password is in ${f#$work/}"
  ! grep -qF -- "$session_id" "$f" || fail "the session id is in ${f#$work/}"
done < <(find "$work" -type f ! -name broker.log -print0)
echo "ok: presets, a session, a new run from the address dialog, status 0, a refused --sdk-init status 2, no secret written"
