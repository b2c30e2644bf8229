// Clients and log readers that try to hold the service: slow connections
// (slowloris) from one address while another gets every answer in time, and
// a log reader that stops reading while requests are answered and SIGTERM
// stops the service, and clients that do not read large answers (held whole
// past a bound, or streamed in bounded memory). The slow one takes about 25 s
// (ctest label "slow").
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { CANONICAL, SERVICE, parameter, request, scratch, startService, writeDictionary } from './harness.mjs';

const G09 = `${CANONICAL}/CodeSystem/G09`;
const LOOKUP = `CodeSystem/$lookup?system=${encodeURIComponent(G09)}&code=75`;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
// A service built with a sanitizer runs several times slower and keeps
// freed memory for a while; there these tests look for races and memory
// errors, and the bounds on an answer's time and on memory are wider.
const SANITIZED = Boolean(process.env.ASAN_OPTIONS || process.env.TSAN_OPTIONS);
const ANSWER_BOUND_MS = SANITIZED ? 5000 : 1000;

// Whether this machine lets a socket bind to another loopback address.
async function canBind(address) {
  return new Promise((resolve) => {
    const s = net.createServer().listen(0, address, () => s.close(() => resolve(true)));
    s.on('error', () => resolve(false));
  });
}

test('slowloris: 1,100 slow connections for 20 s from one address; a probe from another answered within 1 s each time', {
  skip: !(await canBind('127.0.0.2')) && 'cannot bind to 127.0.0.2 on this machine',
}, async (t) => {
  const service = await startService(['--builtin', '--header-timeout', '5']);
  t.after(() => service.child.kill('SIGKILL'));
  const sockets = new Set();
  let attacking = true;
  let opened = 0;
  let cut = 0;
  // Each slow client sends a header byte every 2 s, under the idle timeout;
  // when cut off, it connects again while the attack lasts.
  const slow = () => {
    if (!attacking) return;
    opened++;
    const s = net.connect({ port: service.port, host: '127.0.0.1', localAddress: '127.0.0.2' });
    sockets.add(s);
    let timer = null;
    s.on('connect', () => {
      s.write('GET /metadata HTTP/1.1\r\nHost: a\r\n');
      timer = setInterval(() => s.write('X'), 2000);
    });
    s.on('error', () => {});
    s.on('close', () => {
      clearInterval(timer);
      sockets.delete(s);
      cut++;
      if (attacking) setTimeout(slow, 100);
    });
  };
  for (let i = 0; i < 1100; i++) slow();
  const worst = [];
  const started = Date.now();
  while (Date.now() - started < 20000) {
    const t0 = Date.now();
    const answer = await request(service, LOOKUP);
    worst.push(Date.now() - t0);
    assert.equal(parameter(answer.json, 'display'), 'Paris (75)');
    await sleep(200);
  }
  attacking = false;
  for (const s of sockets) s.destroy();
  worst.sort((a, b) => b - a);
  assert.ok(worst[0] < ANSWER_BOUND_MS, `slowest answers: ${worst.slice(0, 5).join(', ')} ms`);
  assert.ok(cut > 1000, `only ${cut} of ${opened} slow connections were cut`);
  // The ones let in were cut at the deadline with a 408, not left to idle.
  assert.match(service.log, /- - 408 \(refused: the request's head and body took too long/);
  assert.equal((await service.stop()).code, 0, service.log);
});

test('a log reader that stops reading: requests answered, lines dropped and counted, SIGTERM honoured', async () => {
  const child = spawn(SERVICE, ['--builtin', '--listen', '127.0.0.1:0'], { stdio: ['ignore', 'pipe', 'pipe'] });
  try {
    // Standard error is not read until said: the pipe fills and stalls.
    child.stderr.pause();
    const [first] = await once(child.stdout, 'data');
    const url = /listening on (\S+)/.exec(String(first))[1];
    const service = { url };
    const burst = async (n) => {
      const loops = Array.from({ length: 8 }, async () => {
        for (let i = 0; i < n / 8; i++) await request(service, LOOKUP);
      });
      await Promise.all(loops);
    };
    // Far more lines than the pipe, the writer's batch and the queue hold.
    await burst(12000);
    const t0 = Date.now();
    const probe = await request(service, LOOKUP);
    assert.equal(parameter(probe.json, 'display'), 'Paris (75)');
    assert.ok(Date.now() - t0 < ANSWER_BOUND_MS);

    // Read again: the drop is counted in the log.
    let log = '';
    child.stderr.setEncoding('utf8');
    child.stderr.on('data', (d) => { log += d; });
    child.stderr.resume();
    for (let i = 0; i < 100 && !/\d+ log lines dropped/.test(log); i++) await sleep(50);
    assert.match(log, /veltorix-fhir: \d+ log lines dropped/);

    // Stalled again, then SIGTERM: the service stops in time.
    child.stderr.pause();
    child.stderr.removeAllListeners('data');
    await burst(4000);
    const exited = once(child, 'exit');
    const stopping = Date.now();
    child.kill('SIGTERM');
    const [code] = await exited;
    assert.equal(code, 0);
    assert.ok(Date.now() - stopping < 5000, `stopped in ${Date.now() - stopping} ms`);
  } finally {
    child.kill('SIGKILL');
  }
});

// The service on a table G900 of `records` long records (about 570 bytes
// each in an expansion: few records, quick to load), stopped at the end.
async function largeTable(t, records, args) {
  const file = path.join(scratch(t), 'DICO-FR.ZEV');
  await writeDictionary(file, { records: Array.from({ length: records }, (_, i) => [`C${i}`, '', '', `L${i} ${'x'.repeat(450)}`]) });
  const service = await startService(['--file', file, ...args]);
  t.after(() => service.child.kill('SIGKILL'));
  return service;
}

test('clients that do not read large answers held whole: past --max-answer-memory one gets 503, small ones and streamed ones go on', async (t) => {
  // A table of about 9 MB. Its concepts alone (_elements) are an answer
  // held whole; its read and its expansion are streamed.
  const service = await largeTable(t, 16000, ['--max-answer-memory', '12']);
  const WHOLE = 'CodeSystem/G900?_elements=concept';
  const held = Array.from({ length: 4 }, () => {
    const s = net.connect(service.port, '127.0.0.1');
    s.on('connect', () => { s.write(`GET /${WHOLE} HTTP/1.1\r\nHost: a\r\n\r\n`); s.pause(); });
    s.on('error', () => {});
    return s;
  });
  await sleep(1500);
  const refused = await request(service, WHOLE);
  assert.equal(refused.status, 503);
  assert.equal(refused.json.resourceType, 'OperationOutcome');
  assert.equal(refused.headers.get('retry-after'), '1');
  assert.equal(parameter((await request(service, LOOKUP)).json, 'display'), 'Paris (75)');
  assert.equal((await request(service, 'ValueSet/G900/$expand')).json.expansion.total, 16000);
  // Once they are gone, the answer goes: as soon as the service has seen
  // them close, which takes longer under a sanitizer.
  for (const s of held) s.destroy();
  let later;
  for (const until = Date.now() + 10000; ;) {
    await sleep(100);
    later = await request(service, WHOLE);
    if (later.status !== 503 || Date.now() > until) break;
  }
  assert.equal(later.status, 200);
  assert.equal(later.json.concept.length, 16000);
  assert.equal((await service.stop()).code, 0, service.log);
});

test('300 clients that do not read a large $expand: the service\'s memory stays far below 300 answers, a probe answered in time', async (t) => {
  const service = await largeTable(t, 8000, ['--max-per-address', '400']);
  const rss = () => Number(/VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${service.child.pid}/status`, 'utf8'))[1]) * 1024;
  const EXPAND = 'ValueSet/G900/$expand';
  const size = Buffer.byteLength((await request(service, EXPAND)).text);
  assert.ok(size > 4e6, `the expansion is ${size} bytes`);
  const before = rss();

  // Each client reads the first bytes of its answer, then nothing more.
  const CLIENTS = 300;
  let answering = 0;
  const sockets = Array.from({ length: CLIENTS }, () => {
    const s = net.connect(service.port, '127.0.0.1');
    s.on('connect', () => s.write(`GET /${EXPAND} HTTP/1.1\r\nHost: a\r\n\r\n`));
    s.once('data', (head) => { s.pause(); if (/^HTTP\/1\.1 200/.test(String(head))) answering++; });
    s.on('error', () => {});
    return s;
  });
  t.after(() => { for (const s of sockets) s.destroy(); });
  for (let i = 0; i < 200 && answering < CLIENTS; i++) await sleep(50);
  assert.equal(answering, CLIENTS);
  let peak = 0;
  for (let i = 0; i < 10; i++) {
    peak = Math.max(peak, rss());
    await sleep(100);
  }
  // Held whole, the answers would take 300 times their size; streamed,
  // each connection holds a block (some 60 KB in all).
  const bound = (CLIENTS * size) / (SANITIZED ? 4 : 10);
  assert.ok(peak - before < bound, `RSS grew by ${((peak - before) / 1e6).toFixed(1)} MB, from ${(before / 1e6).toFixed(1)} MB (bound ${(bound / 1e6).toFixed(0)} MB)`);
  const t0 = Date.now();
  assert.equal(parameter((await request(service, LOOKUP)).json, 'display'), 'Paris (75)');
  assert.ok(Date.now() - t0 < ANSWER_BOUND_MS, `the probe took ${Date.now() - t0} ms`);
  for (const s of sockets) s.destroy();
  assert.equal((await service.stop()).code, 0, service.log);
});
