// The converter's worker: runs fx2asm-cli's command line over files in memory, off the
// page's main thread. The page sends {id, files: [{name, bytes}], args}; the answer is
// {id, status, out, err, files: {name: bytes}} with the files the run made.
"use strict";
let converter = null;
const ready = Fx2asm().then((module) => { converter = module; });

function put(name, bytes) {
  const size = converter.lengthBytesUTF8(name) + 1;
  const namePtr = converter._malloc(size);
  converter.stringToUTF8(name, namePtr, size);
  const data = converter._malloc(Math.max(bytes.length, 1));
  converter.HEAPU8.set(bytes, data);
  converter._fx_web_put(namePtr, data, bytes.length);
  converter._free(data);
  converter._free(namePtr);
}

function taken(pointer, sizePtr) {
  const size = converter.HEAPU32[sizePtr >> 2];
  return pointer === 0 ? null : converter.HEAPU8.slice(pointer, pointer + size);
}

function run(request) {
  converter._fx_web_clear();
  for (const file of request.files) put(file.name, file.bytes);
  const args = ["fx2asm-cli", ...request.args];
  const pointers = args.map((arg) => {
    const size = converter.lengthBytesUTF8(arg) + 1;
    const pointer = converter._malloc(size);
    converter.stringToUTF8(arg, pointer, size);
    return pointer;
  });
  const argv = converter._malloc(4 * args.length);
  pointers.forEach((pointer, i) => { converter.HEAPU32[(argv >> 2) + i] = pointer; });
  const status = converter._fx_web_run(args.length, argv);
  pointers.forEach((pointer) => converter._free(pointer));
  converter._free(argv);
  const sizePtr = converter._malloc(4);
  const decoder = new TextDecoder();
  const out = taken(converter._fx_web_stream(1, sizePtr), sizePtr);
  const err = decoder.decode(taken(converter._fx_web_stream(2, sizePtr), sizePtr));
  const inputs = new Set(request.files.map((file) => file.name));
  const files = {};
  const transfer = [out.buffer];
  for (const name of converter.UTF8ToString(converter._fx_web_paths()).split("\n")) {
    if (!name || inputs.has(name)) continue;
    const nameSize = converter.lengthBytesUTF8(name) + 1;
    const namePtr = converter._malloc(nameSize);
    converter.stringToUTF8(name, namePtr, nameSize);
    files[name] = taken(converter._fx_web_file(namePtr, sizePtr), sizePtr);
    transfer.push(files[name].buffer);
    converter._free(namePtr);
  }
  converter._free(sizePtr);
  // The inputs' copies go, so that a large file is held once.
  converter._fx_web_clear();
  return { answer: { id: request.id, status, out, err, files }, transfer };
}

self.onmessage = (event) => {
  ready.then(() => {
    const { answer, transfer } = run(event.data);
    self.postMessage(answer, transfer);
  }).catch((error) => {
    self.postMessage({ id: event.data.id, status: -1, out: new Uint8Array(0),
                       err: "fx2asm-cli: error: " + error, files: {} });
  });
};
