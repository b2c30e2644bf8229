// Starts veltorix-fhir on 127.0.0.1:0 for a test and stops it at its end.
//
// The programs come from the environment that ctest sets: VELTORIX_FHIR (the
// service) and ZEV (the maintainers' tool, which answers as the library).
import { spawn, execFile } from 'node:child_process';
import { once } from 'node:events';
import { promisify } from 'node:util';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

const run = promisify(execFile);

export const SERVICE = process.env.VELTORIX_FHIR;
export const ZEV = process.env.ZEV;
export const BUILTIN = process.env.VELTORIX_BUILTIN_FILE;
export const CANONICAL = 'https://hlx.invalid/fhir';

// The service, started with `args` (such as ['--builtin']); resolves once it
// has printed the line that says where it listens.
// `env`: more environment variables (such as WINDIR).
export async function startService(args, env = {}) {
  const child = spawn(SERVICE, [...args, '--listen', '127.0.0.1:0'], {
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { PATH: process.env.PATH, ...env },
  });
  const service = { child, log: '', url: null, exited: null };
  child.stderr.setEncoding('utf8');
  child.stderr.on('data', (text) => { service.log += text; });
  service.exited = once(child, 'exit');
  const first = await new Promise((resolve, reject) => {
    let out = '';
    child.stdout.setEncoding('utf8');
    child.stdout.on('data', (text) => {
      out += text;
      if (out.includes('\n')) resolve(out.slice(0, out.indexOf('\n')));
    });
    child.on('exit', (code) => reject(new Error(`veltorix-fhir exited (${code}): ${service.log}`)));
    setTimeout(() => reject(new Error(`no "listening on" line: ${service.log}`)), 20000).unref();
  });
  const match = /^listening on (http:\/\/127\.0\.0\.1:(\d+)\/)$/.exec(first);
  if (!match) throw new Error(`unexpected first line: ${first}`);
  service.url = match[1];
  service.port = Number(match[2]);
  // SIGTERM, then the exit status and how long the stop took.
  service.stop = async () => {
    const started = Date.now();
    child.kill('SIGTERM');
    const [code, signal] = await service.exited;
    return { code, signal, millis: Date.now() - started };
  };
  return service;
}

// A GET or POST and its status and JSON body.
export async function request(service, target, { method = 'GET', body, headers = {} } = {}) {
  const response = await fetch(service.url + target.replace(/^\//, ''), {
    method,
    headers: body === undefined ? headers
      : { 'Content-Type': 'application/fhir+json', ...headers },
    body: body === undefined ? undefined : typeof body === 'string' ? body : JSON.stringify(body),
  });
  const text = await response.text();
  let json = null;
  try { json = JSON.parse(text); } catch { /* left null */ }
  return { status: response.status, headers: response.headers, json, text };
}

// The value of a Parameters resource's parameter.
export function parameter(resource, name) {
  const p = (resource.parameter || []).find((x) => x.name === name);
  if (!p) return undefined;
  const key = Object.keys(p).find((k) => k.startsWith('value'));
  return p[key];
}

export async function zev(...args) {
  const { stdout } = await run(ZEV, args, { encoding: 'utf8', maxBuffer: 64 << 20 });
  return stdout;
}

// A folder for one test's files, removed at its end by `t.after`.
export function scratch(t) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'veltorix-fhir-'));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  return folder;
}

// The built-in text with one more table `name` of `records` (each [code, q1,
// q2, label], strings of ISO 8859-1 bytes given as latin1), sealed by zev
// into `file`; `version` becomes its Version label.
export async function writeDictionary(file, { name = 'G900', records = [], version } = {}) {
  const lines = fs.readFileSync(BUILTIN, 'latin1').split('\r\n').filter((l) => l !== '');
  const line = (table, code, q1, q2, label) =>
    [table, code, q1, q2, String(Buffer.byteLength(label, 'latin1')), label].join('\t');
  const lastOf = (table) => lines.map((l) => l.split('\t')[0]).lastIndexOf(table);
  lines.splice(lastOf('NOM_TABLE') + 1, 0, line('NOM_TABLE', name, '', '', `Table ${name}`));
  lines.splice(lastOf('NOM_CHAMP') + 1, 0, line('NOM_CHAMP', name, '', '', `Champ ${name}`));
  const g999 = lines.findIndex((l) => l.startsWith('G999\t'));
  lines.splice(g999, 0, ...records.map(([c, q1, q2, label]) => line(name, c, q1, q2, label)));
  let text = lines.filter((l) => !l.startsWith('G999\tChecksum\t')).join('\r\n') + '\r\n';
  if (version) text = text.replace(/^G999\tVersion\t\t\t\d+\t[^\r]*/m, line('G999', 'Version', '', '', version));
  fs.writeFileSync(file + '.unsealed', Buffer.from(text, 'latin1'));
  await run(ZEV, ['seal', '--force', '-o', file, file + '.unsealed']);
  fs.rmSync(file + '.unsealed');
}
