#!/usr/bin/env bash
# Makes the built tool fail at every step of a cleaning and checks what it leaves behind.
#
#   fault_injection.sh errors TOOL [CASE [PART/PARTS]]
#                                           every file-related system call of a run, at every
#                                           occurrence, made to fail with each error it can meet
#                                           (strace)
#   fault_injection.sh crashes TOOL [CASE]  the process killed at every system call of a run
#                                           (strace)
#   fault_injection.sh order TOOL    a successful run syncs the new file before the rename and
#                                    the folder after it (strace)
#   fault_injection.sh kills TOOL    SIGKILL at spread-out moments while a 64 MiB file is cleaned
#
# What must hold: exit status 0 only when General.con holds exactly the cleaned text and
# RemovedServers.txt the lines it held before and then the removed ones; otherwise 255, an
# "Error! " text, General.con with its old bytes, every one, RemovedServers.txt as it was, and no
# General.con.tmp, but for a failed rename, which leaves the complete cleaned copy there. After a
# crash General.con holds its old text in full, RemovedServers.txt what it held and at most a part
# of the removed lines after it, or General.con holds its new text and RemovedServers.txt all the
# removed lines; the next run finishes the job, and no removed line is lost. A putting back
# (--undo) of the kept lines is swept too: it succeeds with every kept line after General.con's
# own and no RemovedServers.txt, or fails with both as they were; after a crash General.con is old
# with the kept lines as they were, or new, and the next putting back ends with each server once.
# No other profile ever changes. The runs clean a large profile, a small one ending in Ctrl-Z, the
# default profile ("-d") and a General.con that is a link, and put back what cleanings of a large
# and the default profile kept; CASE (0 to 5) sweeps only that one of them, and
# PART/PARTS (such as 1/2) only every PARTS-th call of its run from call PART on, so that the
# sweeps can run side by side. Exits 77 (skipped) when strace is missing or cannot trace here, or
# no PID namespace can be made for the traced runs.
set -euo pipefail

mode=${1:?usage: fault_injection.sh errors|crashes|order|kills TOOL}
tool=${2:?usage: fault_injection.sh errors|crashes|order|kills TOOL}
only_case=${3:-}
part=0 parts=1
if [ -n "${4:-}" ]; then IFS=/ read -r part parts <<<"$4"; fi
skipped=77

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-faults-XXXXXX")
trap 'rm -rf "$work"' EXIT

# The tests' Wine prefix, laid out by their own program (tests/lay_out_wine_prefix.cc), which the
# build puts beside the tool's tests unless QUORVANE_LAY_OUT_WINE_PREFIX names it.
lay_out_wine_prefix=${QUORVANE_LAY_OUT_WINE_PREFIX:-$(dirname "$tool")/tests/lay_out_wine_prefix}
prefix=$work/prefix
profiles=$("$lay_out_wine_prefix" "$prefix") || {
  echo "no Wine prefix laid out by $lay_out_wine_prefix" >&2
  exit 1
}
profile=${profiles}0002
general=$profile/General.con
kept=$profile/RemovedServers.txt
# Global.con names 0002 for the runs with "-d"; profile 0000, where the tool would turn if it
# could not read that, must never change.
decoy=$profile/../0000/General.con
shared=$profile/../shared
mkdir -p "$profile" "$profile/../0000"
printf 'GlobalSettings.setDefaultUser "0002"\r\nGlobalSettings.setNamePrefix "=TAG="\r\n' \
  >"$profile/../Global.con"
tool_args=(2 -f)

# A profile as the game writes it (the tests' fixture): settings around the server list, here in
# its three parts without the CR of the line ends.
fixture=$(dirname "$0")/fixtures/General.con
[[ -f $fixture ]] || { echo "no General.con fixture at $fixture" >&2; exit 1; }
is_server='^GeneralSettings[.]add(FavouriteServer|ServerHistory) '
settings_head=$(tr -d '\r' <"$fixture" | sed -E "/$is_server/Q")
servers=$(tr -d '\r' <"$fixture" | grep -E "$is_server")
settings_tail=$(tr -d '\r' <"$fixture" | awk -v server="$is_server" '$0 ~ server { seen = 1; next } seen')

crlf() { sed 's/$/\r/'; }

undoing=false

# Makes the profile one that a cleaning left, with what it removed kept (after what `$1` kept
# before, as kept_before makes it), for a putting back: $work/old is then the cleaned text,
# $work/kept what RemovedServers.txt holds, and $work/new the cleaned text and then each kept
# server once.
make_undo() {
  kept_before "$1"
  mv "$work/new" "$work/old"
  if [ -e "$work/kept" ]; then
    cat "$work/kept" "$work/removed" >"$work/kept.new"
  else
    cp "$work/removed" "$work/kept.new"
  fi
  mv "$work/kept.new" "$work/kept"
  # Each server once, as first kept, whatever its line end.
  awk '{ line = $0; sub(/\r$/, "", line); if (!(line in seen)) { seen[line] = 1; print } }' \
    "$work/kept" >"$work/put-back"
  cat "$work/old" "$work/put-back" >"$work/new"
  removed=$(grep -c '' "$work/put-back")
}

# What RemovedServers.txt may hold once the run succeeded: after a cleaning, what it held and then
# the removed lines; after a putting back nothing (or, when only its deletion failed, what it
# held).
kept_after_success() {
  if $undoing; then
    [ ! -e "$kept" ] || kept_as_before
  else
    kept_holds 0 "" all
  fi
}

# Writes $work/old (the profile) and $work/new (what the cleaning must make of it), with the
# server list repeated `$1` times, and `$2` after the text (a final Ctrl-Z, or nothing), which the
# cleaning keeps as a last line of its own.
make_profile() {
  local copies=$1 ending=$2
  {
    printf '%s\n' "$settings_head"
    for ((i = 0; i < copies; i++)); do printf '%s\n' "$servers"; done
    printf '%s\n' "$settings_tail"
  } | crlf >"$work/old"
  printf '%s\n%s\n' "$settings_head" "$settings_tail" | crlf >"$work/new"
  printf '%b' "$ending" >>"$work/old"
  printf '%b' "$ending" >>"$work/new"
  removed=$((copies * 3))
  for ((i = 0; i < copies; i++)); do printf '%s\n' "$servers"; done | crlf >"$work/removed"
}

# What RemovedServers.txt holds before a run: nothing at all (`$1` empty), or lines that an
# earlier cleaning kept ("kept").
kept_before() {
  if [ "$1" = kept ]; then
    printf 'GeneralSettings.addFavouriteServer "10.0.0.1" 29900 "kept before" 0\r\n' >"$work/kept"
  else
    rm -f "$work/kept"
  fi
}

# Where the cleaned copy is made: beside General.con, or, when General.con is a link, beside the
# file it leads to.
copy=$general.tmp
linked=false

# Lays out General.con as a plain file (`$1` empty) or as a link into another folder ("link").
lay_out() {
  rm -rf "$general" "$shared"
  if [ "$1" = link ]; then
    mkdir -p "$shared"
    ln -s ../shared/General.con "$general"
    copy=$shared/General.con.tmp
    linked=true
  else
    copy=$general.tmp
    linked=false
  fi
}

reset_profile() {
  rm -f "$copy" "$kept"
  cat "$work/old" >"$general" # through the link, when it is one
  cp "$work/old" "$decoy"
  if [ -e "$work/kept" ]; then cp "$work/kept" "$kept"; fi
}

# Whether RemovedServers.txt holds what it held before the run, exactly (missing when it was).
kept_as_before() {
  if [ -e "$work/kept" ]; then same "$kept" "$work/kept"; else [ ! -e "$kept" ]; fi
}

# Whether RemovedServers.txt holds what it held before the run, then `$1` bytes of the removed
# lines (`$2` "lines": as many as end a line), then, with `$3` "all", every removed line.
kept_holds() {
  local part=$1 whole=${2:-} all=${3:-}
  local before=0 removed_size size
  [ -e "$work/kept" ] && before=$(stat -c %s "$work/kept")
  removed_size=$(stat -c %s "$work/removed")
  [ -e "$kept" ] || return 1
  size=$(stat -c %s "$kept")
  [ "$part" = any ] && part=$((size - before - (${all:+1} + 0) * removed_size))
  ((part >= 0 && part <= removed_size)) || return 1
  ((size == before + part + (${all:+1} + 0) * removed_size)) || return 1
  if ((before > 0)) && ! cmp -s -n "$before" "$kept" "$work/kept"; then return 1; fi
  cmp -s <(tail -c +$((before + 1)) "$kept" | head -c "$part") <(head -c "$part" "$work/removed") ||
    return 1
  if [ "$whole" = lines ] && ((part > 0)) &&
    [ "$(head -c "$part" "$work/removed" | tail -c 1 | od -An -c | tr -d ' ')" != '\n' ]; then
    return 1
  fi
  if [ -n "$all" ]; then
    cmp -s <(tail -c "$removed_size" "$kept") "$work/removed" || return 1
  fi
}

# A link must stay a link, whatever became of the file it leads to.
check_link() {
  if $linked && [ ! -L "$general" ]; then fail "$1: General.con is no longer a link"; fi
}

# Before it opens General.con the tool looks through /proc for the running game, with a few calls
# for every process there: the occurrences of those calls, and so the ones swept, would change
# with whatever else the machine runs. So the traced runs get a /proc of their own, in a PID
# namespace of their own, where only a shell (its init), strace and the tool are.
own_proc=()
need_own_proc() {
  local how
  for how in "unshare --pid --fork --mount-proc" \
    "unshare --user --map-root-user --pid --fork --mount-proc"; do
    if $how true 2>/dev/null; then
      read -ra own_proc <<<"$how"
      # The shell stays as the namespace's init, which no signal ends, and hands on the status.
      own_proc+=(sh -c '"$@"; exit $?' sh)
      return
    fi
  done
  echo "no PID namespace can be made here (unshare); the fault sweep is skipped"
  exit $skipped
}

# Runs the tool on profile 0002 (by number or as the default) with "-f", as a player would,
# behind `$@` (strace and its options).
run_tool() {
  env -i "WINEPREFIX=$prefix" HOME=/nonexistent "${own_proc[@]}" "$@" "$tool" "${tool_args[@]}" \
    </dev/null >"$work/out" 2>"$work/err"
}

# The version in the banner is the project's, as CMakeLists.txt sets it.
version=$(sed -n 's/^project(Quorvane VERSION \([0-9.]*\).*/\1/p' "$(dirname "$0")/../CMakeLists.txt")
banner="Battlefield 2 Quorvane v$version"$'\nServer list cleaner for Battlefield 2 profiles\n'
banner+=$'-------------------------------\n\n'
failures=0

fail() {
  echo "FAIL: $*"
  echo "  status $status; stdout: $(head -c 400 "$work/out" | tr '\n' '|')"
  echo "  stderr: $(head -c 400 "$work/err" | tr '\n' '|')"
  failures=$((failures + 1))
}

same() { cmp -s "$1" "$2"; }
holds_old() { same "$general" "$work/old"; }
decoy_kept() { same "$decoy" "$work/old"; }

need_strace() {
  if ! command -v strace >/dev/null; then
    echo "strace is not installed (apt-get install strace); the fault sweep is skipped"
    exit $skipped
  fi
  if ! strace -qq -o /dev/null -e inject=getpid:error=EIO true 2>/dev/null; then
    echo "strace cannot trace processes here (no ptrace?); the fault sweep is skipped"
    exit $skipped
  fi
  need_own_proc
}

# The system calls of one successful cleaning, in order, one "name" a line, in $work/calls. And
# in $work/must-fail, as "name occurrence", the calls whose failure the tool itself must see:
# the locking, writing, emptying, owner, mode and attributes, syncing and closing of
# General.con.tmp, and the reads, attributes and states of General.con. (Other calls on them, such
# as the fstat with which the C library sizes a stream's buffer before its first read, it may fail
# and fall back on.) The copy is closed only after the rename, which keeps it locked until it is in place; its
# data reached the disk with the sync before, so a failing close then loses nothing and need not
# be seen.
list_calls() {
  reset_profile
  status=0
  run_tool strace -f -qq -o "$work/trace" -- || status=$?
  sed -n 's/^[0-9]* *\([a-z0-9_]*\)(.*/\1/p' "$work/trace" >"$work/calls"
  awk '
    match($0, /^[0-9]+ +[a-z0-9_]+\(/) {
      name = substr($0, RSTART, RLENGTH - 1); sub(/^[0-9]+ +/, "", name)
      n = ++seen[name]
      fd = substr($0, RSTART + RLENGTH); sub(/[,)].*/, "", fd)
      if (fd == copy && name ~ /^(p?writev?(64)?|f(data)?sync|ftruncate|fcntl|flock|fchown|fchmod|f(list|get|set|remove)xattr|close)$/) print name, n
      if (fd == old && name ~ /^(read|fcntl|f(list|get)xattr)$/) print name, n
      # The file of the removed lines: what writes it, sizes it and puts it on the disk, and
      # the sync of its folder once it is made, all before the rename.
      if (fd == kept && name ~ /^(p?writev?(64)?|f(data)?sync|ftruncate|fchown|fchmod|f(list|get|set|remove)xattr|p?read(64)?)$/) print name, n
      if (fd == folder && name ~ /^f(data)?sync$/ && copy != "") print name, n
      # Before the first read: the open checks the file, the run notes its state, the library
      # sizes its buffer; after it: the attributes and the check for a save meanwhile.
      if (fd == old && name ~ /^(newfstatat|fstat)$/ && (read_old || ++fstat_old != 3)) print name, n
      if (fd == old && name == "read") read_old = 1
      if (name ~ /^rename/ && /General\.con\.tmp"/) copy = ""
      if (name == "close" && fd == copy) copy = ""
      if (name == "close" && fd == old) old = ""
      if (name == "close" && fd == kept) kept = ""
      if (name == "close" && fd == folder) folder = ""
      if (/openat\(.*General\.con", O_RDONLY/) { old = $NF; read_old = 0; fstat_old = 0 }
      if (/openat\(.*RemovedServers\.txt", .*O_CREAT/) kept = $NF
      if (/openat\(.*RemovedServers\.txt", O_RDONLY/) kept = $NF
      if (/openat\(.*O_DIRECTORY/ && copy != "") folder = $NF
      if (/openat\(.*General\.con\.tmp", .*O_CREAT/) copy = $NF
    }' "$work/trace" >"$work/must-fail"
  if [ ! -s "$work/must-fail" ]; then
    fail "the listing shows no calls on General.con or General.con.tmp"
    exit 1
  fi
  if [ "$status" -ne 0 ] || ! same "$general" "$work/new" || ! kept_after_success; then
    fail "the run to list the calls did not clean the profile and keep its servers"
    exit 1
  fi
}

# The errors that each file-related call is made to fail with.
errors_of() {
  case $1 in
    openat | open | creat) echo EACCES ENOENT EIO ;;
    newfstatat | fstat | stat | lstat | statx | access | faccessat | faccessat2) echo EACCES ENOENT EIO ;;
    read | pread64 | readv | getdents64) echo EIO ;;
    write | pwrite64 | writev | fsync | fdatasync | ftruncate | close) echo ENOSPC EIO ;;
    rename | renameat | renameat2) echo EACCES EXDEV ENOENT EIO ;;
    unlink | unlinkat) echo EACCES EIO ;;
    readlink | readlinkat) echo EACCES EIO ;;
    lseek | fcntl) echo EIO ;;
    fchown | fchmod) echo EPERM EIO ;;
    # (ENOTSUP, a file system without attributes, is no failure; the end-to-end tests show it.)
    flistxattr | fgetxattr | fsetxattr | fremovexattr) echo EIO ;;
    # (EWOULDBLOCK, another run holding the copy, is the business of the race tests.)
    flock) echo ENOLCK EIO ;;
  esac
}

# Checks one run whose `$1`-th call `$2` failed with `$3`; `$work/trace` holds the run's trace of
# that call.
check_failed_call() {
  local what="$2 #$1 $3"
  local injected
  injected=$(grep -m1 'INJECTED' "$work/trace" || true)
  if [ -z "$injected" ]; then
    fail "$what: the run never reached the call"
    return
  fi
  # Standard output is written in one piece at the end; when that write fails, the words are
  # lost but the status still tells the truth.
  local words_lost=false
  [[ $injected =~ ^[0-9]+\ +write\(1, ]] && words_lost=true
  if [ "$status" -eq 127 ] && grep -q 'error while loading shared libraries' "$work/err"; then
    # The loader refused to start the tool: nothing was touched.
    if ! same "$general" "$work/old" || [ -e "$copy" ]; then fail "$what: files changed"; fi
    outcome_not_started=$((outcome_not_started + 1))
    return
  fi
  # The one line that may go to standard error: beside a text that guesses the cause (a missing
  # General.con or Global.con, a copy that exists), the file and the reason the system gave.
  if [ -s "$work/err" ]; then
    if [ "$status" -eq 0 ] && $undoing &&
      grep -qxE 'RemovedServers\.txt could not be deleted \(.+\); General\.con holds its servers, and no putting back brings them twice\.' "$work/err"; then
      : # the kept lines could not be deleted once General.con held them
    elif ! grep -qE '^(File not found \(invalid profilenumber\?\)!|File not found!|Error! CREATING file .*\(File already exists\?\))$' "$work/out" ||
      [ "$(wc -l <"$work/err")" -ne 1 ] ||
      ! grep -qE '^".*/(General\.con(\.tmp)?|Global\.con)": .+$' "$work/err"; then
      fail "$what: text on standard error"
    fi
  fi
  decoy_kept || fail "$what: another profile changed"
  check_link "$what"
  if [ "$status" -eq 0 ] && $undoing && [ "$3" = ENOENT ] &&
    [ "$(cat "$work/out")" = "${banner}Nothing to put back: no removed servers are kept for this profile." ]; then
    # A RemovedServers.txt that is not there is nothing kept: nothing is written.
    holds_old || fail "$what: nothing to put back, General.con changed"
    kept_as_before || fail "$what: nothing to put back, RemovedServers.txt changed"
    outcome_done=$((outcome_done + 1))
  elif [ "$status" -eq 0 ]; then
    same "$general" "$work/new" || fail "$what: success reported, General.con not cleaned"
    [ ! -e "$copy" ] || fail "$what: success reported, General.con.tmp left"
    kept_after_success || fail "$what: success reported, RemovedServers.txt not as it must be"
    local expected_out="${banner}Done! $removed Servers removed."$'\n'
    $undoing && expected_out="${banner}Done! $removed Servers put back."$'\n'
    if ! $words_lost && [ "$(cat "$work/out"; echo .)" != "$expected_out." ]; then
      fail "$what: success without its text"
    fi
    if grep -qx "$2 $1" "$work/must-fail"; then
      fail "$what: a failure on General.con or its copy was taken for success"
    fi
    outcome_done=$((outcome_done + 1))
  elif [ "$status" -eq 255 ]; then
    holds_old || fail "$what: failure reported, General.con changed"
    kept_as_before || fail "$what: failure reported, RemovedServers.txt changed"
    if ! $words_lost && ! grep -q '^Error! ' "$work/out"; then
      fail "$what: failure without an Error! text"
    fi
    if grep -q '^Error! REPLACING' "$work/out"; then
      same "$copy" "$work/new" || fail "$what: the cleaned copy left is not complete"
    else
      [ ! -e "$copy" ] || fail "$what: General.con.tmp left behind"
    fi
    outcome_error=$((outcome_error + 1))
  else
    fail "$what: exit status $status"
  fi
}

sweep_errors() {
  local name n=0 error i=-1
  outcome_done=0 outcome_error=0 outcome_not_started=0
  declare -A seen=()
  while read -r name; do
    seen[$name]=$((${seen[$name]:-0} + 1))
    n=${seen[$name]}
    i=$((i + 1))
    ((i % parts == part)) || continue
    for error in $(errors_of "$name"); do
      reset_profile
      status=0
      run_tool strace -f -qq -o "$work/trace" -e trace="$name" \
        -e inject="$name:error=$error:when=$n" -- || status=$?
      check_failed_call "$n" "$name" "$error"
      points=$((points + 1))
    done
  done <"$work/calls"
}

sweep_crashes() {
  local name n=0 i=0
  declare -A seen=()
  while read -r name; do
    seen[$name]=$((${seen[$name]:-0} + 1))
    n=${seen[$name]}
    i=$((i + 1))
    reset_profile
    status=0
    # (The shell's "Killed" notes go nowhere.)
    { run_tool strace -f -qq -o /dev/null -e trace="$name" -e inject="$name:signal=KILL:when=$n" \
      -- || status=$?; } 2>/dev/null
    local what="killed at call $i ($name #$n)"
    local after=all
    if $undoing && same "$general" "$work/new"; then
      crash_new=$((crash_new + 1))
      [ ! -e "$kept" ] || kept_as_before || fail "$what: the kept servers changed"
    elif $undoing && holds_old; then
      crash_old=$((crash_old + 1))
      kept_as_before || fail "$what: General.con as it was, the kept servers changed"
    elif same "$general" "$work/new"; then
      crash_new=$((crash_new + 1))
      kept_holds 0 "" all || fail "$what: General.con cleaned, the removed servers not all kept"
    elif holds_old; then
      crash_old=$((crash_old + 1))
      kept_holds any || kept_as_before ||
        fail "$what: RemovedServers.txt holds more than it did and a part of the removed lines"
      after=""
    else
      fail "$what: General.con holds neither its old nor its new text"
    fi
    [ "$status" -eq 137 ] || [ "$status" -eq 0 ] || fail "$what: exit status $status"
    decoy_kept || fail "$what: another profile changed"
    check_link "$what"
    # Whatever the crash left, General.con.tmp included, the next run must finish the job.
    status=0
    run_tool || status=$?
    if [ "$status" -ne 0 ] || ! same "$general" "$work/new" || [ -e "$copy" ]; then
      fail "$what: the run after it did not finish the cleaning"
    fi
    # Every removed line kept after what was kept before: once, or, when the crashed run had
    # kept some of them already, those whole lines of them a second time first.
    if $undoing; then
      [ ! -e "$kept" ] || fail "$what: the putting back after it left RemovedServers.txt"
    elif [ "$after" = all ]; then
      kept_holds 0 "" all || fail "$what: the run after it changed the kept servers"
    else
      kept_holds any lines all || fail "$what: the run after it did not keep the removed servers"
    fi
    points=$((points + 1))
  done <"$work/calls"
}

check_order() {
  reset_profile
  status=0
  run_tool strace -f -qq -o "$work/trace" -e trace=openat,fsync,fdatasync,close,rename,renameat,renameat2 -- ||
    status=$?
  if [ "$status" -ne 0 ] || ! same "$general" "$work/new"; then
    fail "the traced run did not clean the profile"
  fi
  # Line numbers of: the temporary file opened (and its descriptor), synced, renamed over
  # General.con, then the folder opened and synced.
  awk -v failures=0 '
    /openat\(.*General\.con\.tmp", .*O_CREAT/ { tmp_fd = $NF; opened = NR }
    /openat\(.*RemovedServers\.txt", .*O_CREAT/ { kept_fd = $NF }
    kept_fd != "" && !renamed && $0 ~ "f(data)?sync\\(" kept_fd "\\) += 0" { kept_synced = NR }
    kept_fd != "" && !renamed && $0 ~ "close\\(" kept_fd "\\)" { kept_fd = "" }
    tmp_fd != "" && !renamed && $0 ~ "f(data)?sync\\(" tmp_fd "\\) += 0" { synced = NR }
    /rename.*General\.con\.tmp", .*General\.con"\) += 0/ { renamed = NR }
    renamed && /openat\(.*O_DIRECTORY/ { dir_fd = $NF }
    dir_fd != "" && $0 ~ "f(data)?sync\\(" dir_fd "\\) += 0" && !dir_synced { dir_synced = NR }
    END {
      if (!opened) { print "FAIL: General.con.tmp was never created"; exit 1 }
      if (!synced) { print "FAIL: General.con.tmp was not synced before the rename"; exit 1 }
      if (!kept_synced) { print "FAIL: RemovedServers.txt was not synced before the rename"; exit 1 }
      if (!renamed) { print "FAIL: no rename of General.con.tmp over General.con"; exit 1 }
      if (!dir_synced) { print "FAIL: the folder was not synced after the rename"; exit 1 }
      printf "created at call %d, synced at %d, removed servers synced at %d, renamed at %d, " \
             "folder synced at %d\n", opened, synced, kept_synced, renamed, dir_synced
    }' "$work/trace" || failures=$((failures + 1))
}

# SIGKILL at moments spread over the length of a run on a 64 MiB profile.
random_kills() {
  local runs=${QUORVANE_KILL_RUNS:-30}
  # Settings and server lines by turns, so that the kills fall into the reading, the writing and
  # the syncing alike: 2^17 copies, 64 MiB and more.
  { printf '%s\n' "$settings_tail"; printf '%s\n' "$servers"; } | crlf >"$work/old"
  printf '%s\n' "$settings_tail" | crlf >"$work/new"
  printf '%s\n' "$servers" | crlf >"$work/removed"
  kept_before ""
  for _ in {1..17}; do
    for file in old new removed; do
      cat "$work/$file" "$work/$file" >"$work/twice"
      mv "$work/twice" "$work/$file"
    done
  done
  echo "profile of $(stat -c %s "$work/old") bytes, cleaned $(stat -c %s "$work/new") bytes"

  reset_profile
  local start end
  start=$(date +%s%N)
  status=0
  run_tool || status=$?
  end=$(date +%s%N)
  if [ "$status" -ne 0 ] || ! same "$general" "$work/new"; then fail "the first run did not clean it"; fi
  local span=$(((end - start) / 1000)) # microseconds
  echo "a whole run takes $((span / 1000)) ms; killing $runs runs within $((span * 12 / 10000)) ms"

  local i delay pid old_count=0 new_count=0
  for ((i = 0; i < runs; i++)); do
    reset_profile
    # Spread over 120 % of a run, so that some kills come after the rename too.
    delay=$((span * 12 * i / (10 * runs) + RANDOM % 1000))
    {
      env -i "WINEPREFIX=$prefix" HOME=/nonexistent "$tool" 2 -f </dev/null >"$work/out" &
      pid=$!
      sleep "$(printf '%d.%06d' $((delay / 1000000)) $((delay % 1000000)))"
      kill -KILL "$pid" || true
      wait "$pid" || true
    } 2>/dev/null
    if same "$general" "$work/new"; then
      new_count=$((new_count + 1))
      kept_holds 0 "" all || fail "killed after $delay us: the removed servers not all kept"
    elif same "$general" "$work/old"; then
      old_count=$((old_count + 1))
      kept_holds any || kept_as_before ||
        fail "killed after $delay us: RemovedServers.txt holds more than the removed lines"
    else
      status=killed
      fail "killed after $delay us: General.con holds neither its old nor its new text"
    fi
  done
  echo "$runs kills: General.con old $old_count times, new $new_count times"
}

# The cleanings swept, as "copies|ending|arguments|layout|kept": a profile of 2000 server blocks
# that spans several read blocks, a small one ending in Ctrl-Z (a byte like any other), the
# default profile through Global.con, and a General.con that is a link to a file in another
# folder (which brings in the reading of the link); with "kept", servers that an earlier cleaning
# kept are in RemovedServers.txt, else the run makes that file. The last two put back what a
# cleaning of such a profile kept.
run_cases=("2000||2 -f||kept" "1|\\x1a|2 -f||" "1||-d -f||kept" "1||2 -f|link|"
  "2000||2 -f --undo||kept" "1||-d -f --undo||")
if [ -n "$only_case" ]; then
  if [ -z "${run_cases[$only_case]+set}" ]; then
    echo "no case $only_case: 0 to $((${#run_cases[@]} - 1))" >&2
    exit 2
  fi
  run_cases=("${run_cases[$only_case]}")
fi

# Lays out the profile of one of run_cases, and the arguments of its run.
set_up_case() {
  IFS='|' read -r copies ending arguments layout kept_lines <<<"$1"
  read -ra tool_args <<<"$arguments"
  lay_out "$layout"
  make_profile "$copies" "$ending"
  undoing=false
  if [[ $arguments == *--undo* ]]; then
    undoing=true
    make_undo "$kept_lines"
  else
    kept_before "$kept_lines"
  fi
}

case $mode in
  errors)
    need_strace
    points=0
    for run_case in "${run_cases[@]}"; do
      set_up_case "$run_case"
      list_calls
      sweep_errors
      echo "quorvane $arguments${layout:+ ($layout)}, profile of $(stat -c %s "$work/old") bytes," \
        "$(wc -l <"$work/calls") calls" \
        "($(wc -l <"$work/must-fail") that must fail visibly):" \
        "$outcome_done cleaned, $outcome_error refused with an Error! text," \
        "$outcome_not_started not started by the loader"
    done
    echo "$points injected failures, $failures wrong outcomes"
    ;;
  crashes)
    need_strace
    points=0 crash_old=0 crash_new=0
    for run_case in "${run_cases[@]}"; do
      set_up_case "$run_case"
      list_calls
      sweep_crashes
    done
    echo "$points crashes: General.con old $crash_old times, new $crash_new times;" \
      "$failures wrong outcomes"
    ;;
  order)
    need_strace
    make_profile 1 ""
    kept_before ""
    check_order
    ;;
  kills)
    random_kills
    ;;
  *)
    echo "unknown mode $mode" >&2
    exit 2
    ;;
esac
[ "$failures" -eq 0 ]
