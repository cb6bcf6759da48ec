#!/bin/sh
# Builds the tool in Release, prepares a Wine prefix and the input files on tmpfs, checks the
# tool's output against the plain reference, and times `quorvane 1 -f` against `cat` and
# `grep -v` on the same 256 MiB General.con, alternating the commands round by round. Prints a
# table (Markdown) of median wall times, ratios to cat and peak resident memory.
#
# Exits 1 when the tool's output or count differs from the reference, 2 when its peak memory is
# more than 4 MiB above that of a run on an empty General.con. The ratio is reported, not judged:
# it depends on the machine's quiet.
#
# The files (about 1 GiB) go to a folder quorvane-bench in BENCH_DIR, /dev/shm unless set; it is
# removed after a run that passed and kept for a look after one that failed.
#
#   bench/run.sh                 ROUNDS=15 BENCH_DIR=/some/tmpfs bench/run.sh
set -eu

repo=$(cd "$(dirname "$0")/.." && pwd)
rounds=${ROUNDS:-9}
dir=${BENCH_DIR:-/dev/shm}/quorvane-bench
build=$repo/build/bench
trap 'status=$?; if [ $status -eq 0 ]; then rm -rf "$dir"; else echo "files kept in $dir" >&2; fi' EXIT

cmake -S "$repo" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF \
  -DQUORVANE_BENCH=ON >/dev/null
cmake --build "$build" -j 2 >/dev/null
tool=$build/quorvane

# The tool finds the profile as it does under Wine: user.reg names the documents folder, and
# drive C: is a link in dosdevices.
rm -rf "$dir"
prefix=$dir/prefix
profile=$prefix/drive_c/users/bob/Documents/Battlefield\ 2/Profiles/0001
mkdir -p "$prefix/dosdevices" "$profile"
ln -s ../drive_c "$prefix/dosdevices/c:"
printf '%s\n' 'WINE REGISTRY Version 2' '' '#arch=win64' '' \
  '[Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders] 1797941470' \
  '"Personal"="C:\\users\\bob\\Documents"' >"$prefix/user.reg"
general=$profile/General.con
kept=$profile/RemovedServers.txt
run_tool="WINEPREFIX='$prefix' '$tool' 1 -f"

"$build/bench/general_con_gen" lines 268435456 4 >"$dir/lines.con"
"$build/bench/general_con_gen" one-line 67108864 >"$dir/one-line.con"
: >"$dir/empty.con"

# The tool against the reference on every input: the bytes of the new General.con, the removed
# lines it keeps and the count.
for input in lines one-line empty; do
  expected_count=$("$build/bench/reference_filter" "$dir/$input.con" "$dir/$input.expected" \
    "$dir/$input.removed")
  cp "$dir/$input.con" "$general"
  rm -f "$kept"
  said=$(sh -c "$run_tool" | tail -n 1)
  if ! cmp -s "$general" "$dir/$input.expected"; then
    echo "$input.con: the new General.con differs from the reference" >&2
    exit 1
  fi
  if ! cmp -s "${kept}" "$dir/$input.removed" && ! { [ ! -s "$dir/$input.removed" ] && [ ! -e "$kept" ]; }; then
    echo "$input.con: the removed lines kept differ from the reference" >&2
    exit 1
  fi
  if [ "$said" != "Done! $expected_count Servers removed." ]; then
    echo "$input.con: the tool said \"$said\", the reference removed $expected_count lines" >&2
    exit 1
  fi
done
echo "Output identical to the reference for $(wc -c <"$dir/lines.con") and" \
  "$(wc -c <"$dir/one-line.con") byte files and an empty one; $rounds rounds each."

keys="-e '^GeneralSettings\.addServerHistory' -e '^GeneralSettings\.addFavouriteServer'"
results=$dir/results
{
  "$build/bench/measure" "$rounds" \
    "cat General.con > copy" "rm -f '$dir/copy'" "cat '$dir/lines.con' > '$dir/copy'" \
    "quorvane 1 -f" "cp '$dir/lines.con' '$general'; rm -f '$kept'" "$run_tool >/dev/null" \
    "grep -v (the two keys)" "rm -f '$dir/copy'" \
    "LC_ALL=C grep -av $keys '$dir/lines.con' > '$dir/copy'" \
    "cat General.con > /dev/null" "" "cat '$dir/lines.con' > /dev/null" \
    "floor: read, write as much as kept and as removed, replace" \
    "cp '$dir/lines.con' '$dir/floor.con'; rm -f '$dir/floor.removed'" \
    "'$build/bench/copy_floor' '$dir/floor.con' '$dir/floor.tmp' $(wc -c <"$dir/lines.expected") '$dir/floor.removed' $(wc -c <"$dir/lines.removed")"
  "$build/bench/measure" "$rounds" \
    "cat General.con > copy, one 64 MiB line" "rm -f '$dir/copy'" \
    "cat '$dir/one-line.con' > '$dir/copy'" \
    "quorvane 1 -f, one 64 MiB line" "cp '$dir/one-line.con' '$general'; rm -f '$kept'" \
    "$run_tool >/dev/null" \
    "quorvane 1 -f, empty General.con" ": > '$general'" "$run_tool >/dev/null"
} >"$results"
cp "$dir/lines.con" "$general"
rm -f "$kept"
sh -c "$run_tool" >/dev/null
cmp -s "$general" "$dir/lines.expected" || { echo "lines.con: output changed" >&2; exit 1; }

awk -F '\t' '
  /^cat General.con > copy/ { base = $2 }
  { ratio[NR] = sprintf("%.2f", $2 / base); line[NR] = $0 }
  $1 ~ /empty/ { empty_rss = $6 }
  $1 ~ /^quorvane/ && $1 !~ /empty/ { tool_rss[$1] = $6 }
  END {
    print "| command | median ms | ratio to cat | fastest ms | user ms | system ms | peak RSS KiB |"
    print "|---|---:|---:|---:|---:|---:|---:|"
    for (i = 1; i <= NR; ++i) {
      split(line[i], f, "\t")
      printf "| `%s` | %.1f | %s | %.1f | %.0f | %.0f | %d |\n", f[1], f[2], ratio[i], f[3], f[4],
        f[5], f[6]
    }
    status = 0
    for (name in tool_rss) {
      extra = tool_rss[name] - empty_rss
      verdict = extra <= 4096 ? "within" : "OVER"
      printf "\n%s: peak RSS %d KiB above the empty run (%s the 4096 KiB bound)", name, extra, verdict
      if (extra > 4096) status = 2
    }
    print ""
    exit status
  }' "$results"
