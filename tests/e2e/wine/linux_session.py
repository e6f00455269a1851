#!/usr/bin/env python3
"""Runs the Linux fx2asm on a pseudo-terminal with the same answers that
wine_dialogs.sh gives the Windows program, so the two can be compared.

Usage: linux_session.py FX2ASM INPUT OUTPUT ANSWER

The answers: the first open dialog gets INPUT, the first save dialog OUTPUT,
later ones are cancelled; the question gets ANSWER (s or n); messages are
confirmed. Prints the dialogs in the order they came, one a line ("open",
"save", "question", "message TITLE"), then a line "--", then every message as
"TITLE|TEXT" (line ends in TEXT written as \\n).
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "lib"))
from pty_session import END_OF_INPUT, OPEN, QUESTION, SAVE, Failure, Session  # noqa: E402


def main():
    exe, infile, outfile, answer = sys.argv[1:5]
    session = Session(exe)
    steps, texts = [], []
    opens = saves = 0
    try:
        while (got := session.next_prompt()) is not None:
            title, before, _ = got
            if title == OPEN:
                steps.append("open")
                opens += 1
                session.answer(infile.encode() + b"\n" if opens == 1 else END_OF_INPUT)
            elif title == SAVE:
                steps.append("save")
                saves += 1
                session.answer(outfile.encode() + b"\n" if saves == 1 else END_OF_INPUT)
            elif title == QUESTION:
                steps.append("question")
                session.answer(answer.encode() + b"\n")
            else:
                # A message: a blank line, its title, its text, then the prompt.
                block = before[before.index("\n\n") + 2:] if "\n\n" in before else before.lstrip("\n")
                message_title, _, text = block.partition("\n")
                text = text[:-1] if text.endswith("\n") else text
                steps.append(f"message {message_title}")
                texts.append(f"{message_title}|{text}".replace("\n", "\\n"))
                session.answer(b"\n")
        code = session.finish()
    except Failure as failure:
        session.proc.kill()
        sys.exit(f"the Linux program: {failure} after {steps}")
    if code != 0:
        sys.exit(f"the Linux program exited with {code} after {steps}")
    print("\n".join(steps + ["--"] + texts))


if __name__ == "__main__":
    main()
