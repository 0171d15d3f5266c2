# Folder views for a script that runs the built program as another account,
# inside its own mount namespace (desk_private_etc, all mounts private): nothing
# here changes the machine's folders or files, and nothing reaches beyond the
# namespace. Sourced by hostile_settings.sh.

# Covers FOLDER with a tmpfs of MODE that holds the entries named, each bound
# back from the folder below: the folder seen with another mode and only those
# entries. The tmpfs is filled beside and then moved in place, so that what it
# binds back is never looked up through a half-made view.
cover_folder() { # mode, folder, entry...
  local mode=$1 folder=$2 entry view
  shift 2
  view=$(mktemp -d "${TMPDIR:-/tmp}/desk_view.XXXXXX")
  mount -t tmpfs -o "mode=$mode" desk_view "$view"
  for entry; do
    if [ -d "$folder/$entry" ]; then mkdir "$view/$entry"; else : >"$view/$entry"; fi
    mount --rbind "$folder/$entry" "$view/$entry"
  done
  mount --move "$view" "$folder"
  rmdir "$view"
}

# FOLDER as if its mode were 0700 and its owner root, as a home folder is.
close_folder() { # folder
  local saved names
  saved=$(shopt -p dotglob nullglob || true)
  shopt -s dotglob nullglob
  names=("$1"/*)
  eval "$saved"
  cover_folder 0700 "$1" "${names[@]##*/}"
}

# Lets an account reach each file given (absolute paths) wherever it lies: a
# folder on the way that the account may not pass through is covered with one
# it may (0711) holding only the entries on the way; a file it may not read,
# or not run where root may, is covered with a copy it may. ACCOUNT names an
# array holding the command prefix that runs a command as the account
# (setpriv ... --).
make_reachable() { # account, file...
  local -n as=$1
  local file folder entry copy
  shift
  local files=() folders=() entries=() denied=()
  # The paths as given and as they are after symbolic links, so that a linked
  # folder's real ancestors are opened too.
  mapfile -t files < <({ printf '%s\n' "$@" && realpath -- "$@"; } | LC_ALL=C sort -u)
  # Each folder on the way once, outer folders first.
  mapfile -t folders < <(for file in "${files[@]}"; do
      folder=${file%/*}
      while [ -n "$folder" ]; do echo "$folder"; folder=${folder%/*}; done
    done | LC_ALL=C sort -u)
  for folder in "${folders[@]}"; do
    "${as[@]}" test -x "$folder" && continue
    mapfile -t entries < <(for file in "${files[@]}"; do
        [[ $file == "$folder"/* ]] || continue
        entry=${file#"$folder"/}
        echo "${entry%%/*}"
      done | LC_ALL=C sort -u)
    cover_folder 0711 "$folder" "${entries[@]}"
  done
  # One run as the account names the files it may not use; a file that root
  # may run is marked x: to be run.
  mapfile -t denied < <(for file in "${files[@]}"; do
      if [ -x "$file" ]; then echo "x$file"; else echo "r$file"; fi
    done | "${as[@]}" sh -c 'while IFS= read -r f; do
        p=${f#?}
        case $f in x*) [ -r "$p" ] && [ -x "$p" ] || echo "$p" ;; *) [ -r "$p" ] || echo "$p" ;; esac
      done')
  for file in "${denied[@]}"; do
    copy=$(mktemp "${TMPDIR:-/tmp}/desk_copy.XXXXXX")
    cp "$file" "$copy"
    if [ -x "$file" ]; then chmod 0755 "$copy"; else chmod 0644 "$copy"; fi
    mount --bind "$copy" "$file"
    rm -f "$copy"
  done
}

# What the built program needs to start: itself, every shared library the
# loader gives it, and its resources.
program_files() { # program
  local program=$1 resource
  echo "$program"
  ldd "$program" | awk '$2 == "=>" && $3 ~ /^\// { print $3 } $1 ~ /^\// { print $1 }'
  for resource in "${program%/*}"/resources/*; do
    [ -f "$resource" ] && echo "$resource"
  done
  return 0
}
