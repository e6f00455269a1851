#!/usr/bin/env python3
"""The preview page at scale: for generated files of 1,000 and 20,000 effects of 64
frames (the same bytes on every run), the CPU time and peak memory of
fx2asm-cli --preview, the page's size, and in headless chromium the first paint,
the load, the moment the script has made every card, and the peak memory of all of
chromium's processes (proportional set size, sampled every 100 ms). Figures to
read, not limits: timings are noisy.

Usage: preview_scale.py PATH-TO-FX2ASM-CLI [COUNT...]
"""
import base64
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

PROBE_HEAD = ('<script>window.__t = {}; new PerformanceObserver(function (l) { for (const e of '
              'l.getEntries()) window.__t[e.name] = e.startTime; }).observe({ type: "paint", '
              'buffered: true });</script>')
PROBE_TAIL = """<script>
window.addEventListener("load", function () {
  window.__t.load = performance.now();
  (function wait() {
    if (document.documentElement.dataset.cards !== "ready") return setTimeout(wait, 20);
    window.__t.ready = performance.now();
    const pre = document.createElement("pre");
    pre.id = "measured";
    pre.textContent = JSON.stringify(window.__t);
    document.body.append(pre);
  })();
});
</script>"""


def write_effects(path, count):
    rng = random.Random(count)
    with open(path, "w") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<FxFile>\n')
        for i in range(count):
            volumes = base64.b64encode(bytes(rng.randint(0, 15) for _ in range(64))).decode()
            noises = base64.b64encode(bytes(rng.randint(0, 31) for _ in range(64))).decode()
            # Laid out as the tracker saves them: one element a line, indented.
            tones = "".join(f"      <int>{rng.randint(1, 4095)}</int>\n" for _ in range(64))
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


def browse(page, folder):
    """Paint, load and ready times in ms and the peak memory in bytes of chromium on `page`."""
    text = open(page, encoding="utf-8").read()
    # The probe's scripts run beside the page's: its policy goes.
    text = re.sub(r'<meta http-equiv="Content-Security-Policy"[^>]*>', "", text, count=1)
    text = text.replace("<head>", "<head>" + PROBE_HEAD, 1).replace("</body>", PROBE_TAIL + "</body>", 1)
    probe = os.path.join(folder, "probe.html")
    open(probe, "w", encoding="utf-8").write(text)
    profile = os.path.join(folder, "profile")
    shutil.rmtree(profile, ignore_errors=True)
    argv = ["chromium", "--headless", "--disable-gpu", "--user-data-dir=" + profile,
            "--window-size=1280,1000", "--virtual-time-budget=60000", "--dump-dom",
            "file://" + probe]
    if os.getuid() == 0:
        argv.insert(1, "--no-sandbox")
    browser = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    dumped = []
    reader = threading.Thread(target=lambda: dumped.append(browser.stdout.read()))
    reader.start()
    peak = 0
    while browser.poll() is None:
        total = 0
        for pid in filter(str.isdigit, os.listdir("/proc")):
            try:
                if profile.encode() not in open(f"/proc/{pid}/cmdline", "rb").read():
                    continue
                for line in open(f"/proc/{pid}/smaps_rollup"):
                    if line.startswith("Pss:"):
                        total += int(line.split()[1]) * 1024
            except OSError:
                pass
        peak = max(peak, total)
        time.sleep(0.1)
    reader.join()
    found = re.search(r'<pre id="measured">([^<]*)</pre>', dumped[0].decode("utf-8", "replace"))
    return (json.loads(found.group(1)) if found else {}), peak


def main():
    cli = os.path.abspath(sys.argv[1])
    counts = [int(c) for c in sys.argv[2:]] or [1000, 20000]
    with tempfile.TemporaryDirectory() as folder:
        _, blank = browse(write_blank(folder), folder)
        print(f"chromium on a blank page: peak {blank / 2**20:.0f} MiB")
        for count in counts:
            effects = os.path.join(folder, f"fx{count}.fx")
            page = os.path.join(folder, f"fx{count}.html")
            write_effects(effects, count)
            cpu, rss = run_timed([cli, "--preview", page, effects])
            times, peak = browse(page, folder)
            size = os.path.getsize(page)
            print(f"{count} effects: input {os.path.getsize(effects) / 2**20:.1f} MiB; --preview "
                  f"{cpu:.2f} s CPU, {rss / 2**20:.0f} MiB peak; page {size / 2**20:.2f} MiB "
                  f"(limit {(4 * 2**20 + 1024 * count) / 2**20:.2f}); chromium: first paint "
                  f"{times.get('first-contentful-paint', float('nan')):.0f} ms, load "
                  f"{times.get('load', float('nan')):.0f} ms, every card "
                  f"{times.get('ready', float('nan')):.0f} ms, peak {peak / 2**20:.0f} MiB")


def write_blank(folder):
    path = os.path.join(folder, "blank.html")
    open(path, "w").write("<!DOCTYPE html><body><script>document.documentElement.dataset.cards"
                          " = 'ready'</script></body>")
    return path


if __name__ == "__main__":
    main()
