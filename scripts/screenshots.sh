#!/usr/bin/env bash
# Makes the screenshots of the README from a real run of the program: starts it under Xvfb (xcb
# platform) with a fresh application folder, drives it with xdotool into the four tabs in use and
# saves each window as a PNG under docs/:
#   screenshot-masking.png   a masked contract: tokens highlighted, marks on the scroll map
#   screenshot-restore.png   an AI answer restored with its key, one unknown token left in red
#   screenshot-settings.png  the key folder and a saved profile
#   screenshot-about.png     the About text
#   screenshot-copy-report.png  the box after saving a copy that still holds values outside the preview
# Usage: scripts/screenshots.sh [path of the verindo executable]
# Without a path it builds the program (Release) in build-release first.
set -euo pipefail
cd "$(dirname "$0")/.."
repo="$(pwd)"

if [ -z "${SHOTS_INNER:-}" ]; then
    exe="${1:-}"
    if [ -z "$exe" ]; then
        cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DVERINDO_BENCH=OFF >/dev/null
        cmake --build build-release --target verindo
        exe="$repo/build-release/verindo"
    fi
    exe="$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")"
    for tool in xvfb-run xdotool import python3; do
        command -v "$tool" >/dev/null || { echo "missing tool: $tool"; exit 1; }
    done
    # A fixed place, so that the folders the screenshots show read the same at every run.
    work="${TMPDIR:-/tmp}/verindo-screenshots"
    rm -rf "$work"
    mkdir -p "$work"
    SHOTS_INNER=1 xvfb-run -a -s '-screen 0 1280x800x24' bash "$0" "$exe" "$work"
    rm -rf "$work"
    ls -l docs/screenshot-*.png
    exit 0
fi

# --- inside the X server -----------------------------------------------------------------------

exe="$1"
E2E_WORK="$2"
# shellcheck source=../tests/e2e/lib.sh
source "$repo/tests/e2e/lib.sh"
# The application folder shows in the settings tab: give it the program's name.
E2E_APP_FOLDER=Verindo
docs="$E2E_WORK/書類"
mkdir -p "$docs" "$repo/docs"
cp "$repo/tests/fixtures/e2e/contract.docx" "$docs/業務委託契約書.docx"
cp "$repo/tests/fixtures/leaks/word_places.docx" "$docs/提案書.docx"

# shoot NAME: saves the window as docs/NAME, without the focus mark of the last widget used.
shoot()
{
    e2e_park
    local before
    before="$(import -window "$E2E_WIN" rgb:- | md5sum)"
    e2e_unfocus
    # The window redraws without its focus mark; one that showed none stays as it was.
    local deadline=$((SECONDS + 2))
    while [ "$(import -window "$E2E_WIN" rgb:- | md5sum)" = "$before" ] && [ "$SECONDS" -lt "$deadline" ]; do
        sleep 0.1
    done
    import -window "$E2E_WIN" "$repo/docs/$1"
    e2e_log "saved docs/$1"
}

e2e_start "$exe"
e2e_regions

# The masking tab: the contract with the names of its table and three free words masked.
e2e_find 1 $C_PRIMARY $TOP solid 20 18
e2e_click "$BX" "$BY"
e2e_file_dialog "$E2E_OPEN" "$docs/業務委託契約書.docx"
e2e_wait 10 "the document in the preview" e2e_shows $C_DETECTED $PREVIEW
row=1
for word in 株式会社青葉商事 北斗システム株式会社 青葉ビル; do
    if [ "$row" -gt 1 ]; then
        e2e_scroll $((WX + WW - 30)) $((WY + WH / 2)) down
        e2e_find 1 $C_SECONDARY $OPTIONS hollow 40 18
        e2e_click "$BX" "$BY"
    fi
    e2e_find "$row" $C_DANGER $OPTIONS hollow 16 16
    e2e_click $((BX0 - 90)) "$BY"
    e2e_type_field "$word"
    row=$((row + 1))
done
e2e_find 1 $C_SUCCESS $BOTTOM solid 20 18
e2e_click "$BX" "$BY"
e2e_wait 10 "tokens in the preview" e2e_shows $C_PSEUDO $PREVIEW
e2e_wait 5 "tokens on the scroll map" e2e_shows $C_MAP_TOKEN $MAPS
# The options column from its top: the switches first.
e2e_scroll $((WX + WW - 30)) $((WY + WH / 2)) up
shoot screenshot-masking.png

# Its key file, for the restore tab.
e2e_find 1 $C_INFO $BOTTOM solid 20 18
e2e_click "$BX" "$BY"
e2e_file_dialog "$E2E_SAVE"
e2e_message '^保存完了$'
key="$(ls -t "$E2E_APP_DIR/keys"/*_key.csv | head -n 1)"

# An AI answer that uses the key's tokens and one the key does not know.
python3 - "$key" "$E2E_WORK/answer.txt" <<'PY'
import csv, io, sys
with open(sys.argv[1], encoding="utf-8-sig", newline="") as f:
    token = {row["元の値"]: row["仮名"] for row in csv.DictReader(f)}
t = lambda value: token[value]
answer = f"""ご依頼の業務委託契約書を確認しました。要点は次のとおりです。

1. 当事者は{t("株式会社青葉商事")}（甲）と{t("北斗システム株式会社")}（乙）です。
2. 委託料は{t("1,500,000円")}（税別）で、着手金{t("¥300,000")}を契約締結後10日以内に支払います。
3. 甲の窓口は{t("山田太郎")}様（電話 {t("03-1234-5678")}、メール {t("taro.yamada@aoba-shoji.co.jp")}）、乙の担当は{t("佐藤花子")}部長です。
4. 成果物の納品先は東京都千代田区丸の内1-1-1 {t("青葉ビル")}5階です。
5. 損害賠償の上限は{t("500万円")}とされています。

確認事項：契約書には請求書の宛先がありません。経理担当の≪仮N-001≫様に送付してよいか、{t("鈴木一郎")}様にご確認ください。
"""
with open(sys.argv[2], "w", encoding="utf-8") as f:
    f.write(answer)
PY

# The restore tab: the answer loaded, restored, the unknown token in red.
e2e_tab 1 $TABS
e2e_find 1 $C_SECONDARY $INBAR hollow 40 18
e2e_click "$BX" "$BY"
e2e_file_dialog "$E2E_OPEN" "$E2E_WORK/answer.txt"
e2e_wait 5 "tokens in the input pane" e2e_shows $C_MAP_TOKEN $INPUT
e2e_find 1 $C_SUCCESS $BOTTOM solid 20 18
e2e_click "$BX" "$BY"
e2e_wait 5 "the unknown token in red" e2e_shows $C_MISSED $OUTPUT
e2e_wait 5 "the unknown token on the output map" e2e_shows $C_MAP_MISSED $OUTPUT
shoot screenshot-restore.png

# The settings tab with a saved profile.
e2e_tab 2 $TABS
e2e_find 2 $C_SUCCESS $SETTINGS solid 20 18
e2e_click $((BX0 - 100)) "$BY"
e2e_type_field "契約書用"
e2e_find 2 $C_SUCCESS $SETTINGS solid 20 18
e2e_click "$BX" "$BY"
e2e_message '^保存$'
shoot screenshot-settings.png

e2e_tab 3 $TABS
shoot screenshot-about.png

# The box after saving a copy of a document with values in its header, notes and properties.
e2e_tab 0 $TABS
e2e_find 1 $C_PRIMARY $TOP solid 20 18
e2e_click "$BX" "$BY"
e2e_file_dialog "$E2E_OPEN" "$docs/提案書.docx"
e2e_wait 10 "the document in the preview" e2e_shows $C_DETECTED $PREVIEW
e2e_find 1 $C_SUCCESS $BOTTOM solid 20 18
e2e_click "$BX" "$BY"
e2e_wait 10 "tokens in the preview" e2e_shows $C_PSEUDO $PREVIEW
e2e_find 1 $C_INFO $BOTTOM hollow 20 18
e2e_click "$BX" "$BY"
e2e_file_dialog "$E2E_SAVE"
e2e_dialog '^保存完了$'
sleep 1
import -window "$DLG" "$repo/docs/screenshot-copy-report.png"
e2e_log "saved docs/screenshot-copy-report.png"
e2e_keys Return
e2e_wait 10 "the box to close" e2e_dialog_gone

e2e_close
