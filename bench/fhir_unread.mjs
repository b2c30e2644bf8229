// Clients that do not read: CLIENTS connections (default 300) each ask for
// the whole $expand of a generated table (RECORDS records, default 20,000:
// an answer of about 8.7 MB) and read nothing of it; prints the answer's
// size, the service's memory (VmRSS) before and at its highest over 6 s,
// and how long a $lookup beside them took.
//
//   node bench/fhir_unread.mjs [BUILD]      (default build/host)
//
// --max-answer-memory is set to its highest, so that a build that holds
// answers whole shows what they take rather than refusing them.
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import './service_build.mjs';

const clients = Number(process.env.CLIENTS ?? 300);
const records = Number(process.env.RECORDS ?? 20000);
const { CANONICAL, request, startService, writeDictionary } = await import('../tests/server/harness.mjs');

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const megabytes = (pid) =>
  Number(/VmRSS:\s+(\d+) kB/.exec(fs.readFileSync(`/proc/${pid}/status`, 'utf8'))[1]) / 1024;

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'fhir-unread-'));
const sockets = [];
let service = null;
try {
  const file = path.join(folder, 'DICO-FR.ZEV');
  await writeDictionary(file, { records: Array.from({ length: records }, (_, i) => [`C${i}`, '', '', `L${i} ${'x'.repeat(330)}`]) });
  service = await startService(['--file', file, '--max-per-address', String(clients + 10),
    '--max-answer-memory', '65536']);
  const EXPAND = 'ValueSet/G900/$expand';
  const size = Buffer.byteLength((await request(service, EXPAND)).text);
  const before = megabytes(service.child.pid);
  for (let i = 0; i < clients; i++) {
    const s = net.connect(service.port, '127.0.0.1');
    s.on('connect', () => { s.write(`GET /${EXPAND} HTTP/1.1\r\nHost: a\r\n\r\n`); s.pause(); });
    s.on('error', () => {});
    sockets.push(s);
  }
  let peak = before;
  for (let i = 0; i < 30; i++) {
    await sleep(200);
    peak = Math.max(peak, megabytes(service.child.pid));
  }
  const started = Date.now();
  const probe = await request(service, `CodeSystem/$lookup?system=${encodeURIComponent(`${CANONICAL}/CodeSystem/G09`)}&code=75`);
  console.log(`${clients} clients not reading a $expand of ${(size / 1e6).toFixed(1)} MB: ` +
    `VmRSS ${before.toFixed(0)} MB before, ${peak.toFixed(0)} MB at most over 6 s; ` +
    `a $lookup beside them: ${probe.status} in ${Date.now() - started} ms`);
} finally {
  for (const s of sockets) s.destroy();
  if (service) service.child.kill('SIGKILL');
  fs.rmSync(folder, { recursive: true, force: true });
}
