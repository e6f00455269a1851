#!/usr/bin/env bash
# The preview page in Debian's chromium, headless and cut off from the network: it
# renders (a screenshot that is not blank, kept under the build tree), its DOM holds
# one card, one SVG plot and one audio element per effect, the names show as
# written, the page itself asks the network for nothing, and the browser plays
# every sound for as long as the effect lasts.
# The page comes from the real fx2asm-cli --preview.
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

browse() {  # browse USER_DATA_NAME ARGS... : one headless run on a fresh profile
  local profile=$tmp/$1
  shift
  mkdir "$profile"
  local sandbox=()
  [ "$(id -u)" = 0 ] && sandbox=(--no-sandbox)
  timeout 120 chromium --headless --disable-gpu --disable-background-networking \
    --disable-component-update --disable-sync --no-first-run "${sandbox[@]}" \
    --user-data-dir="$profile" --host-resolver-rules="MAP * ~NOTFOUND" "$@" 2>>"$tmp/chromium.log"
}

check_page() {  # check_page FIXTURE NAME OPTIONS...
  local fixture=$1 name=$2
  shift 2
  local page=$tmp/$name.html
  "$cli" --preview "$page" "$@" "$fixture" 2>"$tmp/$name.cli.log" ||
    fail "$name: fx2asm-cli --preview failed: $(cat "$tmp/$name.cli.log")"
  browse "$name-dom" --log-net-log="$tmp/$name.net.json" --dump-dom "file://$page" \
    >"$tmp/$name.dom.html" || fail "$name: chromium could not dump the DOM"
  browse "$name-shot" --window-size=1100,1300 --virtual-time-budget=3000 \
    --screenshot="$artifacts/preview-$name.png" "file://$page" >/dev/null ||
    fail "$name: chromium could not take the screenshot"
  browse "$name-narrow" --window-size=420,1300 --virtual-time-budget=3000 \
    --screenshot="$artifacts/preview-$name-narrow.png" "file://$page" >/dev/null ||
    fail "$name: chromium could not take the narrow screenshot"
  "$python" - "$fixture" "$tmp/$name.dom.html" "$tmp/$name.net.json" \
    "$artifacts/preview-$name.png" "$artifacts/preview-$name-narrow.png" \
    "$tmp/$name.probe.html" <<'PY' ||
import json, re, sys, xml.etree.ElementTree as ET
from html.parser import HTMLParser
from PIL import Image

fixture, dom, net, shot, narrow, probe = sys.argv[1:]
effects = [e for e in ET.parse(fixture).getroot()]
# The loader keeps characters up to U+00FF as bytes, which the page reads as Windows-1252.
names = [(e.findtext("Name") or "").encode("latin-1").decode("cp1252") for e in effects]

class Dom(HTMLParser):
    def __init__(self):
        super().__init__()
        self.count = {}
        self.headings = []
        self.in_h2 = False
    def handle_starttag(self, tag, attrs):
        self.count[tag] = self.count.get(tag, 0) + 1
        if tag == "audio" and "controls" not in dict(attrs):
            sys.exit("an audio element without controls")
        if tag == "audio" and not dict(attrs).get("src", "").startswith("data:audio/wav;base64,"):
            sys.exit("an audio element without a WAV data URI")
        if tag == "h2":
            self.in_h2 = True
            self.headings.append("")
    def handle_endtag(self, tag):
        if tag == "h2":
            self.in_h2 = False
    def handle_data(self, data):
        if self.in_h2:
            self.headings[-1] += data

parser = Dom()
parser.feed(open(dom, encoding="utf-8").read())
for tag in ("article", "svg", "audio"):
    if parser.count.get(tag, 0) != len(effects):
        sys.exit(f"{parser.count.get(tag, 0)} <{tag}> elements for {len(effects)} effects")
if parser.count.get("script", 0):
    sys.exit("the page holds a script")
for heading, name in zip(parser.headings, names):
    if not heading.endswith(" " + name):
        sys.exit(f"heading {heading!r} does not show the name {name!r}")

# Requests that a document made (the browser's own carry no origin).
log = json.load(open(net))
types = {v: k for k, v in log["constants"]["logEventTypes"].items()}
for event in log["events"]:
    params = event.get("params", {})
    if types.get(event["type"]) == "URL_REQUEST_START_JOB" and "url" in params:
        if params.get("initiator") != "not an origin":
            sys.exit(f"the page fetched {params['url']}")

for path in (shot, narrow):
    image = Image.open(path).convert("RGB")
    small = image.resize((image.width // 4, image.height // 4))
    colours = small.getcolors(1 << 20)
    top = max(colours)[0] / (small.width * small.height)
    if len(colours) < 50 or top > 0.9:
        sys.exit(f"{path}: looks blank ({len(colours)} colours, {top:.0%} one colour)")
# A probe page of the test's own, with a script, asks the browser for the length
# of every sound of the page: the effect's played frames / 50 seconds.
sources = re.findall(r'<audio[^>]* src="(data:audio/wav;base64,[^"]*)"', open(dom).read())
played = []
for effect in effects:
    tones = [int(i.text) for i in effect.iter("int")]
    played.append(next((n for n, t in enumerate(tones) if t % 256 == 255), len(tones)))
with open(probe, "w") as out:
    out.write("<!DOCTYPE html><body><pre id=out></pre><script>const lengths = [];\n")
    for i, source in enumerate(sources):
        out.write(f'const a{i} = new Audio("{source}"); a{i}.preload = "auto";'
                  f'a{i}.onloadedmetadata = () => {{ lengths[{i}] = a{i}.duration; show(); }};'
                  f'a{i}.onerror = () => {{ lengths[{i}] = "error"; show(); }};\n')
    out.write("function show() { document.getElementById('out').textContent = "
              "JSON.stringify(lengths); }</script>\n")
with open(probe + ".expected", "w") as out:
    json.dump([n / 50 for n in played], out)
print(f"{len(effects)} effects, names {names}")
PY
    fail "$name: the page in the browser"
  browse "$name-probe" --virtual-time-budget=10000 --dump-dom "file://$tmp/$name.probe.html" \
    >"$tmp/$name.probe.dom" || fail "$name: chromium could not run the probe"
  "$python" - "$tmp/$name.probe.dom" "$tmp/$name.probe.html.expected" <<'PY' ||
import html, json, re, sys
found = re.search(r'<pre id="out">([^<]*)</pre>', open(sys.argv[1]).read())
lengths = json.loads(html.unescape(found.group(1))) if found and found.group(1) else []
expected = json.load(open(sys.argv[2]))
# A sound of no samples (an effect without frames) gives the browser nothing to load.
def right(length, want):
    if want == 0:
        return length is None or length == 0
    return isinstance(length, (int, float)) and abs(length - want) < 1e-3
if len(lengths) != len(expected) or not all(map(right, lengths, expected)):
    sys.exit(f"sound lengths in the browser {lengths}, expected {expected}")
print(f"sound lengths in the browser: {lengths}")
PY
    fail "$name: the sounds in the browser"
}

check_page "$src/examples/demo.fx" demo
check_page "$src/tests/fixtures/preview/varied.fx" varied --no-noise --machine cpc
echo "ok: the pages render; screenshots in $artifacts"
