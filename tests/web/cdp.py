"""Headless chromium driven over its DevTools protocol in the pipe form (no port is
opened), for the web page's test and its measurements."""
import json
import os
import subprocess
import time


class Chromium:
    """One headless chromium on a fresh profile, spoken to over fds 3 and 4."""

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
        self.buffer = b""
        self.next_id = 0
        self.events = []
        # Every address the page asked for, in order.
        self.requests = []
        # What the browser refused by a Content-Security-Policy, as it logged it.
        self.refusals = []
        # The newest script context of each frame.
        self.contexts = {}

    def _read(self):
        while b"\0" not in self.buffer:
            chunk = os.read(self.from_browser, 1 << 20)
            if not chunk:
                raise RuntimeError("chromium closed its pipe")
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

    def send(self, method, session=None, **params):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params}
        if session:
            message["sessionId"] = session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        while True:
            answer = self._read()
            if answer.get("id") == self.next_id:
                if "error" in answer:
                    raise RuntimeError(f"{method}: {answer['error']}")
                return answer.get("result", {})
            self.events.append(answer)

    def open_tab(self):
        """A new blank tab; its session id."""
        target = self.send("Target.createTarget", url="about:blank")["targetId"]
        return self.send("Target.attachToTarget", targetId=target, flatten=True)["sessionId"]

    def evaluate(self, session, expression, wait=False):
        """The value of `expression` in the tab's page (awaited when `wait`)."""
        result = self.send("Runtime.evaluate", session, expression=expression,
                           awaitPromise=wait, returnByValue=True)
        if "exceptionDetails" in result:
            raise RuntimeError(f"{expression}: {result['exceptionDetails']}")
        return result["result"].get("value")

    def wait_event(self, method, timeout=20):
        end = time.time() + timeout
        while time.time() < end:
            for i, event in enumerate(self.events):
                if event.get("method") == method:
                    return self.events.pop(i)
            self.events.append(self._read())
        raise RuntimeError(f"no {method} within {timeout} s")

    def close(self):
        try:
            self.send("Browser.close")
        except RuntimeError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
