#!/usr/bin/env python3
"""Checks the include graph of the sources against the layering rules.

    tools/check_includes.py [SOURCE_DIR]     check the tree (default: this checkout)
    tools/check_includes.py --self-test      show that each rule catches a breach

Every quoted #include of a C++ file in the layers below is an arrow from the
including file to the included one (looked up from the top of the tree, then
beside the including file). The rules:
  - no arrow from a folder to a folder it must not use (the table RULES);
  - no loop among the modules of core/ (a module is x.h with x.cpp).
Prints each breach and exits 1 when there is one."""

import re
import sys
import tempfile
from pathlib import Path

LAYERS = ("core", "records", "kit_velora", "kit_corvane", "platform", "tools")
SUFFIXES = (".h", ".cpp")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

# (from folder, to folder, why): a file below the first may include nothing
# below the second.
RULES = (
    ("core/", "kit_velora/", "the core knows no host kit"),
    ("core/", "kit_corvane/", "the core knows no host kit"),
    ("records/", "kit_velora/", "the host records sit below both kits"),
    ("records/", "kit_corvane/", "the host records sit below both kits"),
    ("kit_velora/", "kit_corvane/", "the kits never reach each other"),
    ("kit_corvane/", "kit_velora/", "the kits never reach each other"),
    ("platform/", "core/", "the emulated PC knows nothing above it"),
    ("platform/", "records/", "the emulated PC knows nothing above it"),
    ("platform/", "kit_velora/", "the emulated PC knows nothing above it"),
    ("platform/", "kit_corvane/", "the emulated PC knows nothing above it"),
    ("platform/link/", "platform/serial/", "link/ holds the far ends only"),
    ("platform/link/", "platform/com/", "link/ holds the far ends only"),
    ("platform/serial/", "platform/link/", "the chips see their far side as platform/link.h"),
)
LOOP_FOLDER = "core/"


def sources(root):
    for layer in LAYERS:
        for path in sorted((root / layer).rglob("*")):
            if path.suffix in SUFFIXES and path.is_file():
                yield path


def arrows(root):
    """(including file, included file) pairs, both relative to root."""
    found = []
    for path in sources(root):
        text = path.read_text(encoding="utf-8", errors="replace")
        for name in INCLUDE.findall(text):
            for candidate in (root / name, path.parent / name):
                if candidate.is_file():
                    target = candidate.resolve().relative_to(root.resolve())
                    found.append((path.relative_to(root).as_posix(), target.as_posix()))
                    break
    return found


def rule_breaches(edges):
    breaches = []
    for source, target in edges:
        for start, forbidden, why in RULES:
            if source.startswith(start) and target.startswith(forbidden):
                breaches.append(f"{source} includes {target}: {why}")
    return breaches


def module_of(path):
    return path.rsplit(".", 1)[0]


def loops(edges, folder):
    """Each loop of modules inside folder, as its modules in order."""
    graph = {}
    for source, target in edges:
        if source.startswith(folder) and target.startswith(folder):
            a, b = module_of(source), module_of(target)
            if a != b:
                graph.setdefault(a, set()).add(b)
    found, state = [], {}
    stack = []

    def visit(node):
        state[node] = "open"
        stack.append(node)
        for nxt in sorted(graph.get(node, ())):
            if state.get(nxt) == "open":
                found.append(stack[stack.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt)
        stack.pop()
        state[node] = "done"

    for node in sorted(graph):
        if node not in state:
            visit(node)
    return found


def breaches_in(root):
    edges = arrows(root)
    found = rule_breaches(edges)
    for loop in loops(edges, LOOP_FOLDER):
        found.append("include loop in " + LOOP_FOLDER + ": " + " -> ".join(loop))
    return found, len(edges)


def self_test():
    """A small tree per breach; each must be reported, and a clean one not."""
    cases = {
        "clean": ({"core/a.h": "", "core/a.cpp": '#include "core/a.h"',
                   "platform/link.h": "", "platform/serial/uart.h": '#include "platform/link.h"'},
                  0),
        "core to a kit": ({"core/a.h": '#include "kit_velora/k.h"', "kit_velora/k.h": ""}, 1),
        "link to serial": ({"platform/link/t.cpp": '#include "platform/serial/u.h"',
                            "platform/serial/u.h": ""}, 1),
        "serial to link": ({"platform/serial/u.h": '#include "platform/link/t.h"',
                            "platform/link/t.h": ""}, 1),
        "loop in core": ({"core/a.h": "", "core/b.h": "",
                          "core/a.cpp": '#include "core/b.h"',
                          "core/b.cpp": '#include "core/a.h"'}, 1),
        "include beside the file": ({"core/a.cpp": '#include "k.h"', "core/k.h": "",
                                     "core/k.cpp": '#include "core/a.h"', "core/a.h": ""}, 1),
    }
    failed = 0
    for name, (files, expected) in cases.items():
        with tempfile.TemporaryDirectory() as top:
            root = Path(top)
            for relative, text in files.items():
                (root / relative).parent.mkdir(parents=True, exist_ok=True)
                (root / relative).write_text(text + "\n", encoding="utf-8")
            found, _ = breaches_in(root)
        if len(found) != expected:
            failed += 1
            print(f"self-test {name}: {len(found)} breaches, expected {expected}: {found}")
    print(f"self-test: {len(cases) - failed} of {len(cases)} cases as expected")
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    root = Path(argv[1] if len(argv) > 1 else Path(__file__).resolve().parents[1])
    found, count = breaches_in(root)
    for line in found:
        print(line)
    print(f"includes: {count} arrows, {len(found)} breaches")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
