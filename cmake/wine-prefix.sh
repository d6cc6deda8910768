# Shell functions shared by the Wine runners (sourced, not run): they keep a
# throw-away prefix ($prefix) from reaching anything but its own drive_c.

# use_prefix STATE_DIR: the 64-bit prefix in STATE_DIR/prefix and a private
# HOME beside it (so that Wine links no folder of this machine's user into
# the prefix) for every Wine command that follows; sets $state and $prefix.
use_prefix() {
  mkdir -p "$1"
  state=$(cd "$1" && pwd)
  prefix="$state/prefix"
  export HOME="$state/home"
  export WINEPREFIX="$prefix"
  export WINEARCH=win64
  export WINEDEBUG=${DRIVESWEEP_WINEDEBUG:--all}
  # Mono and Gecko are not needed and cannot be downloaded here.
  export WINEDLLOVERRIDES="mscoree,mshtml=d;winemenubuilder.exe=d"
  unset TMP TEMP TMPDIR WINEPATH WAYLAND_DISPLAY
  mkdir -p "$HOME"
}

# Removes every drive link but c: (Wine maps z: to /) and turns the shell
# folders that Wine linked into the Unix home into plain folders.
seal_prefix() {
  local d
  for d in "$prefix"/dosdevices/*; do
    [ -e "$d" ] || [ -L "$d" ] || continue
    [ "$(basename "$d")" = "c:" ] && continue
    rm -f -- "$d"
  done
  # Programs may create and delete files meanwhile: find may meet vanished
  # entries, which is no failure here.
  { find "$prefix/drive_c" -xdev -type l -print0 2>/dev/null || true; } | while IFS= read -r -d '' l; do
    local target
    target=$(readlink -f -- "$l" || true)
    case "$target" in
      "$prefix"/*) ;;
      *) rm -f -- "$l"; mkdir -p -- "$l" ;;
    esac
  done
}

# Fails (with the reason on stderr) unless the prefix is sealed.
check_sealed() {
  local d
  for d in "$prefix"/dosdevices/*; do
    [ -e "$d" ] || [ -L "$d" ] || continue
    if [ "$(basename "$d")" != "c:" ]; then
      echo "wine-run: $d still exists; refusing to run" >&2
      return 1
    fi
  done
  if [ "$(readlink -f "$prefix/dosdevices/c:")" != "$(readlink -f "$prefix/drive_c")" ]; then
    echo "wine-run: $prefix/dosdevices/c: does not point at the prefix's drive_c; refusing to run" >&2
    return 1
  fi
  if { find "$prefix/drive_c" -xdev -type l 2>/dev/null || true; } | while read -r l; do
       case "$(readlink -f -- "$l")" in "$prefix"/*) ;; *) echo "$l"; esac
     done | grep -q .; then
    echo "wine-run: a link inside $prefix/drive_c leads out of the prefix; refusing to run" >&2
    return 1
  fi
}
