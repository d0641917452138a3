# Runs the Windows build under Wine on a private Xvfb display. Sourced by scripts/windows.sh.
# Needs CACHE (the Wine prefix lives there), PREFIX (the cross-built Qt), OUT and LOGS.

# Starts an X server on whichever display number is free; sets XVFB_DISPLAY and XVFB_PID.
start_xvfb() { # name (of its files under LOGS)
    rm -f "$LOGS/$1.display"
    Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3> "$LOGS/$1.display" > "$LOGS/$1.log" 2>&1 &
    XVFB_PID=$!
    local number=""
    for _ in $(seq 1 100); do
        number=$(tr -dc 0-9 < "$LOGS/$1.display")
        [[ -n $number ]] && break
        sleep 0.1
    done
    [[ -n $number ]] || { echo "windows: Xvfb did not start"; cat "$LOGS/$1.log"; return 1; }
    XVFB_DISPLAY=:$number
}

wine_up() {
    export WINEPREFIX=$CACHE/wineprefix WINEARCH=win64 WINEDEBUG=-all
    start_xvfb xvfb || return 1
    MAIN_XVFB_PID=$XVFB_PID
    export DISPLAY=$XVFB_DISPLAY
    if [[ ! -f $WINEPREFIX/.verindo-ready ]]; then
        rm -rf "$WINEPREFIX"
        # No Mono or Gecko installer: the program needs neither, and their prompts would wait for ever.
        WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i > "$LOGS/wineboot.log" 2>&1
        # A crash ends the program instead of opening Wine's debugger dialog, which would hang the run.
        wine reg delete 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /f \
            >> "$LOGS/wineboot.log" 2>&1 || true
        wineserver -w
        touch "$WINEPREFIX/.verindo-ready"
    fi
}

wine_down() {
    wineserver -k 2> /dev/null || true
    [[ -n ${MAIN_XVFB_PID:-} ]] && kill "$MAIN_XVFB_PID" 2> /dev/null || true
}

# A Unix path as Wine's Z: drive names it.
wine_path() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }

# Starts the program from its folder, waits for its window and takes a screenshot of the screen.
start_program_under_wine() { # folder screenshot
    local folder=$1 shot=$2 window=""
    (cd "$folder" && exec wine verindo.exe) > "$LOGS/program.log" 2>&1 &
    local pid=$!
    for _ in $(seq 1 300); do
        window=$(xdotool search --onlyvisible --name '^Verindo v1\.0$' 2> /dev/null | head -n 1) || true
        [[ -n $window ]] && break
        kill -0 "$pid" 2> /dev/null || break
        sleep 0.2
    done
    if [[ -z $window ]]; then
        echo "windows: the window 'Verindo v1.0' did not appear under Wine"
        cat "$LOGS/program.log"
        return 1
    fi
    sleep 2 # the first paint
    import -window root "$shot"
    wine taskkill /im verindo.exe > /dev/null 2>&1 || kill "$pid" 2> /dev/null || true
    wait "$pid" 2> /dev/null || true
    step "window shown; screenshot $shot"
}

# Runs one QtTest program, its results written to a file (QtTest's output to a pipe is lost under Wine).
# Prints "name rc totals".
run_one_test() { # program.exe results-folder
    local exe=$1 results=$2 name
    name=$(basename "$exe" .exe)
    # The window's tests run on Qt's windows platform, drawn by Wine on the Xvfb display with the fonts a
    # Windows machine would use (Wine hands no QT_* variable to Windows programs, so offscreen is not asked).
    (cd "$(dirname "$exe")" && timeout 900 \
        wine "$exe" -o "$(wine_path "$results/$name.txt"),txt" > "$results/$name.log" 2>&1)
    local rc=$?
    local totals; totals=$(grep -a '^Totals' "$results/$name.txt" 2> /dev/null | tr -d '\r')
    printf '%s %s %s\n' "$name" "$rc" "${totals:-no results}"
}

run_tests_under_wine() { # folder of the test programs
    local tests=$1 results=$OUT/test-results
    rm -rf "$results"; mkdir -p "$results"
    # The tests load Qt from the cross-built prefix and its platform plugins from beside them.
    export WINEPATH="$(wine_path "$PREFIX/qt/bin");$(wine_path "$PREFIX/deps/bin");$(wine_path /usr/lib/gcc/x86_64-w64-mingw32/12-posix);$(wine_path /usr/x86_64-w64-mingw32/lib)"
    mkdir -p "$tests/platforms" "$tests/imageformats" "$tests/styles"
    cp "$PREFIX"/qt/plugins/platforms/{qoffscreen,qwindows}.dll "$tests/platforms/"
    cp "$PREFIX"/qt/plugins/imageformats/qico.dll "$tests/imageformats/"
    cp "$PREFIX"/qt/plugins/styles/qwindowsvistastyle.dll "$tests/styles/"
    export QTEST_DISABLE_STACK_DUMP=1
    # Several groups side by side, each on an X server of its own: windows of tests that share a screen take
    # the keyboard from one another.
    local exes=() jobs=${WINE_JOBS:-8} group pids=() exe
    for exe in "$tests"/test_*.exe; do
        [[ -f $SOURCE/tests/ui/$(basename "$exe" .exe).cpp ]] && exes=("$exe" "${exes[@]}") || exes+=("$exe")
    done
    for ((group = 0; group < jobs; ++group)); do
        (
            start_xvfb "xvfb-tests-$group" || exit 1
            export DISPLAY=$XVFB_DISPLAY
            # Each takes the next program no group has claimed yet (mkdir claims atomically), the window's
            # slower tests first.
            local exe
            for exe in "${exes[@]}"; do
                mkdir "$results/claim-$(basename "$exe")" 2> /dev/null || continue
                run_one_test "$exe" "$results"
            done
            kill "$XVFB_PID"
        ) > "$results/group-$group.lines" &
        pids+=($!)
    done
    wait "${pids[@]}"
    local lines
    lines=$(cat "$results"/group-*.lines | sort)
    local passed=0 failed=0
    while read -r name rc totals; do
        if [[ $rc == 0 && $totals == *", 0 failed,"* ]]; then
            passed=$((passed + 1))
            printf '  PASS  %-36s %s\n' "$name" "$totals"
        else
            failed=$((failed + 1))
            printf '  FAIL  %-36s exit %s  %s\n' "$name" "$rc" "$totals"
            grep -a -E '^(FAIL!|   Loc|   Actual|   Expected|QFATAL|SKIP)' "$results/$name.txt" 2> /dev/null \
                | tr -d '\r' | head -n 40 | sed 's/^/        /'
        fi
    done <<< "$lines"
    echo "$passed passed, $failed failed"
    ((failed == 0))
}
