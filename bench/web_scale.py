#!/usr/bin/env python3
"""The web page at scale: for each file, fx2asm-cli's time for the default conversion,
then in headless chromium (the site opened from file://) three conversions of the same
file: from choosing it (or pressing Convert) to the result shown, the worker's own times
for reading the file in and for the run, the module's memory, the longest the page's
main thread took to answer meanwhile, whether the messages and the output's size equal
fx2asm-cli's, and the peak memory of all of chromium's processes (proportional set size,
sampled every 200 ms). The preview is made too (asked for, above 64 MiB). Figures to
read, not limits: timings are noisy.

Usage: web_scale.py PATH-TO-FX2ASM-CLI SITE-DIR FILE...
(bench/generate_effects OUTPUT MEBIBYTES makes the files; scripts/build-web.sh the site.)
"""
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.dont_write_bytecode = True
sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "web"))
from cdp import Chromium  # noqa: E402


def pss(root):
    """The proportional set size of `root` and its descendants, in bytes."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                parent = int(open(f"/proc/{entry}/stat").read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except OSError:
                pass
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        todo += children.get(pid, [])
        try:
            for line in open(f"/proc/{pid}/smaps_rollup"):
                if line.startswith("Pss:"):
                    total += int(line.split()[1]) * 1024
        except OSError:
            pass
    return total


def main():
    if len(sys.argv) < 4:
        sys.exit(__doc__)
    cli = pathlib.Path(sys.argv[1]).resolve()
    site = pathlib.Path(sys.argv[2]).resolve()
    files = [pathlib.Path(a).resolve() for a in sys.argv[3:]]
    scratch = pathlib.Path(tempfile.mkdtemp(prefix="web-scale."))
    browser = Chromium(scratch / "profile", scratch / "chromium.log")
    peak, sampling = [0], [True]

    def sample():
        while sampling[0]:
            peak[0] = max(peak[0], pss(browser.process.pid))
            time.sleep(0.2)

    sampler = threading.Thread(target=sample)
    sampler.start()
    try:
        session = browser.open_tab()

        def evaluate(expression, wait=False):
            return browser.evaluate(session, expression, wait)

        def until(condition):
            """Polls `condition` in the page; the longest answer, in seconds."""
            longest = 0.0
            while True:
                asked = time.time()
                done = evaluate(condition)
                longest = max(longest, time.time() - asked)
                if done:
                    return longest
                time.sleep(0.05)

        browser.send("Page.enable", session)
        browser.send("Page.navigate", session, url=(site / "index.html").as_uri())
        browser.wait_event("Page.loadEventFired")
        time.sleep(1)
        print(f"chromium with the page, idle: {pss(browser.process.pid) / 2**20:.0f} MiB")
        for path in files:
            out = scratch / "cli.out"
            began = time.time()
            ran = subprocess.run([str(cli), "-o", str(out), path.name], cwd=path.parent,
                                 capture_output=True)
            cli_time = time.time() - began
            print(f"{path.name}: {path.stat().st_size / 2**20:.1f} MiB; fx2asm-cli {cli_time:.2f} s, "
                  f"status {ran.returncode}")
            peak[0] = 0
            for run in range(3):
                evaluate("window.fxResult = null; document.body.dataset.state = ''")
                began = time.time()
                if run == 0:
                    document = browser.send("DOM.getDocument", session)["root"]["nodeId"]
                    node = browser.send("DOM.querySelector", session, nodeId=document,
                                        selector="#file")["nodeId"]
                    browser.send("DOM.setFileInputFiles", session, nodeId=node, files=[str(path)])
                else:
                    evaluate("document.getElementById('form').requestSubmit()")
                longest = until("!!window.fxResult")
                shown = time.time() - began
                result = evaluate("""[window.fxResult.status, window.fxResult.messages,
                    window.fxResult.bytes ? window.fxResult.bytes.length : -1,
                    window.fxResult.readMs, window.fxResult.runMs, window.fxResult.memory]""")
                evaluate("document.getElementById('preview-large').hidden"
                         " || document.getElementById('make-preview').click()")
                previewing = time.time()
                longest_preview = until("document.body.dataset.state === 'previewed'")
                same = (result[0] == ran.returncode and result[1] == ran.stderr.decode() and
                        result[2] == (out.stat().st_size if out.exists() else -1))
                print(f"  run {run + 1}: shown after {shown:.2f} s ({shown / cli_time:.1f}x fx2asm-cli); "
                      f"worker: read {result[3]:.0f} ms (first run), run {result[4]:.0f} ms "
                      f"({result[4] / 1000 / cli_time:.1f}x), its memory {result[5] / 2**20:.0f} MiB; "
                      f"main thread answered within "
                      f"{longest * 1000:.0f} ms; status, messages and size as fx2asm-cli's: {same}; "
                      f"preview {time.time() - previewing:.1f} s later (main thread within "
                      f"{longest_preview * 1000:.0f} ms)", flush=True)
            print(f"  chromium's peak: {peak[0] / 2**20:.0f} MiB")
    finally:
        sampling[0] = False
        sampler.join()
        browser.close()
        shutil.rmtree(scratch, ignore_errors=True)


main()
