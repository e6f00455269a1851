"""Lays out the web page's site: index.html and fx2asm-web.js, which carries the page's
script and, as text, the worker (the emscripten module's script, its WebAssembly in
Base64 and the worker's own script). The page starts the worker from a Blob, which
file:// allows, and the worker gives the module its bytes, so nothing is fetched.
The preview frame's document inherits the page's Content-Security-Policy, so the page's
policy lets the preview's inline script run by its hash, as the preview page's own does.
Usage: make_site.py SOURCE_TREE MODULE_JS SITE_DIR"""
import base64
import hashlib
import json
import pathlib
import sys

top, module, site = (pathlib.Path(arg) for arg in sys.argv[1:])
web = top / "src" / "web"
wasm = base64.b64encode(module.with_suffix(".wasm").read_bytes()).decode()
worker = (module.read_text(encoding="utf-8") + "\nconst fxWasmBase64 = \"" + wasm + "\";\n" +
          (web / "worker.js").read_text(encoding="utf-8"))
script = ("// fx2asm in the browser. Built by scripts/build-web.sh; the worker's source follows.\n"
          "const fxWorkerSource = " + json.dumps(worker) + ";\n" +
          (web / "app.js").read_text(encoding="utf-8"))
(site / "fx2asm-web.js").write_text(script, encoding="utf-8")
preview_script = (top / "src" / "preview" / "page.js").read_bytes()
source = "'sha256-" + base64.b64encode(hashlib.sha256(preview_script).digest()).decode() + "'"
page = (web / "index.html").read_text(encoding="utf-8")
if page.count("{preview-script}") != 1:
    sys.exit("make_site.py: index.html has no single {preview-script} in its policy")
(site / "index.html").write_text(page.replace("{preview-script}", source), encoding="utf-8")
