#!/usr/bin/env bash
# The whole product the way a user meets it: starts the real program under Xvfb (xcb platform) from
# a fresh application folder and drives it with real keyboard and mouse input through the real Qt
# file dialogs, once at the window's first size (1100 x 720) and once at its smallest (900 x 600):
#   open a Word document with a name table, switch person detection on and off, type a free word,
#   mask, put one token back by hand, save the masked text and its key, save a masked copy of the
#   document; on the restore tab paste the masked text through the clipboard, restore it, save and
#   copy the result; restore the masked copy on the file page; save, change and load a profile and
#   apply a new key folder; save a copy of a document with values in its header, copy the box's list,
#   press its button and save again, to find the copy clean.
# Results are checked on disk (masked text, key files, restored text and document, settings) and,
# where the window is the only witness, on the screen: highlight colours, ticked boxes, the
# clipboard. Buttons must keep their size at the smallest window: nothing cut off.
#
# Usage: journey.test.sh <path of the verindo executable>
# Skips (status 0) when Xvfb, xdotool, ImageMagick or python3 are missing.
set -u

exe="${1:?usage: journey.test.sh <verindo executable>}"
here="$(cd "$(dirname "$0")" && pwd)"
fixtures="$here/../fixtures/e2e"

if [ -z "${E2E_INNER:-}" ]; then
    [ -x "$exe" ] || { echo "not an executable: $exe"; exit 1; }
    for tool in xvfb-run Xvfb xdotool import python3; do
        command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed"; exit 0; }
    done
    work="$(mktemp -d)"
    status=0
    for size in 1100x720 900x600; do
        echo "=== journey at $size"
        mkdir -p "$work/$size"
        E2E_INNER=1 xvfb-run -a -s '-screen 0 1280x800x24' bash "$0" "$exe" "$work/$size" "$size" || status=1
        [ "$status" -eq 0 ] || break
    done
    if [ "$status" -eq 0 ] && ! diff "$work/1100x720/buttons.txt" "$work/900x600/buttons.txt"; then
        echo "FAILED: buttons differ in size at 1100 x 720 (<) and at 900 x 600 (>): cut off or squeezed"
        status=1
    fi
    if [ "$status" -eq 0 ]; then
        rm -rf "$work"
    else
        echo "the work folders are kept in $work"
    fi
    exit "$status"
fi

# --- inside the X server -----------------------------------------------------------------------

E2E_WORK="$2"
size="$3"
# shellcheck source=lib.sh
source "$here/lib.sh"

docs="$E2E_WORK/docs"
out="$E2E_WORK/out"
mkdir -p "$docs" "$out" "$E2E_WORK/keys2"
cp "$fixtures/contract.docx" "$docs/"
original="$fixtures/contract.txt"
free_word="青葉ビル"
table_names=(山田太郎 佐藤花子 鈴木一郎 高橋美咲)

step_name=""
step_start=$SECONDS
step()
{
    [ -n "$step_name" ] && e2e_log "done in $((SECONDS - step_start))s: $step_name"
    step_name="$1"
    step_start=$SECONDS
    e2e_log "step: $1"
}


# Clicks the INDEX-th shape of a colour in a region and writes its size under LABEL into
# buttons.txt, to be compared between the two window sizes.
press()
{
    local label="$1" index="$2" colour="$3" kind="$4" seen="" tries=0
    shift 4
    # Measured once two screenshots agree: a frame taken while a dialog closes over the button shows part of it.
    while :; do
        e2e_find "$index" "$colour" "$@" "$kind" 20 18
        [ "$seen" = "$BX0 $BY0 $BX1 $BY1" ] && break
        seen="$BX0 $BY0 $BX1 $BY1"
        tries=$((tries + 1))
        [ "$tries" -ge 20 ] && break
        sleep 0.2
    done
    echo "$label $((BX1 - BX0)) $((BY1 - BY0))" >>"$E2E_WORK/buttons.txt"
    e2e_click "$BX" "$BY"
}

# The options column scrolls when the window is low; the wheel over its right edge moves it.
scroll_options() { e2e_scroll $((WX + WW - 30)) $((WY + WH / 2)) "$1"; }

# Finds the six detection switches from the three that are on at the start (amounts, phone
# numbers, e-mail addresses): SW_X, SW_Y (the first switch, person names) and SW_PITCH.
locate_switches()
{
    scroll_options up
    e2e_find 1 $C_PRIMARY $OPTIONS solid 12 12
    local money_y=$BY
    SW_X=$BX
    e2e_find 2 $C_PRIMARY $OPTIONS solid 12 12
    SW_PITCH=$((BY - money_y))
    SW_Y=$((money_y - 2 * SW_PITCH))
}
switch_y() { echo $((SW_Y + $1 * SW_PITCH)); }
switch_is_on() { e2e_boxes $C_PRIMARY $((SW_X - 12)) $(($(switch_y "$1") - 12)) $((SW_X + 12)) $(($(switch_y "$1") + 12)) solid 12 12; }
switch_is_off() { ! switch_is_on "$1"; }
# switch INDEX on|off: clicks a switch (0 person names ... 5 postal addresses) and waits until it shows the state.
switch()
{
    scroll_options up
    e2e_click "$SW_X" "$(switch_y "$1")"
    e2e_wait 5 "switch $1 to be $2" "switch_is_$2" "$1"
}
free_rows_are() { [ "$(e2e_boxes $C_DANGER $OPTIONS hollow 16 16 | wc -l)" -eq "$1" ]; }
ticked_boxes() { e2e_boxes $C_PRIMARY $OPTIONS solid 12 12 | wc -l; }
ticked_boxes_more_than() { [ "$(ticked_boxes)" -gt "$1" ]; }
ticked_boxes_are() { [ "$(ticked_boxes)" -eq "$1" ]; }

clipboard_equals() { cmp -s <(e2e_clipboard) "$1"; }
clipboard_has() { e2e_clipboard | grep -qF "$1"; }
newest_key() { ls -t "$1"/*_key.csv 2>/dev/null | head -n 1; }
key_count() { find "$1" -maxdepth 1 -name '*_key.csv' 2>/dev/null | wc -l; }
key_count_is() { [ "$(key_count "$1")" -eq "$2" ]; }
pixels_differ_from() { [ "$(e2e_count "$1" $2)" -ne "$3" ]; }

# --- the journey --------------------------------------------------------------------------------

step "start the program"
e2e_start "$exe"
e2e_geometry
[ "$WW" -eq 1100 ] && [ "$WH" -eq 720 ] || e2e_fail "the window opened at $WW x $WH, not 1100 x 720"
if [ "$size" != 1100x720 ]; then
    e2e_resize "${size%x*}" "${size#*x}"
fi
e2e_regions
: >"$E2E_WORK/buttons.txt"
locate_switches

step "open the Word document"
press open 1 $C_PRIMARY solid $TOP
e2e_file_dialog "$E2E_OPEN" "$docs/contract.docx"
e2e_wait 10 "the values to mask highlighted in the preview" e2e_shows $C_DETECTED $PREVIEW
e2e_wait 5 "the names of the document's table as ticked candidates" ticked_boxes_more_than 3

# copy_preview FILE: selects the whole preview, copies it and waits for the clipboard to hold
# exactly FILE; a click then clears the selection, which would hide the highlighting.
copy_preview()
{
    e2e_click $((WX + WW / 4)) $((WY + WH / 2))
    e2e_keys ctrl+a ctrl+c
    e2e_wait 5 "the clipboard to hold $1" clipboard_equals "$1"
    e2e_click $((WX + WW / 4)) $((WY + WH / 2))
}

step "copy the preview: the text of the document"
copy_preview "$original"

step "switch person detection on and off"
scroll_options up
table_ticks="$(ticked_boxes)"
switch 0 on
switch 0 off
# Switched off, the detected names go and the table's names stay, ticked as they were.
scroll_options up
e2e_wait 5 "the table's names back as the only candidates" ticked_boxes_are "$table_ticks"

step "type a free word"
scroll_options down
e2e_find 1 $C_DANGER $OPTIONS hollow 16 16
e2e_click $((BX0 - 90)) "$BY"
e2e_type_field "$free_word"
e2e_wait 5 "the free word highlighted" e2e_shows $C_DETECTED $PREVIEW
# By keyboard: Tab goes from the entry to its "×", then to "＋ 追加", which Space presses.
e2e_keys Tab Tab space
e2e_wait 5 "a second free-word row added from the keyboard" free_rows_are 2
e2e_find 2 $C_DANGER $OPTIONS hollow 16 16
e2e_click "$BX" "$BY"
e2e_wait 5 "the empty row removed again" free_rows_are 1

step "mask"
press mask 1 $C_SUCCESS solid $BOTTOM
e2e_wait 10 "tokens highlighted in the preview" e2e_shows $C_PSEUDO $PREVIEW
e2e_wait 5 "no value highlight left in the preview" e2e_lacks $C_DETECTED $PREVIEW

step "put one token back"
tokens_before="$(e2e_count $C_PSEUDO $PREVIEW)"
e2e_find 1 $C_PSEUDO $PREVIEW any 8 8
e2e_click "$BX" "$BY" 3
e2e_wait 5 "the token's menu" e2e_has_popup
# The first entry puts the value back at this one place.
e2e_keys Down Return
e2e_park
e2e_wait 5 "the menu to close" e2e_no_popup
e2e_wait 5 "one token less in the preview" pixels_differ_from $C_PSEUDO "$PREVIEW" "$tokens_before"

step "save the masked text and its key"
press save-text 1 $C_INFO solid $BOTTOM
# Proposed: 仮名_ and the document's name, in the document's folder.
e2e_file_dialog "$E2E_SAVE"
e2e_message '^保存完了$'
masked_text="$docs/仮名_contract.txt"
[ -f "$masked_text" ] || e2e_fail "the masked text is not at $masked_text: $(ls "$docs" "$E2E_WORK/cwd")"
keys="$E2E_APP_DIR/keys"
key_count_is "$keys" 1 || e2e_fail "one key file expected in $keys: $(ls "$keys" 2>&1)"
text_key="$(newest_key "$keys")"

step "save a masked copy of the document"
press save-copy 1 $C_INFO hollow $BOTTOM
e2e_file_dialog "$E2E_SAVE" "$out/masked.docx"
e2e_message '^保存完了$'
[ -f "$out/masked.docx" ] || e2e_fail "no masked copy at $out/masked.docx"
key_count_is "$keys" 2 || e2e_fail "a second key file expected in $keys: $(ls "$keys")"
cmp -s <(tail -n +2 "$text_key" | cut -d, -f1,2) <(tail -n +2 "$(newest_key "$keys")" | cut -d, -f1,2) \
    || e2e_fail "the two saves of one masking run wrote different pairs"

step "check the masked files on disk"
python3 "$here/check.py" masking "$original" "$masked_text" "$text_key" "$out/masked.docx" \
    --token-letters '$' T M X --masked "$free_word" 03-1234-5678 taro.yamada@aoba-shoji.co.jp \
    "${table_names[@]}" || e2e_fail "the masked files"

step "copy the masked text from the preview"
copy_preview "$masked_text"

step "paste it on the restore tab"
e2e_tab 1 $TABS
e2e_click $((WX + WW / 4)) $((WY + WH / 2))
e2e_keys ctrl+v
e2e_wait 5 "tokens highlighted in the input pane" e2e_shows $C_PSEUDO $INPUT
e2e_wait 5 "tokens marked on the input map" e2e_shows $C_MAP_TOKEN $INPUT

step "restore"
press restore 1 $C_SUCCESS solid $BOTTOM
e2e_wait 10 "the restored text in the output pane" e2e_shows 373a3c $OUTPUT
e2e_lacks $C_MISSED $OUTPUT || e2e_fail "unresolved tokens shown in red, though the key holds them all"

step "save the restored text"
press save-restored 1 $C_SECONDARY solid $BOTTOM
e2e_file_dialog "$E2E_SAVE" "$out/restored.txt"
e2e_wait 5 "the restored text on disk" test -f "$out/restored.txt"
e2e_same_text "$original" "$out/restored.txt" "the restored text differs from the original"

step "copy the restored text"
press copy 1 $C_INFO solid $BOTTOM
e2e_wait 5 "the clipboard to hold the restored text" clipboard_equals "$original"

step "restore the masked copy on the file page"
e2e_tab 1 $SUBTABS
press open-copy 1 $C_PRIMARY solid $PAGE
e2e_file_dialog "$E2E_OPEN" "$out/masked.docx"
press restore-copy 1 $C_SUCCESS solid $PAGE
# Proposed: the document's name with _復号済, in its folder.
e2e_file_dialog "$E2E_SAVE"
e2e_wait 10 "the restored copy on disk" test -f "$out/masked_復号済.docx"
python3 "$here/check.py" same-docx "$docs/contract.docx" "$out/masked_復号済.docx" \
    || e2e_fail "the restored copy differs from the original document"

# save_profile NAME JSON: saves the masking tab's options as the profile NAME on the settings tab
# and checks that the settings file holds them as JSON.
save_profile()
{
    e2e_tab 2 $TABS
    e2e_find 2 $C_SUCCESS $SETTINGS solid 20 18
    profile_field_x=$((BX0 - 100)) profile_field_y=$BY
    e2e_click $profile_field_x $profile_field_y
    e2e_type_field "$1"
    press save-profile 2 $C_SUCCESS solid $SETTINGS
    e2e_message '^保存$'
    python3 "$here/check.py" profile "$E2E_APP_DIR/settings.json" "$1" "$2" || e2e_fail "the profile $1"
}

step "save a profile"
saved='{"name": false, "company": false, "money": true, "phone": true, "email": true, "address": false, "free_words": ["'"$free_word"'"]}'
save_profile e2e "$saved"

step "change the options and save them as another profile"
e2e_tab 0 $TABS
switch 5 on
scroll_options down
e2e_find 1 $C_DANGER $OPTIONS hollow 16 16
e2e_click "$BX" "$BY"
e2e_wait 5 "the free-word row to go" e2e_lacks $C_DANGER $OPTIONS
save_profile e2e-changed \
    '{"name": false, "company": false, "money": true, "phone": true, "email": true, "address": true, "free_words": []}'

step "load the first profile"
e2e_click $profile_field_x $profile_field_y
e2e_type_field "e2e"
press load-profile 1 $C_INFO solid $SETTINGS
e2e_tab 0 $TABS
scroll_options up
e2e_wait 5 "postal addresses switched off again" switch_is_off 5
scroll_options down
e2e_wait 5 "the free-word row back" e2e_shows $C_DANGER $OPTIONS
# Saved again under a new name, the loaded options must equal the first profile.
save_profile e2e-loaded "$saved"

step "apply a new key folder"
press browse-folder 1 $C_SECONDARY solid $SETTINGS
e2e_file_dialog "$E2E_FOLDER" "$E2E_WORK/keys2"
press apply-folder 1 $C_SUCCESS solid $SETTINGS
e2e_message '^適用$'
python3 "$here/check.py" key-dir "$E2E_APP_DIR/settings.json" "$E2E_WORK/keys2" || e2e_fail "the key folder"
# The next key file goes there.
e2e_tab 0 $TABS
press save-text 1 $C_INFO solid $BOTTOM
e2e_file_dialog "$E2E_SAVE" "$out/masked-again.txt"
e2e_message '^保存完了$'
key_count_is "$E2E_WORK/keys2" 1 || e2e_fail "the key file did not go to the new key folder"

step "save a copy that still holds values, mend it from the box, save again"
cp "$here/../fixtures/leaks/word_places.docx" "$docs/places.docx"
press open 1 $C_PRIMARY solid $TOP
e2e_file_dialog "$E2E_OPEN" "$docs/places.docx"
e2e_wait 10 "the document's text in the preview" e2e_shows $C_DETECTED $PREVIEW
press mask 1 $C_SUCCESS solid $BOTTOM
e2e_wait 10 "tokens highlighted in the preview" e2e_shows $C_PSEUDO $PREVIEW
press save-copy 1 $C_INFO hollow $BOTTOM
e2e_file_dialog "$E2E_SAVE" "$out/places-first.docx"
# The box's text has the keyboard: all of it can be selected and copied.
e2e_dialog '^保存完了$'
e2e_keys ctrl+a ctrl+c
e2e_wait 5 "the box's text on the clipboard" clipboard_has "プレビューに表示されない場所"
e2e_clipboard >"$E2E_WORK/report.txt"
e2e_keys alt+a
e2e_wait 10 "the box to close" e2e_dialog_gone
# One click from saving again: the button masked with the listed values as free words.
press save-copy 1 $C_INFO hollow $BOTTOM
e2e_file_dialog "$E2E_SAVE" "$out/places-clean.docx"
# The plain completion message this time: a message box copies its text with Ctrl+C.
e2e_dialog '^保存完了$'
e2e_keys ctrl+c
e2e_wait 5 "the completion message on the clipboard" clipboard_has "places-clean.docx"
! clipboard_has "注意" || e2e_fail "the copy saved again still has something to report: $(e2e_clipboard)"
e2e_message '^保存完了$'
python3 "$here/check.py" clean "$E2E_WORK/report.txt" "$out/places-clean.docx" --listed 株式会社ABC商事 \
    || e2e_fail "the copy saved again still holds what the box listed"

step "close the window"
e2e_close
[ -s "$E2E_WORK/program.log" ] && { echo "--- the program wrote:"; cat "$E2E_WORK/program.log"; }
step "end"
exit 0
