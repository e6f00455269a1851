// The converter's worker: runs fx2asm-cli's command line over files in memory, off the
// page's main thread. The page sends {id, input: {name, file}} to make a chosen file
// (a Blob) the input, kept for the runs that follow, and {id, args} to run; the answer
// is {id, status, out, err, files: {name: bytes}} with the files the run made.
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

// The chosen file read straight into the converter's memory, 16 MiB at a time, so that
// a large file is held once. False when there is no room for it.
function putInput(name, file) {
  converter._fx_web_clear();
  inputName = null;
  if (file.size > 0xFFFFFFFF) return false;
  const room = address(converter._fx_web_room(file.size));
  if (room === 0) return false;
  const reader = new FileReaderSync();
  const piece = 1 << 24;
  for (let at = 0; at < file.size; at += piece) {
    const bytes = new Uint8Array(reader.readAsArrayBuffer(file.slice(at, at + piece)));
    // Nothing is allocated while reading, so the memory's view stays the same.
    converter.HEAPU8.set(bytes, room + at);
  }
  withName(name, (pointer) => converter._fx_web_keep(pointer));
  inputName = name;
  return true;
}

function taken(pointer, sizePtr) {
  const size = converter.HEAPU32[sizePtr >>> 2];
  pointer = address(pointer);
  return pointer === 0 ? null : converter.HEAPU8.slice(pointer, pointer + size);
}

function run(request) {
  const args = ["fx2asm-cli", ...request.args];
  const pointers = args.map(cString);
  const argv = address(converter._malloc(4 * args.length));
  pointers.forEach((pointer, i) => { converter.HEAPU32[(argv >>> 2) + i] = pointer; });
  const status = converter._fx_web_run(args.length, argv);
  pointers.forEach((pointer) => converter._free(pointer));
  converter._free(argv);
  const sizePtr = address(converter._malloc(4));
  const decoder = new TextDecoder();
  const out = taken(converter._fx_web_stream(1, sizePtr), sizePtr);
  const err = decoder.decode(taken(converter._fx_web_stream(2, sizePtr), sizePtr));
  const files = {};
  const transfer = [out.buffer];
  for (const name of converter.UTF8ToString(address(converter._fx_web_paths())).split("\n")) {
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
  await ready;
  if (request.input) {
    const { name, file } = request.input;
    const start = performance.now();
    if (putInput(name, file)) {
      return { answer: { id: request.id, status: 0, ms: performance.now() - start }, transfer: [] };
    }
    // Said as fx2asm-cli says it when memory runs out.
    return { answer: { id: request.id, status: 1, out: new Uint8Array(0),
                       err: "fx2asm-cli: " + name + ": error: out of memory\n", files: {} }, transfer: [] };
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
    self.postMessage({ id: event.data.id, status: -1, out: new Uint8Array(0),
                       err: "fx2asm-cli: error: " + error, files: {} });
  });
};
