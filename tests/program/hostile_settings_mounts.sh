#!/usr/bin/env bash
# hostile_settings.sh mounts for its rows as other accounts only in the
# namespace desk_private_etc makes, and sees that for itself: what it
# inherits cannot make it mount where it was started. Each row runs it for
# such a row with a stand-in build folder, whose desk_private_etc notes that
# it was asked and makes no namespace, in a throwaway mount namespace of this
# test's (standing in for the machine's, its /etc bound read-only), and
# checks that it asked the helper and mounted nothing there:
#   inherited_variable   DESK_OWN_MOUNTS=1 in its environment
#   other_namespace      started in a namespace of its own (unshare) whose
#       /etc is not the helper's view, DESK_OWN_MOUNTS=1 as well
#   helper_without_namespace   the stand-in then runs it again where it was:
#       it stops and says so
#   lock_row   for the row whose shared settings folder holds another
#       account's lock file, as for shared_group
#
#   hostile_settings_mounts.sh [ROW...]   (needs the superuser and unshare:
#       else exits 77, skipped)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
script=$here/hostile_settings.sh

# One row, in the throwaway namespace, in the folder given: its stand-in
# build folder there (which the old script covered), its notes beside.
if [ "${1:-}" = --in-throwaway-namespace ]; then
  row=$2 work=$3
  # Never the namespace it was started in: that is the machine's.
  [ "$(readlink /proc/$$/ns/mnt)" != "$(readlink "/proc/$PPID/ns/mnt")" ] || {
    echo "FAIL: $row: not in a throwaway namespace" >&2
    exit 1
  }
  mount --bind /etc /etc
  mount -o remount,bind,ro /etc
  build=$work/build notes=$work/notes
  mkdir -p "$build/tests/support" "$notes"
  cat >"$build/tests/support/desk_private_etc" <<EOF
#!/bin/sh
echo asked >>"$notes/asked"
[ "$row" = helper_without_namespace ] && exec "\$@"
exit 0
EOF
  chmod 755 "$build/tests/support/desk_private_etc"
  mounts() { awk '{ print $1, $5 }' /proc/self/mountinfo | sort; }
  before=$(mounts)
  status=0
  case $row in
    inherited_variable)
      DESK_OWN_MOUNTS=1 bash "$script" qt "$build" shared_group >"$notes/out" 2>&1 || status=$?
      ;;
    other_namespace)
      DESK_OWN_MOUNTS=1 unshare --mount --propagation private bash "$script" qt "$build" shared_group \
        >"$notes/out" 2>&1 || status=$?
      ;;
    helper_without_namespace)
      bash "$script" qt "$build" shared_group >"$notes/out" 2>&1 || status=$?
      ;;
    lock_row)
      bash "$script" qml "$build" lock_of_another_account >"$notes/out" 2>&1 || status=$?
      ;;
    *) echo "FAIL: no row $row" >&2; exit 1 ;;
  esac
  after=$(mounts)
  asked=$(grep -c asked "$notes/asked" 2>/dev/null || true)
  problems=()
  [ "$asked" = 1 ] || problems+=("the helper was asked ${asked:-0} times")
  [ "$before" = "$after" ] ||
    problems+=("it mounted where it was started: $(comm -13 <(echo "$before") <(echo "$after") | awk '{ print $2 }' | paste -sd ' ')")
  if [ $row = helper_without_namespace ]; then
    [ $status != 0 ] || problems+=("it went on without a namespace of its own")
    grep -q "no mount namespace of its own" "$notes/out" || problems+=("it did not say why it stopped")
  fi
  if [ ${#problems[@]} -gt 0 ]; then
    said=""
    for problem in "${problems[@]}"; do said+="${said:+; }$problem"; done
    echo "FAIL: $row: $said" >&2
    sed 's/^/  | /' "$notes/out" | tail -n 20 >&2
    exit 1
  fi
  echo "ok: $row: the helper was asked and nothing was mounted where the script was started"
  exit 0
fi

if [ "$(id -u)" != 0 ]; then
  echo "skipped: the rows as other accounts take the superuser"
  exit 77
fi
if ! unshare --mount --propagation private true 2>/dev/null; then
  echo "skipped: no mount namespace of its own here"
  exit 77
fi
rows=("$@")
[ ${#rows[@]} -gt 0 ] || rows=(inherited_variable other_namespace helper_without_namespace lock_row)
# Removed from here once each namespace is gone with what was mounted in it.
work=$(mktemp -d "${TMPDIR:-/tmp}/desk_mounts.XXXXXX")
trap 'rm -rf "$work"' EXIT
chmod 711 "$work"
failed=0
for row in "${rows[@]}"; do
  mkdir "$work/$row"
  unshare --mount --propagation private bash "$0" --in-throwaway-namespace "$row" "$work/$row" || failed=1
done
exit $failed
