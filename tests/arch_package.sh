#!/usr/bin/env bash
# Builds the Arch package with makepkg from the PKGBUILD and the source tarball in <sources>, and
# leaves in <out> the package (*.pkg.tar.zst) and what `makepkg --printsrcinfo` prints
# (printed.SRCINFO). makepkg refuses to run as root, so as root it runs as the user nobody, in a
# temporary folder of its own that nobody may write (the build may lie below a folder that no
# other user may enter); as any other user it runs as that user.
#
# makepkg records the folders it builds in (in .BUILDINFO), so a build that is to give the same
# package again names its <folder>: it is emptied and used, and must be one that nobody may reach.
# The makepkg.conf is the system's; the package is compressed with zstd as Arch's are, and
# dependencies are not checked, as no pacman database of Arch's packages is at hand. Exits with
# 77, saying why, when the build cannot run here.
#
# Usage: arch_package.sh <sources> <out> [--nocheck] [<folder>]
set -euo pipefail
sources=$1 out=$2
shift 2
check=()
if [ "${1-}" = --nocheck ]; then
  check=(--nocheck)
  shift
fi
folder=${1-}

skip() { echo "Skipped the Arch package: $1"; exit 77; }

as_user=()
if [ "$(id -u)" -eq 0 ]; then
  id nobody >/dev/null 2>&1 || skip "makepkg refuses root, and there is no user nobody to run it"
  command -v setpriv >/dev/null || skip "it needs setpriv to run makepkg as nobody: apt-get install util-linux"
  as_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
fi

if [ -z "$folder" ]; then
  folder=$(mktemp -d)
  trap 'rm -rf "$folder"' EXIT
fi
rm -rf "$folder"
mkdir -p "$folder/start" "$folder/home" "$folder/packages"
chmod 0755 "$folder"
cp "$sources/PKGBUILD" "$sources"/quorvane-*.tar.gz "$folder/start/"
if [ ${#as_user[@]} -gt 0 ]; then
  chown -R nobody "$folder"
  "${as_user[@]}" test -w "$folder/start" ||
    skip "the user nobody cannot write $folder, nor so build there"
fi

# makepkg's own environment: nothing of this shell's but the time, which SOURCE_DATE_EPOCH may
# pin, and the language.
run_makepkg() {
  (cd "$folder/start" && "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$folder/home" \
    LC_ALL="${LC_ALL:-C}" TZ="${TZ:-UTC0}" ${SOURCE_DATE_EPOCH:+SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH"} \
    BUILDDIR="$folder/build" PKGDEST="$folder/packages" SRCDEST="$folder/start" \
    PKGEXT=.pkg.tar.zst PACKAGER="The Quorvane developers <quorvane@example.org>" \
    CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
    makepkg "$@")
}
run_makepkg --printsrcinfo >"$folder/printed.SRCINFO"
if ! run_makepkg --nodeps --noconfirm --nocolor "${check[@]}" >"$folder/makepkg.log" 2>&1; then
  cat "$folder/makepkg.log"
  echo "FAIL: makepkg failed (its output is above)"
  exit 1
fi
mkdir -p "$out"
rm -f "$out"/*.pkg.tar.zst
cp "$folder"/packages/*.pkg.tar.zst "$folder/printed.SRCINFO" "$out/"
grep -E "^==> (Starting|Finished)|tests? (passed|ran)|PASSED" "$folder/makepkg.log" || true
echo "Built $(cd "$out" && ls -- *.pkg.tar.zst)"
