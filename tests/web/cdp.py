"""Headless chromium driven over its DevTools protocol in the pipe form (no port is
opened), for the web page's test and its measurements. Every read from chromium has a
deadline: a reply or an event that does not come in time raises Timeout, which says
what was waited for and where the caller was (`where`)."""
import json
import os
import select
import subprocess
import time


class Timeout(RuntimeError):
    """A reply or an event that did not come by its deadline."""


class Chromium:
    """One headless chromium on a fresh profile, spoken to over fds 3 and 4."""

    # Seconds a command's reply may take unless the call gives its own.
    REPLY = 60

    def __init__(self, profile, log):
        to_child, self.to_browser = os.pipe()
        self.from_browser, from_child = os.pipe()

        def fds():
            # Copies first: a pipe end may itself be fd 3 or 4.
            reading, writing = os.dup(to_child), os.dup(from_child)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        args = ["chromium", "--headless", "--disable-gpu", "--remote-debugging-pipe",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run",
                # The preview's frame in the page's process, where DOM.getDocument sees it.
                "--disable-site-isolation-trials", "--host-resolver-rules=MAP * ~NOTFOUND",
                f"--user-data-dir={profile}", "about:blank"]
        if os.getuid() == 0:
            args.insert(1, "--no-sandbox")
        self.log = open(log, "ab")
        self.process = subprocess.Popen(args, preexec_fn=fds, close_fds=False,
                                        stdout=self.log, stderr=self.log)
        os.close(to_child)
        os.close(from_child)
        # A write waits for room in the pipe only until its deadline.
        os.set_blocking(self.to_browser, False)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        # Where the caller is (case, file, step): every timeout and failure names it.
        self.where = ""
        # Every address the page asked for, in order.
        self.requests = []
        # What the browser refused by a Content-Security-Policy, as it logged it.
        self.refusals = []
        # The newest script context of each frame.
        self.contexts = {}

    def _failure(self, what, kind=RuntimeError):
        return kind(f"{what}{f' (at {self.where})' if self.where else ''}")

    def _read(self, deadline, waiting_for):
        """The next message, read by `deadline` (time.monotonic()) at the latest."""
        while b"\0" not in self.buffer:
            left = deadline - time.monotonic()
            ready = select.select([self.from_browser], [], [], max(left, 0))[0] if left > 0 else []
            if not ready:
                raise self._failure(f"chromium gave no {waiting_for}", Timeout)
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise self._failure(f"chromium closed its pipe while the test waited for {waiting_for}")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        message = json.loads(message)
        if message.get("method") == "Network.requestWillBeSent":
            self.requests.append(message["params"]["request"]["url"])
        if message.get("method") == "Log.entryAdded":
            entry = message["params"]["entry"]
            if entry.get("source") == "security" or "Content Security Policy" in entry.get("text", ""):
                self.refusals.append(entry.get("text", ""))
        if message.get("method") == "Runtime.executionContextCreated":
            context = message["params"]["context"]
            frame = context.get("auxData", {}).get("frameId")
            if frame and context.get("auxData", {}).get("isDefault"):
                self.contexts[frame] = context["id"]
        return message

    def _write(self, data, deadline, what):
        while data:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([], [self.to_browser], [], left)[1]:
                raise self._failure(f"chromium took no {what} within the deadline", Timeout)
            try:
                data = data[os.write(self.to_browser, data):]
            except BlockingIOError:
                pass
            except BrokenPipeError:
                raise self._failure(f"chromium closed its pipe before taking {what}") from None

    def send(self, method, session=None, timeout=None, **params):
        """The result of `method`, replied within `timeout` seconds (REPLY unless given)."""
        timeout = self.REPLY if timeout is None else timeout
        deadline = time.monotonic() + timeout
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        self._write(json.dumps(message).encode() + b"\0", deadline, method)
        while True:
            answer = self._read(deadline, f"reply to {method} within {timeout} s")
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise self._failure(f"{method}: {answer['error']}")
                return answer.get("result", {})
            if "method" in answer:  # a late reply to a command that timed out is dropped
                self.events.append(answer)

    def open_tab(self):
        """A new blank tab; its session id."""
        target = self.send("Target.createTarget", url="about:blank")["targetId"]
        return self.send("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]

    def evaluate(self, session, expression, wait=False, timeout=None):
        """The value of `expression` in the tab's page (awaited when `wait`), within
        `timeout` seconds (REPLY unless given)."""
        result = self.send("Runtime.evaluate", session, timeout=timeout, expression=expression,
                           awaitPromise=wait, returnByValue=True)
        if "exceptionDetails" in result:
            raise self._failure(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_event(self, method, timeout=20, match=None):
        """The first event `method` (for which `match(params)` holds, when given) that
        came or comes within `timeout` seconds."""
        deadline = time.monotonic() + timeout
        while True:
            for i, event in enumerate(self.events):
                if event.get("method") == method and (match is None or match(event.get("params", {}))):
                    return self.events.pop(i)
            self.events.append(self._read(deadline, f"{method} event within {timeout} s"))

    def close(self):
        try:
            self.send("Browser.close", timeout=10)
        except RuntimeError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
