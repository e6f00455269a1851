// The page: the form's values as fx2asm-cli's arguments, the run in the worker, its
// output, messages and download, and the preview page of the same file in a frame.
"use strict";
(function () {
  const $ = (id) => document.getElementById(id);
  const worker = new Worker(URL.createObjectURL(new Blob([fxWorkerSource], { type: "text/javascript" })));
  const pending = new Map();
  let nextId = 1;
  worker.onmessage = (event) => {
    const done = pending.get(event.data.id);
    pending.delete(event.data.id);
    if (done) done(event.data);
  };
  // Sends the worker a request ({input} or {args}); its answer.
  const ask = (request) => new Promise((resolve) => {
    const id = nextId++;
    pending.set(id, resolve);
    worker.postMessage({ id, ...request });
  });

  // The chosen file: its name and size, and the worker's answer to storing it.
  let input = null;
  // Inputs larger than this get their preview on request.
  const previewLimit = 64 << 20;
  let previewLater = null;
  let downloadUrl = null;
  let generation = 0;

  // The form's fields, each standing for an option (data-option, its value the option's)
  // or a flag (data-flag: a checkbox for that flag, or a list whose value is the flag).
  const fields = [...document.querySelectorAll("[data-option], [data-flag]")];

  // The arguments a field's value stands for; none for an empty field, the command line's
  // default.
  function given(field) {
    if (field.dataset.option) {
      const value = field.value.trim();
      return value === "" ? [] : [field.dataset.option, value];
    }
    if (field.type === "checkbox") return field.checked ? [field.dataset.flag] : [];
    return field.value !== "" ? [field.value] : [];
  }

  // The field given, with a value of its own when empty (data-sample, else its list's
  // first), to ask the command line whether it applies; the option's name first.
  function sample(field) {
    const listed = () => [...(field.options || [])].map((option) => option.value).find(Boolean);
    if (field.dataset.option) return [field.dataset.option, field.value.trim() || field.dataset.sample || listed()];
    if (field.type === "checkbox") return [field.dataset.flag];
    return [field.value || listed()];
  }

  // Which fields do not apply to the others' values, with the command line's words for it:
  // each field is given with the others' values, and the converter's parser says whether
  // that is a usage error naming it and where it applies. The table of the command line's
  // options so decides, and a field left out is not given to the others' questions.
  async function notApplying() {
    let off = new Map();
    for (let round = 0; round < 4; ++round) {
      const lines = fields.map((field) => [
        ...fields.filter((other) => other !== field && !off.has(other)).flatMap(given),
        ...sample(field), "FILE.fx"]);
      const answer = await ask({ usage: lines });
      if (!answer.texts) return off;
      const next = new Map();
      fields.forEach((field, i) => {
        const name = sample(field)[0];
        if (answer.texts[i].startsWith(name + " ") && /\bappl(y|ies)\b/.test(answer.texts[i]))
          next.set(field, answer.texts[i]);
      });
      const same = next.size === off.size && [...next.keys()].every((field) => off.has(field));
      off = next;
      if (same) break;
    }
    return off;
  }

  // Marks each field that does not apply: disabled (but for one the preview uses too),
  // the command line's reason beside it.
  function mark(off) {
    for (const field of fields) {
      let why = document.getElementById("why-" + field.id);
      if (!why) {
        why = document.createElement("span");
        why.id = "why-" + field.id;
        why.className = "why";
        field.closest("label").append(why);
        field.setAttribute("aria-describedby", why.id);
      }
      const reason = off.get(field);
      const preview = "preview" in field.dataset;
      field.disabled = reason !== undefined && !preview;
      why.textContent = reason === undefined ? ""
        : preview ? "The conversion leaves it out (" + reason + "); the preview plays at its clock."
          : "Does not apply: " + reason + ".";
    }
  }

  // The arguments of the fields that apply, options first, in the form's order.
  function options(off) {
    const shown = fields.filter((field) => !off.has(field));
    return [...shown.filter((field) => field.dataset.option).flatMap(given),
            ...shown.filter((field) => field.dataset.flag).flatMap(given)];
  }

  // The name the file is given to the converter under: as chosen, but never one that
  // reads as an option or as standard input.
  function inputName(name) {
    return name.startsWith("-") ? "./" + name : name;
  }

  // An argument as a POSIX shell reads it back.
  function quoted(arg) {
    return /^[A-Za-z0-9_.,:=+\/@%-]+$/.test(arg) ? arg : "'" + arg.replace(/'/g, "'\\''") + "'";
  }

  function hexView(bytes) {
    const shown = Math.min(bytes.length, 65536);
    const lines = [];
    for (let at = 0; at < shown; at += 16) {
      const row = Array.from(bytes.subarray(at, Math.min(at + 16, shown)));
      lines.push(at.toString(16).padStart(8, "0") + "  " +
                 row.map((b) => b.toString(16).padStart(2, "0")).join(" ").padEnd(48) + " " +
                 row.map((b) => (b >= 0x20 && b < 0x7f ? String.fromCharCode(b) : ".")).join(""));
    }
    if (shown < bytes.length) lines.push("… the first " + shown + " of " + bytes.length + " bytes; the download holds them all");
    return lines.join("\n");
  }

  // The first 128 KiB of a text output: laying out more holds the page up (a second
  // for each MiB).
  function textView(bytes) {
    const limit = 1 << 17;
    const text = new TextDecoder("windows-1252").decode(bytes.subarray(0, limit));
    return bytes.length > limit
      ? text + "\n… the first " + limit + " of " + bytes.length + " bytes; the download holds them all" : text;
  }

  // The first thousand lines of the messages: a file with a fault in every effect can
  // give megabytes of them, which would hold the page up for seconds.
  function messagesView(text) {
    const limit = 1000;
    let end = -1;
    for (let line = 0; line < limit; ++line) {
      end = text.indexOf("\n", end + 1);
      if (end < 0) return text;
    }
    if (end === text.length - 1) return text;
    const rest = text.slice(end + 1).split("\n").length - (text.endsWith("\n") ? 1 : 0);
    return text.slice(0, end + 1) + "… and " + rest + (rest === 1 ? " more line" : " more lines") +
           ", as fx2asm-cli prints them\n";
  }

  function setDownload(name, bytes) {
    const link = $("download");
    if (downloadUrl) URL.revokeObjectURL(downloadUrl);
    downloadUrl = null;
    if (name === null) {
      // Out of the tab order and no link while there is nothing to download.
      link.setAttribute("aria-disabled", "true");
      link.tabIndex = -1;
      link.removeAttribute("download");
      link.removeAttribute("href");
      link.textContent = "Download";
      $("size").textContent = "";
      return;
    }
    downloadUrl = URL.createObjectURL(new Blob([bytes], { type: "application/octet-stream" }));
    link.href = downloadUrl;
    link.download = name.replace(/^.*\//, "");
    link.textContent = "Download " + link.download;
    link.setAttribute("aria-disabled", "false");
    link.removeAttribute("tabindex");
    $("size").textContent = bytes.length + " bytes";
  }

  // `reveal`: the result is brought into view once there (in a narrow window it follows
  // the whole form).
  async function convert(reveal) {
    const mine = ++generation;
    const off = await notApplying();
    if (mine !== generation) return;
    mark(off);
    const args = options(off);
    const name = input ? input.name : "FILE.fx";
    $("command").textContent = ["fx2asm-cli", ...args, name].map(quoted).join(" ");
    if (!input) return;
    $("status").textContent = "Converting…";
    // The last preview goes at once: a large one would go on working and holding memory.
    $("preview").srcdoc = "<!DOCTYPE html><title>Preview</title><p>The preview follows the conversion.</p>";
    document.body.dataset.state = "busy";
    const stored = await input.stored;
    const result = stored.status === 0 ? await ask({ args: [...args, name] }) : stored;
    if (mine !== generation) return;
    if (result.failed) {
      // The page's own part failed: said as such, with no exit status of the command line's.
      $("messages").textContent = "";
      $("status").textContent = "The page could not convert: " + result.failed + ".";
      setDownload(null, null);
      $("output").textContent = "";
      if (reveal) revealResult();
      window.fxResult = { status: null, failed: result.failed, messages: "", name: null, bytes: null };
      document.body.dataset.state = "failed";
      return;
    }
    const made = Object.keys(result.files);
    const outName = made.length === 1 ? made[0] : null;
    $("messages").textContent = messagesView(result.err);
    $("messages").classList.toggle("failed", result.status !== 0);
    $("status").textContent = result.status === 0 ? "Converted (exit status 0)."
      : "fx2asm-cli ended with exit status " + result.status + (outName ? "; the output was written." : "; nothing was written.");
    const bytes = outName ? result.files[outName] : null;
    setDownload(outName, bytes);
    $("output").textContent = bytes === null ? "" : /\.bin$/.test(outName) ? hexView(bytes) : textView(bytes);
    if (reveal) revealResult();
    window.fxResult = { status: result.status, messages: result.err,
                        fields: fields.map((field) => ({ id: field.id, args: sample(field), off: off.get(field) || null })),
                        name: outName === null ? null : outName.replace(/^.*\//, ""), bytes,
                        readMs: stored.ms, runMs: result.ms, memory: result.memory };
    document.body.dataset.state = "converted";
    // A large file's preview is made when asked for: making it keeps the worker from the
    // next conversion for a while, and showing it pauses the page.
    const large = input.size > previewLimit;
    $("preview-large").hidden = !large;
    previewLater = large && stored.status === 0 ? () => preview(name, args, mine) : null;
    if (previewLater) $("preview").srcdoc = "<!DOCTYPE html><title>Preview</title><p>No preview yet.</p>";
    if (stored.status === 0 && !large) preview(name, args, mine);
  }

  // The status and the output in view, when they are below the window's bottom.
  function revealResult() {
    const box = $("status").getBoundingClientRect();
    if (box.top < 0 || box.bottom > window.innerHeight) $("status").scrollIntoView({ block: "start" });
  }

  // The preview page of the file, as fx2asm-cli --preview writes it, in a sandboxed frame.
  async function preview(name, args, mine) {
    // The machine's clock, whether the conversion takes the machine or not.
    const previewArgs = ["--preview", "preview.html", ...given($("machine"))];
    if (args.includes("--no-noise")) previewArgs.push("--no-noise");
    if (args.includes("--keep-going")) previewArgs.push("--keep-going");
    const result = await ask({ args: [...previewArgs, name] });
    if (mine !== generation) return;
    const page = result.files && result.files["preview.html"];
    $("preview").srcdoc = page ? new TextDecoder().decode(page)
      : "<!DOCTYPE html><p style='font:15px sans-serif'>No preview: " +
        (result.failed || result.err).replace(/&/g, "&amp;").replace(/</g, "&lt;") + "</p>";
    document.body.dataset.state = "previewed";
  }

  // The one place an input comes in, chosen or dropped: the worker reads it (or, for a
  // folder, makes it one) and keeps it for every run that follows.
  function choose(file, folder) {
    if (!file) return;
    const name = inputName(file.name);
    input = { name, size: file.size, stored: ask({ input: { name, file, folder } }) };
    $("chosen").textContent = folder ? "Folder: " + file.name : "File: " + file.name + " (" + file.size + " bytes)";
    // Emptied, so that choosing the same file again (changed since) reads it again.
    $("file").value = "";
    convert(true);
  }

  $("file").addEventListener("change", () => choose($("file").files[0], false));
  const drop = $("drop");
  drop.addEventListener("dragover", (event) => { event.preventDefault(); drop.classList.add("over"); });
  drop.addEventListener("dragleave", () => drop.classList.remove("over"));
  drop.addEventListener("drop", (event) => {
    event.preventDefault();
    drop.classList.remove("over");
    const item = event.dataTransfer.items && event.dataTransfer.items[0];
    const entry = item && item.webkitGetAsEntry ? item.webkitGetAsEntry() : null;
    choose(event.dataTransfer.files[0], Boolean(entry && entry.isDirectory));
  });
  $("form").addEventListener("submit", (event) => { event.preventDefault(); convert(true); });
  $("make-preview").addEventListener("click", () => {
    $("preview-large").hidden = true;
    if (previewLater) previewLater();
    previewLater = null;
  });
  $("form").addEventListener("change", (event) => { if (event.target.id !== "file") convert(false); });
  // The command line's own help, as fx2asm-cli --help prints it.
  ask({ args: ["--help"] }).then((result) => {
    if (result.out) $("help-text").textContent = new TextDecoder().decode(result.out);
  });
  convert();
})();
