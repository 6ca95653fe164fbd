#!/usr/bin/env python3
"""Runs one LLVM-style test file: every "RUN:" line is a shell pipeline in
which llc, llvm-as, llvm-dis, llvm-objdump, FileCheck and not name the tools
of the given LLVM prefix %s names the test file and %S its folder.  A line ending in "\\"
continues on the next RUN: line.  The test passes when every pipeline exits 0.
"""
import argparse
import os
import re
import subprocess
import sys

TOOLS = ["llc", "llvm-as", "llvm-dis", "llvm-objdump", "llvm-nm", "FileCheck", "not"]


def run_lines(path):
    lines, pending = [], ""
    with open(path) as f:
        for raw in f:
            m = re.search(r"RUN:(.*)$", raw)
            if not m:
                continue
            text = m.group(1).strip()
            if text.endswith("\\"):
                pending += text[:-1] + " "
                continue
            lines.append(pending + text)
            pending = ""
    return lines


def substitute(cmd, path, bindir):
    cmd = cmd.replace("%S", os.path.dirname(path)).replace("%s", path)
    for tool in TOOLS:
        cmd = re.sub(r"(?<![\w/.-])%s(?![\w.-])" % re.escape(tool),
                     os.path.join(bindir, tool), cmd)
    return cmd


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--llvm-bin", required=True)
    ap.add_argument("test")
    args = ap.parse_args()
    path = os.path.abspath(args.test)
    cmds = run_lines(path)
    if not cmds:
        print(f"{path}: no RUN: lines", file=sys.stderr)
        return 1
    for cmd in cmds:
        full = substitute(cmd, path, args.llvm_bin)
        print(f"$ {full}")
        r = subprocess.run(["bash", "-o", "pipefail", "-c", full])
        if r.returncode != 0:
            print(f"FAILED (exit {r.returncode}): {cmd}", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
