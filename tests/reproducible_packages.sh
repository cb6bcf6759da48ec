#!/usr/bin/env bash
# Makes the packages of one workflow preset (deb, rpm, tarball, windows-zip, arch) twice, each
# time from a fresh copy of the sources, as a newcomer would with `cmake --workflow --preset
# <preset>`, and compares them byte for byte. The two builds differ in all that must not show in a
# package: the folder (and the length of its name), the time of the build, the dates of the source
# files, the umask, the time zone and the locale. On a difference it shows what differs.
#
# Then it packs the second build once more with SOURCE_DATE_EPOCH set and checks that every
# member of the package carries that time.
#
# The arch preset makes the PKGBUILD, the .SRCINFO and the source tarball, which are compared
# too; makepkg then builds each copy's package (tests/arch_package.sh) as Arch's rebuilders do:
# with SOURCE_DATE_EPOCH set, without which makepkg dates the package now, and in one and the
# same folder, which it records in the package's .BUILDINFO.
#
# Usage: reproducible_packages.sh <preset> <source dir> <folder to leave out of the copies>
#        <work folder> <cmake> <cpack>
set -euo pipefail
preset=$1 sources=$2 outer_build=$3 work=$4 cmake=$5 cpack=$6

# The packages as a plain build makes them, on as many cores as CI has.
unset SOURCE_DATE_EPOCH
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}

rm -rf "$work"
mkdir -p "$work"
first=$work/a
second=$work/the-second-build-in-a-longer-folder

# The sources as a fresh clone holds them: no build folders, no git data.
copy_sources() {
  local leave_out=(--exclude=./.git --exclude=./build)
  case $outer_build in
    "$sources"/*) leave_out+=("--exclude=./${outer_build#"$sources"/}") ;;
  esac
  mkdir -p "$1"
  tar -C "$sources" "${leave_out[@]}" -cf - . | tar -C "$1" -xf -
}

# build <folder> <umask> <time zone> <locale>
build() {
  if ! (cd "$1" && umask "$2" && TZ=$3 LC_ALL=$4 "$cmake" --workflow --preset "$preset") \
    >"$1.log" 2>&1; then
    cat "$1.log"
    echo "FAIL: the $preset build in $1 failed (its output is above)"
    exit 1
  fi
}

packages() { find "$1/build/packages" -maxdepth 1 -type f -printf '%f\n' | sort; }

# SOURCE_DATE_EPOCH for makepkg: 2000-01-01 00:00:00 UTC.
arch_epoch=946684800
if [ "$preset" = arch ]; then
  makepkg_folder=$(mktemp -d)
  trap 'rm -rf "$makepkg_folder"' EXIT
fi
# arch_package <copy> <umask> <time zone> <locale>: the package of the copy's PKGBUILD, and the
# PKGBUILD, .SRCINFO and source tarball, in its build/packages.
arch_package() {
  local made=$1/build/release/arch status=0
  mkdir -p "$1/build/packages"
  cp "$made/PKGBUILD" "$made/.SRCINFO" "$made"/*.tar.gz "$1/build/packages/"
  (umask "$2" && TZ=$3 LC_ALL=$4 SOURCE_DATE_EPOCH=$arch_epoch \
    "$sources/tests/arch_package.sh" "$made" "$1/build/packages" --nocheck "$makepkg_folder") \
    >"$1.makepkg.log" 2>&1 || status=$?
  if [ "$status" -eq 77 ]; then
    grep Skipped "$1.makepkg.log"
    exit 77
  elif [ "$status" -ne 0 ]; then
    cat "$1.makepkg.log"
    echo "FAIL: makepkg failed in $1 (its output is above)"
    exit 1
  fi
  rm "$1/build/packages/printed.SRCINFO"
}

copy_sources "$first"
build "$first" 022 UTC0 C
[ "$preset" != arch ] || arch_package "$first" 022 UTC0 C
copy_sources "$second"
find "$second" -exec touch -h -d '2001-02-03 04:05:06' {} +
sleep 2  # a ZIP keeps times to two seconds, and makepkg's log of the build its own to one
build "$second" 077 ZZZ-14 C.UTF-8
[ "$preset" != arch ] || arch_package "$second" 077 ZZZ-14 C.UTF-8

names=$(packages "$first")
if [ -z "$names" ] || [ "$names" != "$(packages "$second")" ]; then
  echo "FAIL: the builds made different packages:"
  ls -l "$first/build/packages" "$second/build/packages"
  exit 1
fi

differ=0
for name in $names; do
  one=$first/build/packages/$name other=$second/build/packages/$name
  if cmp -s "$one" "$other"; then
    echo "same: $name ($(sha256sum <"$one" | cut -d' ' -f1))"
    continue
  fi
  differ=1
  echo "FAIL: $name differs between the two builds:"
  if command -v diffoscope >/dev/null; then
    diffoscope --text - --max-text-report-size 200000 "$one" "$other" || true
  else
    # Without diffoscope (apt-get install diffoscope-minimal explains much more): the listings
    # with modes, owners, times and order, then the members that differ, unpacked the way dpkg
    # or a player would, then the first bytes that differ.
    for package in "$one" "$other"; do
      mkdir -p "$package.unpacked"
      case $name in
        *.deb)
          { ar tv "$package" && dpkg-deb --contents "$package"; } >"$package.list"
          dpkg-deb -R "$package" "$package.unpacked"
          ;;
        *.rpm)
          rpm -qp --info --dump --changelog "$package" >"$package.list" 2>&1
          (cd "$package.unpacked" && rpm2cpio "$package" | cpio -id --quiet)
          ;;
        *.pkg.tar.zst)
          bsdtar -tvf "$package" >"$package.list"
          bsdtar -xf "$package" -C "$package.unpacked"
          ;;
        PKGBUILD | .SRCINFO)
          cp "$package" "$package.list"
          ;;
        *)
          "$cmake" -E tar tvf "$package" >"$package.list"
          (cd "$package.unpacked" && "$cmake" -E tar xf "$package")
          ;;
      esac
    done
    diff "$one.list" "$other.list" || true
    diff -r "$one.unpacked" "$other.unpacked" || true
    cmp -l "$one" "$other" | head -20 || true
  fi
done
[ "$differ" -eq 0 ] || exit 1

# SOURCE_DATE_EPOCH, when set, is the time of every member: 2000-01-01 00:00:00 UTC here. The
# Arch packages were built with it already.
if [ "$preset" != arch ]; then
  (cd "$second" && SOURCE_DATE_EPOCH=946684800 "$cpack" --preset "$preset") >"$second.log" 2>&1 ||
    { cat "$second.log"; echo "FAIL: packing with SOURCE_DATE_EPOCH failed"; exit 1; }
fi
for name in $names; do
  package=$second/build/packages/$name
  case $name in
    PKGBUILD | .SRCINFO | *.tar.gz) [ "$preset" != arch ] || continue ;;&
    *.pkg.tar.zst)
      listing=$(TZ=UTC0 bsdtar -tvf "$package")
      build_date=$(bsdtar -xOf "$package" .PKGINFO | sed -n 's/^builddate = //p')
      if [ "$build_date" != "$arch_epoch" ]; then
        echo "FAIL: $name was built at $build_date, not at SOURCE_DATE_EPOCH ($arch_epoch)"
        exit 1
      fi
      ;;
    *.deb) listing=$(TZ=UTC0 dpkg-deb --contents "$package") ;;
    *.rpm)
      listing=$(TZ=UTC0 rpm -qlvp "$package" 2>/dev/null)
      build_time=$(rpm -qp --queryformat '%{BUILDTIME}' "$package" 2>/dev/null)
      if [ "$build_time" != 946684800 ]; then
        echo "FAIL: $name was built at $build_time, not at SOURCE_DATE_EPOCH (946684800)"
        exit 1
      fi
      ;;
    *) listing=$(TZ=UTC0 "$cmake" -E tar tvf "$package") ;;
  esac
  if grep -v -E ' (2000-01-01 00:00|1 Jan +2000|Jan +1 +2000) ' <<<"$listing"; then
    echo "FAIL: these members of $name are not dated SOURCE_DATE_EPOCH (2000-01-01 00:00 UTC)"
    exit 1
  fi
done
echo "The $preset packages are the same from both builds; SOURCE_DATE_EPOCH dates them."
