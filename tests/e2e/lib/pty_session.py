"""The real program on a pseudo-terminal, without a display: what it shows is
read and decoded across reads, and a question is answered only once its whole
prompt is out (the terminal echoes an answer at once, and an echo inside a
prompt would garble what follows)."""

import codecs
import os
import pty
import select
import subprocess
import time

OPEN = "Selecciona un archivo con Fx de BroltTracker"
SAVE = "Selecciona el archivo asm de destino"
QUESTION = "Volcado de ruidos"
CONTINUE = "Pulsa Intro para continuar."
# How the prompt after each title ends; the program reads the answer right after it.
PROMPT_END = {OPEN: "): ", SAVE: "): ", QUESTION: "]: ", CONTINUE: ""}
END_OF_INPUT = b"\x04"  # the terminal's end of input, at the start of a line
WAIT = 60.0  # seconds any one prompt may take to appear (valgrind on a loaded machine is slow)


class Failure(Exception):
    pass


def environment():
    """This environment without a display, in a UTF-8 locale."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["LC_ALL"] = "C.UTF-8"
    return env


class Session:
    """The program on a new pseudo-terminal, as its stdin, stdout and stderr."""

    def __init__(self, exe, folder=None):
        self.master, slave = pty.openpty()
        self.proc = subprocess.Popen(
            [exe], cwd=folder, stdin=slave, stdout=slave, stderr=slave,
            env=environment(), start_new_session=True)
        os.close(slave)
        self.seen = ""  # everything shown so far, without carriage returns
        self.pos = 0  # where the next expected text is looked for
        # Reads may end inside a UTF-8 sequence; the decoder keeps it for the next one.
        self._decoder = codecs.getincrementaldecoder("utf-8")("replace")

    def _read(self, deadline):
        """Reads what is there; False once the program has closed the terminal."""
        left = deadline - time.monotonic()
        if left <= 0:
            return True
        ready, _, _ = select.select([self.master], [], [], left)
        if not ready:
            return True
        try:
            data = os.read(self.master, 4096)
        except OSError:  # EIO: every copy of the other end is closed
            return False
        if not data:
            return False
        self.seen += self._decoder.decode(data).replace("\r", "")
        return True

    def expect(self, text):
        """Waits for `text` after the last one found; what came before it."""
        deadline = time.monotonic() + WAIT
        while True:
            found = self.seen.find(text, self.pos)
            if found >= 0:
                before = self.seen[self.pos:found]
                self.pos = found + len(text)
                return before
            if time.monotonic() >= deadline or not self._read(deadline):
                raise Failure(f"never showed {text!r} within {WAIT} s")

    def next_prompt(self, titles=tuple(PROMPT_END)):
        """Waits for the first of `titles` after the last prompt, with its whole
        prompt; (title, text before it, the prompt from the title on), or None
        once the program has closed the terminal."""
        deadline = time.monotonic() + WAIT
        while True:
            marks = [(self.seen.find(t, self.pos), t) for t in titles if t in self.seen[self.pos:]]
            if marks:
                at, title = min(marks)
                end = self.seen.find(PROMPT_END[title], at + len(title))
                if end >= 0:
                    end += len(PROMPT_END[title])
                    before, prompt = self.seen[self.pos:at], self.seen[at:end]
                    self.pos = end
                    return title, before, prompt
            if time.monotonic() >= deadline:
                raise Failure(f"no whole prompt of {titles} within {WAIT} s")
            if not self._read(deadline):
                return None

    def answer(self, data):
        os.write(self.master, data)

    def finish(self):
        """Reads to the program's end; its exit status."""
        deadline = time.monotonic() + WAIT
        while time.monotonic() < deadline and self._read(deadline):
            pass
        try:
            return self.proc.wait(timeout=max(0.1, deadline - time.monotonic()))
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise Failure("the program did not end")
        finally:
            os.close(self.master)
