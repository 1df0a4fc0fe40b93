#!/usr/bin/python3
"""Writes a snapshot of a Wine prefix as sorted text lines, for comparing the
prefix before an installation with the prefix after its removal.

Usage: prefix_snapshot.py PREFIX OUTPUT

Files: every folder, file (size and SHA-1) and link in the prefix.
Registry: every key of system.reg, user.reg and userdef.reg (a key whose
subkeys are saved exists even when Wine saves no line of its own for it)
and every value line. Wine's saving times are left out, and so is what
Wine rewrites by itself whenever it starts (listed in IGNORED_KEYS), which
no program of ours touches.
"""
import hashlib
import os
import re
import sys

# Keys Wine rewrites whenever it starts: the device classes of the display
# adapters and monitors (driver dates, descriptions) and the network cards
# it finds.
IGNORED_KEYS = (
    "system.reg:System\\CurrentControlSet\\Control\\Class\\{4D36E968-E325-11CE-BFC1-08002BE10318}",
    "system.reg:System\\CurrentControlSet\\Control\\Class\\{4D36E96E-E325-11CE-BFC1-08002BE10318}",
    "system.reg:Software\\Microsoft\\Windows NT\\CurrentVersion\\NetworkCards",
)


HIVES = ("system.reg", "user.reg", "userdef.reg")


def ignored(key):
    return any(key.startswith(prefix) for prefix in IGNORED_KEYS)


def files(prefix):
    root = prefix
    lines = []
    for folder, subfolders, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        for name in subfolders + names:
            if rel == "." and name in HIVES:
                continue  # compared value by value below
            path = os.path.join(folder, name)
            entry = os.path.normpath(os.path.join(rel, name))
            if os.path.islink(path):
                lines.append("link %s -> %s" % (entry, os.readlink(path)))
                if name in subfolders:
                    subfolders.remove(name)
            elif os.path.isdir(path):
                lines.append("folder %s" % entry)
            else:
                with open(path, "rb") as f:
                    digest = hashlib.sha1(f.read()).hexdigest()
                lines.append("file %s %d %s" % (entry, os.path.getsize(path), digest))
    return lines


def registry(prefix):
    lines = set()
    for hive in HIVES:
        key = None
        with open(os.path.join(prefix, hive), encoding="utf-8", errors="surrogateescape") as f:
            text = f.read()
        # A value may go on over several lines, each ending in a backslash.
        text = text.replace("\\\n  ", "")
        for line in text.split("\n"):
            header = re.match(r"^\[(.*)\](?: \d+)?$", line)
            if header:
                key = hive + ":" + header.group(1).replace("\\\\", "\\")
                if ignored(key):
                    key = None
                    continue
                parts = key.split("\\")
                for i in range(1, len(parts) + 1):
                    lines.add("key " + "\\".join(parts[:i]))
            elif key and line and not line.startswith("#") and not line.startswith(";"):
                lines.add("value %s %s" % (key, line))
    return sorted(lines)


def main():
    prefix, output = sys.argv[1], sys.argv[2]
    with open(output, "w", encoding="utf-8", errors="surrogateescape") as f:
        for line in sorted(files(prefix)) + registry(prefix):
            f.write(line + "\n")


main()
