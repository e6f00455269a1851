#!/usr/bin/env bash
# The preview page in Debian's chromium, headless and cut off from the network.
# With scripts: the page's own script runs under its Content-Security-Policy (no
# violation is logged), the cards show in pages with controls above and below them,
# every effect has a card once over the pages (turned by the page's own Next), the names
# show as written, each card that plays has a play button and each silent one says
# "nothing to play", and the page asks the network for nothing. As written (what a viewer without scripts
# shows): the first cards whole
# (name, facts, plot, bytes) and a note that the sounds need scripts. A probe copy
# of the page (its policy taken out, a script of the test's own added) checks that
# the samples the page's script makes equal the WAV files of --wav exactly on every
# machine, that it rounds a sample half away from zero as chip.cpp does, that it escapes
# a mark's text, that the plots it draws equal the page's written ones, and that the
# cards it builds past the written 1,000 (scrolled to) equal the written cards of the
# same effects: facts, warnings, bytes and plot; that a long effect rendered a piece at a
# time, as Play renders it, gives the same samples; in a 1,280 px and a 390 px window, every
# plot label lies inside its plot and is drawn at 11 px or more.
# The pages come from the real fx2asm-cli --preview.
# Usage: browser.sh PATH-TO-FX2ASM-CLI   (FX_SOURCE: the source tree; FX_ARTIFACTS: where
# the screenshots go)
set -euo pipefail
cli=$1
src=${FX_SOURCE:?}
artifacts=${FX_ARTIFACTS:?}
python=/usr/bin/python3
[ -x "$python" ] || python=python3

# shellcheck source=../e2e/lib/common.sh
source "$src/tests/e2e/lib/common.sh" preview-browser
need_tools chromium
"$python" -c 'import PIL' 2>/dev/null || skip "python3-pil is not installed"
fail_logs+=("$tmp/chromium.log")
mkdir -p "$artifacts"

# browse USER_DATA_NAME ARGS...: one headless run on a fresh profile, ended after 120 s;
# a failure says why on standard error.
browse() {
  local name=$1 profile=$tmp/$1 status=0
  shift
  mkdir "$profile"
  local sandbox=()
  [ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
  timeout -k 10 120 chromium --headless --disable-gpu --disable-background-networking \
    --disable-component-update --disable-sync --no-first-run "${sandbox[@]}" \
    --enable-logging=stderr --v=0 \
    --user-data-dir="$profile" --host-resolver-rules="MAP * ~NOTFOUND" "$@" 2>"$profile.log" ||
    status=$?
  cat "$profile.log" >>"$tmp/chromium.log"
  case $status in
    0) return 0 ;;
    124|137) echo "chromium ($name) was still running after 120 s, so its time limit ended it" >&2 ;;
    *) echo "chromium ($name) ended with status $status" >&2 ;;
  esac
  return 1
}

# Effects with names that would break markup or the script's data if let through.
"$python" - "$tmp/hostile.fx" <<'PY'
import base64, sys
names = ["</script><script>alert(1)</script>", "<!--", "-->", "]]>", "\"'&amp;", "<b>bold</b>",
         "\\u003c/script>", "${x}`", "</SCRIPT >", "\r\n\t", "caf\u00e9 \u00bfs\u00ed?"]
out = ['<?xml version="1.0" encoding="utf-8"?>', "<FxFile>"]
for i, name in enumerate(names):
    text = name.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("\r", "&#13;")
    out.append(f"<Fx><Name>{text}</Name><Volumes>{base64.b64encode(bytes([15, 12])).decode()}</Volumes>"
               f"<Noises>{base64.b64encode(bytes([i % 32, 0])).decode()}</Noises>"
               f"<Frequencies><int>{100 + i}</int><int>{300 + i}</int></Frequencies></Fx>")
out.append("</FxFile>")
open(sys.argv[1], "w", encoding="utf-8").write("\n".join(out) + "\n")
PY

check_page() {  # check_page FIXTURE NAME OPTIONS...
  local fixture=$1 name=$2
  shift 2
  local page=$tmp/$name.html wavs=$tmp/$name.wav
  mkdir "$wavs"
  "$cli" --preview "$page" --wav "$wavs" "$@" "$fixture" 2>"$tmp/$name.cli.log" ||
    fail "$name: fx2asm-cli --preview failed: $(cat "$tmp/$name.cli.log")"
  browse "$name-dom" --log-net-log="$tmp/$name.net.json" --virtual-time-budget=5000 \
    --dump-dom "file://$page" >"$tmp/$name.dom.html" || fail "$name: chromium could not dump the DOM"
  # Without scripts headless chromium dumps no DOM and takes no screenshot: the page
  # as written is what such a viewer shows.
  browse "$name-shot" --window-size=1280,1300 --virtual-time-budget=3000 \
    --screenshot="$artifacts/preview-$name.png" "file://$page" >/dev/null ||
    fail "$name: chromium could not take the screenshot"
  browse "$name-narrow" --window-size=420,1300 --virtual-time-budget=3000 \
    --screenshot="$artifacts/preview-$name-narrow.png" "file://$page" >/dev/null ||
    fail "$name: chromium could not take the narrow screenshot"
  # The probe: the same page without its policy, and a script that asks the page's
  # script for every effect's samples and plot.
  "$python" - "$page" "$tmp/$name.probe.html" <<'PY'
import re, sys
page = open(sys.argv[1], encoding="utf-8").read()
page, policies = re.subn(r'<meta http-equiv="Content-Security-Policy"[^>]*>', "", page)
assert policies == 1, "no policy in the page"
# A mark's text with every character markup gives meaning to, which the model's own
# words never hold, for the script's escaping.
page, marked = re.subn(r'(\[\d+,")([^"]*)("\])', lambda m: m.group(1) + "x & <y> \\\"z\\\" 'w'" + m.group(3), page, count=1)
probe = """<script>
(async function () {
  const out = { samples: [] };
  // Headless chromium makes no window narrower than 500 px: a phone's 390 px is the
  // page's width there, in a window under the page's narrow width (700 px).
  if (location.hash === "#narrow") document.documentElement.style.width = "390px";
  out.window = innerWidth;
  // The page's script starts once the page is parsed.
  const ready = async () => { while (document.documentElement.dataset.cards !== "ready") await new Promise((r) => setTimeout(r, 20)); };
  await ready();
  // A long effect rendered a piece at a time, as Play renders it, gives the same samples.
  out.pieces = [];
  for (let i = 0; i < fxPreview.count; ++i) {
    const whole = fxPreview.samples(i);
    if (whole.length < 250 * 882) continue;
    const pieces = await fxPreview.samplesInPieces(i);
    out.pieces.push(pieces.length === whole.length && pieces.every((v, n) => v === whole[n]));
  }
  // The crafted mark's text, escaped in the plot's title as the page escapes text.
  out.escaped = null;
  const marks = JSON.parse(document.getElementById("fx-data").textContent).effects;
  for (let i = 0; i < marks.length; ++i) {
    if (marks[i].m.length > 0 && marks[i].m[0][1].startsWith("x & ")) {
      out.escaped = fxPreview.plot(i).includes(": x &amp; &lt;y&gt; &quot;z&quot; &#39;w&#39;</title>");
      out.marked = i;
      break;
    }
  }
  // Every page of cards, one after the other by the page's own Next at the foot: each
  // card once, in order (its id, heading, and play button or "nothing to play"). On the way,
  // cards the script builds equal the written cards of effects with the same data: in
  // twins.fx effect 1000 + k is effect k again (facts, warnings, bytes and plot, which is
  // drawn once the card is scrolled to); the written cards' plots equal the script's; and
  // the plots' labels as drawn: their smallest size and those past the plot's edges.
  const data = JSON.parse(document.getElementById("fx-data").textContent);
  out.pageSize = fxPreview.pageSize;
  out.navs = document.querySelectorAll("nav.pages").length;
  // Hovering the middle of the first plot names that frame's values.
  const first = document.querySelector("svg.plot");
  if (first) {
    const box = first.getBoundingClientRect();
    first.dispatchEvent(new MouseEvent("mousemove", { bubbles: true, clientX: box.left + box.width * 0.6,
                                                      clientY: box.top + box.height / 2 }));
    out.hover = document.querySelector(".tip.shown") ? document.querySelector(".tip").textContent : "";
  }
  out.cards = [];
  out.pageFaults = [];
  out.twins = 0;
  out.twinFaults = [];
  out.plots = {};
  out.smallest = Infinity;
  out.outside = [];
  const parts = ["p.facts", "ul.warnings", "p.silent", "pre", "svg.plot"];
  const text = (part, e) => e === null ? null : part === "svg.plot" ? e.outerHTML : e.textContent;
  const writtenParts = {};
  let drawing = true;
  const same = (a, b) => a.b === b.b && a.n === b.n && JSON.stringify(a.w) === JSON.stringify(b.w) &&
                         JSON.stringify(a.m) === JSON.stringify(b.m);
  for (let page = 0; page < fxPreview.pages; ++page) {
    if (page > 0) {
      const next = document.querySelectorAll("nav.pages")[1].querySelectorAll("button")[1];
      next.click();
      await ready();
      if (document.getElementById("page-top").value !== String(page)) out.pageFaults.push("page " + page + ": the chooser says " + document.getElementById("page-top").value);
      if (document.activeElement !== document.getElementById("page-top")) out.pageFaults.push("page " + page + ": the focus is on " + document.activeElement.outerHTML.slice(0, 80));
    }
    for (const card of document.querySelectorAll("main > article")) {
      const i = Number(card.id.slice(1));
      out.cards.push([i, card.querySelector("h2").textContent, card.querySelectorAll("button.play").length,
                      card.querySelectorAll("p.silent").length]);
      if (i < data.staticCards) {
        writtenParts[i] = parts.map((part) => text(part, card.querySelector(part)));
        const drawn = document.createElement("div");
        drawn.innerHTML = fxPreview.plot(i);
        // (but for the effect whose mark's text the probe changed)
        out.plots[i] = i === out.marked ? null : card.querySelector("svg.plot").outerHTML === drawn.firstChild.outerHTML;
        continue;
      }
      const k = i - data.staticCards;
      if (!(k in writtenParts) || !same(data.effects[i], data.effects[k])) continue;
      // Up to a second for its plot; once one is never drawn, the rest are not waited for.
      // (Scrolled to again meanwhile: the cards above it take their real heights as they are
      // laid out.)
      for (let t = 0; t < 50 && drawing && !card.querySelector("svg.plot"); ++t) {
        card.scrollIntoView();
        await new Promise((r) => setTimeout(r, 20));
      }
      if (!card.querySelector("svg.plot")) drawing = false;
      card.querySelector("details").open = true;
      await new Promise((r) => setTimeout(r, 0));
      parts.forEach((part, n) => {
        const a = text(part, card.querySelector(part));
        if (a !== writtenParts[k][n]) out.twinFaults.push(i + " " + part + ": " + String(a).slice(0, 200) + " / " + String(writtenParts[k][n]).slice(0, 200));
      });
      ++out.twins;
    }
    for (const label of document.querySelectorAll("svg.plot text")) {
      const svg = label.closest("svg.plot");
      const scale = svg.getBoundingClientRect().width / 600;
      out.smallest = Math.min(out.smallest, parseFloat(getComputedStyle(label).fontSize) * scale);
      const box = label.getBBox();
      if (box.x < 0 || box.x + box.width > 600) out.outside.push(label.textContent + " at " + box.x.toFixed(1) + " to " + (box.x + box.width).toFixed(1));
    }
  }
  // Rounding, half away from zero within 16 bits: [value, sample] as chip_test pins them.
  out.rounding = [[0.49, 0], [0.5, 1], [1.5, 2], [2.7, 3], [-0.49, 0], [-0.5, -1], [-2.5, -3],
                  [-2.7, -3], [40000, 32767], [-50000, -32768]]
    .filter(([value, sample]) => fxPreview.toSample(value) !== sample);
  for (let i = 0; i < fxPreview.count; ++i) {
    const s = fxPreview.samples(i);
    let text = "";
    const bytes = new Uint8Array(s.buffer);
    for (let j = 0; j < bytes.length; ++j) text += String.fromCharCode(bytes[j]);
    out.samples.push(btoa(text));
  }
  const pre = document.createElement("pre");
  pre.id = "probe";
  pre.textContent = JSON.stringify(out);
  document.body.append(pre);
})();
</script>"""
open(sys.argv[2] + ".marked", "w").write(str(marked))
open(sys.argv[2], "w", encoding="utf-8").write(page.replace("</body>", probe + "\n</body>"))
PY
  browse "$name-probe" --window-size=1280,1000 --virtual-time-budget=20000 --dump-dom "file://$tmp/$name.probe.html" \
    >"$tmp/$name.probe.dom" || fail "$name: chromium could not run the probe"
  # In a phone's width too, for the plots' labels.
  browse "$name-probe-narrow" --window-size=390,1000 --virtual-time-budget=20000 --dump-dom \
    "file://$tmp/$name.probe.html#narrow" >"$tmp/$name.probe-narrow.dom" || fail "$name: chromium could not run the narrow probe"
  "$python" - "$fixture" "$tmp/$name.dom.html" "$page" "$tmp/$name.net.json" \
    "$tmp/$name-dom.log" "$tmp/$name.probe.dom" "$wavs" "$artifacts/preview-$name.png" \
    "$artifacts/preview-$name-narrow.png" <<'PY' ||
import base64, html, json, os, re, struct, sys, xml.etree.ElementTree as ET
from html.parser import HTMLParser
from PIL import Image

fixture, dom, off, net, log, probe, wavs, shot, narrow = sys.argv[1:]
effects = [e for e in ET.parse(fixture).getroot()]
# The loader keeps characters up to U+00FF as bytes, which the page reads as Windows-1252;
# control characters show as blanks.
def shown(name):
    text = name.encode("latin-1").decode("cp1252", errors="replace")
    return "".join(" " if ord(c) < 0x20 or 0x7F <= ord(c) < 0xA0 else c for c in text)
names = [shown(e.findtext("Name") or "") for e in effects]
played = []
for effect in effects:
    tones = [int(i.text) for i in effect.iter("int")]
    played.append(next((n for n, t in enumerate(tones) if t % 256 == 255), len(tones)))

class Dom(HTMLParser):
    def __init__(self):
        super().__init__()
        self.count = {}
        self.headings = []
        self.in_h2 = False
        self.scripts = 0
    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        self.count[tag] = self.count.get(tag, 0) + 1
        if "class" in a:
            key = tag + "." + a["class"]
            self.count[key] = self.count.get(key, 0) + 1
        if tag == "h2":
            self.in_h2 = True
            self.headings.append("")
        if tag == "script" and a.get("type") != "application/json":
            self.scripts += 1
    def handle_endtag(self, tag):
        if tag == "h2":
            self.in_h2 = False
    def handle_data(self, data):
        if self.in_h2:
            self.headings[-1] += data

def parse(path):
    parser = Dom()
    parser.feed(open(path, encoding="utf-8").read())
    return parser

def expect(condition, message):
    if not condition:
        sys.exit(message)

found = re.search(r'<pre id="probe">([^<]*)</pre>', open(probe, encoding="utf-8").read())
expect(found, "the probe did not run")
result = json.loads(html.unescape(found.group(1)))
# The first page as the page shows it, and every card once over all the pages, in order.
on = parse(dom)
first_page = effects[:result["pageSize"]]
silent = sum(1 for p in played[:len(first_page)] if p == 0)
expect(on.count.get("article", 0) == len(first_page), f"{on.count.get('article', 0)} cards on the first page for {len(effects)} effects")
expect(on.count.get("button.play", 0) == len(first_page) - silent, f"{on.count.get('button.play', 0)} play buttons")
expect(on.count.get("p.silent", 0) == silent, f"{on.count.get('p.silent', 0)} 'nothing to play' for {silent}")
expect(on.count.get("nav.pages", 0) == result["navs"] == (2 if len(effects) > len(first_page) else 0),
       f"{on.count.get('nav.pages', 0)} page controls for {len(effects)} effects")
expect([c[0] for c in result["cards"]] == list(range(len(effects))),
       f"the pages show the cards {[c[0] for c in result['cards']][:10]}... ({len(result['cards'])} of {len(effects)})")
expect(result["pageFaults"] == [], f"paging: {result['pageFaults'][:5]}")
for (i, heading, buttons, nothing), name, p in zip(result["cards"], names, played):
    expect(heading.endswith(" " + name), f"card {i}: heading {heading!r} does not show the name {name!r}")
    expect((buttons, nothing) == ((0, 1) if p == 0 else (1, 0)),
           f"card {i}: {buttons} play buttons and {nothing} 'nothing to play' for {p} frames played")
expect(on.count.get("p.needs-scripts", 0) == 0, "the note that sounds need scripts stays with scripts on")
expect(on.scripts == 1, f"{on.scripts} scripts in the page")
title = re.search(r"<h1>([^<]*)</h1>", open(dom, encoding="utf-8").read())
expect(title and html.unescape(title.group(1)) == os.path.basename(fixture),
       f"the title {title and title.group(1)!r} is not the file's name")
for heading, name in zip(on.headings, names):
    expect(heading.endswith(" " + name), f"heading {heading!r} does not show the name {name!r}")
expect(on.count.get("audio", 0) == 0, "an audio element")
text = open(log, errors="replace").read()
expect("Content Security Policy" not in text and "Uncaught" not in text,
       "the page's script was refused or failed: " +
       "\n".join(l for l in text.splitlines() if "Security Policy" in l or "Uncaught" in l)[:2000])

offline = parse(off)
# The first 1,000 cards are written whole; the script builds the rest.
written = min(len(effects), 1000)
expect(offline.count.get("article", 0) == written, "cards missing without scripts")
expect(offline.count.get("svg.plot", 0) == written, "plots missing without scripts")
expect(offline.count.get("pre", 0) == written, "bytes missing without scripts")
expect(offline.count.get("p.needs-scripts", 0) == 1, "no note that the sounds need scripts")
for heading, name in zip(offline.headings, names):
    expect(heading.endswith(" " + name), f"without scripts, heading {heading!r} is not {name!r}")

# Requests that a document made (the browser's own carry no origin).
events = json.load(open(net))
types = {v: k for k, v in events["constants"]["logEventTypes"].items()}
for event in events["events"]:
    params = event.get("params", {})
    if types.get(event["type"]) == "URL_REQUEST_START_JOB" and "url" in params:
        if params.get("initiator") != "not an origin":
            sys.exit(f"the page fetched {params['url']}")

expect(len(result["plots"]) == min(len(effects), 1000) and False not in result["plots"].values(),
       f"the script's plots differ from the page's: {[i for i, p in result['plots'].items() if p is False][:20]} "
       f"({len(result['plots'])} written plots compared)")
expect(result["twinFaults"] == [], f"cards the script built differ from the written ones: {result['twinFaults'][:5]}")
expect(os.path.basename(fixture) != "twins.fx" or result["twins"] >= 90,
       f"{result['twins']} script-built cards compared with their written twins")
expect(open(probe.replace(".probe.dom", ".probe.html.marked")).read() == "0" or result["escaped"],
       f"a mark's text is not escaped in the script's plot (found: {result['escaped']})")
expect(all(result["pieces"]) and (os.path.basename(fixture) != "twins.fx" or result["pieces"]),
       f"sounds rendered a piece at a time differ from those rendered at once: {result['pieces']}")
expect(result["rounding"] == [], f"the script rounds these [value, sample] otherwise: {result['rounding']}")
expect(not result.get("hover") is None and re.match(r"frame \d+ \u00b7 [\d.]+ s \u00b7 volume \d+ \u00b7 [\d,.]+ Hz [A-G]#?-?\d+ \(tone \d+\)", result.get("hover") or ""),
       f"hovering a plot shows {result.get('hover')!r}")
expect(result["smallest"] is None or result["smallest"] >= 11,
       f"a plot label of {result['smallest']} px in a 1280 px window")
found = re.search(r'<pre id="probe">([^<]*)</pre>', open(probe.replace(".probe.dom", ".probe-narrow.dom"), encoding="utf-8").read())
expect(found, "the narrow probe did not run")
narrow_result = json.loads(html.unescape(found.group(1)))
expect(narrow_result["window"] <= 700, f"the narrow probe ran in a {narrow_result['window']} px window")
expect(narrow_result["smallest"] is None or narrow_result["smallest"] >= 11,
       f"a plot label of {narrow_result['smallest']} px in a 390 px window")
for width, measured in (("1280", result), ("390", narrow_result)):
    expect(measured["outside"] == [], f"plot labels past the plot's edge at {width} px: {measured['outside'][:5]}")
for i, encoded in enumerate(result["samples"]):
    mine = base64.b64decode(encoded)
    path = os.path.join(wavs, f"EFECTO{i}.wav")
    if played[i] == 0:
        expect(not mine and not os.path.exists(path), f"effect {i}: a sound for nothing to play")
        continue
    wav = open(path, "rb").read()[44:]
    expect(len(mine) == len(wav) == played[i] * 882 * 2,
           f"effect {i}: {len(mine) // 2} samples in the page, {len(wav) // 2} in {path}")
    a = struct.unpack(f"<{len(mine) // 2}h", mine)
    b = struct.unpack(f"<{len(wav) // 2}h", wav)
    diff = [abs(x - y) for x, y in zip(a, b)]
    if any(diff):
        expect(False, f"effect {i}: the page's samples differ from --wav in {sum(1 for d in diff if d)} "
               f"samples, by up to {max(diff)}, first at {next(n for n, d in enumerate(diff) if d)}")

for path in (shot, narrow):
    image = Image.open(path).convert("RGB")
    small = image.resize((image.width // 4, image.height // 4))
    colours = small.getcolors(1 << 20)
    top = max(colours)[0] / (small.width * small.height)
    expect(len(colours) >= 50 and top <= 0.9, f"{path}: looks blank ({len(colours)} colours)")
print(f"{len(effects)} effects; the page's samples equal --wav; plots equal; smallest plot label "
      f"{result['smallest']:.1f} px at 1280 px, {narrow_result['smallest']:.1f} px at 390 px; every label inside its plot")
PY
    fail "$name: the page in the browser"
}

# A damaged file converted with --keep-going: the banner says where, the totals
# what they count.
printf '<?xml version="1.0"?>\n<FxFile><Fx><Name>Uno</Name><Volumes>Dw==</Volumes>\n<Frequencies><int>300</int></Frequencies></Fx>\n<Fx><Name>Dos</Name></Nope>\n' >"$tmp/cut.fx"
"$cli" --keep-going --preview "$tmp/cut.html" "$tmp/cut.fx" 2>"$tmp/cut.log" ||
  fail "--keep-going --preview of a damaged file: $(cat "$tmp/cut.log")"
grep -q '<div class="damage" role="alert"><strong>The file is damaged</strong> at .*cut.fx:4:23: mismatched tag\. ' "$tmp/cut.html" &&
  grep -q 'as far as it was read' "$tmp/cut.html" || fail "no damage banner in $(cat "$tmp/cut.html")"

# 1,100 effects, effect 1000 + k the same as effect k: the script builds the cards past
# the written 1,000, which must equal their written twins; then one of 2,000 frames.
"$python" - "$tmp/twins.fx" <<'PY'
import base64, sys
out = ['<?xml version="1.0" encoding="utf-8"?>', "<FxFile>"]
for i in range(1100):
    k = i % 1000
    frames = 2 + k % 5
    volumes = bytes((k + f) % 17 for f in range(frames))
    noises = bytes((k * 3 + f) % 40 for f in range(frames))
    tones = [255 if k % 7 == 3 and f == 1 else (k * 37 + f * 101) % 4200 for f in range(frames)]
    out.append(f"<Fx><Name>Twin {k} &amp; co</Name><Volumes>{base64.b64encode(volumes).decode()}</Volumes>"
               f"<Noises>{base64.b64encode(noises).decode()}</Noises><Frequencies>" +
               "".join(f"<int>{t}</int>" for t in tones) + "</Frequencies></Fx>")
# And a long one, which Play renders a piece at a time.
long = 2000
out.append(f"<Fx><Name>Long</Name><Volumes>{base64.b64encode(bytes(15 - f % 16 for f in range(long))).decode()}</Volumes>"
           f"<Noises>{base64.b64encode(bytes(f % 32 for f in range(long))).decode()}</Noises><Frequencies>" +
           "".join(f"<int>{t - (t % 256 == 255)}</int>" for t in ((f * 7) % 4000 + 1 for f in range(long))) +
           "</Frequencies></Fx>")
out.append("</FxFile>")
open(sys.argv[1], "w", encoding="utf-8").write("\n".join(out) + "\n")
PY
check_page "$tmp/twins.fx" twins

check_page "$src/examples/demo.fx" demo
check_page "$src/tests/fixtures/preview/varied.fx" varied-msx --machine msx
check_page "$src/tests/fixtures/preview/varied.fx" varied-spectrum --machine spectrum
check_page "$src/tests/fixtures/preview/varied.fx" varied-cpc --no-noise --machine cpc
hostile_name='<b onload=x>"q" &amp; '"'"'s <!--.fx'
cp "$tmp/hostile.fx" "$tmp/$hostile_name"
check_page "$tmp/$hostile_name" hostile --machine cpc
echo "ok: the pages render; screenshots in $artifacts"
