# Shell functions that drive the real window under an X server with xdotool: start the program from a
# fresh application folder, find its windows and dialogs, click and type, and wait for what a step
# should bring about. Sourced by the journey test and the screenshot script; needs DISPLAY set.
#
# Every wait is a wait on a condition with a time limit, never a fixed pause. A failed wait or check
# calls e2e_fail, which saves a screenshot into the work folder and ends the script.

E2E_HERE="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
E2E_SCREEN="$E2E_HERE/screen.py"
# Where the pointer rests between actions: outside every window, so that no button shows its hover
# colour when the screen is searched.
E2E_PARK_X=1279
E2E_PARK_Y=799

# Colours the window draws (Cosmo roles, highlight tags, scroll map marks).
C_PRIMARY=2780e3
C_SECONDARY=7e8081
C_SUCCESS=3fb618
C_INFO=9954bb
C_DANGER=ff0039
C_DETECTED=ffe082
C_PSEUDO=b3e5fc
C_MISSED=ff0000
C_MAP_TOKEN=1e88e5
C_MAP_DETECTED=ffb300
C_MAP_MISSED=e53935

# Titles of Qt's file dialogs, in English or, with Qt's translations installed, in Japanese.
E2E_OPEN='^(Open|開く)$'
E2E_SAVE='^(Save As|名前を付けて保存)$'
E2E_FOLDER='^(Find Directory|ディレクトリの検索)$'

e2e_log() { printf '[%s] %s\n' "$(date +%H:%M:%S.%N | cut -c1-12)" "$*"; }

E2E_FAILURES=0
e2e_fail()
{
    E2E_FAILURES=$((E2E_FAILURES + 1))
    local shot="$E2E_WORK/failure-$E2E_FAILURES.png"
    python3 "$E2E_SCREEN" save "$shot" 2>/dev/null
    echo "FAILED: $*"
    echo "screen at the failure: $shot"
    exit 1
}

# e2e_wait SECONDS DESCRIPTION COMMAND...: runs COMMAND until it succeeds; fails after SECONDS.
e2e_wait()
{
    local limit="$1" what="$2"
    shift 2
    local deadline=$((SECONDS + limit))
    until "$@" >/dev/null 2>&1; do
        [ "$SECONDS" -ge "$deadline" ] && e2e_fail "waited ${limit}s for: $what"
        sleep 0.1
    done
}

# Prints the id of the first visible window whose title matches the extended regular expression.
e2e_window() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true; }
e2e_has_window() { [ -n "$(e2e_window "$1")" ]; }
e2e_no_window() { [ -z "$(e2e_window "$1")" ]; }
# A pop-up menu is a window of the program without a title of its own.
e2e_popups() { xdotool search --onlyvisible --classname verindo 2>/dev/null | grep -vx "$E2E_WIN" || true; }
e2e_has_popup() { [ -n "$(e2e_popups)" ]; }
e2e_no_popup() { [ -z "$(e2e_popups)" ]; }

# e2e_start EXECUTABLE: copies the program and its icon into a new application folder under
# $E2E_WORK (named $E2E_APP_FOLDER, "app" by default) and starts it there with its own home, so that settings, keys and the file dialogs'
# memory stay inside the work folder. Sets E2E_PID, E2E_APP_DIR and E2E_WIN.
e2e_start()
{
    local exe="$1"
    E2E_APP_DIR="$E2E_WORK/${E2E_APP_FOLDER:-app}"
    mkdir -p "$E2E_APP_DIR" "$E2E_WORK/home" "$E2E_WORK/run" "$E2E_WORK/cwd"
    chmod 700 "$E2E_WORK/run"
    cp "$exe" "$E2E_APP_DIR/"
    [ -f "$(dirname "$exe")/app_icon.ico" ] && cp "$(dirname "$exe")/app_icon.ico" "$E2E_APP_DIR/"
    (
        cd "$E2E_WORK/cwd" || exit 1
        export HOME="$E2E_WORK/home" XDG_CONFIG_HOME="$E2E_WORK/home/.config" XDG_RUNTIME_DIR="$E2E_WORK/run"
        export QT_QPA_PLATFORM=xcb LANG=C.UTF-8 LC_ALL=C.UTF-8
        unset QT_SCALE_FACTOR QT_SCREEN_SCALE_FACTORS QT_AUTO_SCREEN_SCALE_FACTOR
        exec "$E2E_APP_DIR/$(basename "$exe")" >"$E2E_WORK/program.log" 2>&1
    ) &
    E2E_PID=$!
    e2e_wait 30 'the window "Verindo v1.0"' e2e_has_window '^Verindo v1\.0$'
    E2E_WIN="$(e2e_window '^Verindo v1\.0$')"
    e2e_park
}

# Sends the window manager's close request to the main window and waits for the program to end;
# fails when it does not end or ends with another status than 0.
e2e_close()
{
    python3 "$E2E_HERE/x11.py" close "$E2E_WIN" || e2e_fail "could not ask the window to close"
    e2e_wait 20 "the program to end after its window was closed" e2e_program_gone
    local status=0
    wait "$E2E_PID" || status=$?
    [ "$status" -eq 0 ] || e2e_fail "the program ended with status $status"
}
e2e_program_gone() { ! kill -0 "$E2E_PID" 2>/dev/null; }

# e2e_resize WIDTH HEIGHT: without a window manager the server applies the new size at once; waits
# until the window reports it.
e2e_resize()
{
    xdotool windowsize "$E2E_WIN" "$1" "$2"
    e2e_wait 10 "the window to become $1 x $2" e2e_window_size_is "$1" "$2"
    e2e_geometry
}
e2e_window_size_is()
{
    eval "$(xdotool getwindowgeometry --shell "$E2E_WIN")"
    [ "$WIDTH" -eq "$1" ] && [ "$HEIGHT" -eq "$2" ]
}
# Sets WX WY WW WH: the main window's position and size on the screen.
e2e_geometry()
{
    eval "$(xdotool getwindowgeometry --shell "$E2E_WIN")"
    WX=$X WY=$Y WW=$WIDTH WH=$HEIGHT
}

# Sets the regions of the window (screen coordinates "x0 y0 x1 y1") from its position and size: the tab bar,
# the bars above and below the panes, the preview and its maps, the options column, the restore tab's sub-tabs,
# key bar, panes and file page, and the settings tab.
e2e_regions()
{
    e2e_geometry
    local x1=$((WX + WW)) y1=$((WY + WH)) mid=$((WX + WW / 2))
    TABS="$WX $WY $x1 $((WY + 45))"
    TOP="$WX $((WY + 40)) $x1 $((WY + 100))"
    BOTTOM="$WX $((y1 - 60)) $x1 $y1"
    PREVIEW="$((WX + 20)) $((WY + 100)) $mid $((y1 - 60))"
    MAPS="$((WX + WW / 2)) $((WY + 100)) $((WX + WW * 3 / 5)) $((y1 - 60))"
    # Right of the preview's map column: the options pane takes the last two fifths.
    OPTIONS="$((WX + WW * 565 / 1000)) $((WY + 85)) $x1 $((y1 - 60))"
    SUBTABS="$WX $((WY + 80)) $x1 $((WY + 140))"
    INBAR="$((WX + 15)) $((WY + 140)) $mid $((WY + 200))"
    INPUT="$((WX + 15)) $((WY + 185)) $mid $((y1 - 60))"
    OUTPUT="$mid $((WY + 185)) $x1 $((y1 - 60))"
    PAGE="$WX $((WY + 130)) $x1 $y1"
    SETTINGS="$WX $((WY + 45)) $x1 $y1"
}

e2e_park() { xdotool mousemove "$E2E_PARK_X" "$E2E_PARK_Y"; }

# e2e_scroll X Y up|down: turns the mouse wheel a dozen notches over a screen position.
e2e_scroll()
{
    xdotool mousemove --sync "$1" "$2"
    xdotool click --repeat 12 --delay 20 "$([ "$3" = up ] && echo 4 || echo 5)"
    e2e_park
}

# e2e_click X Y [BUTTON]: a real click at a screen position; the pointer is parked again afterwards
# unless BUTTON is 3 (a context menu stays where it was opened).
e2e_click()
{
    xdotool mousemove --sync "$1" "$2" click "${3:-1}"
    [ "${3:-1}" = 3 ] || e2e_park
}

# Takes the keyboard from the window: no widget then draws its focus mark.
e2e_unfocus() { python3 "$E2E_HERE/x11.py" unfocus; }

e2e_keys() { xdotool key --clearmodifiers "$@"; }

# Types text as the keyboard would. Characters the keyboard map lacks (Japanese) are first given
# keys of their own that stay, since the program can miss a character typed through the passing
# key mapping that xdotool would make for it.
e2e_type()
{
    python3 "$E2E_HERE/keymap.py" "$1" || e2e_fail "could not put the characters of \"$1\" on keys"
    xdotool type --delay 15 --clearmodifiers -- "$1"
}

# e2e_type_field TEXT: types TEXT into the focused one-line field, replacing what it held, and
# checks through the clipboard that the field holds exactly TEXT. Types again when it does not: the
# program may read a keyboard map that has only just changed a moment late.
e2e_type_field()
{
    local tries
    for tries in 1 2 3; do
        e2e_keys ctrl+a
        e2e_type "$1"
        e2e_keys ctrl+a ctrl+c End
        local deadline=$((SECONDS + 2))
        until [ "$(e2e_clipboard 2>/dev/null)" = "$1" ]; do
            [ "$SECONDS" -ge "$deadline" ] && break
            sleep 0.1
        done
        [ "$(e2e_clipboard 2>/dev/null)" = "$1" ] && return 0
        e2e_log "the field did not take \"$1\" (try $tries)"
    done
    e2e_fail "could not type \"$1\" into the field"
}

# e2e_boxes COLOUR X0 Y0 X1 Y1 KIND MIN_W MIN_H: prints "x0 y0 x1 y1 n" of each shape of the colour
# in the region (screen coordinates). KIND: solid, hollow or any.
e2e_boxes() { python3 "$E2E_SCREEN" boxes "$@"; }

# e2e_find INDEX COLOUR X0 Y0 X1 Y1 KIND MIN_W MIN_H: waits until the INDEX-th (from 1) such shape
# exists and sets BX0 BY0 BX1 BY1 (its box) and BX BY (its centre).
e2e_find()
{
    local index="$1"
    shift
    local deadline=$((SECONDS + 10)) line
    while :; do
        line="$(e2e_boxes "$@" 2>/dev/null | sed -n "${index}p" || true)"
        [ -n "$line" ] && break
        [ "$SECONDS" -ge "$deadline" ] && e2e_fail "no shape $index of colour $1 ($6, at least $7 x $8) in the region $2 $3 $4 $5"
        sleep 0.1
    done
    read -r BX0 BY0 BX1 BY1 _ <<<"$line"
    BX=$(((BX0 + BX1) / 2))
    BY=$(((BY0 + BY1) / 2))
}

# e2e_count COLOUR X0 Y0 X1 Y1: prints the number of pixels of the colour in the region.
e2e_count() { python3 "$E2E_SCREEN" count "$@" || true; }
e2e_shows() { [ "$(e2e_count "$@")" -gt 0 ]; }
e2e_lacks() { [ "$(e2e_count "$@")" -eq 0 ]; }

# e2e_tab INDEX X0 Y0 X1 Y1: clicks the INDEX-th tab (from 0) of the tab bar in the region.
e2e_tab()
{
    local index="$1" line
    shift
    local deadline=$((SECONDS + 10))
    while :; do
        line="$(python3 "$E2E_SCREEN" tabs "$@" 2>/dev/null | sed -n "$((index + 1))p" || true)"
        [ -n "$line" ] && break
        [ "$SECONDS" -ge "$deadline" ] && e2e_fail "no tab $index in the tab bar in $*"
        sleep 0.1
    done
    read -r x y <<<"$line"
    e2e_click "$x" "$y"
}

# e2e_dialog TITLE_REGEX: waits for a dialog or message box of that title, gives it the keyboard and
# sets DLG to its id. Any other message box that shows up first ("警告", "エラー") fails the step.
e2e_dialog()
{
    local title="$1"
    local deadline=$((SECONDS + 15)) other
    while :; do
        DLG="$(e2e_window "$title")"
        [ -n "$DLG" ] && break
        other="$(e2e_window '^(警告|エラー|読み込みエラー)$')"
        [ -n "$other" ] && e2e_fail "the box \"$(xdotool getwindowname "$other")\" appeared instead of \"$title\""
        [ "$SECONDS" -ge "$deadline" ] && e2e_fail "no dialog \"$title\" appeared"
        sleep 0.1
    done
    xdotool windowfocus --sync "$DLG" 2>/dev/null || true
}
e2e_dialog_gone() { ! { xdotool search --onlyvisible --name '.*' 2>/dev/null || true; } | grep -qx "$DLG"; }

# e2e_file_dialog TITLE_REGEX [PATH]: answers a Qt file dialog: types PATH (a full path) into its
# file name field, or keeps the name it proposes when PATH is empty, and presses Return. The field's
# completion list may take the first Return; Return is pressed until the dialog has gone.
e2e_file_dialog()
{
    e2e_dialog "$1"
    [ -n "${2:-}" ] && e2e_type_field "$2"
    local tries=0
    until e2e_dialog_gone; do
        tries=$((tries + 1))
        [ "$tries" -gt 5 ] && e2e_fail "the file dialog \"$1\" did not take ${2:-its proposed name}"
        xdotool windowfocus --sync "$DLG" 2>/dev/null || true
        e2e_keys Return
        local deadline=$((SECONDS + 3))
        until e2e_dialog_gone || [ "$SECONDS" -ge "$deadline" ]; do sleep 0.1; done
    done
}

# e2e_message TITLE_REGEX: closes the message box of that title with Return (its one button, OK).
e2e_message()
{
    e2e_dialog "$1"
    e2e_keys Return
    e2e_wait 10 "the box \"$1\" to close" e2e_dialog_gone
}

# The text on the clipboard, exactly.
e2e_clipboard() { python3 "$E2E_HERE/clipboard.py"; }

# e2e_same_text FILE_A FILE_B WHAT: fails unless the two files hold the same bytes.
e2e_same_text()
{
    cmp -s "$1" "$2" || {
        diff <(cat "$1"; echo) <(cat "$2"; echo) | head -n 20
        e2e_fail "$3"
    }
}
