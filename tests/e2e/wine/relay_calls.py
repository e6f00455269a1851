#!/usr/bin/env python3
"""Reads a Wine relay log of one fx2asm.exe run and prints what the program
asked of the system.

Usage: relay_calls.py LOG             the calls, one a line
       relay_calls.py --messages LOG  the texts of the message boxes, "title|text"

Only calls made by the program's own thread (the one that wrote the log's first
line; the desktop process that Wine starts inherits the relay setting) and
returning into the .exe image (loaded at 0x00400000) count. Pointers in front of
strings are dropped, handles and buffers left out, byte counts shown in decimal,
a CreateFileA that gives INVALID_HANDLE_VALUE is followed by "  failed", the
proposed name and initial folder that a file dialog got follow it as "  dialog",
and a message box text that lies in the private heap's first segment is marked
"  text on the private heap" (the segment starts at the heap's handle; Wine
reserves more than 1 MiB for it, and these texts are small strings made late in
the run).
"""

import re
import sys

KEEP_ARGS = ("HeapCreate", "CoInitialize", "MessageBoxA", "CreateFileA", "ExitProcess")
COUNT_ARG = ("ReadFile", "WriteFile")
CALL = re.compile(r"^[0-9a-f]+:Call [A-Za-z0-9_]+\.(\w+)\((.*)\) ret=004[0-9a-f]{5}$")
RET = re.compile(r"^[0-9a-f]+:Ret  [A-Za-z0-9_]+\.(\w+)\(\) retval=([0-9a-f]+) ret=004")
PROPOSED = re.compile(r"trace:commdlg:FILEDLG95_InitControls Before manipulation, (.*)$")
POINTER_BEFORE_STRING = re.compile(r'[0-9a-f]{8} (?=")')
STRING = re.compile(r'"((?:[^"\\]|\\.)*)"')
HEAP_RESERVE = 0x100000
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}


# The program's first relayed call: StartProcess makes the private heap.
FIRST_CALL = re.compile(r"^([0-9a-f]+):Call KERNEL32\.HeapCreate\(00000000,00001000,00000000\) ret=004")


def own_lines(path):
    """The program's own lines. Wine's services, when they start during a run,
    log to the same stream, so the thread is the one that made the first call."""
    with open(path, encoding="latin-1") as log:
        lines = log.read().splitlines()
    first = next((m for m in map(FIRST_CALL.match, lines) if m), None)
    thread = first.group(1) + ":" if first else lines[0].split(":")[0] + ":" if lines else ""
    return [line for line in lines if line.startswith(thread)]


def unescape(text):
    """A string as Wine's debugstr_a shows it, back to its Windows-1252 text."""
    out = bytearray()
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\" and i + 1 < len(text):
            nxt = text[i + 1]
            if nxt == "x":
                out.append(int(text[i + 2:i + 4], 16))
                i += 4
                continue
            out += ESCAPES.get(nxt, nxt).encode("latin-1")
            i += 2
            continue
        out += c.encode("latin-1")
        i += 1
    return out.decode("cp1252", errors="replace")


def calls(lines):
    heap = None  # the private heap's handle, once HeapCreate gave it
    for line in lines:
        m = CALL.match(line)
        if m:
            name, args = m.groups()
            if name == "HeapDestroy" and heap is not None and args == heap:
                yield "HeapDestroy(the private heap)"
            elif name in KEEP_ARGS:
                yield f"{name}({POINTER_BEFORE_STRING.sub('', args)})"
                text = int(args.split(",")[1].split()[0], 16) if name == "MessageBoxA" else 0
                if heap is not None and int(heap, 16) <= text < int(heap, 16) + HEAP_RESERVE:
                    yield "  text on the private heap"
            elif name in COUNT_ARG:
                yield f"{name}({int(args.split(',')[2], 16)})"
            else:
                yield name
            continue
        m = RET.match(line)
        if m and m.group(1) == "HeapCreate" and heap is None:
            heap = m.group(2)
            continue
        if m and m.group(1) == "CreateFileA" and m.group(2) == "ffffffff":
            yield "  failed"
            continue
        m = PROPOSED.search(line)
        if m:
            yield f"  dialog {m.group(1)}"


def messages(lines):
    for line in lines:
        m = CALL.match(line)
        if m and m.group(1) == "MessageBoxA" and m.group(2).endswith(",00000000"):
            text, title = (unescape(s) for s in STRING.findall(m.group(2))[:2])
            yield f"{title}|{text}".replace("\n", "\\n")


def main():
    args = sys.argv[1:]
    show = messages if args[:1] == ["--messages"] else calls
    for item in show(own_lines(args[-1])):
        print(item)


if __name__ == "__main__":
    main()
