// Runs an emscripten-built test program under Node. This emscripten fetches its .wasm
// whenever fetch exists, which Node cannot do for a file path; without fetch it reads the
// file from disk.
'use strict';
const path = require('path');

const script = path.resolve(process.argv[2]);
delete globalThis.fetch;
process.argv.splice(1, 1);  // the program sees its own arguments after its name
require(script);
