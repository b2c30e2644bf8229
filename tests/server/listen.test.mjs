// Where the service listens: [::] takes IPv4 clients too, an IPv4 address
// written as IPv6 works, a zoned address is taken or refused saying why, and
// a bind that fails names the address and port asked for.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import net from 'node:net';
import { SERVICE } from './harness.mjs';

// The service on `listen`; its port, or the exit status and log when it
// does not start.
function start(listen) {
  return new Promise((resolve) => {
    const child = spawn(SERVICE, ['--builtin', '--listen', listen], { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    let log = '';
    child.stderr.on('data', (d) => { log += d; });
    child.stdout.on('data', (d) => {
      out += d;
      const m = /listening on http:\/\/(.*):(\d+)\//.exec(out);
      if (m) resolve({ child, host: m[1], port: Number(m[2]) });
    });
    child.on('exit', (code) => resolve({ code, log }));
  });
}

async function status(host, port) {
  const url = `http://${host.includes(':') ? `[${host}]` : host}:${port}/metadata`;
  try { return (await fetch(url)).status; } catch (e) { return String(e.cause?.code ?? e); }
}

async function hasIPv6() {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, '::1', () => s.close(() => resolve(true)));
    s.on('error', () => resolve(false));
  });
}

test('listening: dual stack, an IPv4-mapped address, zones, bind errors', {
  skip: !(await hasIPv6()) && 'no IPv6 on this machine',
}, async () => {
  // [listen, clients that must be answered]
  for (const [listen, clients] of [['[::]:0', ['127.0.0.1', '::1']], ['[::ffff:127.0.0.1]:0', ['127.0.0.1']], ['[::1]:0', ['::1']]]) {
    const s = await start(listen);
    assert.ok(s.port, `${listen}: ${s.log}`);
    for (const client of clients) assert.equal(await status(client, s.port), 200, `${listen} from ${client}`);
    s.child.kill('SIGTERM');
  }
  // A zone names an interface, or the address is refused before anything.
  const unknown = spawnSync(SERVICE, ['--builtin', '--listen', '[fe80::1%nosuch0]:0'], { encoding: 'utf8' });
  assert.equal(unknown.status, 2);
  assert.match(unknown.stderr, /--listen \[fe80::1%nosuch0\]:0: .*name of an interface/);
  // fe80::1 is not this machine's: the bind fails, naming address and port.
  const zoned = await start('[fe80::1%lo]:0');
  if (zoned.port) zoned.child.kill('SIGTERM');
  else assert.match(zoned.log, /cannot listen on \[fe80::1%lo\]:0: /);
  // A port taken already.
  const taken = net.createServer().listen(0, '127.0.0.1');
  await new Promise((r) => taken.on('listening', r));
  const busy = await start(`127.0.0.1:${taken.address().port}`);
  taken.close();
  assert.equal(busy.code, 1);
  assert.match(busy.log, new RegExp(`cannot listen on 127\\.0\\.0\\.1:${taken.address()?.port ?? '\\d+'}: Address already in use`));
});
