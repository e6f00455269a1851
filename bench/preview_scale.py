#!/usr/bin/env python3
"""The preview page at scale: for generated files of 2,000, 20,000 and 100,000 effects (the
same bytes on every run), the CPU time and peak memory of fx2asm-cli --preview, the page's
size, and in headless chromium at a 1,280 px and a 390 px wide view: the first paint, the
load, the moment the script has its cards ready, the longest main-thread task until then
(a PerformanceObserver's long tasks, 50 ms and over; and those after the parse, whose
task holds the cards written whole), and, where the page is in pages of
cards, the time to show the last page and the longest task meanwhile, and the time to show
every page in turn (each card made once). Figures to read,
not limits: timings are noisy.

Usage: preview_scale.py PATH-TO-FX2ASM-CLI [--frames N] [COUNT...]
"""
import base64
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from cdp import Chromium  # noqa: E402

# Long tasks and the moment the page's cards are ready, as the page sees them.
WATCH = """(() => {
  window.__long = [];
  window.__ready = [];
  new PerformanceObserver((list) => { for (const e of list.getEntries()) __long.push([e.startTime, e.duration]); })
    .observe({ type: "longtask" });
  new PerformanceObserver((list) => { for (const e of list.getEntries()) if (e.name === "first-contentful-paint") window.__paint = e.startTime; })
    .observe({ type: "paint", buffered: true });
  // (observed from the document: the script runs before its root element exists)
  new MutationObserver(() => { if (document.documentElement.dataset.cards === "ready") __ready.push(performance.now()); })
    .observe(document, { attributes: true, subtree: true, attributeFilter: ["data-cards"] });
  addEventListener("load", () => { window.__load = performance.now(); });
  addEventListener("DOMContentLoaded", () => { window.__parsed = performance.now(); });
})()"""


def write_effects(path, count, frames):
    rng = random.Random(count)
    with open(path, "w") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<FxFile>\n')
        for i in range(count):
            volumes = base64.b64encode(bytes(rng.randint(0, 15) for _ in range(frames))).decode()
            noises = base64.b64encode(bytes(rng.randint(0, 31) for _ in range(frames))).decode()
            # Laid out as the tracker saves them: one element a line, indented.
            tones = "".join(f"      <int>{rng.randint(1, 4095)}</int>\n" for _ in range(frames))
            out.write(f"  <Fx>\n    <Name>Efecto {i}</Name>\n    <Volumes>{volumes}</Volumes>\n"
                      f"    <Noises>{noises}</Noises>\n    <Frequencies>\n{tones}"
                      f"    </Frequencies>\n  </Fx>\n")
        out.write("</FxFile>\n")


def run_timed(argv):
    pid = os.fork()
    if pid == 0:
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 2)
        os.execv(argv[0], argv)
    _, status, usage = os.wait4(pid, 0)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed")
    return usage.ru_utime + usage.ru_stime, usage.ru_maxrss * 1024


def wait_for(browser, session, expression, limit):
    deadline = time.monotonic() + limit
    while time.monotonic() < deadline:
        if browser.evaluate(session, expression):
            return True
        time.sleep(0.1)
    return False


def browse(page, folder, width):
    """What chromium shows of `page` in a view `width` px wide, as a dict of figures."""
    profile = os.path.join(folder, "profile")
    shutil.rmtree(profile, ignore_errors=True)
    browser = Chromium(profile, os.path.join(folder, "chromium.log"))
    figures = {}
    try:
        session = browser.open_tab()
        browser.send("Page.enable", session)
        browser.send("Emulation.setDeviceMetricsOverride", session, width=width, height=900,
                     deviceScaleFactor=1, mobile=False)
        browser.send("Page.addScriptToEvaluateOnNewDocument", session, source=WATCH)
        browser.send("Page.navigate", session, url="file://" + page)
        browser.wait_event("Page.loadEventFired", 600)
        if not wait_for(browser, session, "window.__ready.length > 0", 600):
            return {"failed": "the cards were not ready within 600 s"}
        got = browser.evaluate(session, "({ paint: window.__paint, load: window.__load, ready: __ready[0],"
                                        " long: __long.filter((t) => t[0] < __ready[0]).map((t) => t[1]),"
                                        " later: __long.filter((t) => t[0] < __ready[0] && t[0] >= __parsed).map((t) => t[1]) })")
        figures.update(paint=got.get("paint"), load=got.get("load"), ready=got["ready"], longest=max(got["long"] or [0]),
                       later=max(got["later"] or [0]))
        pages = browser.evaluate(session, "window.fxPreview && fxPreview.pages")
        if pages:
            start = browser.evaluate(session, f"""(() => {{ const t = performance.now();
                fxPreview.showPage({pages - 1}); return t; }})()""")
            if not wait_for(browser, session, f"__ready.length > 1 && document.getElementById('e' + (fxPreview.count - 1)) !== null", 120):
                return {"failed": "the last page was not ready within 120 s"}
            got = browser.evaluate(session, f"({{ ready: __ready[__ready.length - 1], long: __long.filter((t) => t[0] >= {start}).map((t) => t[1]) }})")
            figures.update(last=got["ready"] - start, lastLongest=max(got["long"] or [0]))
            # Every card made once: each page shown in turn.
            got = browser.evaluate(session, """(async () => {
                const t = performance.now();
                for (let p = 0; p < fxPreview.pages; ++p) {
                  fxPreview.showPage(p);
                  while (document.documentElement.dataset.cards !== "ready") await new Promise((r) => setTimeout(r, 1));
                }
                return { all: performance.now() - t, long: __long.filter((e) => e[0] >= t).map((e) => e[1]) }; })()""",
                                   wait=True, timeout=900)
            figures.update(every=got["all"], everyLongest=max(got["long"] or [0]))
    finally:
        browser.close()
    return figures


def main():
    args = sys.argv[1:]
    cli = os.path.abspath(args.pop(0))
    frames = 64
    if args[:1] == ["--frames"]:
        frames = int(args[1])
        args = args[2:]
    counts = [int(c) for c in args] or [2000, 20000, 100000]
    with tempfile.TemporaryDirectory() as folder:
        for count in counts:
            effects = os.path.join(folder, f"fx{count}.fx")
            page = os.path.join(folder, f"fx{count}.html")
            write_effects(effects, count, frames)
            cpu, rss = run_timed([cli, "-q", "--preview", page, effects])
            size = os.path.getsize(page)
            print(f"{count} effects of {frames} frames: input {os.path.getsize(effects) / 2**20:.1f} MiB; "
                  f"--preview {cpu:.2f} s CPU, {rss / 2**20:.0f} MiB peak; page {size / 2**20:.2f} MiB", flush=True)
            for width in (1280, 390):
                f = browse(page, folder, width)
                if "failed" in f:
                    print(f"  {width} px: {f['failed']}", flush=True)
                    continue
                line = (f"  {width} px: first paint {f['paint'] or float('nan'):.0f} ms, load {f['load'] or float('nan'):.0f} ms, "
                        f"cards ready {f['ready']:.0f} ms, longest task until then {f['longest']:.0f} ms "
                        f"({f['later']:.0f} ms after the parse)")
                if "last" in f:
                    line += (f"; last page shown in {f['last']:.0f} ms, longest task meanwhile {f['lastLongest']:.0f} ms; "
                             f"every page in turn {f['every'] / 1000:.1f} s, longest task {f['everyLongest']:.0f} ms")
                print(line, flush=True)


if __name__ == "__main__":
    main()
