"""The preview page of 100,000 effects in headless chromium, driven over the DevTools
protocol (tests/web/cdp.py), in a 390 px and a 1,280 px wide view: the page stays within
the height chromium lays out, the last card is reached with the keyboard alone (Tab to the
page chooser, End for the last page, Tab on to the last card's Play), its plot is drawn and
the samples its Play plays equal fx2asm-cli --wav's exactly, a card's address (#e54321)
opens its page with it in view; axe-core finds no violation in the page of pages. The
longest main-thread task while the cards are made (from the end of the parse to the first
page's cards, and while the last page's are made) is printed, not judged: a timing depends
on the machine's load (bench/preview_scale.py measures it).
Usage: scale.py FX2ASM_CLI SCRATCH [AXE]"""
import base64
import os
import pathlib
import random
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "web"))
from cdp import Chromium, Timeout  # noqa: E402

cli, scratch = pathlib.Path(sys.argv[1]).resolve(), pathlib.Path(sys.argv[2]).resolve()
axe_path = sys.argv[3] if len(sys.argv) > 3 else None
COUNT = 100_000
# The most a layout box reaches in chromium.
HEIGHT_LIMIT = 33_554_432

# Long tasks, the parse's end, the moments the cards are ready, and the samples Play hands
# to the sound card (a buffer's samples are n / 32768 of its 16-bit samples n).
WATCH = """(() => {
  window.__long = [];
  window.__ready = [];
  window.__played = [];
  new PerformanceObserver((list) => { for (const e of list.getEntries()) __long.push([e.startTime, e.duration]); })
    .observe({ type: "longtask" });
  // (observed from the document: this runs before its root element exists)
  new MutationObserver(() => { if (document.documentElement.dataset.cards === "ready") __ready.push(performance.now()); })
    .observe(document, { attributes: true, subtree: true, attributeFilter: ["data-cards"] });
  addEventListener("DOMContentLoaded", () => { window.__parsed = performance.now(); });
  const start = AudioBufferSourceNode.prototype.start;
  AudioBufferSourceNode.prototype.start = function () {
    const channel = this.buffer.getChannelData(0);
    __played.push(Array.from(channel, (v) => Math.round(v * 32768)));
    return start.apply(this, arguments);
  };
})()"""


def effects_file(path, effects):
    """An effects file of `effects`, each (volumes, noises, tones)."""
    with open(path, "w") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<FxFile>\n')
        for i, (volumes, noises, tones) in enumerate(effects):
            out.write(f"<Fx><Name>Efecto {i}</Name><Volumes>{base64.b64encode(bytes(volumes)).decode()}</Volumes>"
                      f"<Noises>{base64.b64encode(bytes(noises)).decode()}</Noises><Frequencies>" +
                      "".join(f"<int>{t}</int>" for t in tones) + "</Frequencies></Fx>\n")
        out.write("</FxFile>\n")


def tone(rng):
    """A tone whose low byte is not 255, the end mark."""
    t = rng.randint(1, 4094)
    return t - 1 if t % 256 == 255 else t


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, file=sys.stderr)


def visit(width, page, wav, figures):
    browser = Chromium(scratch / f"profile-{width}", scratch / "chromium.log")
    began = time.monotonic()
    try:
        session = browser.open_tab()
        browser.send("Page.enable", session)
        browser.send("Emulation.setDeviceMetricsOverride", session, width=width, height=844,
                     deviceScaleFactor=1, mobile=False)
        browser.send("Page.addScriptToEvaluateOnNewDocument", session, source=WATCH)

        def evaluate(expression, wait=False):
            return browser.evaluate(session, expression, wait)

        def until(expression, what, limit=120):
            deadline = time.monotonic() + limit
            while time.monotonic() < deadline:
                value = evaluate(expression)
                if value:
                    return value
                time.sleep(0.05)
            raise Timeout(f"{what} within {limit} s (at {browser.where})")

        def key(name, code, text=None):
            down = {"type": "keyDown", "text": text} if text else {"type": "rawKeyDown"}
            for event in (down, {"type": "keyUp"}):
                browser.send("Input.dispatchKeyEvent", session, key=name, code=name, windowsVirtualKeyCode=code,
                             **event)

        browser.where = f"{width} px: loading the page"
        browser.send("Page.navigate", session, url=page.as_uri())
        browser.wait_event("Page.loadEventFired", 180)
        until("window.__ready.length > 0", "the first page's cards")
        got = evaluate("""({ parsed: __parsed, ready: __ready[0], height: document.documentElement.scrollHeight,
              cards: document.querySelectorAll('main > article').length, pages: fxPreview.pages,
              parse: Math.max(0, ...__long.filter((t) => t[0] < __parsed).map((t) => t[1])),
              building: Math.max(0, ...__long.filter((t) => t[0] + t[1] > __parsed && t[0] < __ready[0]).map((t) => t[1])) })""")
        size = evaluate("fxPreview.pageSize")
        check(got["cards"] == size and got["pages"] == -(-COUNT // size),
              f"{width} px: {got['cards']} cards on the first page, {got['pages']} pages")
        figures[f"{width} px"] = (f"parse's longest task {got['parse']:.0f} ms; first page ready at {got['ready']:.0f} ms, "
                                  f"longest task after the parse {got['building']:.0f} ms")

        # The keyboard alone: Tab to the page chooser, End for the last page.
        browser.where = f"{width} px: the last page, by the keyboard"
        asked = evaluate("__ready.length + ',' + performance.now()").split(",")
        key("Tab", 9)
        check(evaluate("document.activeElement.id") == "page-top",
              f"{width} px: Tab reaches {evaluate('document.activeElement.outerHTML.slice(0, 80)')}, not the page chooser")
        key("End", 35)
        until(f"__ready.length > {asked[0]} && document.getElementById('e{COUNT - 1}') !== null", "the last page's cards")
        got = evaluate(f"""({{ shown: __ready[__ready.length - 1] - {asked[1]},
              longest: Math.max(0, ...__long.filter((t) => t[0] + t[1] > {asked[1]}).map((t) => t[1])),
              cards: document.querySelectorAll('main > article').length, pages: fxPreview.pages,
              first: document.querySelector('main > article').id }})""")
        check(got["cards"] == COUNT - (got["pages"] - 1) * size and got["first"] == f"e{(got['pages'] - 1) * size}",
              f"{width} px: the last page holds {got['cards']} cards from {got['first']}")
        figures[f"{width} px"] += (f"; Tab, End and the last page shown in {got['shown']:.0f} ms, longest task "
                                   f"meanwhile {got['longest']:.0f} ms")

        # Tab on through the last page's cards to the last one's Play, then Enter.
        browser.where = f"{width} px: the last card's Play, by the keyboard"
        figures[f"{width} px"] += f" (the last page at {time.monotonic() - began:.0f} s)"
        for _ in range(2 * size + 10):
            key("Tab", 9)
            if evaluate(f"document.activeElement.matches('#e{COUNT - 1} button.play')"):
                break
        else:
            raise RuntimeError(f"{width} px: Tab never reached the last card's Play (at {browser.where})")
        until(f"document.querySelector('#e{COUNT - 1} svg.plot') !== null", "the last card's plot", 30)
        got = evaluate(f"""(() => {{ const last = document.getElementById('e{COUNT - 1}').getBoundingClientRect(),
              before = document.getElementById('e{COUNT - 2}').getBoundingClientRect();
              return {{ height: document.documentElement.scrollHeight, top: last.top, bottom: last.bottom, before: before.top,
                        inView: last.bottom > 0 && last.top < innerHeight }}; }})()""")
        check(got["height"] < HEIGHT_LIMIT and got["inView"] and got["top"] > got["before"] - 1 and
              (width < 1137 and got["top"] > got["before"] or width >= 1137),
              f"{width} px: the last card at {got['top']:.0f} to {got['bottom']:.0f} px in the view, the one before at "
              f"{got['before']:.0f}, the page {got['height']} px high")
        key("Enter", 13, "\r")
        played = until("__played.length > 0 ? __played[0] : null", "the last card's sound", 60)
        check(played == wav, f"{width} px: the last card's Play gives {len(played)} samples, --wav {len(wav)}; "
                             f"{sum(1 for a, b in zip(played, wav) if a != b)} differ")

        # A card's address opens its page, the card in view.
        browser.where = f"{width} px: a card's address"
        evaluate("location.hash = '#e54321'")
        until("(() => { const c = document.getElementById('e54321'); if (!c) return false;"
              " const box = c.getBoundingClientRect(); return box.bottom > 0 && box.top < innerHeight; })()",
              "card 54321 in view after its address")

        if axe_path:
            browser.where = f"{width} px: axe-core"
            browser.send("Runtime.evaluate", session, expression=pathlib.Path(axe_path).read_text(encoding="utf-8"))
            found = evaluate("""axe.run(document).then((r) => r.violations.map((v) =>
                  [v.id, v.impact, v.nodes.map((n) => n.target.join(' ')).slice(0, 5)]))""", wait=True)
            check(found == [], f"{width} px: axe-core: {found}")
        figures[f"{width} px"] += f" ({time.monotonic() - began:.0f} s in all)"
    finally:
        browser.close()


def main():
    rng = random.Random(100_000)
    short = 16
    effects = [([rng.randint(0, 15) for _ in range(short)], [rng.randint(0, 31) for _ in range(short)],
                [tone(rng) for _ in range(short)]) for _ in range(COUNT - 1)]
    # The last one long enough to be rendered in several pieces when played.
    long = 700
    last = ([15 - f % 16 for f in range(long)], [f % 32 for f in range(long)], [tone(rng) for _ in range(long)])
    effects.append(last)
    effects_file(scratch / "many.fx", effects)
    effects_file(scratch / "last.fx", [last])
    page = scratch / "many.html"
    subprocess.run([str(cli), "-q", "--preview", str(page), str(scratch / "many.fx")], check=True, timeout=300)
    (scratch / "wav").mkdir()
    subprocess.run([str(cli), "-q", "--wav", str(scratch / "wav"), str(scratch / "last.fx")], check=True, timeout=120)
    data = (scratch / "wav" / "EFECTO0.wav").read_bytes()[44:]
    wav = list(struct.unpack(f"<{len(data) // 2}h", data))
    figures = {}
    for width in (390, 1280):
        try:
            visit(width, page, wav, figures)
        except (Timeout, RuntimeError, subprocess.TimeoutExpired) as failure:
            check(False, str(failure))
    for where, text in figures.items():
        print(f"{COUNT:,} effects at {where}: {text}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
