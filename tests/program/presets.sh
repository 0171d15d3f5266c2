#!/usr/bin/env bash
# The real desk_client with every preset of its command line, the password
# read from standard input: no dialog until the session's ending message,
# then a new run that starts from the address dialog (the presets are gone)
# and is cancelled (status 0). The allocation names the client's time zone
# (TZ) by its Windows name. The same presets with an --sdk-init text the
# session library refuses end with status 2 before the session starts.
# Nothing secret in what the client wrote.
#
#   presets.sh BUILD_DIR   (run on a private X server: desk_test_run --xvfb)
set -euo pipefail
build_dir=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/desk_presets.XXXXXX")
source "$(dirname "$0")/drive.sh"

session_id=presets-session-$RANDOM$RANDOM
start_demo_broker "$build_dir" --session-id "$session_id"

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
client_log=$HOME/.zorv_logs/desk_client.log
printf '%s\n' "$password" | TZ=Europe/Berlin "$build_dir/desk_client/desk_client" --skin=qt --server="$address" --user=demo \
  --domain=DEMO --desktop=Finance --password-stdin --verification-mode=0 --title="Preset desktop" \
  --sdk-init="disconnect=258@2000;trace=$work/sdk.trace" >"$work/client.out" 2>&1 &
client_pid=$!

wait_for 60 "disconnect message" named ' - Alert$'
xdotool windowfocus "$found" 2>/dev/null || true
xdotool key Return
# The next run asks for the address: the presets applied to the first only.
# (Nothing was typed before: the presets alone led to the session.)
wait_for 60 "second run" logged 2 'Entered GettingUrl state'
wait_for 60 "address dialog" named '^Vorlane Kovra Client$'
xdotool windowfocus "$found" 2>/dev/null || true
xdotool key Escape
ends_with_status_0

grep -q 'request 5: POST /kovra-broker/xml allocate-resource' "$work/broker.log" || fail "no desktop was allocated"
grep -qx '  time zone: W. Europe Standard Time' "$work/broker.log" ||
  fail "the allocation did not name the time zone: $(grep '  time zone:' "$work/broker.log")"
grep -q 'Kovra_Connect address=127.0.0.1 port=4172 ' "$work/sdk.trace" || fail "the session did not connect"

# The same presets with an --sdk-init text the session library refuses: the
# session is not started, the user is told why, and the status is 2.
status=0
printf '%s\n' "$password" | timeout 120 "$build_dir/desk_client/desk_client" --skin=qt --server="$address" \
  --user=demo --domain=DEMO --desktop=Finance --password-stdin --verification-mode=0 \
  --sdk-init="colour=red;trace=$work/refused.trace" >"$work/refused.out" 2>&1 || status=$?
[ $status = 2 ] || fail "with a refused --sdk-init the client ended with $status: $(cat "$work/refused.out")"
grep -q 'the session library refused the --sdk-init text' "$work/refused.out" || fail "the refusal was not told"
grep -q 'The session library refused --sdk-init' "$client_log" || fail "the refusal was not logged"
grep -q 'call Kovra_Initialize items_ignored=1' "$work/refused.trace" || fail "the library did not see the text"
! grep -q 'Kovra_Connect' "$work/refused.trace" || fail "the session was started with a refused --sdk-init"
while IFS= read -r -d '' f; do
  ! grep -qF -- "$password" "$f" || fail "the password is in ${f#$work/}"
  ! grep -qF -- "$session_id" "$f" || fail "the session id is in ${f#$work/}"
done < <(find "$work" -type f ! -name broker.log -print0)
echo "ok: presets, a session, a new run from the address dialog, status 0, a refused --sdk-init status 2, no secret written"
