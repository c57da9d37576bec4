// --exit-with-stdin: a server whose parent dies, even by SIGKILL, stops and removes its files
// instead of listening on as an orphan.
import { afterEach, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { connect } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

const BIN = join(dirname(fileURLToPath(import.meta.url)), '..', 'bin', 'fake-server.js');

// The parent: starts the server with its stdin on a pipe, reports the server's pid at once and
// then the server's line, and waits to be killed.
const PARENT = `
const { spawn } = require('node:child_process');
const { createInterface } = require('node:readline');
const [bin, ...args] = process.argv.slice(1);
const server = spawn(process.execPath, [bin, '--exit-with-stdin', ...args], { stdio: ['pipe', 'pipe', 'inherit'] });
process.stdout.write(JSON.stringify({ pid: server.pid }) + '\\n');
createInterface({ input: server.stdout }).once('line', (line) => process.stdout.write(line + '\\n'));
`;

const started = [];
afterEach(() => {
  // Whatever a failed case left running is ended by its id.
  for (const pid of started.splice(0)) {
    if (alive(pid)) process.kill(pid, 'SIGKILL');
  }
});

function alive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

function listening(port) {
  return new Promise((resolve) => {
    const socket = connect(port, '127.0.0.1');
    socket.once('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.once('error', () => resolve(false));
  });
}

async function eventually(check, what, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  while (!(await check())) {
    if (Date.now() > deadline) assert.fail(`${what} within ${timeoutMs} ms`);
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// A private temporary folder per case, so that whatever the server leaves there shows.
function startParent(args) {
  const temp = mkdtempSync(join(tmpdir(), 'fake-server-parent-'));
  const parent = spawn(process.execPath, ['-e', PARENT, BIN, ...args], {
    stdio: ['ignore', 'pipe', 'inherit'],
    env: { ...process.env, TMPDIR: temp },
  });
  started.push(parent.pid);
  const lines = createInterface({ input: parent.stdout })[Symbol.asyncIterator]();
  const nextLine = async () => JSON.parse((await lines.next()).value);
  return { parent, temp, nextLine };
}

describe('--exit-with-stdin', () => {
  for (const args of [[], ['--tls']]) {
    test(`a parent killed with SIGKILL takes the server along (${args.join(' ') || 'plain'})`, async () => {
      const { parent, temp, nextLine } = startParent(args);
      try {
        const { pid } = await nextLine();
        started.push(pid);
        const info = await nextLine();
        const port = Number(new URL(info.url).port);
        assert.equal(await listening(port), true);
        if (args.includes('--tls')) assert.equal(dirname(dirname(info.caFile)), temp);
        assert.equal(readdirSync(temp).length, args.includes('--tls') ? 1 : 0);

        parent.kill('SIGKILL');
        await eventually(() => !alive(pid), 'the server ends');
        assert.equal(await listening(port), false);
        assert.deepEqual(readdirSync(temp), []);
      } finally {
        rmSync(temp, { recursive: true, force: true });
      }
    });
  }

  test('a parent lost while the server starts leaves nothing behind', async () => {
    const { parent, temp, nextLine } = startParent(['--tls']);
    try {
      const { pid } = await nextLine();
      started.push(pid);
      parent.kill('SIGKILL');
      await eventually(() => !alive(pid), 'the server ends');
      assert.deepEqual(readdirSync(temp), []);
    } finally {
      rmSync(temp, { recursive: true, force: true });
    }
  });
});
