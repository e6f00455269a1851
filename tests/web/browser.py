"""Drives the web page in headless chromium over the DevTools protocol (the pipe form,
so no port is opened) and compares what it gives with fx2asm-cli.
Usage: browser.py FX2ASM_CLI SITE SCRATCH ARTIFACTS INPUT...
FX_WEB_DEADLINE: seconds any one reply or event may take once the page is loaded."""
import base64
import json
import os
import pathlib
import shlex
import shutil
import struct
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cdp import Chromium, Timeout  # noqa: E402

cli, site, scratch, artifacts = (pathlib.Path(a).resolve() for a in sys.argv[1:5])
inputs = [pathlib.Path(a).resolve() for a in sys.argv[5:]]

# Form controls to set, and the arguments they stand for on the command line (in the
# form's order).
CASES = [
    ({}, []),
    ({"format": "c", "label-prefix": "SFX"}, ["--format", "c", "--label-prefix", "SFX"]),
    ({"format": "h", "table": "sounds"}, ["--format", "h", "--table", "sounds"]),
    ({"format": "bin", "org": "0x8000"}, ["--format", "bin", "--org", "0x8000"]),
    ({"format": "bin", "table": "fx_table", "noise": "--no-noise"},
     ["--format", "bin", "--table", "fx_table", "--no-noise"]),
    ({"syntax": "sdas", "hex": "0x"}, ["--syntax", "sdas", "--hex", "0x"]),
    ({"hex": "h", "label-colon": "none", "eol": "lf", "comments": "utf8"},
     ["--comments", "utf8", "--eol", "lf", "--hex", "h", "--label-colon", "none"]),
    ({"directive": "DEFB", "comments": "ascii", "hex": "hash"},
     ["--comments", "ascii", "--hex", "hash", "--directive", "DEFB"]),
    ({"player": True, "machine": "msx", "channel": "ab"},
     ["--machine", "msx", "--channel", "ab", "--player"]),
    ({"player": True, "machine": "spectrum", "player-ram": "0xC000", "syntax": "sdas"},
     ["--syntax", "sdas", "--machine", "spectrum", "--player-ram", "0xC000", "--player"]),
    ({"strict": True, "keep-going": True}, ["--strict", "--keep-going"]),
    # A usage error: the command line's words, nothing written.
    ({"format": "bin", "org": "0x10000"}, ["--format", "bin", "--org", "0x10000"]),
    # Fields that do not apply are left out: the machine without the player (the preview
    # still plays at its clock), the label colon in bin.
    ({"machine": "spectrum", "quiet": True}, ["--quiet"]),
    ({"format": "bin", "label-colon": "none", "channel": "ab"}, ["--format", "bin"]),
]
# The damaged and odd files are compared with the first cases only.
FEW = 2
# The preview frame's sounds against --wav: input, form controls, the preview's options.
# The last is what the frame's page says of the chip, to know it is that preview's.
# (A file chosen again is not a change: the same file in a row is converted by the button.)
SOUNDS = [
    ("varied.fx", {"machine": "spectrum", "noise": "--no-noise"}, ["--machine", "spectrum", "--no-noise"],
     "without noise · ZX Spectrum 128 chip"),
    ("varied.fx", {"machine": "cpc"}, ["--machine", "cpc"], "with noise · Amstrad CPC chip"),
    ("demo.fx", {}, [], "with noise · MSX chip"),
    # A bank whose tone is off in some frames and noise on at period 0 in others.
    ("mixer.afb", {"machine": "spectrum"}, ["--machine", "spectrum"], "with noise · ZX Spectrum 128 chip"),
]


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print("FAIL:", message, file=sys.stderr)


def main():
    browser = Chromium(scratch / "profile", scratch / "chromium.log")
    try:
        return drive(browser)
    except (Timeout, RuntimeError) as failure:
        print(f"FAIL: {failure}", file=sys.stderr)
        return 1
    except subprocess.TimeoutExpired as failure:
        print(f"FAIL: {failure} (at {browser.where})", file=sys.stderr)
        return 1
    finally:
        browser.close()


def drive(browser):
    session = browser.open_tab()

    def evaluate(expression, wait=False):
        return browser.evaluate(session, expression, wait)

    downloads = scratch / "downloads"
    downloads.mkdir()
    browser.send("Browser.setDownloadBehavior", behavior="allowAndName",
                 downloadPath=str(downloads), eventsEnabled=True)
    browser.send("Network.enable", session)
    browser.send("Page.enable", session)
    browser.send("Runtime.enable", session)
    browser.send("Log.enable", session)
    # The blob behind each object address the page makes, for reading the Download
    # link's bytes: the page's policy lets no fetch() read a blob: address.
    browser.send("Page.addScriptToEvaluateOnNewDocument", session, source="""(() => {
        const made = new Map(), create = URL.createObjectURL;
        URL.createObjectURL = (object) => { const url = create(object); made.set(url, object); return url; };
        window.fxTestBlob = (url) => made.get(url); })()""")
    browser.where = "loading the page"
    browser.send("Page.navigate", session, url=(site / "index.html").as_uri())
    browser.wait_event("Page.loadEventFired", browser.REPLY)
    # Seconds any one later reply or event may take (short in the test of the deadlines).
    browser.REPLY = float(os.environ.get("FX_WEB_DEADLINE", browser.REPLY))
    loaded = len(browser.requests)

    # Every control has a label, and none is out of the keyboard's reach.
    unlabelled = evaluate("""[...document.querySelectorAll('input, select, button')]
        .filter((e) => !(e.labels && e.labels.length) && !e.textContent.trim()
                       && !e.getAttribute('aria-label') || e.tabIndex < 0).map((e) => e.id)""")
    check(unlabelled == [], f"controls without a label or out of tab order: {unlabelled}")

    # axe-core's script, read when first needed (the test of the deadlines never gets there).
    axe_sources = []

    def axe(where, context=None):
        """No violation axe-core finds in the page (its frame checked on its own, since axe
        would speak to it by messages the frame's origin refuses), or in the frame of script
        `context`."""
        extra = {"contextId": context} if context is not None else {}
        if not axe_sources:
            axe_sources.append(pathlib.Path(os.environ["FX_AXE"]).read_text(encoding="utf-8"))
        browser.send("Runtime.evaluate", session, expression=axe_sources[0], **extra)
        result = browser.send("Runtime.evaluate", session, awaitPromise=True, returnByValue=True, **extra,
                              expression="axe.run(document, { iframes: false }).then((r) => r.violations.map((v) =>"
                                         " [v.id, v.impact, v.nodes.map((n) => n.target.join(' ')).slice(0, 5)]))")
        found = result.get("result", {}).get("value")
        check(found == [], f"axe-core in {where}: {found if found is not None else result}")

    axe("the empty page")


    def convert(path, controls, first):
        evaluate("window.fxResult = null")
        # Every control back to its default, then the case's values.
        evaluate("""for (const e of document.querySelectorAll('[data-option], [data-flag]'))
                      if (e.type === 'checkbox') e.checked = false; else e.value = '';""")
        for control, value in controls.items():
            if value is True:
                evaluate(f"document.getElementById({json.dumps(control)}).checked = true")
            else:
                evaluate(f"document.getElementById({json.dumps(control)}).value = {json.dumps(value)}")
        if first:
            # Asked afresh: a whole-tree DOM.getDocument makes earlier node ids stale.
            document = browser.send("DOM.getDocument", session)["root"]["nodeId"]
            file_input = browser.send("DOM.querySelector", session, nodeId=document, selector="#file")["nodeId"]
            browser.send("DOM.setFileInputFiles", session, nodeId=file_input, files=[str(path)])
        else:
            evaluate("document.getElementById('form').requestSubmit()")
        return evaluate("""new Promise((done) => { const look = () => window.fxResult
              ? done({ status: window.fxResult.status, messages: window.fxResult.messages,
                       name: window.fxResult.name,
                       command: document.getElementById('command').textContent })
              : setTimeout(look, 10); look(); })""", wait=True)

    def saved():
        """The Download link's name and bytes, read from its blob in the page."""
        got = evaluate("""(async () => {
              const link = document.getElementById('download'), blob = window.fxTestBlob(link.href);
              if (!blob) return { name: link.download, data: null };
              const bytes = new Uint8Array(await blob.arrayBuffer());
              let text = '';
              for (let i = 0; i < bytes.length; i += 32768)
                text += String.fromCharCode.apply(null, bytes.subarray(i, i + 32768));
              return { name: link.download, data: btoa(text) }; })()""", wait=True)
        if got["data"] is None:
            raise RuntimeError(f"the Download link names no blob the page made (at {browser.where})")
        return got["name"], base64.b64decode(got["data"])

    def download():
        """The name and bytes of a real download by a click on the link."""
        evaluate("document.getElementById('download').click()")
        begun = browser.wait_event("Browser.downloadWillBegin", browser.REPLY)["params"]
        progress = browser.wait_event("Browser.downloadProgress", browser.REPLY,
                                      lambda p: p["guid"] == begun["guid"] and p["state"] != "inProgress")
        progress = progress["params"]
        check(progress["state"] == "completed", f"download {begun['suggestedFilename']}: {progress['state']}")
        return begun["suggestedFilename"], (downloads / begun["guid"]).read_bytes()

    runs = []
    # One real download (the first output); the other cases read the link's blob, so
    # that none depends on how many downloads chromium lets one page make.
    downloaded = False

    def against_cli(path, controls, args, first):
        """The page's conversion of `path` with the case's controls against fx2asm-cli's."""
        nonlocal downloaded
        what = f"{path.name!r} {' '.join(args) or '(defaults)'}"
        browser.where = f"{what}: the conversion"
        shown = convert(path, controls, first)
        browser.where = f"{what}: the comparison"
        runs.append(what)
        # The command line the page shows is the one the case stands for (a name that
        # would read as an option given as ./NAME).
        given = "./" + path.name if path.name.startswith("-") else path.name
        check(shown["command"] == shlex.join(["fx2asm-cli", *args, given]),
              f"{what}: the page shows {shown['command']!r}")
        # That command line, run in a folder holding the file.
        work = scratch / f"run{len(runs)}"
        work.mkdir()
        if path.is_dir():
            (work / path.name).mkdir()
        else:
            shutil.copy(path, work / path.name)
        env = dict(os.environ, PATH=f"{cli.parent}:{os.environ['PATH']}")
        ran = subprocess.run(["bash", "-c", shown["command"]], cwd=work, env=env,
                             capture_output=True, timeout=120)
        made = [p for p in work.iterdir() if p.name != path.name]
        check(ran.returncode == shown["status"],
              f"{what}: status {shown['status']} in the page, {ran.returncode} from fx2asm-cli")
        check(ran.stderr.decode() == shown["messages"],
              f"{what}: messages differ:\n page: {shown['messages']!r}\n cli:  {ran.stderr.decode()!r}")
        if not made:
            check(shown["name"] is None, f"{what}: the page has {shown['name']}, fx2asm-cli wrote nothing")
            return
        check(len(made) == 1 and shown["name"] == made[0].name,
              f"{what}: the page has {shown['name']}, fx2asm-cli wrote {[p.name for p in made]}")
        if shown["name"] is None:
            return
        browser.where = f"{what}: the link's bytes"
        name, data = saved()
        check(name == made[0].name, f"{what}: the link names {name!r}, fx2asm-cli wrote {made[0].name!r}")
        check(data == made[0].read_bytes(), f"{what}: the link's bytes differ from fx2asm-cli's")
        if not downloaded:
            downloaded = True
            browser.where = f"{what}: the download"
            name, data = download()
            # A real download's name has a line end as '_', as chromium writes it.
            check(name in (made[0].name, made[0].name.replace("\n", "_")),
                  f"{what}: downloaded as {name!r}, fx2asm-cli wrote {made[0].name!r}")
            check(data == made[0].read_bytes(), f"{what}: the downloaded bytes differ from fx2asm-cli's")

    for path in inputs:
        # Damaged files, odd names and folders are compared with the first cases only.
        odd = (path.suffix != ".fx" or path.is_dir() or path.name.startswith("-") or "\n" in path.name
               or path.name in ("empty.fx", "no-root.fx", "cut.fx"))
        for number, (controls, args) in enumerate(CASES[:FEW] if odd else CASES):
            against_cli(path, controls, args, number == 0)

    # Each field is marked as not applying exactly when fx2asm-cli, given it with the
    # others' values, says where it applies; the reason shown is its words.
    demo = next(p for p in inputs if p.name == "demo.fx")
    env = dict(os.environ, PATH=f"{cli.parent}:{os.environ['PATH']}")
    browser.where = "the fields' marks"
    for controls in ({}, {"format": "c"}, {"format": "h"}, {"format": "bin"}, {"syntax": "sdas"},
                     {"player": True, "machine": "cpc"}):
        convert(demo, controls, False)
        marks = evaluate("window.fxResult.fields.map((f) => [f.id, f.args, f.off,"
                         " document.getElementById(f.id).disabled,"
                         " document.getElementById('why-' + f.id).textContent])")
        others = [a for c, v in controls.items() for a in (["--player"] if v is True else [f"--{c}", v])]
        for field, args, off, disabled, why in marks:
            if field in controls:
                continue
            ran = subprocess.run(["fx2asm-cli", *others, *args, "-o", os.devnull, str(demo)],
                                 env=env, capture_output=True, timeout=120)
            said = ran.stderr.decode()
            applies = not (ran.returncode == 2 and f"error: {args[0]} " in said and " appl" in said)
            what = f"{field} with {others or 'the defaults'}"
            check((off is None) == applies, f"{what}: the page marks it {off!r}, fx2asm-cli says {said!r}")
            check(off is None or off in said, f"{what}: the page's reason {off!r} is not fx2asm-cli's {said!r}")
            check(disabled == (off is not None and field != "machine"), f"{what}: disabled is {disabled}")
            check((why == "") == (off is None), f"{what}: the reason shown is {why!r}")

    # The help text is fx2asm-cli's own.
    helped = subprocess.run([str(cli), "--help"], capture_output=True, timeout=120).stdout.decode()
    check(evaluate("document.getElementById('help-text').textContent") == helped,
          "the page's help is not fx2asm-cli --help")

    # A file changed on disk and chosen again is read again.
    changed = scratch / "changed" / "changed.fx"
    changed.parent.mkdir()
    for source in ("demo.fx", "varied.fx"):
        shutil.copy(next(p for p in inputs if p.name == source), changed)
        against_cli(changed, {}, [], True)
    count = len(runs)
    check(downloaded, "no case made a download")

    # The example with the defaults, for the preview frame and the screenshots.
    browser.where = "demo.fx (defaults): the preview frame"
    convert(next(p for p in inputs if p.name == "demo.fx"), {}, True)
    cards = evaluate("""new Promise((done) => { const look = () => {
          const frame = document.getElementById('preview');
          frame.srcdoc.includes('<svg') ? done(frame.srcdoc.length) : setTimeout(look, 20); };
        look(); })""", wait=True)
    check(cards > 0, "no preview page in the frame")
    # Its own script runs there: the cards that play get their play buttons.
    time.sleep(0.5)
    root = browser.send("DOM.getDocument", session, depth=-1, pierce=True)["root"]

    def frame_document(node):
        if node.get("nodeName") == "IFRAME" and "contentDocument" in node:
            return node["contentDocument"]["nodeId"]
        for child in node.get("children", []):
            found = frame_document(child)
            if found:
                return found
        return None

    inner = frame_document(root)
    buttons = browser.send("DOM.querySelectorAll", session, nodeId=inner, selector="button")["nodeIds"] if inner else []
    check(len(buttons) > 0, "the preview's script made no play button in the frame")
    axe("the page after a conversion")

    # The sounds the preview frame's script makes, sample for sample against --wav.
    def frame_evaluate(expression):
        """The value of `expression` in the preview frame's newest document, once not null."""
        deadline = time.monotonic() + browser.REPLY
        while time.monotonic() < deadline:
            frames = browser.send("Page.getFrameTree", session)["frameTree"].get("childFrames", [])
            context = browser.contexts.get(frames[0]["frame"]["id"]) if frames else None
            if context is not None:
                try:
                    result = browser.send("Runtime.evaluate", session, expression=expression,
                                          contextId=context, returnByValue=True)
                except RuntimeError:  # that document has just gone
                    result = {}
                value = result.get("result", {}).get("value")
                if "exceptionDetails" not in result and value is not None:
                    return value
            time.sleep(0.02)
        raise Timeout(f"the preview frame gave nothing within {browser.REPLY} s "
                      f"(at {browser.where}) for {expression}")

    frame_evaluate("typeof fxPreview === 'undefined' ? null : true")
    frames = browser.send("Page.getFrameTree", session)["frameTree"].get("childFrames", [])
    axe("the preview frame", browser.contexts.get(frames[0]["frame"]["id"]))

    last = next(p for p in inputs if p.name == "demo.fx")
    for file, controls, options, chip in SOUNDS:
        path = next(p for p in inputs if p.name == file)
        what = f"{file} {' '.join(options) or '(defaults)'}"
        browser.where = f"{what}: the preview frame's sounds"
        convert(path, controls, path != last)
        last = path
        sounds = frame_evaluate("""typeof fxPreview === 'undefined'
              || !document.querySelector('header').textContent.includes(""" + json.dumps(chip) + """) ? null
            : Array.from({ length: fxPreview.count }, (_, i) => {
                const bytes = new Uint8Array(fxPreview.samples(i).buffer);
                let text = '';
                for (let j = 0; j < bytes.length; ++j) text += String.fromCharCode(bytes[j]);
                return btoa(text); })""")
        wavs = scratch / f"wav-{len(list(scratch.glob('wav-*')))}"
        wavs.mkdir()
        ran = subprocess.run([str(cli), "--wav", str(wavs), *options, str(path)], capture_output=True,
                             timeout=120)
        check(ran.returncode == 0, f"{what}: fx2asm-cli --wav: {ran.stderr.decode()}")
        files = sorted(wavs.iterdir())
        played = [base64.b64decode(s) for s in sounds if s]
        check(len(played) == len(files) and len(sounds) > 0,
              f"{what}: {len(played)} sounds in the page, {len(files)} WAV files")
        worst = 0
        for i, encoded in enumerate(sounds):
            wav = wavs / f"EFECTO{i}.wav"
            mine = base64.b64decode(encoded)
            if not mine:
                check(not wav.exists(), f"{what}: effect {i} is silent in the page, not in {wav.name}")
                continue
            theirs = wav.read_bytes()[44:] if wav.exists() else b""
            if len(mine) != len(theirs):
                check(False, f"{what}: effect {i}: {len(mine) // 2} samples in the page, {len(theirs) // 2} in {wav.name}")
                continue
            a = struct.unpack(f"<{len(mine) // 2}h", mine)
            b = struct.unpack(f"<{len(theirs) // 2}h", theirs)
            worst = max([worst, *(abs(x - y) for x, y in zip(a, b))])
        check(worst == 0, f"{what}: the page's sounds differ from --wav by up to {worst}")
        print(f"{what}: {len(played)} sounds equal --wav")

    # At 400 px, where the form fills more than the window, choosing a file brings the
    # status into view, and message lines wrap.
    browser.send("Emulation.setDeviceMetricsOverride", session, width=400, height=800,
                 deviceScaleFactor=1, mobile=False)
    evaluate("window.scrollTo(0, 0)")
    convert(next(p for p in inputs if p.name == "demo.fx"), {}, True)
    seen = evaluate("""(() => { const b = document.getElementById('status').getBoundingClientRect();
        const m = document.getElementById('messages');
        return [b.top, b.bottom, innerHeight, m.scrollWidth - m.clientWidth, m.textContent.length]; })()""")
    check(-1 <= seen[0] and seen[1] <= seen[2], f"at 400 px the status is at {seen[:2]} after choosing a file")
    check(seen[3] <= 0 and seen[4] > 40, f"at 400 px the messages scroll sideways by {seen[3]} pixels")

    # Wide and narrow: two columns, then one.
    for name, width in (("wide", 1280), ("narrow", 420)):
        browser.where = f"the {name} screenshot"
        browser.send("Emulation.setDeviceMetricsOverride", session, width=width, height=1400,
                     deviceScaleFactor=1, mobile=False)
        time.sleep(0.3)
        left = evaluate("[document.getElementById('form').getBoundingClientRect().left,"
                        " document.querySelector('section').getBoundingClientRect().left]")
        check((left[0] == left[1]) == (name == "narrow"), f"{name}: the columns start at {left}")
        wide = evaluate("document.documentElement.scrollWidth - document.documentElement.clientWidth")
        check(wide <= 0, f"{name}: the page is {wide} pixels wider than the window")
        shot = browser.send("Page.captureScreenshot", session, format="png")["data"]
        (artifacts / f"web-{name}.png").write_bytes(base64.b64decode(shot))

    # No request after loading (the worker comes from a blob, the downloads are blobs).
    late = [url for url in browser.requests[loaded:] if not url.startswith(("blob:", "data:"))]
    check(late == [], f"requests after loading: {late[:5]}")
    # Nothing the page, its worker or the preview frame ran was refused by a policy.
    check(browser.refusals == [], f"refused by a Content-Security-Policy: {browser.refusals[:3]}")
    print(f"{count} conversions compared")
    return 1 if failures else 0


sys.exit(main())
