#!/usr/bin/env bash
# A session through the real desk_client and the demo broker, on a private X
# server, ended the ways a person ends one:
#
#   session.sh hot-key-full-screen BUILD_DIR  Ctrl+Alt+F12 typed in a full-screen
#       session (the X server takes F12's press for its switch to virtual
#       terminal 12 and passes on only the release): the modifiers are let go
#       on the host, the session is disconnected and the next run's address
#       dialog comes; Escape ends the client (status 0)
#   session.sh hot-key-window BUILD_DIR       the same in a window with menus
#   session.sh term-session BUILD_DIR         SIGTERM in a session started
#       without --title (its window is titled with the client's name alone):
#       it is disconnected as closing its window does, no new run starts,
#       status 143
#   session.sh int-login BUILD_DIR            SIGINT while the login dialog
#       waits: the run ends as closing the dialog does, status 130
#   session.sh second-signal BUILD_DIR        SIGTERM while the session library
#       never reports the end: a second SIGTERM, more than a second later,
#       ends the client at once
#   session.sh two-screens BUILD_DIR          --full-screen --multimonitor on an
#       X server with two screens (started here): a window on each screen,
#       each showing its own host display
#
# Run on the private X server of desk_test_run --xvfb (two-screens starts its
# own). DESK_SHOTS names a folder that keeps the screenshots. No process is
# left behind, whatever happens.
set -euo pipefail
mode=$1 build_dir=$2
client_bin=$build_dir/desk_client/desk_client
work=$(mktemp -d "${TMPDIR:-/tmp}/desk_session.XXXXXX")
shots=${DESK_SHOTS:-$work/shots}
mkdir -p "$shots"
source "$(dirname "$0")/drive.sh"

case $mode in
  hot-key-full-screen | hot-key-window | term-session | int-login | second-signal | two-screens) ;;
  *) echo "session.sh: unknown mode '$mode'" >&2; exit 2 ;;
esac

xvfb_pid=""
if [ "$mode" = two-screens ]; then
  # -noreset: Xvfb with two screens can crash resetting itself when its last
  # client leaves with the pointer on screen 1.
  : >"$work/display"
  Xvfb -displayfd 5 -noreset -screen 0 800x600x24 -screen 1 640x480x24 -nolisten tcp 5>"$work/display" \
    >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  trap 'cleanup; kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true' EXIT
  wait_for 30 "X server with two screens" test -s "$work/display"
  export DISPLAY=:$(tr -d '\n' <"$work/display")
fi

start_demo_broker "$build_dir"
(umask 077; printf '%s' "$password" >"$work/secret")

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME" && mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
client_log=$HOME/.zorv_logs/desk_client.log
trace=$work/sdk.trace

# Every preset: the session starts without a dialog.
title=(--title=Session)
start_session() { # extra options...
  "$client_bin" --skin=qt --server="$address" --user=demo --domain=DEMO --desktop=Finance \
    --password-file="$work/secret" --verification-mode=0 "${title[@]}" "$@" >"$work/client.out" 2>&1 &
  client_pid=$!
}
session_shown() { grep -q 'callback display_refresh' "$trace" 2>/dev/null; }
traced() { grep -qF -- "$1" "$trace" 2>/dev/null; }
# The client's status once it ended, in $status.
client_status() {
  wait_for 60 "end of the client" client_ended
  status=0
  wait "$client_pid" || status=$?
  client_pid=""
}
# True once that many seconds have passed since the time (EPOCHREALTIME).
since() { # time, seconds
  awk -v from="$1" -v now="$EPOCHREALTIME" -v seconds="$2" 'BEGIN { exit !(now - from >= seconds) }'
}
# The host let go of the six modifiers and then the session was asked to end.
hot_key_traced() {
  grep -A1 -B6 '^call Kovra_Disconnect$' "$trace" | head -7 | grep -c 'SendKey key=<hidden> pressed=0' |
    grep -qx 6
}

case $mode in
  hot-key-full-screen | hot-key-window)
    if [ "$mode" = hot-key-full-screen ]; then
      start_session --full-screen --sdk-init="trace=$trace"
    else
      start_session --sdk-init="trace=$trace"
    fi
    wait_for 60 "the session's frames" session_shown
    wait_for 30 "the session window" named '^(desk_client|Vorlane Kovra Client - Session)$'
    xdotool windowfocus --sync "$found" 2>/dev/null || true
    shot "$mode-session"
    # As a person types it: Ctrl and Alt held while F12 goes down and up.
    xdotool keydown ctrl keydown alt key F12 keyup alt keyup ctrl
    wait_for 30 "the disconnect" traced 'callback connection_status connected=0 cause=259'
    hot_key_traced || fail "the modifiers were not let go before the disconnect: $(grep -B8 'Kovra_Disconnect' "$trace")"
    ok "Ctrl+Alt+F12 let go of the modifiers and ended the session"
    wait_for 60 "second run" logged 2 'Entered GettingUrl state'
    wait_for 60 "address dialog" named '^Vorlane Kovra Client$'
    xdotool windowfocus --sync "$found" 2>/dev/null || true
    shot "$mode-address-again"
    xdotool key Escape
    ends_with_status_0
    ;;
  term-session)
    title=()
    start_session --sdk-init="trace=$trace"
    wait_for 60 "the session's frames" session_shown
    wait_for 30 "the session window titled with the client's name alone" named '^Vorlane Kovra Client$'
    ! named '^Vorlane Kovra Client - ' || fail "a window is titled '$(xdotool getwindowname "$found")'"
    ok "the session window is titled with the client's name alone"
    kill -TERM "$client_pid"
    client_status
    [ "$status" = 143 ] || fail "after SIGTERM the client ended with $status"
    traced 'call Kovra_Disconnect' || fail "the session was not disconnected"
    traced 'callback connection_status connected=0 cause=259' || fail "the session did not end as closing it does"
    logged 1 'Ended after signal 15' || fail "the client did not end through its own way out"
    [ "$(grep -c 'Entered GettingUrl state' "$client_log")" = 1 ] || fail "a new run started after SIGTERM"
    ok "SIGTERM disconnected the session and ended the client with status 143"
    ;;
  int-login)
    # The address preset, no password: the login dialog waits. (With job
    # control the client is not a background job that ignores SIGINT.)
    set -m
    "$client_bin" --skin=qt --server="$address" --verification-mode=0 >"$work/client.out" 2>&1 &
    client_pid=$!
    set +m
    login_up() { # the widget skin's login dialog: 398 x 331
      local id
      for id in $(xdotool search --all --onlyvisible --pid "$client_pid" --name '^Vorlane Kovra Client$' 2>/dev/null); do
        eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)" || continue
        [ "$WIDTH" = 398 ] && [ "$HEIGHT" = 331 ] && return 0
      done
      return 1
    }
    wait_for 60 "login dialog" login_up
    shot int-login
    kill -INT "$client_pid"
    client_status
    [ "$status" = 130 ] || fail "after SIGINT the client ended with $status"
    logged 1 'Pre-session run ended with 0' || fail "the run did not end as closing the dialog does"
    logged 1 'Ended after signal 2' || fail "the client did not end through its own way out"
    ! grep -q ' authenticate$' "$work/broker.log" || fail "a login was sent"
    ok "SIGINT at the login ended the run and the client with status 130"
    ;;
  second-signal)
    # The library never reports the end: the first signal's disconnect waits.
    start_session --sdk-init="end_report=never;trace=$trace"
    wait_for 60 "the session's frames" session_shown
    kill -TERM "$client_pid"
    first=$EPOCHREALTIME
    wait_for 30 "the disconnect" traced 'call Kovra_Disconnect'
    # The client takes a signal within a second of the first for the first
    # sent again (timeout sends one twice): the second request comes later.
    wait_for 10 "a second and a half since the first signal" since "$first" 1.5
    kill -TERM "$client_pid" 2>/dev/null || true
    client_status
    [ "$status" = 143 ] || fail "after two SIGTERMs the client ended with $status"
    ! logged 1 'Ended after signal' || fail "the second signal did not end the client at once"
    ok "a second SIGTERM ended the client at once"
    ;;
  two-screens)
    start_session --full-screen --multimonitor --sdk-init="displays=800x600,640x480;trace=$trace"
    wait_for 60 "the session's frames" session_shown
    on_screen() { # screen: a visible client window there
      found=$(xdotool search --screen "$1" --onlyvisible --pid "$client_pid" --name '.' 2>/dev/null | head -1)
      [ -n "$found" ]
    }
    wait_for 30 "a session window on screen 0" on_screen 0
    wait_for 30 "a session window on screen 1" on_screen 1
    # Each screen's middle shows its host display's colour, not the X
    # server's black.
    screen_colour() { # screen
      import -display "$DISPLAY.$1" -window root -crop "1x1+$2+$3" -depth 8 txt:- 2>/dev/null |
        sed -n 's/.*#\([0-9A-Fa-f]\{6\}\).*/\1/p' | head -1
    }
    shows() { [ "$(screen_colour "$@" | tr 'a-f' 'A-F')" = "$4" ]; }
    wait_for 30 "display 0's colour on screen 0" shows 0 400 300 1D5C8C
    wait_for 30 "display 1's colour on screen 1" shows 1 320 240 2E7D4F
    import -display "$DISPLAY.0" -window root "$shots/two-screens-0.png"
    import -display "$DISPLAY.1" -window root "$shots/two-screens-1.png"
    echo "screenshots $shots/two-screens-0.png $shots/two-screens-1.png"
    # The two X screens lie side by side in the desktop the session is told
    # of, and a click on screen 1 lands right of display 0.
    traced 'call Kovra_Display_SetTopology count=2 primary=0 0,0,800x600 800,0,640x480' ||
      fail "the session was not told of the screens side by side: $(grep SetTopology "$trace" | tail -1)"
    xdotool mousemove --screen 1 10 10 click 1
    # x = (800 + 10) * 65535 / 1440, y = 10 * 65535 / 600
    wait_for 30 "the click on screen 1" traced 'Kovra_Mouse_Send_Absolute x=36863 y=1092 wheel=0 buttons=1'
    ok "a window on each screen, each showing its own display; a click on screen 1 lands on display 1"
    kill -TERM "$client_pid"
    client_status
    ;;
esac
