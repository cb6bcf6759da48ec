#!/usr/bin/env bash
# A load measurement of saves by another program while many cleanings run at once on one
# profile: how many saves are lost. Not a test; it prints its tally and exits 0, or 1 when a save
# was lost. LOAD_DEBUG=1 also names each lost save and shows the standard error of each run whose
# text it does not know.
#
#   bench/save_load.sh TOOL [RUNS_AT_ONCE [SECONDS]]     (50 runs at once, 20 s by default)
#   LOAD_DIR=/some/folder bench/save_load.sh TOOL        (the profile's file system; /tmp)
#   SAVE_PIECES=1 bench/save_load.sh TOOL                 (each save in one write; 2 by default)
#   SAVE_STALL_MS=0.2-1 bench/save_load.sh TOOL           (the pause between the pieces; 1-5)
#
# One program saves General.con every 1 to 5 ms, in turn in place (opened with O_TRUNC, written,
# closed) and by a rename (written beside it, renamed over it); each save is written in
# SAVE_PIECES writes with a pause of SAVE_STALL_MS between them, as a program that stalls in the
# middle of its save does. Each save differs from the one before (a count in its first line) and
# holds server lines, so that each run has some to remove. RUNS_AT_ONCE loops run
# `TOOL 2 -f --no-wait` on the profile meanwhile. Before each save the saver reads General.con: it
# must hold the save before, or what a cleaning makes of it; any other content means that save
# was lost (put away under a run's copy of an earlier one). So is a save missing from the last
# look after every run has ended. Each run's outcome is counted by its text.
set -euo pipefail

tool=$(realpath "${1:?usage: save_load.sh TOOL [RUNS_AT_ONCE [SECONDS]]}")
runs_at_once=${2:-50}
seconds=${3:-20}
pieces=${SAVE_PIECES:-2}
stall=${SAVE_STALL_MS:-1-5}
work=$(mktemp -d "${LOAD_DIR:-/tmp}/quorvane-load-XXXXXX")
trap 'rm -rf "$work"' EXIT

prefix=$work/prefix
profile=$prefix/drive_c/users/bob/Documents/Battlefield\ 2/Profiles/0002
mkdir -p "$prefix/dosdevices" "$profile"
ln -s ../drive_c "$prefix/dosdevices/c:"
printf '%s\n' 'WINE REGISTRY Version 2' ';; All keys relative to \\User\\S-1-5-21-0-0-0-1000' '' \
  '[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 1797941470' \
  '#time=1db5c1c1e8d7a2e' '"Personal"="C:\\users\\bob\\Documents"' >"$prefix/user.reg"

saver=$work/saver.py
cat >"$saver" <<'PY'
import os, random, sys, time
general, stop_file, tally_file = sys.argv[1:4]
pieces = int(sys.argv[4])
stall_from, stall_to = (float(ms) / 1000 for ms in sys.argv[5].split("-"))
kept = "".join("GeneralSettings.setHUDTransparency %d.7346\r\n" % i for i in range(1500))
servers = "".join('GeneralSettings.addServerHistory "10.0.%d.%d" 29900 "Server %d" %d\r\n'
                  % (i // 250, i % 250, i, i % 97) for i in range(1500))
def save_text(n):
    return ("GeneralSettings.setNumRoundsPlayed %d\r\n" % n + kept + servers).encode()
def cleaned_text(n):
    return ("GeneralSettings.setNumRoundsPlayed %d\r\n" % n + kept).encode()
def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""
random.seed(30)
saves = {"in place": 0, "by rename": 0}
lost = {"in place": 0, "by rename": 0}
n = 0
kind = None
with open(general, "wb") as f:
    f.write(save_text(0))
while not os.path.exists(stop_file):
    found = read(general)
    if n > 0 and found not in (save_text(n), cleaned_text(n)):
        lost[kind] += 1
        if os.environ.get("LOAD_DEBUG"):
            print("save %d (%s) lost: found %r, %d bytes" % (n, kind, found[:40], len(found)),
                  file=sys.stderr)
    n += 1
    kind = "in place" if n % 2 else "by rename"
    saves[kind] += 1
    text = save_text(n)
    target = general if kind == "in place" else general + ".saving"
    fd = os.open(target, os.O_WRONLY | os.O_CREAT | os.O_TRUNC | os.O_CLOEXEC, 0o666)
    for i in range(pieces):
        if i > 0:
            time.sleep(random.uniform(stall_from, stall_to))
        os.write(fd, text[len(text) * i // pieces:len(text) * (i + 1) // pieces])
    os.close(fd)
    if kind == "by rename":
        os.rename(target, general)
    time.sleep(random.uniform(0.001, 0.005))
# The last save, once every run has ended (the stop file comes after the runs).
if read(general) not in (save_text(n), cleaned_text(n)):
    lost[kind] += 1
with open(tally_file, "w") as f:
    for k in ("in place", "by rename"):
        f.write("%s %d %d\n" % (k.replace(" ", "_"), saves[k], lost[k]))
PY

runner() {
  local id=$1 status
  while [ ! -e "$work/runs-stop" ]; do
    status=0
    env -i "WINEPREFIX=$prefix" HOME=/nonexistent "$tool" 2 -f --no-wait </dev/null \
      >"$work/out.$id" 2>"$work/err.$id" || status=$?
    if grep -q '^Done! ' "$work/out.$id"; then
      echo done
    elif grep -q '^Error! Another program changed' "$work/out.$id"; then
      echo changed
    elif grep -q '^Error! Another program is writing' "$work/out.$id"; then
      echo writing
    elif grep -q '^Error! CREATING' "$work/out.$id"; then
      echo refused
    else
      echo "other($status)"
      [ -z "${LOAD_DEBUG:-}" ] || cat "$work/err.$id" >&2
    fi
  done >"$work/outcomes.$id"
}

python3 "$saver" "$profile/General.con" "$work/saves-stop" "$work/tally" "$pieces" "$stall" &
saver_pid=$!
sleep 0.2
pids=()
for ((i = 0; i < runs_at_once; i++)); do
  runner "$i" &
  pids+=($!)
done
sleep "$seconds"
touch "$work/runs-stop"
wait "${pids[@]}"
touch "$work/saves-stop"
wait "$saver_pid"

cat "$work"/outcomes.* | sort | uniq -c | awk '{ printf "%s %s; ", $2, $1 } END { print "" }' >"$work/runs"
total_runs=$(cat "$work"/outcomes.* | wc -l)
echo "$(basename "$tool"): $runs_at_once runs at once for $seconds s on $(df -T "$work" | awk 'NR == 2 { print $2 }'): $total_runs runs ($(cat "$work/runs"))"
lost_any=0
while read -r kind saves lost; do
  echo "  saves ${kind/_/ }: $saves, lost $lost ($(awk -v l="$lost" -v s="$saves" 'BEGIN { printf "%.1f", s ? 100 * l / s : 0 }') %)"
  [ "$lost" -eq 0 ] || lost_any=1
done <"$work/tally"
exit "$lost_any"
