#!/usr/bin/env bash
# The declarative skin through the real desk_client, on the private X server
# that desk_test_run started, against the demo broker, typing what a person
# would:
#
#   declarative.sh broker-error BUILD_DIR    the broker answers the hello with
#       an error before any page is up (--server): the message is shown in the
#       main window; Escape closes it and the client ends with status 0
#   declarative.sh broker-silent BUILD_DIR   the broker, given with its
#       scheme in mixed case ("Https://"), never answers the hello: the main
#       window shows the wait; closing it ends the client (0)
#   declarative.sh keyboard BUILD_DIR        five saved connections, the
#       login and the desktop chosen with the keyboard alone: the arrow keys
#       across grid pages, Return on a cell, Escape for BACK; Return on the
#       desktop page chooses the focused desktop (never BACK); the window is
#       hidden while the session runs and comes back for the next run, and
#       closing it then ends the client (0)
#   declarative.sh cancel-wait BUILD_DIR     the broker never answers the
#       hello (--server): the wait shows CANCEL, and Escape cancels it as the
#       widget skin's Cancel does: the client ends with status 0
#   declarative.sh probe-wait BUILD_DIR      the address given (--server)
#       accepts connections and never answers: while the client probes it,
#       the main window shows the wait with CANCEL, which has the keyboard;
#       Escape, then Return in a second client, ends the probe as the widget
#       skin's Cancel does: the address page comes up with the message that
#       no broker was found
#   declarative.sh back-from-login BUILD_DIR BACK (Escape) on the login of a
#       broker given with --server logs out and shows that broker's login
#       again; the broker's address never reaches the address page, which
#       takes hosts reached directly
#   declarative.sh rename-delete BUILD_DIR   a saved connection renamed from
#       the keyboard (F2), then kept (Delete, Tab to No, Return) and deleted
#       (Delete, Return); the grid shows the new name
#   declarative.sh rename-only BUILD_DIR     the only saved connection
#       renamed twice in a row from the keyboard (F2, Ctrl+A, the name,
#       Return): the second rename edits the renamed cell and is stored too;
#       a third one is completed by a click on a free spot of the page
#   declarative.sh grid-5 BUILD_DIR (grid-9)  five (nine) saved connections
#       driven with the mouse at the cells' places: paging closes an open
#       gear menu; renames by the gear with the keyboard on NEW CONNECTION,
#       ended by a click beside the field or on another cell's name, and one
#       across the window losing the focus and getting it back, are stored;
#       a rename is abandoned by a click on the pager, which then pages,
#       and ended by NEW CONNECTION, which then leads to the address page
#   declarative.sh twins BUILD_DIR           a list written by hand with two
#       connections named Twin, the second the demo broker's: a rename of
#       another one to a name that is stored as "Ze ta" already is refused
#       with the bubble; Return on the second Twin's cell connects the demo
#       broker, never the first Twin's address
#   declarative.sh idle-broker BUILD_DIR     the user looks at the desktop
#       page until the broker has closed the idle connection, then Return:
#       the session starts all the same, without a message (the client is
#       then stopped)
#
# In every mode the pages' QML warns of nothing (the client's output holds
# no QML warning). DESK_CLIENT names another client binary; DESK_SHOTS a folder that keeps the
# screenshots. No process is left behind, whatever happens.
set -euo pipefail
mode=$1 build_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
client_bin=${DESK_CLIENT:-$build_dir/desk_client/desk_client}
close_window=$here/../../scripts/close_window.py
work=$(mktemp -d "${TMPDIR:-/tmp}/desk_qml.XXXXXX")
shots=${DESK_SHOTS:-$work/shots}
mkdir -p "$shots"
source "$here/drive.sh"

# ---------------------------------------------------------------- the broker
broker_args=()
case $mode in
  probe-wait) ;;
  broker-error) broker_args=(--hello error) ;;
  broker-silent | cancel-wait) broker_args=(--hello silent) ;;
  keyboard | back-from-login | rename-delete | rename-only | grid-5 | grid-9 | twins) ;;
  idle-broker) broker_args=(--idle-close 1000) ;;
  *) echo "declarative.sh: unknown mode '$mode'" >&2; exit 2 ;;
esac
if [ "$mode" = probe-wait ]; then
  # A broker that accepts every connection and never says a word: each one
  # is held open until the listener ends.
  python3 -c '
import socket, sys
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
listener.listen(16)
print("127.0.0.1:%d" % listener.getsockname()[1], flush=True)
held = []
while True:
    connection, _ = listener.accept()
    held.append(connection)
    print("accepted", flush=True)
' >"$work/broker.log" 2>&1 &
  broker_pid=$!
  wait_for 30 "silent listener" grep -qs '^127' "$work/broker.log"
  address=$(head -1 "$work/broker.log")
elif [ "${mode#grid-}" = "$mode" ]; then
  start_demo_broker "$build_dir" "${broker_args[@]}"
fi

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
  ! xwininfo -id "$main" 2>/dev/null | grep -q 'Map State: IsViewable'
}
not_dark() { # x y
  local c
  c=$(pixel "$1" "$2")
  [ -n "$c" ] && [ $((16#${c:0:2} + 16#${c:2:2} + 16#${c:4:2})) -gt 192 ]
}
# True once the page has been put in the window n times: from then on it
# has the keyboard (what the screen shows may still be the page before).
page_shown() { # n, page
  logged "$1" "Page $2 shown"
}
# Keys go to the main window, as a person's typing would.
keys() {
  xdotool windowfocus --sync "$main" 2>/dev/null || true
  xdotool key --delay 60 "$@"
}

start_client() {
  "$client_bin" --skin=qml --verification-mode=0 "$@" >"$work/client.out" 2>&1 &
  client_pid=$!
}

# The broker's requests of a kind so far.
served() { # kind
  grep -c "POST /kovra-broker/xml $1\$" "$work/broker.log" || true
}
served_at_least() { # n kind
  [ "$(served "$2")" -ge "$1" ]
}
# Saved connections as the client stores them: name, address, user, domain,
# desktop id, kind (0 brokered).
save_connections() { # name=address ...
  local file=$XDG_CONFIG_HOME/Vorlane/Kovra\ Client\ Connection\ Info.conf n=0 pair
  {
    echo "[connection]"
    for pair in "$@"; do
      n=$((n + 1))
      echo "$n\\info=${pair%%=*}, ${pair#*=}, demo, DEMO, \"\", 0"
    done
    echo "size=$n"
  } >"${file//\\/}"
}

# A screenshot kept for a person to look at, taken only when DESK_SHOTS asks
# for them (each waits until the screen is still, which a blinking cursor
# never is).
look() { # name
  if [ -n "${DESK_SHOTS:-}" ]; then shot "$1"; fi
}
# The saved-connection grid's places on the screen (tests/program/grid_screen.py).
grid_places() {
  import -window root -depth 8 "$work/screen.ppm" && python3 "$here/grid_screen.py" "$work/screen.ppm"
}
# What the last read of the grid found (see below).
grid_read=""
# True once the grid is on the screen, at the same places on two reads in a
# row (a screen read while the page is being drawn may show only some of
# its cells); its places are then set as grid_places prints them.
grid_found() {
  local now
  now=$(grid_places)
  if [ -n "$now" ] && [ "$now" = "$grid_read" ]; then
    eval "$now"
    return 0
  fi
  grid_read=$now
  return 1
}
# True once the grid shows the page (0 first), its pages at the place where
# grid_places first found them, its cells other than the ones drawn before
# the turn (the dot is lit before the slide begins) and drawn alike twice in
# a row (the slide has ended).
grid_shows_page() { # page
  local now
  now=$(grid_places)
  [ -n "$now" ] || return 1
  eval "$now"
  local seen=${cells_seen:-}
  cells_seen=$cells
  [ "$page" = "$1" ] && [ "$gx" = "$grid_x" ] && [ "$gy" = "$grid_y" ] &&
    [ "$cells" != "$cells_before_turn" ] && [ "$cells" = "$seen" ]
}
# A click on the pager's arrow at x, and the wait until the grid shows the
# page after the slide.
turn_page() { # x page what
  local now
  now=$(grid_places)
  cells_before_turn=$(eval "$now"; echo "$cells") cells_seen=""
  click_at "$1" "$pager_y"
  wait_for 30 "$3" grid_shows_page "$2"
}
# From a cell's top left: its gear, the settings menu's "Rename" below the
# open gear, and NEW CONNECTION below the grid's panel (two rows of cells,
# the pager, the panel's margin and the buttons' spacing down, half a
# button more; to the right of the more button, 20 left of the cells).
gear_dx=265 rename_dx=230 rename_dy=51
new_connection_dx=45 new_connection_dy=$((50 + 13 + 50 + 13 + 20 + 20 + 13 + 14))
# A click of the left button at a place on the screen.
click_at() { # x y
  xdotool mousemove --sync "$1" "$2" click 1
}

# The page in the main window, drawn.
page_drawn() {
  wait_for 10 "page drawn" not_dark $(xdotool getwindowgeometry --shell "$main" | sed -n 's/^[XY]=//p' | tr '\n' ' ')
}
connection_settings=$XDG_CONFIG_HOME/Vorlane/Kovra\ Client\ Connection\ Info.conf
stored() { # fixed text
  grep -qF -- "$1" "$connection_settings"
}

# ---------------------------------------------------------------- the runs
case $mode in
  idle-broker)
    start_client --server="$address" --user=demo --domain=DEMO --sdk-init="trace=$work/sdk.trace"
    wait_for 30 "login page" page_shown 1 domainLoginInteraction
    wait_for 30 "window" main_window_shows
    shot idle-login
    xdotool windowfocus --sync "$main" 2>/dev/null || true
    xdotool type --delay 20 "$password"
    keys Return
    wait_for 30 "desktop page" page_shown 1 vmListInteraction
    # The user takes their time: the broker closes the connection meanwhile.
    wait_for 30 "idle close by the broker" closed_after_listing
    shot idle-desktops
    keys Return
    wait_for 30 "allocation" served_at_least 1 allocate-resource
    wait_for 30 "session" grep -qs 'Kovra_Connect' "$work/sdk.trace"
    grep -q 'communicating with connection server' "$client_log" && fail "the client reported a broker error"
    ok "the desktop chosen after the broker closed the idle connection starts its session"
    ;;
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
    start_client --server="Https://$address"
    wait_for 30 "hello request" grep -q 'POST /kovra-broker/xml hello' "$work/broker.log"
    wait_for 30 "window showing the wait" main_window_shows
    ok "the wait on a silent broker is shown in a window"
    shot broker-silent
    python3 "$close_window" "$main"
    ends_with_status_0
    ;;
  cancel-wait)
    start_client --server="$address"
    wait_for 30 "hello request" grep -q 'POST /kovra-broker/xml hello' "$work/broker.log"
    wait_for 30 "status page" page_shown 1 statusPage
    wait_for 30 "window showing the wait" main_window_shows
    page_drawn
    shot cancel-wait
    keys Escape
    wait_for 30 "the cancel in the log" logged 1 'Status: cancelled by the user'
    ok "Escape cancelled the wait"
    ends_with_status_0
    ;;
  probe-wait)
    for key in Escape Return; do
      rm -f "$client_log"
      start_client --server="$address"
      # Well within the probe's time-outs (72 s in all): the wait is shown
      # from its start.
      wait_for 30 "status page during the probe" page_shown 1 statusPage
      wait_for 30 "window showing the probe" main_window_shows
      page_drawn
      logged 1 'Connecting to' || fail "the probe has not started"
      logged 1 'No ConnectionBrokerClient client instantiated' && fail "the probe ended before the wait was shown"
      xdotool windowfocus --sync "$main" 2>/dev/null || true
      shot "probe-wait-before-$key"
      ok "the probe's wait is shown in a window"
      keys "$key"
      wait_for 30 "the cancel in the log" logged 1 'Status: cancelled by the user'
      wait_for 30 "the probe's end" logged 1 'No ConnectionBrokerClient client instantiated'
      # Ended by the cancel: its tries had not run out.
      logged 1 'Abort connection.' && fail "the probe ran to its end"
      wait_for 30 "the address page" page_shown 1 brokerUrlInteraction
      logged 1 'Error: Unable to find connection broker.' || fail "no message after the cancelled probe"
      page_drawn
      shot "probe-cancelled-by-$key"
      ok "$key on CANCEL ended the probe"
      python3 "$close_window" "$main"
      ends_with_status_0
    done
    ;;
  back-from-login)
    start_client --server="$address"
    wait_for 30 "login page" page_shown 1 domainLoginInteraction
    wait_for 30 "window showing the login" main_window_shows
    shot login-from-server
    keys Escape
    wait_for 30 "logout" served_at_least 1 bye
    wait_for 30 "the broker's login again" page_shown 2 domainLoginInteraction
    # The address page never came up, and no host was tried.
    logged 1 'Page brokerUrlInteraction shown' && fail "the address page came up after BACK"
    grep -F 'Connecting to' "$client_log" | grep -q ':4172 with' && fail "the broker's address was tried as a host"
    ok "BACK led to the broker's login again"
    shot login-again-from-server
    python3 "$close_window" "$main"
    ends_with_status_0
    ;;
  rename-delete)
    nowhere=https://127.0.0.1:9
    save_connections "Lab 1=$nowhere" "Demo broker=$address"
    start_client
    wait_for 30 "saved connections" page_shown 1 connectionManagerInteraction
    wait_for 30 "main window" main_window_shows
    page_drawn
    # F2 renames the focused (first) cell: its name is selected in a field.
    # (Names beyond ASCII are typed in tests/skin_qml: xdotool types such a
    # character through a key it maps for a moment, which the client may
    # read only after the map is back.)
    keys F2
    xdotool type --delay 60 'Office 9'
    shot rename-typed
    keys Return
    wait_for 10 "the rename stored" stored 'Office 9'
    stored 'Lab 1' && fail "the old name is still stored"
    shot renamed
    # Delete asks; Tab moves to No, and Return answers it: nothing goes.
    keys Delete
    shot delete-asks
    keys Tab Return
    keys Delete Return
    wait_for 10 "the delete stored" eval '! stored "Office 9"'
    stored 'size=1' || fail "more than the renamed connection went"
    stored 'Demo broker' || fail "the other connection went"
    shot deleted
    ok "renamed and deleted from the keyboard"
    python3 "$close_window" "$main"
    ends_with_status_0
    ;;
  twins)
    nowhere=https://127.0.0.1:9
    save_connections "Ze ta=$nowhere" "Gamma=$nowhere" "Twin=$nowhere" "Twin=$address"
    start_client
    wait_for 30 "saved connections" page_shown 1 connectionManagerInteraction
    wait_for 30 "main window" main_window_shows
    page_drawn
    # Gamma (Right from the first cell) renamed to "Ze  ta", which would be
    # stored as the first connection's name.
    keys Right F2
    xdotool type --delay 60 'Ze  ta'
    keys Return
    shot rename-refused
    keys Escape
    stored 'Gamma' || fail "Gamma was renamed"
    [ "$(grep -c 'Ze ta' "$connection_settings")" = 1 ] || fail "two connections are named Ze ta"
    ok "a name stored as another connection's already was refused"
    # Down from Gamma: the second Twin, whose Return connects the demo broker.
    keys Down Return
    wait_for 30 "the demo broker's login" page_shown 1 domainLoginInteraction
    grep -F 'Connecting to' "$client_log" | grep -q '127.0.0.1:9\b' && fail "the first Twin's address was tried"
    ok "the second of two connections named alike connected its own address"
    python3 "$close_window" "$main"
    ends_with_status_0
    ;;
  rename-only)
    save_connections "Alpha=https://127.0.0.1:9"
    start_client
    wait_for 30 "saved connections" page_shown 1 connectionManagerInteraction
    wait_for 30 "main window" main_window_shows
    page_drawn
    keys F2 ctrl+a
    xdotool type --delay 60 'Gamma'
    keys Return
    wait_for 10 "the first rename stored" stored 'Gamma'
    shot renamed-once
    # The cell shows the new name and takes the next rename.
    keys F2 ctrl+a
    xdotool type --delay 60 'Delta'
    shot rename-again-typed
    keys Return
    wait_for 10 "the second rename stored" stored 'Delta'
    stored 'Gamma' && fail "the first new name is still stored"
    stored 'size=1' || fail "the list is no longer one connection"
    shot renamed-twice
    ok "the only saved connection renamed twice"
    keys F2 ctrl+a
    xdotool type --delay 60 'Epsilon'
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove --sync $((X + 5)) $((Y + 5)) click 1
    wait_for 10 "the rename completed by the click stored" stored 'Epsilon'
    stored 'Delta' && fail "the second new name is still stored"
    shot renamed-by-click
    ok "a click beside the field completed the rename"
    python3 "$close_window" "$main"
    ends_with_status_0
    ;;
  grid-5 | grid-9)
    # Five or nine saved connections nowhere: two grid pages, or three.
    n=${mode#grid-}
    pairs=()
    for name in Alpha Beta Three Four Five Six Seven Eight Nine; do
      [ ${#pairs[@]} -lt "$n" ] && pairs+=("$name=https://127.0.0.1:9")
    done
    save_connections "${pairs[@]}"
    start_client
    wait_for 30 "saved connections" page_shown 1 connectionManagerInteraction
    wait_for 30 "main window" main_window_shows
    page_drawn
    wait_for 30 "the grid with its pager on the screen" grid_found
    grid_x=$gx grid_y=$gy
    look grid-start

    # Alpha's gear menu, then the pager's right arrow: the menu goes with
    # its cell, and a click where its "Rename" was, a name and a click beside
    # rename nothing. The gear of the first cell of the second page renames
    # that cell.
    click_at $((gx + gear_dx)) $((gy + 25))
    look grid-menu-open
    turn_page "$right_arrow" 1 "the second grid page"
    look grid-menu-paged
    click_at $((gx + rename_dx)) $((gy + rename_dy))
    xdotool type --delay 60 'Zed'
    click_at 5 5
    look grid-menu-paged-click
    stored 'Zed' && fail "the menu of a cell off the screen renamed it"
    click_at $((gx + gear_dx)) $((gy + 25))
    click_at $((gx + rename_dx)) $((gy + rename_dy))
    xdotool type --delay 60 'Zed'
    keys Return
    wait_for 30 "the rename of the second page's first cell stored" stored 'Zed'
    stored 'Five' && fail "the second page's first cell kept its name"
    stored 'Alpha' || fail "the first cell was renamed"
    ok "paging closed the gear menu; the next page's gear renamed its cell"

    # The keyboard on NEW CONNECTION, Beta renamed from its gear and the
    # rename ended by a click beside the field.
    keys Tab
    turn_page "$left_arrow" 0 "the first grid page again"
    click_at $((gx + 293 + gear_dx)) $((gy + 25))
    click_at $((gx + 293 + rename_dx)) $((gy + rename_dy))
    xdotool type --delay 60 'Yew'
    look grid-keyboard-elsewhere-typed
    click_at 5 5
    wait_for 30 "the rename by the gear with the keyboard elsewhere stored" stored 'Yew'
    stored 'Beta' && fail "Beta kept its name"
    look grid-keyboard-elsewhere-renamed
    ok "a rename with the keyboard on NEW CONNECTION kept its name"

    # Alpha renamed, again with the keyboard on NEW CONNECTION, the rename
    # ended by a click on Three's name: the name is stored and the page stays.
    keys Tab
    click_at $((gx + gear_dx)) $((gy + 25))
    click_at $((gx + rename_dx)) $((gy + rename_dy))
    xdotool type --delay 60 'Xi'
    click_at $((gx + 80)) $((gy + 63 + 25))
    wait_for 30 "the rename ended by a click on another cell stored" stored 'Xi'
    stored 'Alpha' && fail "Alpha kept its name"
    logged 1 'Connecting to' && fail "the click on another cell connected it"
    look grid-click-on-another-cell
    ok "a click on another cell ended the rename with the name typed"

    # Three renamed; the window loses the focus to another one and gets it
    # back: the field is there with the name typed, and a click beside the
    # field stores it.
    click_at $((gx + gear_dx)) $((gy + 63 + 25))
    click_at $((gx + rename_dx)) $((gy + 63 + rename_dy))
    xdotool type --delay 60 'Wu'
    xmessage -geometry +600+700 'another window' 2>"$work/other.log" &
    other_pid=$!
    other_window_shows() {
      other=$(xdotool search --onlyvisible --pid "$other_pid" --class xmessage 2>/dev/null | head -1)
      [ -n "$other" ]
    }
    wait_for 30 "another window" other_window_shows
    xdotool windowfocus --sync "$other"
    look grid-focus-elsewhere
    xdotool windowfocus --sync "$main"
    look grid-focus-back
    kill "$other_pid"
    wait "$other_pid" 2>/dev/null || true
    click_at 5 5
    wait_for 30 "the rename across the focus change stored" stored 'Wu'
    stored 'Three' && fail "Three kept its name"
    look grid-focus-back-renamed
    ok "a rename went on after the window got the focus back"

    # Four renamed from its gear, the rename abandoned by a click on the
    # pager's right arrow: nothing is stored and the grid pages on.
    click_at $((gx + 293 + gear_dx)) $((gy + 63 + 25))
    click_at $((gx + 293 + rename_dx)) $((gy + 63 + rename_dy))
    xdotool type --delay 60 'Vee'
    turn_page "$right_arrow" 1 "the second grid page after the rename"
    stored 'Vee' && fail "the rename abandoned by the pager was stored"
    stored 'Four' || fail "Four lost its name"
    look grid-pager-during-rename
    ok "a click on the pager abandoned the rename, then paged"

    # Five renamed, the rename ended by NEW CONNECTION (below the panel, to
    # the right of the more button): the name is stored, then the address
    # page comes up.
    click_at $((gx + gear_dx)) $((gy + 25))
    click_at $((gx + rename_dx)) $((gy + rename_dy))
    xdotool type --delay 60 'Uma'
    look grid-new-connection-during-rename
    click_at $((gx + new_connection_dx)) $((gy + new_connection_dy))
    wait_for 30 "the rename ended by NEW CONNECTION stored" stored 'Uma'
    stored 'Five' && fail "Five kept its name"
    wait_for 30 "the address page" page_shown 1 brokerUrlInteraction
    look grid-new-connection-after-rename
    ok "NEW CONNECTION ended the rename with the name typed, then left the page"
    python3 "$close_window" "$main"
    ends_with_status_0
    ;;
  keyboard)
    # Four connections nowhere on the first grid page, the demo broker's
    # alone on the second.
    nowhere=https://127.0.0.1:9
    save_connections "Lab 1=$nowhere" "Lab 2=$nowhere" "Lab 3=$nowhere" "Lab 4=$nowhere" "Demo broker=$address"
    start_client --sdk-init="disconnect=258@3000;trace=$work/sdk.trace"
    wait_for 30 "saved connections" page_shown 1 connectionManagerInteraction
    wait_for 30 "main window" main_window_shows
    wait_for 10 "page drawn" not_dark $(xdotool getwindowgeometry --shell "$main" | sed -n 's/^[XY]=//p' | tr '\n' ' ')
    # Right twice: off the first grid page onto the demo broker's cell.
    keys Right Right
    shot saved-connections-second-page
    keys Return
    wait_for 30 "login page" page_shown 1 domainLoginInteraction
    shot login
    # Escape is BACK: it logs out and the saved connections come back, with
    # the keyboard on the first cell.
    keys Escape
    wait_for 30 "logout" served_at_least 1 bye
    wait_for 30 "saved connections again" page_shown 2 connectionManagerInteraction
    shot saved-connections-again
    # Down, then right twice: past the edge of the first grid page's second
    # row onto the second page's only cell.
    keys Down Right Right Return
    wait_for 30 "login page again" page_shown 2 domainLoginInteraction
    shot login-again
    xdotool type --delay 20 "$password"
    keys Return
    wait_for 30 "desktops" served_at_least 1 get-resource-list
    wait_for 30 "desktop page" page_shown 1 vmListInteraction
    shot desktops
    # The first desktop has the keyboard; Right moves to the second, and
    # Return chooses it (never BACK, which would log out).
    keys Right Return
    wait_for 30 "allocation" served_at_least 1 allocate-resource
    grep -q '^  desktop: desktop-fin$' "$work/broker.log" || fail "the desktop chosen was not the second one"
    ok "Return chose the focused desktop"
    wait_for 30 "session" grep -qs 'Kovra_Connect' "$work/sdk.trace"
    wait_for 10 "main window hidden while the session runs" main_window_hidden
    ok "the main window is hidden while the session runs"
    message_shows() {
      message=$(xdotool search --onlyvisible --pid "$client_pid" --name ' - Alert$' 2>/dev/null | head -1)
      [ -n "$message" ]
    }
    wait_for 60 "disconnect message" message_shows
    message_drawn() {
      eval "$(xdotool getwindowgeometry --shell "$message" 2>/dev/null)" && not_dark $((X + WIDTH / 2)) $((Y + HEIGHT / 2))
    }
    wait_for 10 "disconnect message drawn" message_drawn
    shot disconnected
    xdotool windowfocus --sync "$message" 2>/dev/null || true
    xdotool key Return
    wait_for 30 "next run" logged 1 'Session ended with'
    wait_for 30 "main window again" main_window_shows
    shot saved-connections-next-run
    ok "the main window came back for the next run"
    python3 "$close_window" "$main"
    ends_with_status_0
    ;;
esac
# No page of the run warned in its QML (a binding loop, a reference to
# nothing): the engine names the file in each warning.
if grep -F 'qrc:/' "$work/client.out" >&2; then fail "the pages' QML warned"; fi
