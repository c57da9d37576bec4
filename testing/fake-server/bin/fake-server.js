#!/usr/bin/env node
// node bin/fake-server.js [--port N] [--tls] [--demo] [--static DIR] [--token-lifetime SECONDS] [--exit-with-stdin]
// Prints one JSON line with the URLs once listening; runs until SIGTERM or SIGINT, or with
// --exit-with-stdin until its standard input closes.
import { parseArgs } from 'node:util';
import { startFakeServer } from '../src/index.js';

function fail(text) {
  process.stderr.write(`fake-server: ${text}\n`);
  process.exit(2);
}

let values;
try {
  ({ values } = parseArgs({
    options: {
      port: { type: 'string', default: '0' },
      tls: { type: 'boolean', default: false },
      demo: { type: 'boolean', default: false },
      static: { type: 'string' },
      'token-lifetime': { type: 'string', default: '900' },
      'exit-with-stdin': { type: 'boolean', default: false },
    },
    strict: true,
  }));
} catch (err) {
  fail(err.message);
}

const port = Number(values.port);
const tokenLifetime = Number(values['token-lifetime']);
if (!/^\d+$/.test(values.port) || port > 65535) fail('--port takes a number from 0 to 65535');
if (!/^\d+$/.test(values['token-lifetime']) || tokenLifetime < 1) fail('--token-lifetime takes a positive number of seconds');

const started = startFakeServer({ port, tls: values.tls, demo: values.demo, staticDir: values.static ?? null, tokenLifetime })
  .catch((err) => fail(err.message));

let stopping = false;
const stop = async () => {
  if (stopping) return;
  stopping = true;
  await (await started).close();
  process.exit(0);
};
process.on('SIGTERM', stop);
process.on('SIGINT', stop);
if (values['exit-with-stdin']) {
  // The parent holds the other end of stdin: when it goes, even by SIGKILL, the pipe closes and
  // the server stops and removes its files instead of listening on as an orphan. A line that
  // cannot be written means the reader is gone too. This also covers a parent lost during start.
  process.stdin.on('end', stop);
  process.stdin.on('error', stop);
  process.stdin.resume();
  process.stdout.on('error', stop);
}

const srv = await started;
process.stdout.write(`${JSON.stringify({ url: srv.url, wsUrl: srv.wsUrl, caFile: srv.caFile })}\n`);
