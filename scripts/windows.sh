#!/usr/bin/env bash
# Builds Verindo for 64-bit Windows on Debian and tests it under Wine:
#   1. installs the cross compiler (MinGW-w64, posix threads), Wine and what the native build needs;
#   2. cross-builds Qt and the libraries from Debian's own source packages (scripts/windows/deps.sh) into a cache
#      folder outside the checkout, keyed by a hash of what they are built from, so that a second run skips them;
#   3. builds verindo.exe and every test program with warnings as errors;
#   4. gathers the program folder and zips it as build-windows/Verindo-win64.zip;
#   5. under Wine on a private Xvfb display: starts the program and waits for its window, runs the journey of
#      tests/windows/journey.sh, and runs every test program.
# Ends with the line "N passed, N failed" (test programs under Wine) and fails when anything failed.
#
# Environment: VERINDO_WINDOWS_CACHE (default ~/.cache/verindo-windows), JOBS (default: all cores),
# WINDOWS_STEPS (default "deps build folder start journey tests": run a subset while working on one).
set -euo pipefail
cd "$(dirname "$0")/.."
SOURCE=$PWD
HERE=$SOURCE/scripts/windows
OUT=$SOURCE/build-windows
CACHE=${VERINDO_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/verindo-windows}
JOBS=${JOBS:-$(nproc)}
STEPS=${WINDOWS_STEPS:-deps build folder start journey tests}
LOGS=$OUT/logs
mkdir -p "$OUT" "$LOGS" "$CACHE"

step() { printf '[windows %s] %s\n' "$(date +%H:%M:%S)" "$*"; }
wants() { [[ " $STEPS " == *" $1 "* ]]; }
# The last lines of a log, when a step fails, so that CI shows why.
fail_with_log() { echo "windows: $1 failed; end of $2:"; tail -n 40 "$2"; exit 1; }

install_packages() {
    bash scripts/bootstrap.sh
    local packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                    wine wine64 patch) missing=()
    for p in "${packages[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    ((${#missing[@]})) || return 0
    local sudo=""; [[ $(id -u) -ne 0 ]] && sudo=sudo
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}" \
        > "$LOGS/apt.log" 2>&1 || fail_with_log "installing ${missing[*]}" "$LOGS/apt.log"
}

install_packages

# What the libraries are built from: the recipe, its patch and shim, the host Qt (its tools build the cross Qt)
# and the cross compiler. The same key means the same libraries.
KEY=$( { cat "$HERE"/deps.sh "$HERE"/qt-mingw-tls.patch "$HERE"/iconv.*; dpkg-query -W -f='${Version}\n' qt6-base-dev g++-mingw-w64-x86-64-posix; } \
       | sha256sum | cut -c1-16)
PREFIX=$CACHE/$KEY
WORK=$CACHE/work
source "$HERE/deps.sh"

if wants deps; then
    if [[ -f $PREFIX/done ]]; then
        step "Qt and libraries: cached in $PREFIX"
    else
        step "Qt and libraries: building into $PREFIX (about 6 minutes)"
        rm -rf "$WORK" "$PREFIX"
        write_toolchain
        fetch_sources || fail_with_log "fetching the source packages" "$LOGS/apt-source-update.log"
        build_deps || fail_with_log "building the libraries" "$(ls -t "$LOGS"/dep-*.log | head -n 1)"
        build_qt || fail_with_log "building Qt" "$LOGS/qt.log"
        touch "$PREFIX/done"
        # Older keys and the sources are of no more use: keep the disk for the next run.
        rm -rf "$WORK"
        find "$CACHE" -mindepth 1 -maxdepth 1 -type d -not -name "$KEY" -not -name wineprefix -exec rm -rf {} +
    fi
fi
[[ -f $PREFIX/done ]] || { echo "windows: no libraries in $PREFIX: run the deps step first"; exit 1; }
write_toolchain

BUILD=$OUT/build
if wants build; then
    step "verindo.exe and the test programs"
    # Debian's host rcc compresses with zstd, which the cross Qt cannot read.
    cmake -G Ninja -S "$SOURCE" -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_PREFIX_PATH="$PREFIX/qt;$PREFIX/deps" -DQT_HOST_PATH=/usr \
        -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DVERINDO_BENCH=OFF -DVERINDO_WERROR=ON \
        -DCMAKE_AUTORCC_OPTIONS=--no-zstd > "$LOGS/configure.log" 2>&1 \
        || fail_with_log "configuring" "$LOGS/configure.log"
    cmake --build "$BUILD" --parallel "$JOBS" > "$LOGS/build.log" 2>&1 || fail_with_log "building" "$LOGS/build.log"
fi

FOLDER=$OUT/Verindo
ZIP=$OUT/Verindo-win64.zip
if wants folder; then
    step "the program folder and $ZIP"
    source "$HERE/folder.sh"
    gather_folder "$BUILD/verindo.exe" "$FOLDER"
    rm -f "$ZIP"
    (cd "$OUT" && zip -q -r -9 "$ZIP" Verindo)
    step "$(du -sh "$ZIP" | cut -f1) zipped, $(ls "$FOLDER" | wc -l) entries in the folder"
fi

wants start || wants tests || wants journey || exit 0
source "$HERE/wine.sh"
wine_up
trap wine_down EXIT

if wants start; then
    step "starting the program under Wine"
    start_program_under_wine "$FOLDER" "$OUT/window.png" || exit 1
fi

failed=0
if wants journey; then
    step "journey under Wine"
    if VERINDO_WINDOWS_SCREENSHOT=$OUT/screenshot-windows.png \
        bash "$SOURCE/tests/windows/journey.sh" "$FOLDER" > "$LOGS/journey.log" 2>&1; then
        step "journey passed"
    else
        echo "windows: journey failed; end of $LOGS/journey.log:"; tail -n 40 "$LOGS/journey.log"; failed=1
    fi
fi
if wants tests; then
    step "test programs under Wine"
    run_tests_under_wine "$BUILD/tests" || failed=1
fi
exit "$failed"
