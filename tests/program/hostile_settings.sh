#!/usr/bin/env bash
# The real desk_client starts at once, whatever its settings files hold, in
# the skin given, on the private X server that desk_test_run started:
#
#   fifo_program, fifo_connection   a FIFO in place of the program's or the
#       connection-info settings file: the file is refused (one log line),
#       never waited on and left a FIFO
#   huge_count, huge_count_unsaved  a saved-connection list that claims
#       2147483647 entries and holds one (also with --no-saved-connections)
#   shared_config   ~/.config left with mode 1777 and no settings folder in
#       it: another account could put its own folder there first. Each
#       settings file is refused (one log line naming ~/.config), and no
#       folder is made in it.
#   shared_group   alice's program settings file, made group-writable by her
#       umask of 002, in the group "users" that bob has as his primary group
#       too: bob rewrites security_mode=0 in it. The client, run as alice,
#       refuses the file (one log line naming the group and bob) and leaves
#       it as it is. The row runs in a mount namespace of its own, whose /etc
#       is a view of its own (desk_private_etc) with user and group databases
#       of its own (the machine's stay as they are, and the run holds while
#       the machine replaces them), and with the build folder closed
#       to other accounts there, as a checkout in a home folder of mode 0700
#       is: the program, its libraries and its resources are made reachable
#       for alice inside the namespace (reachable.sh), wherever the checkout
#       lies. Where that cannot be at all (not root, no namespaces) the
#       script exits 77: skipped.
#   access_list   as shared_group, but alice's group is her own and her file
#       is 0644: an access-list entry (setfacl) lets bob write it (the mode
#       then shows the list's mask, 0664). The refusal names bob's entry.
#   second_group_entry   as shared_group, but alice's group is her own, and
#       a second entry of the group database with its number ("alias") lists
#       bob, who writes as a member of it. The refusal names the group and bob.
#   config_writable   as access_list, but the entry that lets bob write is on
#       alice's ~/.config, above her settings folder: bob may swap her folder
#       for one of his while the client reads it. Her settings file, her own
#       and 0644, is refused (one log line naming ~/.config and bob's entry).
#   lock_of_another_account   alice's settings folder is the superuser's,
#       mode 1777, outside her home (XDG_CONFIG_HOME): bob may add names to
#       it. Her settings there are only read, and missing ones not made; bob's
#       lock file beside her program settings file names a process that runs.
#       One SIGTERM ends the client, her program settings file is not made,
#       and the log says once that it is not written, naming the folder.
#   stale_lock_fifo   as lock_of_another_account, but her program settings
#       file is there, with a lock file of hers that a run which ended left,
#       and bob's FIFO under the name a stale lock is taken over by (the lock
#       file's name with ".rmlock"). One SIGTERM ends the client; her file is
#       left as it was, and the log says once that it is only read.
#   blinking_lock   as stale_lock_fifo, but without her lock file: bob makes
#       and removes a FIFO under the lock file's name, again and again.
#
# Four rows run on to a session through the demo broker (every dialog
# preset), switch its window to full screen with Ctrl+Alt+Enter (the window
# keeps its geometry then) and end the client with SIGTERM:
#   fifo_session   as fifo_program: the session's window comes (no thread
#       waits on the FIFO), the FIFO stays, and SIGTERM ends the client
#   access_list_session   as access_list: the file is left as bob wrote it,
#       with bob's entry, and the next run refuses it again
#   default_list_session   alice's settings folder has a list for new files
#       that lets bob write, and no settings file: the file the run makes
#       holds the window's geometry, has no entry for bob, and bob cannot
#       write it
#   default_list_home_session   alice's home has a list for new files that
#       lets bob read, write and enter, and no ~/.config: what the run makes
#       (~/.config, its Vorlane, ~/.zorv_logs, the log, the settings files)
#       carries no entry beyond its mode, nor a list for new files (bob's
#       entry, held back by the mode now, would come alive at its next change)
#
#   hostile_settings.sh SKIN BUILD_DIR [ROW...]   (the first six by default)
set -euo pipefail
skin=$1 build_dir=$(cd "$2" && pwd)
rows=("${@:3}")
[ ${#rows[@]} -gt 0 ] || rows=(fifo_program fifo_connection huge_count huge_count_unsaved shared_config fifo_session)
here=$(cd "$(dirname "$0")" && pwd)
# The rows as other accounts mount, so they run where desk_private_etc put
# them: in a mount namespace other than the one the script was started in,
# whose /etc is the view it mounts. The script sees that for itself; nothing
# it inherits can say so for it.
own_mounts() {
  local mine theirs
  mine=$(readlink "/proc/$$/ns/mnt") && theirs=$(readlink "/proc/$PPID/ns/mnt") || return 1
  [ "$mine" != "$theirs" ] && [ "$(findmnt -n -o SOURCE --mountpoint /etc)" = desk_etc ]
}
if [[ " ${rows[*]} " =~ \ (shared_group|access_list|second_group_entry|config_writable|lock_of_another_account|stale_lock_fifo|blinking_lock|access_list_session|default_list_session|default_list_home_session)\  ]] &&
  ! own_mounts; then
  if [ "$(id -u)" != 0 ]; then
    echo "skipped: running the client as other accounts takes the superuser"
    exit 77
  fi
  # The helper runs the script again in this very process (it execs): back
  # here with this process's number, the helper gave no namespace of its own.
  if [ "${DESK_PRIVATE_ETC_OF:-}" = $$ ]; then
    echo "FAIL: no mount namespace of its own with a private /etc after desk_private_etc" >&2
    exit 1
  fi
  # Where no mount namespace can be had, it says so and exits 77.
  DESK_PRIVATE_ETC_OF=$$ exec "$build_dir/tests/support/desk_private_etc" bash "$0" "$@"
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/desk_settings.XXXXXX")
shots=$work
source "$here/drive.sh"
source "$here/reachable.sh"
program=$build_dir/desk_client/desk_client

export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
client_log=$HOME/.zorv_logs/desk_client.log
program_file="$XDG_CONFIG_HOME/Vorlane/Vorlane Kovra Client.conf"
# The settings root of lock_of_another_account and the rows after it,
# outside the home, her program settings file and the lock file's name
# there.
shared_root=$work/config
shared_program_file="$shared_root/Vorlane/${program_file##*/}"
others_lock="$shared_program_file.lock"
shared_content=$(printf '[General]\nstart_windowed=1')
# bob's FIFO making of blinking_lock, ended whatever happens.
blink_pid=""
trap '[ -z "$blink_pid" ] || kill "$blink_pid" 2>/dev/null; cleanup' EXIT
connection_file="$XDG_CONFIG_HOME/Vorlane/Kovra Client Connection Info.conf"

window_shows() {
  [ -n "$(xdotool search --onlyvisible --pid "$client_pid" --name '^Vorlane Kovra Client$' 2>/dev/null | head -1)" ]
}
window_or_end() { window_shows || client_ended; }
end_client() {
  kill "$client_pid" 2>/dev/null || true
  wait "$client_pid" 2>/dev/null || true
  client_pid=""
}

# alice (4242) and bob (4243): for shared_group both with "users" (4200) as
# their primary group, else each with a private group of their own (alice's
# listed under a second name with bob for second_group_entry).
as_alice=() as_bob=()
share_a_group() {
  local row=$1 alices=4242 bobs=4243 groups='root:x:0:\nalice:x:4242:\nbob:x:4243:\n'
  case $row in
    shared_group) alices=4200 bobs=4200 groups='root:x:0:\nusers:x:4200:\n' ;;
    second_group_entry) groups="${groups}alias:x:4242:bob\\n" ;;
  esac
  as_alice=(setpriv --reuid=4242 --regid=$alices --clear-groups --)
  as_bob=(setpriv --reuid=4243 --regid=$bobs --clear-groups --)
  [ $row = second_group_entry ] && as_bob=(setpriv --reuid=4243 --regid=$bobs --groups=4242 --)
  if [ ! -e "$work/reachable" ]; then
    # Wherever the checkout lies, the build folder is here as if it lay in a
    # home folder that only its owner may enter; alice is then given a way to
    # the program and what it loads.
    close_folder "$build_dir"
    local needed
    mapfile -t needed < <(program_files "$program")
    make_reachable as_alice "${needed[@]}"
    chmod 711 "$work"
    : >"$work/reachable"
  fi
  # The namespace's own /etc (never the machine's: checked before a write):
  # its passwd and group stay the run's whatever the machine does to its own
  # meanwhile.
  [ "$(findmnt -n -o SOURCE --mountpoint /etc)" = desk_etc ] || fail "/etc is not the run's own"
  printf 'root:x:0:0:root:/root:/bin/sh\nalice:x:4242:%s::%s:/bin/sh\nbob:x:4243:%s::/nonexistent:/bin/sh\n' \
    $alices "$HOME" $bobs >/etc/passwd
  printf "$groups" >/etc/group
  chown -R 4242:$alices "$HOME" "$XDG_RUNTIME_DIR"
  if [ $row = config_writable ]; then
    "${as_alice[@]}" sh -c 'umask 022 && printf "[General]\nsecurity_mode=0\n" >"$1"' - "$program_file"
    setfacl -m u:bob:rwx "$XDG_CONFIG_HOME"
    "${as_bob[@]}" sh -c ': >"$1/bob_was_here"' - "$XDG_CONFIG_HOME" ||
      fail "bob could not write in alice's ~/.config"
    return
  elif [[ $row = lock_of_another_account || $row = stale_lock_fifo || $row = blinking_lock ]]; then
    rm -rf "$shared_root" && mkdir -p "$shared_root/Vorlane" && chmod 1777 "$shared_root/Vorlane"
    local lock_of ended
    case $row in
      lock_of_another_account)
        "${as_bob[@]}" sh -c 'printf "%s\ndesk_client\n%s\n" "$2" "$(uname -n)" >"$1"' - "$others_lock" $$ ||
          fail "bob could not make his lock file"
        ;;
      stale_lock_fifo | blinking_lock)
        "${as_alice[@]}" sh -c 'umask 077 && printf "%s\n" "$2" >"$1"' - "$shared_program_file" "$shared_content"
        if [ $row = stale_lock_fifo ]; then
          # A lock naming a run of hers that ended.
          ended=$("${as_alice[@]}" sh -c 'echo $$')
          "${as_alice[@]}" sh -c 'printf "%s\ndesk_client\n%s\n" "$2" "$(uname -n)" >"$1"' - "$others_lock" "$ended"
          "${as_bob[@]}" mkfifo "$others_lock.rmlock" || fail "bob could not make his FIFO"
        else
          "${as_bob[@]}" sh -c 'while :; do mkfifo "$1" 2>/dev/null; rm -f "$1"; done' - "$others_lock" &
          blink_pid=$!
        fi
        ;;
    esac
    return
  elif [ $row = default_list_session ]; then
    "${as_alice[@]}" setfacl -d -m u:bob:rw- "${program_file%/*}"
    return
  elif [ $row = default_list_home_session ]; then
    rm -rf "$XDG_CONFIG_HOME"
    "${as_alice[@]}" setfacl -d -m u:bob:rwx "$HOME"
    return
  elif [ $row = access_list ] || [ $row = access_list_session ]; then
    "${as_alice[@]}" sh -c 'umask 022 && printf "[General]\nsecurity_mode=2\n" >"$1" && setfacl -m u:bob:rw- "$1"' - "$program_file"
  else
    "${as_alice[@]}" sh -c 'umask 002 && printf "[General]\nsecurity_mode=2\n" >"$1"' - "$program_file"
  fi
  "${as_bob[@]}" sh -c 'printf "[General]\nsecurity_mode=0\n" >"$1"' - "$program_file" ||
    fail "bob could not write alice's settings file"
}

# The session rows' presets: the demo broker (started before the build
# folder is closed), its password in a file only the run's account reads,
# and the session library's trace in the home folder.
[[ " ${rows[*]} " = *_session\ * ]] && start_demo_broker "$build_dir"
session_args() {
  (umask 077 && printf '%s' "$password" >"$HOME/secret")
  chown "$(stat -c %u:%g "$HOME")" "$HOME/secret"
  # Only its owner may read it, whatever the home's list for new files gave it.
  chmod 600 "$HOME/secret"
  args=(--server="$address" --user=demo --domain=DEMO --desktop=Finance --password-file="$HOME/secret"
    --verification-mode=0 --title=Session --sdk-init="trace=$HOME/sdk.trace")
}
# The session's window, its id in $found.
session_window() {
  found=$(xdotool search --all --onlyvisible --pid "$client_pid" --name '^Vorlane Kovra Client - Session$' 2>/dev/null | head -1)
  [ -n "$found" ]
}
session_window_or_end() { session_window || client_ended; }
# How many key presses have reached the session.
key_presses() { { cat "$HOME/sdk.trace" 2>/dev/null || true; } | grep -c '^call Kovra_Keyboard_SendKey key=<hidden> pressed=1' || true; }
presses_since() { [ "$(key_presses)" -ge $(($1 + 3)) ]; }
# Ctrl+Alt+Enter in the session's window: the window goes full screen and
# keeps its windowed geometry first, before Enter goes on to the session
# (so the three presses reaching the session say it is kept); then SIGTERM
# ends the client.
full_screen_and_end() {
  wait_for 60 "the session's window with $row" session_window_or_end
  client_ended && fail "$row: the client ended before the session's window showed"
  local before deadline=$((SECONDS + 60))
  until [ -n "${before:-}" ] && presses_since "$before"; do
    [ $SECONDS -lt $deadline ] || fail "$row: Ctrl+Alt+Enter did not reach the session in 60s"
    # Keys typed before the window had the keyboard went nowhere.
    before=$(key_presses)
    xdotool windowfocus --sync "$found" 2>/dev/null || true
    xdotool key ctrl+alt+Return
    within 10 presses_since "$before" || true
  done
  ends_on_one_term
}
# One SIGTERM ends the client, with the status it gives.
ends_on_one_term() {
  kill -TERM "$client_pid"
  wait_for 30 "the end of the client after SIGTERM with $row" client_ended
  local status=0
  wait "$client_pid" || status=$?
  client_pid=""
  [ $status = 143 ] || fail "$row: after SIGTERM the client ended with $status"
}
# Whether the command comes true within that many seconds.
within() { # seconds, command...
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ $SECONDS -lt $deadline ] || return 1
    sleep 0.2
  done
}
# Whether bob's account is named in the file's access list, or may write it.
bob_listed() { getfacl -c "$1" 2>/dev/null | grep -q '^user:bob:'; }
bob_writes() { "${as_bob[@]}" sh -c 'printf "\n" >>"$1"' - "$1" 2>/dev/null; }

for row in "${rows[@]}"; do
  rm -rf "$HOME" && mkdir -p "$XDG_CONFIG_HOME/Vorlane"
  args=() run_as=() session=""
  case $row in
    fifo_program | fifo_session) mkfifo "$program_file"; fifo=$program_file ;;
    fifo_connection) mkfifo "$connection_file"; fifo=$connection_file ;;
    huge_count*)
      printf '[connection]\n1\\info=Work, broker.example, demo, DEMO, "", 0\nsize=2147483647\n' >"$connection_file"
      fifo=""
      [ $row = huge_count_unsaved ] && args=(--no-saved-connections)
      ;;
    shared_config) rmdir "${program_file%/*}" && chmod 1777 "$XDG_CONFIG_HOME" && fifo="" ;;
    shared_group | access_list | second_group_entry | config_writable | access_list_session | default_list_session | \
      default_list_home_session)
      share_a_group $row
      run_as=("${as_alice[@]}") fifo=""
      ;;
    lock_of_another_account | stale_lock_fifo | blinking_lock)
      share_a_group $row
      run_as=("${as_alice[@]}" env "XDG_CONFIG_HOME=$shared_root") fifo=""
      ;;
    *) fail "no row $row" ;;
  esac
  [[ $row = *_session ]] && session=1 && session_args
  # The window would never come while the program waits on the FIFO or
  # counts to the claimed size. A program that cannot start (as alice: a
  # library it cannot reach) ends at once, and the row says so with what it
  # wrote.
  "${run_as[@]}" "$program" --skin="$skin" "${args[@]}" >"$work/client.out" 2>&1 &
  client_pid=$!
  if [ -n "$session" ]; then
    full_screen_and_end
  else
    wait_for 60 "window with $row" window_or_end
    client_ended && fail "$row: the client ended before its window showed"
  fi
  if [ -n "$fifo" ]; then
    [ -p "$fifo" ] || fail "$row: the FIFO was replaced"
    n=$(grep -cF "settings file refused ($fifo is not a regular file)" "$client_log" || true)
    [ "$n" = 1 ] || fail "$row: the refusal was logged $n times"
  fi
  refusal=""
  case $row in
    shared_group) refusal="may be changed by other users: its group users is shared with bob" ;;
    access_list | access_list_session) refusal="may be changed by other users: its access list lets bob write" ;;
    second_group_entry) refusal="may be changed by other users: its group alice is shared with bob" ;;
    config_writable)
      refusal="is in a folder that other users may change: $XDG_CONFIG_HOME (its access list lets bob write)"
      ;;
  esac
  if [ -n "$refusal" ]; then
    n=$(grep -cF "settings file refused ($program_file $refusal)" "$client_log" || true)
    [ "$n" = 1 ] || fail "$row: the refusal was logged $n times"
  fi
  if [[ $row = lock_of_another_account || $row = stale_lock_fifo || $row = blinking_lock ]]; then
    ends_on_one_term
    if [ -n "$blink_pid" ]; then
      kill "$blink_pid" && wait "$blink_pid" 2>/dev/null || true
      blink_pid=""
    fi
    only_read="settings store $shared_program_file is not written: its folder $shared_root/Vorlane lets other users add names"
    if [ $row = lock_of_another_account ]; then
      [ ! -e "$shared_program_file" ] || fail "$row: her program settings file was made"
      [ "$(stat -c %U "$others_lock")" = bob ] || fail "$row: bob's lock file was replaced"
      only_read="settings store $shared_program_file is not written nor made: its folder $shared_root/Vorlane"
    else
      [ "$(cat "$shared_program_file")" = "$shared_content" ] || fail "$row: her program settings file was written"
    fi
    [ $row != stale_lock_fifo ] || [ -p "$others_lock.rmlock" ] || fail "$row: bob's FIFO was replaced"
    n=$(grep -cF "$only_read" "$client_log" || true)
    [ "$n" = 1 ] || fail "$row: '$only_read' was logged $n times"
  fi
  [ -n "$session" ] || end_client
  if [ $row = shared_config ]; then
    for file in "$program_file" "$connection_file"; do
      n=$(grep -cF "settings file refused ($file is in a folder that other users may change: $XDG_CONFIG_HOME)" "$client_log" || true)
      [ "$n" = 1 ] || fail "$row: the refusal of ${file##*/} was logged $n times"
    done
    [ ! -e "${program_file%/*}" ] || fail "$row: the settings folder was made in the shared ~/.config"
  fi
  if [ -n "$refusal" ]; then
    [ "$(cat "$program_file")" = "$(printf '[General]\nsecurity_mode=0')" ] || fail "$row: the file was written"
  fi
  case $row in
    access_list_session)
      bob_listed "$program_file" || fail "$row: bob's entry was taken from the file"
      # The next run refuses the file as the first did.
      rm -f "$client_log"
      "${run_as[@]}" "$program" --skin="$skin" >"$work/client.out" 2>&1 &
      client_pid=$!
      wait_for 60 "window of the next run with $row" window_or_end
      client_ended && fail "$row: the next run ended before its window showed"
      n=$(grep -cF "settings file refused ($program_file $refusal)" "$client_log" || true)
      [ "$n" = 1 ] || fail "$row: the next run logged the refusal $n times"
      end_client
      ;;
    default_list_session)
      grep -q '^geometry=' "$program_file" 2>/dev/null || fail "$row: the window's geometry was not kept"
      for file in "$program_file" "$connection_file"; do
        [ -e "$file" ] || continue
        ! bob_listed "$file" || fail "$row: ${file##*/} names bob: $(getfacl -c "$file" 2>&1 | tr '\n' ' ')"
        ! bob_writes "$file" || fail "$row: bob wrote ${file##*/}"
      done
      ;;
    default_list_home_session)
      for made in "$XDG_CONFIG_HOME" "${program_file%/*}" "${client_log%/*}" "$client_log" "$program_file" \
        "$connection_file"; do
        [ -e "$made" ] || [[ $made = *.conf ]] || fail "$row: $made was not made"
        [ ! -e "$made" ] || [ -z "$(getfacl -s -c -p "$made" 2>&1)" ] ||
          fail "$row: $made keeps more than its mode: $(getfacl -c -p "$made" 2>&1 | tr '\n' ' ')"
      done
      ;;
  esac
  if [ -n "$session" ]; then
    ok "$skin: the session's window keeps its geometry by the rule with $row, and SIGTERM ends the client"
  elif [[ $row = lock_of_another_account || $row = stale_lock_fifo || $row = blinking_lock ]]; then
    ok "$skin: one SIGTERM ends the client with $row, and its settings there are only read"
  else
    ok "$skin: the program starts at once with $row"
  fi
done
