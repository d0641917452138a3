#!/usr/bin/env python3
"""Checks the files a journey through the window left on disk, with Python's own library only.

    check.py masking ORIGINAL MASKED_TEXT KEY MASKED_COPY --token-letters L... --masked WORD... --kept WORD...
        the masked text and the masked copy of the Word document against the key file and the original text:
        every token in the key has its form and one of the letters, every --masked word has a token, no --kept
        word has one; the key turns the masked text back into the original exactly; exactly one occurrence of a
        value was put back by hand in the masked text (the copy, made from the key alone, has one token more)
        and the copy holds no value of the key at all.
    check.py same-docx A B
        the two Word documents hold the same paragraphs, table cells included, in the same order.
    check.py profile SETTINGS NAME JSON
        the settings file holds the profile NAME with exactly the members and values of JSON, in their order.
    check.py key-dir SETTINGS FOLDER
        the settings file names FOLDER as the key folder.

Exits with status 1 and a message saying what differs.
"""
import argparse
import csv
import html
import io
import json
import re
import sys
import zipfile

TOKEN = re.compile(r"≪仮[^≫]+≫")
TOKEN_FORM = re.compile(r"≪仮(.)-\d{3,}≫")
W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"


def fail(message):
    sys.exit(message)


def read_text(path):
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def read_key(path):
    """The key file's pairs, in file order: [(token, value)]."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"\xef\xbb\xbf"):
        fail(f"{path}: a key file begins with a UTF-8 byte-order mark")
    rows = list(csv.reader(io.StringIO(data[3:].decode("utf-8"), newline="")))
    header = rows[0]
    token_at, value_at = header.index("仮名"), header.index("元の値")
    return [(row[token_at], row[value_at]) for row in rows[1:]]


def docx_paragraphs(path):
    """The text of every paragraph of a Word document's body, table cells included, in document order."""
    with zipfile.ZipFile(path) as package:
        from xml.etree import ElementTree
        root = ElementTree.fromstring(package.read("word/document.xml"))
    return ["".join(t.text or "" for t in p.iter(W + "t")) for p in root.iter(W + "p")]


def restore(text, pairs):
    """What restoring with the key gives: each token replaced by its value, the later pair winning."""
    values = {}
    for token, value in pairs:
        values[token] = value
    for token, value in values.items():
        text = text.replace(token, value)
    return text


def masking(args):
    original = read_text(args.original)
    masked = read_text(args.masked_text)
    pairs = read_key(args.key)
    if not pairs:
        fail(f"{args.key} holds no pair")
    for token, value in pairs:
        form = TOKEN_FORM.fullmatch(token)
        if not form or form.group(1) not in args.token_letters:
            fail(f"{args.key}: unexpected token {token} for {value}")
    values = {value: token for token, value in pairs}
    for word in args.masked:
        if word not in values:
            fail(f"{args.key}: no token for {word}; the key holds {sorted(values)}")
    for word in args.kept:
        if word in values:
            fail(f"{args.key}: {word} got the token {values[word]}, though it was not to be masked")
    restored = restore(masked, pairs)
    if restored != original:
        fail(f"the key does not turn {args.masked_text} back into the original text")
    put_back = sum(masked.count(value) for value in values)
    if put_back != 1:
        fail(f"{args.masked_text} shows {put_back} values in plain text; one was put back by hand")
    copy = "\n".join(docx_paragraphs(args.masked_copy))
    if len(TOKEN.findall(copy)) != len(TOKEN.findall(masked)) + 1:
        fail(f"{args.masked_copy} holds {len(TOKEN.findall(copy))} tokens, the masked text "
             f"{len(TOKEN.findall(masked))}: the copy is made from the key alone and has one more")
    for value in values:
        if value in copy:
            fail(f"{args.masked_copy} still shows {value}")
    return 0


def same_docx(args):
    a, b = docx_paragraphs(args.a), docx_paragraphs(args.b)
    if a != b:
        for i, (x, y) in enumerate(zip(a, b)):
            if x != y:
                fail(f"paragraph {i + 1} differs:\n  {args.a}: {x}\n  {args.b}: {y}")
        fail(f"{args.a} has {len(a)} paragraphs, {args.b} {len(b)}")
    return 0


def listed_values(report):
    """The values a saved copy's report box lists to be added as free words: those of its notice on places the
    preview never shows and those of its people, one per "・" line."""
    values, taking = [], False
    for line in report.split("\n"):
        if line.startswith("注意："):
            taking = "プレビューに表示されない場所" in line or "人の名前" in line
        elif not line.strip() or line.startswith("シート名") or line.startswith("次の"):
            taking = False
        elif taking and line.startswith("・"):
            values.append(line[1:])
    return values


def clean(args):
    report = read_text(args.report)
    values = listed_values(report)
    for value in args.listed:
        if value not in values:
            fail(f"the report does not list {value}; it lists {values}")
    with zipfile.ZipFile(args.copy) as z:
        for name in z.namelist():
            data = z.read(name).decode("utf-8", errors="replace")
            for value in values:
                if value in data or html.escape(value, quote=True) in data:
                    fail(f"{args.copy} still holds {value} in {name}")
    return 0


def settings(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f, object_pairs_hook=lambda pairs: pairs)


def profile(args):
    members = dict(settings(args.settings))
    profiles = dict(members.get("profiles", []))
    if args.name not in profiles:
        fail(f"{args.settings} holds no profile {args.name}; it holds {list(profiles)}")
    stored = profiles[args.name]
    expected = json.loads(args.json, object_pairs_hook=lambda pairs: pairs)
    if stored != expected:
        fail(f"profile {args.name} in {args.settings}:\n  stored   {stored}\n  expected {expected}")
    return 0


def key_dir(args):
    found = dict(settings(args.settings)).get("key_dir")
    if found != args.folder:
        fail(f"{args.settings} names the key folder {found!r}, not {args.folder!r}")
    return 0


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    p = commands.add_parser("masking")
    p.add_argument("original")
    p.add_argument("masked_text")
    p.add_argument("key")
    p.add_argument("masked_copy")
    p.add_argument("--token-letters", nargs="+", required=True)
    p.add_argument("--masked", nargs="*", default=[])
    p.add_argument("--kept", nargs="*", default=[])
    p.set_defaults(run=masking)
    p = commands.add_parser("same-docx")
    p.add_argument("a")
    p.add_argument("b")
    p.set_defaults(run=same_docx)
    p = commands.add_parser("clean")
    p.add_argument("report")
    p.add_argument("copy")
    p.add_argument("--listed", nargs="*", default=[])
    p.set_defaults(run=clean)
    p = commands.add_parser("profile")
    p.add_argument("settings")
    p.add_argument("name")
    p.add_argument("json")
    p.set_defaults(run=profile)
    p = commands.add_parser("key-dir")
    p.add_argument("settings")
    p.add_argument("folder")
    p.set_defaults(run=key_dir)
    args = parser.parse_args()
    return args.run(args)


if __name__ == "__main__":
    sys.exit(main())
