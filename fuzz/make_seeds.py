#!/usr/bin/env python3
"""Writes the starting corpus of every fuzz target from the test fixtures.

Usage: make_seeds.py <fixtures folder> <corpus folder>

Office documents go in twice: as they are (the zip layer gets fuzzed) and as a list of their XML
parts, each after a line "@@ <part name>", which the targets pack into a valid zip (so mutations
reach the XML instead of breaking compressed data). Parts no reader looks at are left out to keep
the inputs small; so is any part beyond 64 KB (a zip bomb's among them). Key files, settings files and text files are written here, small and varied.
"""
import os
import re
import sys
import zipfile

SKIPPED_PARTS = re.compile(r"(^docProps/|theme/|fontTable|webSettings|slideMasters/|slideLayouts/|"
                           r"notesMasters/|presProps|viewProps|tableStyles|printerSettings|customXml/|"
                           r"word/styles|word/stylesWithEffects|word/settings|word/numbering)")
LARGEST_PART = 64 * 1024
LARGEST_SEED_PART = 1024 * 1024
DEEPEST_SEED_XML = 256


def part_list(path):
    """The document as "@@ name" sections, or None when it is not a readable zip."""
    try:
        with zipfile.ZipFile(path) as archive:
            out = bytearray()
            for info in archive.infolist():
                name = info.filename
                if (not (name.endswith(".xml") or name.endswith(".rels")) or SKIPPED_PARTS.search(name)
                        or info.file_size > LARGEST_PART):
                    continue
                out += b"@@ " + name.encode() + b"\n" + archive.read(info) + b"\n"
            return bytes(out)
    except (zipfile.BadZipFile, OSError, RuntimeError, NotImplementedError, EOFError):
        return None


def with_tokens(parts):
    """The part list with the first half of every longer text node turned into a token."""
    counter = [0]

    def token(match):
        counter[0] += 1
        text = match.group(1)
        half = len(text) // 2
        return b">" + ("≪仮X-%03d≫" % counter[0]).encode() + text[half:] + b"<"

    return re.sub(rb">([^<>\n]{4,})<", token, parts)


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def documents(fixtures, suffixes):
    for root, _, files in os.walk(fixtures):
        for name in sorted(files):
            if os.path.splitext(name)[1].lower() in suffixes:
                path = os.path.join(root, name)
                yield os.path.relpath(path, fixtures).replace(os.sep, "_"), path


def nesting_depth(xml):
    depth = deepest = 0
    for tag in re.finditer(rb"<(/?)[A-Za-z_][^>]*?(/?)>", xml):
        if tag.group(1):
            depth -= 1
        elif not tag.group(2):
            depth += 1
            deepest = max(deepest, depth)
    return deepest


def is_limit_test(path):
    """True when a part of the document inflates past 1 MB or past what its header claims, or
    nests its XML deeper than the readers allow."""
    try:
        archive = zipfile.ZipFile(path)
    except (zipfile.BadZipFile, OSError):
        return False
    with archive:
        for info in archive.infolist():
            try:
                with archive.open(info) as part:
                    data = part.read(LARGEST_SEED_PART + 1)
            except (zipfile.BadZipFile, OSError, RuntimeError, NotImplementedError, EOFError, ValueError):
                return True
            if len(data) > LARGEST_SEED_PART or nesting_depth(data) > DEEPEST_SEED_XML:
                return True
    return False


def office_seeds(fixtures, corpus, target, suffixes, tokens=False):
    folder = os.path.join(corpus, target)
    for label, path in documents(fixtures, suffixes):
        # A zip bomb or an absurdly deep part is a test of the limits, which the normal tests make;
        # as a seed it would only slow every mutation of it down to the time the limit takes to trip.
        if is_limit_test(path):
            continue
        with open(path, "rb") as f:
            write(folder, label, f.read())
        parts = part_list(path)
        if parts is not None:
            write(folder, label + ".parts", parts)
            if tokens:
                write(folder, label + ".tokens.parts", with_tokens(parts))


KEY_FILES = {
    "plain": "\ufeff仮名,元の値,変換日時\r\n≪仮N-001≫,山田太郎,2026-01-02 09:05:07\r\n".encode(),
    "quoted": '\ufeff仮名,元の値,変換日時\r\n"≪仮X-001≫","a,""b""\r\nc",\r\n'.encode(),
    "no_bom_lf": "仮名,元の値\n≪仮C-001≫,株式会社テスト\n≪仮C-002≫,株式会社テスト\n".encode(),
    "reordered": "元の値,x,仮名\r\n 佐藤 ,,≪仮N-002≫\r\n,,\r\n".encode(),
    "unclosed": '仮名,元の値\r\n"≪仮N-001≫,山田'.encode(),
    "cp932": "仮名,元の値\r\n≪仮N-001≫,山田\r\n".encode("cp932"),
    "empty": b"",
}

SETTINGS_FILES = {
    "full": '{\r\n  "key_dir": "C:\\\\鍵",\r\n  "profiles": {\r\n    "見積用": {\r\n      "name": true,\r\n'
            '      "company": false,\r\n      "free_words": ["山田", "A社"]\r\n    }\r\n  }\r\n}'.encode(),
    "extra": b'{"window": {"w": 1.5e3, "h": -0}, "profiles": {}, "key_dir": "k", "n": null}',
    "wrong_types": b'{"key_dir": 42, "profiles": ["p"]}',
    "escapes": b'{"key_dir": "\\u00e9\\ud83d\\ude00\\n\\t", "profiles": {"\\"": {}}}',
    "array": b"[1, 2, [3]]",
    "bom": b'\xef\xbb\xbf{"key_dir": "k"}',
}

TEXT_FILES = {
    "utf8.txt": "一行目\r\n二行目\rthird\n".encode(),
    "bom.txt": "\ufeff本文".encode(),
    "cp932.txt": "①髙橋 ～ 株式会社".encode("cp932"),
    "sjis.txt": "山田太郎".encode("shift_jis"),
    "eucjp.txt": "東京都千代田区".encode("euc_jp"),
    "broken.txt": b"ok \xff\xfe \xe3\x81 \xed\xa0\x80 end",
}


def main():
    fixtures, corpus = sys.argv[1], sys.argv[2]
    for target, suffixes in (("fuzz_read_docx", {".docx"}), ("fuzz_read_xlsx", {".xlsx", ".xlsm"}),
                             ("fuzz_read_pptx", {".pptx"})):
        office_seeds(fixtures, corpus, target, suffixes)
    office = {".docx", ".xlsx", ".xlsm", ".pptx"}
    office_seeds(fixtures, corpus, "fuzz_analyze_file", office)
    office_seeds(fixtures, corpus, "fuzz_mask_file", office)
    office_seeds(fixtures, corpus, "fuzz_decrypt_file", office, tokens=True)
    for label, path in documents(fixtures, {".pdf"}):
        with open(path, "rb") as f:
            write(os.path.join(corpus, "fuzz_read_pdf"), label, f.read())
    for label, path in documents(fixtures, {".txt", ".csv"}):
        with open(path, "rb") as f:
            data = f.read()
        write(os.path.join(corpus, "fuzz_read_text"), label, data)
        if label.endswith("_key.csv"):
            write(os.path.join(corpus, "fuzz_load_key"), label, data)
    for name, data in TEXT_FILES.items():
        write(os.path.join(corpus, "fuzz_read_text"), name, data)
    for name, data in KEY_FILES.items():
        write(os.path.join(corpus, "fuzz_load_key"), name, data)
    for name, data in SETTINGS_FILES.items():
        write(os.path.join(corpus, "fuzz_settings"), name, data)


if __name__ == "__main__":
    main()
