// The converter's worker: runs fx2asm-cli's command line over files in memory, off the
// page's main thread. The page sends {id, input: {name, file, folder}} to make a chosen
// file (a Blob) or folder the input, kept for the runs that follow, and {id, args} to
// run; the answer is {id, status, out, err, files: {name: bytes}} with the files the run
// made, or {id, failed} with what failed when the page itself could not do its part.
// {id, usage: [args, ...]} asks for each command line's usage error, without running it:
// {id, texts}.
"use strict";
let converter = null;
// The module's bytes given, not fetched (a fetch, even of a data: address, is refused).
const ready = Fx2asm({ wasmBinary: Uint8Array.from(atob(fxWasmBase64), (c) => c.charCodeAt(0)) })
  .then((module) => { converter = module; });
let inputName = null;

// Memory above 2 GiB gives addresses that read as negative numbers in JavaScript.
const address = (pointer) => pointer >>> 0;

function cString(text) {
  const size = converter.lengthBytesUTF8(text) + 1;
  const pointer = address(converter._malloc(size));
  converter.stringToUTF8(text, pointer, size);
  return pointer;
}

function withName(name, use) {
  const pointer = cString(name);
  try {
    return use(pointer);
  } finally {
    converter._free(pointer);
  }
}

// The one place an input comes in. A file is read straight into the converter's memory,
// 16 MiB at a time, so that a large file is held once; a folder is made a folder, so that
// the command line says what it says of one. An answer of the command line's when memory
// is short, null when the input is in; throws when the file cannot be read.
function putInput(name, file, folder) {
  converter._fx_web_clear();
  inputName = null;
  if (folder) {
    withName(name, (pointer) => converter._fx_web_folder(pointer));
    inputName = name;
    return null;
  }
  // Said as fx2asm-cli says it when memory runs out.
  const outOfMemory = { status: 1, out: new Uint8Array(0),
                        err: "fx2asm-cli: " + name + ": error: out of memory\n", files: {} };
  if (file.size > 0xFFFFFFFF) return outOfMemory;
  const room = address(converter._fx_web_room(file.size));
  if (room === 0) return outOfMemory;
  const reader = new FileReaderSync();
  const piece = 1 << 24;
  for (let at = 0; at < file.size; at += piece) {
    const bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(at, at + piece)));
    // Nothing is allocated while reading, so the memory's view stays the same.
    converter.HEAPU8.set(bytes, room + at);
  }
  withName(name, (pointer) => converter._fx_web_keep(pointer));
  inputName = name;
  return null;
}

// Chromium's File for a folder (which a file field or a drop may give) has a size and fails
// to read with NotFoundError, as a file removed since it was chosen would; read right after
// it was chosen, it is a folder.
function isFolderError(error) {
  return error && error.name === "NotFoundError";
}

function taken(pointer, sizePtr) {
  const size = converter.HEAPU32[sizePtr >>> 2];
  pointer = address(pointer);
  return pointer === 0 ? null : converter.HEAPU8.slice(pointer, pointer + size);
}

// `use` called with the arguments of fx2asm-cli's command line `args` in the module's
// memory (count, argv); its value.
function withArguments(args, use) {
  const all = ["fx2asm-cli", ...args];
  const pointers = all.map(cString);
  const argv = address(converter._malloc(4 * all.length));
  pointers.forEach((pointer, i) => { converter.HEAPU32[(argv >>> 2) + i] = pointer; });
  try {
    return use(all.length, argv);
  } finally {
    pointers.forEach((pointer) => converter._free(pointer));
    converter._free(argv);
  }
}

function run(request) {
  const status = withArguments(request.args, (count, argv) => converter._fx_web_run(count, argv));
  const sizePtr = address(converter._malloc(4));
  const decoder = new TextDecoder();
  const out = taken(converter._fx_web_stream(1, sizePtr), sizePtr);
  const err = decoder.decode(taken(converter._fx_web_stream(2, sizePtr), sizePtr));
  const files = {};
  const transfer = [out.buffer];
  const paths = decoder.decode(taken(converter._fx_web_paths(sizePtr), sizePtr)).split("\0");
  for (const name of paths) {
    if (!name || name === inputName) continue;
    withName(name, (pointer) => {
      files[name] = taken(converter._fx_web_file(pointer, sizePtr), sizePtr);
      // Taken out: the next run starts with the input alone.
      converter._fx_web_remove(pointer);
    });
    transfer.push(files[name].buffer);
  }
  converter._free(sizePtr);
  return { answer: { id: request.id, status, out, err, files }, transfer };
}

async function answer(request) {
  try {
    await ready;
  } catch (error) {
    return { answer: { id: request.id, failed: "the converter did not start: " + error }, transfer: [] };
  }
  if (request.usage) {
    const texts = request.usage.map((args) => withArguments(args, (count, argv) =>
      converter.UTF8ToString(address(converter._fx_web_usage(count, argv)))));
    return { answer: { id: request.id, texts }, transfer: [] };
  }
  if (request.input) {
    const { name, file, folder } = request.input;
    const start = performance.now();
    let refused;
    try {
      refused = putInput(name, file, folder);
    } catch (error) {
      if (!isFolderError(error)) {
        return { answer: { id: request.id, failed: "the page could not read " + JSON.stringify(file.name) +
                           ": " + error.name + ": " + error.message }, transfer: [] };
      }
      refused = putInput(name, null, true);
    }
    const reply = refused || { status: 0 };
    return { answer: { id: request.id, ...reply, ms: performance.now() - start }, transfer: [] };
  }
  const start = performance.now();
  const done = run(request);
  done.answer.ms = performance.now() - start;
  // The module's memory, which grows as needed and never shrinks.
  done.answer.memory = converter.HEAPU8.length;
  return done;
}

// One request at a time, in the order sent: a run waits for the input before it.
let queue = Promise.resolve();
self.onmessage = (event) => {
  queue = queue.then(() => answer(event.data)).then(({ answer: reply, transfer }) => {
    self.postMessage(reply, transfer);
  }).catch((error) => {
    self.postMessage({ id: event.data.id, failed: "the converter failed: " + error });
  });
};
