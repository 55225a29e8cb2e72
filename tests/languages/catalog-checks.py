#!/usr/bin/env python3
"""The catalogs in po/ against the code: each committed template holds every marked string (the
msgids xgettext finds now, sources and dates aside), every catalog passes msgfmt --check, and the
desktop entry and the AppStream data merge with the window's catalogs. A text not yet
translated is no failure: it stays English.

    catalog-checks.py SOURCE_DIR
Exits 77 (skipped) without gettext's tools.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

root = os.path.abspath(sys.argv[1])
for tool in ("xgettext", "msgfmt", "msgmerge"):
    if shutil.which(tool) is None:
        print(f"skipped: {tool} is missing (sh scripts/install-deps.sh test)")
        sys.exit(77)

DOMAINS = ("tarvex-programmer", "tarvex-cli")


def message_ids(path):
    """The set of (context, msgid, plural) of a .po or .pot, the header left out."""
    ids = set()
    entry = {}
    field = None

    def finish():
        if entry.get("msgid"):
            ids.add((entry.get("msgctxt"), entry["msgid"], entry.get("msgid_plural")))

    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if line.startswith("#~"):
            continue
        match = re.match(r'^(msgctxt|msgid|msgid_plural|msgstr(?:\[\d+\])?) "(.*)"$', line)
        if match:
            if match.group(1) in ("msgctxt",) or (match.group(1) == "msgid" and "msgctxt" not in entry):
                finish()
                entry = {}
            field = match.group(1)
            entry[field] = match.group(2)
        elif line.startswith('"') and field:
            entry[field] += line[1:-1]
        elif not line:
            field = None
    finish()
    return ids


failures = []
with tempfile.TemporaryDirectory() as fresh:
    subprocess.run(["sh", os.path.join(root, "scripts/update-catalogs.sh"), fresh], check=True)
    for domain in DOMAINS:
        committed = os.path.join(root, "po", domain, domain + ".pot")
        now = message_ids(os.path.join(fresh, domain + ".pot"))
        kept = message_ids(committed)
        for context, msgid, _ in sorted(now - kept, key=str):
            failures.append(f"{committed}: lacks the marked string \"{msgid}\" "
                            "(sh scripts/update-catalogs.sh)")
        for context, msgid, _ in sorted(kept - now, key=str):
            failures.append(f"{committed}: holds \"{msgid}\", which nothing marks any more "
                            "(sh scripts/update-catalogs.sh)")

    for domain in DOMAINS:
        folder = os.path.join(root, "po", domain)
        languages = open(os.path.join(folder, "LINGUAS"), encoding="utf-8").read().split()
        for name in sorted(os.listdir(folder)):
            if not name.endswith(".po"):
                continue
            if name[:-3] not in languages:
                failures.append(f"{folder}/LINGUAS: does not name {name[:-3]}")
            result = subprocess.run(["msgfmt", "--check", "-o", os.devnull,
                                     os.path.join(folder, name)],
                                    capture_output=True, text=True)
            if result.returncode != 0:
                failures.append(f"po/{domain}/{name}: msgfmt --check fails:\n{result.stderr}")
        # Each catalog's own language in its header: the language the files are installed as.
        for language in languages:
            header = open(os.path.join(folder, language + ".po"), encoding="utf-8").read(2000)
            if f'"Language: {language}\\n"' not in header:
                failures.append(f"po/{domain}/{language}.po: its header does not say Language: {language}")

    # The desktop entry and the AppStream data, merged as the build merges them.
    folder = os.path.join(root, "po", "tarvex-programmer")
    desktop = os.path.join(fresh, "entry.desktop")
    subprocess.run(["msgfmt", "--desktop", "-d", folder, "--template",
                    os.path.join(root, "packaging/example.tarvex.Programmer.desktop"),
                    "-o", desktop], check=True)
    merged = open(desktop, encoding="utf-8").read()
    for line in ("Comment[de]=", "Comment[zh_CN]=", "Exec=tarvex-programmer\n"):
        if line not in merged:
            failures.append(f"the merged desktop entry lacks {line.strip()}")
    metainfo = os.path.join(fresh, "example.tarvex.Programmer.metainfo.xml")
    shutil.copy(os.path.join(root, "packaging/example.tarvex.Programmer.metainfo.xml.in"), metainfo)
    subprocess.run(["msgfmt", "--xml", "-d", folder, "--template", metainfo,
                    "-o", metainfo + ".out"], check=True)
    merged = open(metainfo + ".out", encoding="utf-8").read()
    # Each gettext writes Chinese's tag its own way: zh_CN (Debian 12's), zh-Hans-CN (13's).
    for language, pattern in (("de", r'<summary xml:lang="de">'),
                              ("zh_CN", r'<summary xml:lang="zh[-_](Hans-)?CN">')):
        if not re.search(pattern, merged):
            failures.append(f"the merged AppStream data lacks a summary in {language}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
