#!/usr/bin/env bash
# The Windows program under Wine, the way a user on Windows meets it: started from a program folder whose
# path has a space, it opens a Word document with a Japanese name from a folder with spaces through the
# system's own file dialog, masks it, saves the masked copy (its key goes to the keys folder beside the
# program), restores that copy on the restore tab and checks that the restored document holds the original's
# text. Takes the screenshot of the Windows window for the documentation on the way.
#
# Usage: journey.sh <program folder>   (scripts/windows.sh runs it with DISPLAY and WINEPREFIX set)
set -u

folder="$(realpath "${1:?usage: journey.sh <program folder>}")"
here="$(cd "$(dirname "$0")" && pwd)"
e2e="$here/../e2e"
E2E_WORK="$(mktemp -d)"
# shellcheck source=../e2e/lib.sh
source "$e2e/lib.sh"

docs="$E2E_WORK/My Documents"
out="$E2E_WORK/Out Folder"
app="$E2E_WORK/Verindo App"
mkdir -p "$docs" "$out"
cp -r "$folder" "$app"
document="契約書 サンプル.docx"
cp "$here/../fixtures/e2e/contract.docx" "$docs/$document"

winpath() { local p; p=$(realpath -m "$1"); printf 'Z:%s' "${p//\//\\}"; }
unix_path() { local p="${1#Z:}"; printf '%s' "${p//\\//}"; }

step() { e2e_log "step: $1"; }

visible_windows() { xdotool search --onlyvisible --name '.*' 2>/dev/null | sort; }
# The largest window shown since the list BEFORE was taken (Wine's file dialogs have no title of their own, and
# Wine maps small helper windows of its own beside them now and then).
new_window() {
    local window geometry
    for window in $(comm -13 <(echo "$BEFORE") <(visible_windows)); do
        geometry="$(xdotool getwindowgeometry --shell "$window" 2>/dev/null)" || continue
        eval "$geometry"
        echo "$((WIDTH * HEIGHT)) $window"
    done | sort -rn | head -n 1 | cut -d' ' -f2
}
has_new_window() { [ -n "$(new_window)" ]; }

# press_for_file INDEX COLOUR KIND REGION... PATH: presses the button that opens the system's file dialog and
# answers it with PATH (empty: the name it proposes; a folder: the first file listed in it).
press_for_file() {
    local path="${*: -1}"
    BEFORE="$(visible_windows)"
    press "${@:1:$#-1}"
    e2e_wait 20 "the file dialog" has_new_window
    # The dialog may map after a helper window: it is chosen once it has had time to show.
    sleep 1
    DLG="$(new_window)"
    # Without a window manager nothing gives the dialog the keyboard: a click into its file name field
    # (left of the type list, a row above the buttons) does.
    xdotool windowfocus "$DLG"
    eval "$(xdotool getwindowgeometry --shell "$DLG")"
    e2e_click $((X + WIDTH / 2)) $((Y + HEIGHT - 42))
    # Wine's dialog takes no Japanese typed through xdotool: such a file is picked from the list instead.
    if [ -n "$path" ]; then
        xdotool key End shift+Home BackSpace
        xdotool type --delay 20 -- "$path"
    fi
    xdotool key Return
    if [ -n "$path" ] && [ -d "$(unix_path "$path")" ]; then
        sleep 2
        xdotool mousemove --sync $((X + 200)) $((Y + 48)) click --repeat 2 --delay 80 1
        e2e_park
    fi
    e2e_wait 15 "the file dialog to close" e2e_dialog_gone
}

step "start the program"
(cd "$app" && exec wine verindo.exe) > "$E2E_WORK/program.log" 2>&1 &
E2E_PID=$!
e2e_wait 60 'the window "Verindo v1.0"' e2e_has_window '^Verindo v1\.0$'
E2E_WIN="$(e2e_window '^Verindo v1\.0$')"
xdotool windowmove "$E2E_WIN" 0 0
sleep 1
e2e_park
e2e_regions

press() { # index colour kind region...
    local index=$1 colour=$2 kind=$3
    shift 3
    e2e_find "$index" "$colour" "$@" "$kind" 20 18
    e2e_click "$BX" "$BY"
}

step "open the Japanese-named document from a folder with spaces"
press_for_file 1 $C_PRIMARY solid $TOP "$(winpath "$docs")"
e2e_wait 20 "the values to mask highlighted in the preview" e2e_shows $C_DETECTED $PREVIEW

step "mask"
press 1 $C_SUCCESS solid $BOTTOM
e2e_wait 20 "tokens highlighted in the preview" e2e_shows $C_PSEUDO $PREVIEW
[ -n "${VERINDO_WINDOWS_SCREENSHOT:-}" ] && import -window "$E2E_WIN" "$VERINDO_WINDOWS_SCREENSHOT"

step "save the masked copy and its key"
press_for_file 1 $C_INFO hollow $BOTTOM "$(winpath "$out/masked.docx")"
e2e_message '^保存完了$'
[ -f "$out/masked.docx" ] || e2e_fail "no masked copy at $out/masked.docx: $(ls "$out")"
key="$(ls "$app/keys/"*_key.csv 2>/dev/null | head -n 1)"
[ -n "$key" ] || e2e_fail "no key file in the keys folder beside the program: $(ls -R "$app" | head)"
if unzip -p "$out/masked.docx" word/document.xml | grep -q '山田太郎'; then
    e2e_fail "the masked copy still holds a name of the document's table"
fi

step "restore the masked copy on the restore tab"
e2e_tab 1 $TABS
e2e_tab 1 $SUBTABS
press_for_file 1 $C_PRIMARY solid $PAGE "$(winpath "$out/masked.docx")"
# Proposed: the document's name with _復号済, in its folder.
press_for_file 1 $C_SUCCESS solid $PAGE ""
e2e_wait 20 "the restored copy on disk" test -f "$out/masked_復号済.docx"
python3 "$e2e/check.py" same-docx "$docs/$document" "$out/masked_復号済.docx" \
    || e2e_fail "the restored copy differs from the original document"

step "end"
wine taskkill /im verindo.exe > /dev/null 2>&1 || kill "$E2E_PID" 2>/dev/null
rm -rf "$E2E_WORK"
exit 0
