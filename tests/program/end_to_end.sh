#!/usr/bin/env bash
# End to end, as a user drives it: scripts/demo runs the real desk_client on
# a private X server against the demo broker and the simulated session
# library, typing into its dialogs. Then this checks what the run left:
# a screenshot of every step, the requests the broker served, the session's
# disconnect cause, no secret anywhere the client wrote, and no process left.
#
#   end_to_end.sh SKIN BUILD_DIR SOURCE_DIR            a whole run
#   end_to_end.sh interrupt BUILD_DIR SOURCE_DIR       Ctrl+C in the middle
set -euo pipefail
mode=$1 build_dir=$2 source_dir=$3

out=$(mktemp -d "${TMPDIR:-/tmp}/desk_e2e.XXXXXX")
fail() {
  echo "FAIL: $*" >&2
  echo "--- left in $out" >&2
  exit 1
}
check() { # what, command...
  local what=$1; shift
  "$@" || fail "$what"
  echo "ok: $what"
}

# Known secrets, so that they can be looked for where they must not be.
session_id=e2e-session-$RANDOM$RANDOM
export DEMO_BROKER_ARGS="--session-id $session_id"
unset DISPLAY

no_process_left() {
  local pid
  while read -r pid; do
    [ -z "$pid" ] && continue
    if kill -0 "$pid" 2>/dev/null; then
      echo "process $pid is still running: $(cat /proc/$pid/cmdline 2>/dev/null | tr '\0' ' ')" >&2
      return 1
    fi
  done <"$out/pids"
}

if [ "$mode" = interrupt ]; then
  # Ctrl+C while the client runs: the terminal sends SIGINT to the demo's
  # process group; the demo stops what it started. (With job control the
  # demo runs in a group of its own and does not ignore SIGINT, as a
  # background job otherwise would.)
  set -m
  bash "$source_dir/scripts/demo" --no-setup --build-dir "$build_dir" --headless --out "$out" \
    >"$out/demo.out" 2>&1 &
  demo=$!
  set +m
  deadline=$((SECONDS + 60))
  until [ "$(grep -c . "$out/pids" 2>/dev/null || echo 0)" -ge 3 ]; do
    [ $SECONDS -lt $deadline ] || fail "the demo did not start the broker, the X server and the client"
    kill -0 $demo 2>/dev/null || fail "the demo ended early: $(cat "$out/demo.out")"
    sleep 0.2
  done
  kill -INT -- -$demo
  status=0
  wait $demo || status=$?
  check "the interrupted demo ends with status 130 (got $status)" [ $status = 130 ]
  check "no process left after Ctrl+C" no_process_left
  rm -rf "$out"
  exit 0
fi

skin=$mode
status=0
bash "$source_dir/scripts/demo" --no-setup --build-dir "$build_dir" --headless --skin "$skin" --out "$out" \
  --keep-home >"$out/demo.out" 2>&1 || status=$?
cat "$out/demo.out"
check "the demo ends with status 0 (got $status)" [ $status = 0 ]
check "no process left" no_process_left
check "the demo names the screenshot folder" grep -q "screenshots, logs and traces are in $out" "$out/demo.out"

if [ "$skin" = qt ]; then
  steps=(address certificate login desktop-list session disconnected address-again)
else
  steps=(address session disconnected address-again)
fi
n=0
for step in "${steps[@]}"; do
  n=$((n + 1))
  file=$(printf '%s/%02d-%s.png' "$out" $n "$step")
  check "screenshot of step $step" test -s "$file"
done

broker_log=$out/demo_broker.log
password=$(sed -n 's/^  password: *//p' "$broker_log")
check "the broker made up a password" test -n "$password"
# The kinds of request, in the order served.
served=$(sed -n 's/^request [0-9]*: POST \([^ ]*\) \(.*\)$/\1 \2/p' "$broker_log" | tr '\n' ';')
echo "served: $served"
if [ "$skin" = qt ]; then
  for expected in "/kovra-broker/xml broker" "/kovra-broker/xml hello" "/kovra-broker/xml authenticate" \
    "/kovra-broker/xml get-resource-list" "/kovra-broker/xml allocate-resource"; do
    check "the broker served $expected" grep -q "$expected;" <<<"$served"
  done
  check "in that order" grep -q "broker;.*hello;.*authenticate;.*get-resource-list;.*allocate-resource;" <<<"$served"
else
  check "the direct host took connections" grep -q "^direct connection 1 accepted" "$broker_log"
fi

trace=$out/sdk.trace
if [ "$skin" = qt ]; then target=127.0.0.1; else target=$(sed -n 's/^  direct host: *\([^:]*\):.*/\1/p' "$broker_log"); fi
check "the session library connected to $target port 4172" \
  grep -q "Kovra_Connect address=$target port=4172 " "$trace"
check "the host ended the session with cause 258" grep -q "connection_status connected=0 cause=258" "$trace"
check "the client showed why" grep -q "You have been disconnected because your session timed out." \
  "$out/desk_client.log"

# Nothing secret where the client wrote: its output, its log, the session
# library's trace, its settings and certificate store.
written=("$out/desk_client.out" "$out/desk_client.log" "$trace")
while IFS= read -r -d '' f; do written+=("$f"); done < <(find "$out/home" -type f -print0)
for f in "${written[@]}"; do
  check "no password in ${f#$out/}" bash -c '! grep -qF -- "$1" "$2"' _ "$password" "$f"
  check "no session id in ${f#$out/}" bash -c '! grep -qF -- "$1" "$2"' _ "$session_id" "$f"
done
rm -rf "$out"
