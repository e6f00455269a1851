"""Lays out the web page's site: index.html and fx2asm-web.js, which carries the page's
script and, as text, the worker (the emscripten module with its WebAssembly inline and
the worker's own script). The page starts the worker from a Blob, which file:// allows.
Usage: make_site.py SOURCE_TREE MODULE_JS SITE_DIR"""
import json
import pathlib
import sys

top, module, site = (pathlib.Path(arg) for arg in sys.argv[1:])
web = top / "src" / "web"
worker = module.read_text(encoding="utf-8") + "\n" + (web / "worker.js").read_text(encoding="utf-8")
script = ("// fx2asm in the browser. Built by scripts/build-web.sh; the worker's source follows.\n"
          "const fxWorkerSource = " + json.dumps(worker) + ";\n" +
          (web / "app.js").read_text(encoding="utf-8"))
(site / "fx2asm-web.js").write_text(script, encoding="utf-8")
(site / "index.html").write_text((web / "index.html").read_text(encoding="utf-8"), encoding="utf-8")
