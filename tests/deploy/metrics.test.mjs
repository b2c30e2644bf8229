// GET /metrics (parsed by the Prometheus client's own text-format parser,
// prometheus_text.py), GET /healthz, --metrics off, and --log-format json.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { execFile, execFileSync, spawnSync } from 'node:child_process';
import { promisify } from 'node:util';
import { CANONICAL, SERVICE, request, scratch, startService, writeDictionary } from '../server/harness.mjs';

const run = promisify(execFile);
const PARSER = path.join(path.dirname(new URL(import.meta.url).pathname), 'prometheus_text.py');
const SKIP = spawnSync('/usr/bin/python3', [PARSER], { input: '' }).status === 0 ? false
  : 'python3-prometheus-client is not installed (apt-get install python3-prometheus-client): skipped';
const parse = (text) => JSON.parse(execFileSync('/usr/bin/python3', [PARSER], { input: text, encoding: 'utf8' }));
const LOOKUP = `CodeSystem/$lookup?system=${encodeURIComponent(`${CANONICAL}/CodeSystem/G900`)}&code=`;

async function edition(file, name) {
  await writeDictionary(file, { records: [['1', '', '', `Un ${name}`]], version: `Version : ${name}` });
}

async function scrape(service) {
  const answer = await request(service, 'metrics');
  assert.equal(answer.status, 200, answer.text);
  assert.match(answer.headers.get('content-type'), /^text\/plain; version=0\.0\.4/);
  const families = Object.fromEntries(parse(answer.text).map((f) => [f.name, f]));
  // The value of the first sample `name` with `labels` (others may be there too).
  const value = (name, labels = {}) => {
    const samples = Object.values(families).flatMap((f) => f.samples);
    const m = samples.find((x) => x.name === name && Object.entries(labels).every(([k, v]) => x.labels[k] === v));
    return m?.value;
  };
  return { families, value };
}

async function waitFor(check, what, service) {
  for (let i = 0; i < 250; i++) {
    if (await check()) return;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(`${what}; log:\n${service.log}`);
}

test('metrics: requests, latencies, connections, the edition and its reloads', { skip: SKIP }, async (t) => {
  const folder = scratch(t);
  const file = path.join(folder, 'DICO-FR.ZEV');
  await edition(file, 'A');
  const service = await startService(['--file', file]);
  t.after(() => service.child.kill('SIGKILL'));

  const before = await scrape(service);
  assert.equal(before.value('veltorix_fhir_editions_taken_total'), 1);
  assert.equal(before.value('veltorix_fhir_editions_refused_total'), 0);
  const checksum = fs.readFileSync(file, 'latin1').trimEnd().split('\r\n').pop().split('\t').pop();
  assert.equal(before.value('veltorix_fhir_edition_info', { version: 'Version : A', digest: checksum }), 1);
  assert.ok(before.value('veltorix_fhir_last_edition_taken_timestamp_seconds') > 1.7e9);

  for (const [target, status] of [[`${LOOKUP}1`, 200], [`${LOOKUP}1`, 200], [`${LOOKUP}nope`, 404], ['metadata', 200], ['nowhere', 404]])
    assert.equal((await request(service, target)).status, status, target);
  // A request is counted once its answer has gone, which may be just after
  // the client has read it.
  let after;
  const count = (operation, status) => after.value('veltorix_fhir_requests_total', { operation, status }) ?? 0;
  await waitFor(async () => {
    after = await scrape(service);
    return count('lookup', '200') + count('lookup', '404') + count('metadata', '200') + count('other', '404') === 5;
  }, 'the requests are not counted', service);
  assert.equal(count('lookup', '200'), 2);
  assert.equal(count('lookup', '404'), 1);
  assert.equal(count('metadata', '200'), 1);
  assert.equal(count('other', '404'), 1);
  assert.ok(count('metrics', '200') >= 1);   // the first scrape, and any while waiting

  // The histogram: cumulative buckets, +Inf as many as the count.
  const histogram = after.families.veltorix_fhir_request_duration_seconds;
  assert.equal(histogram.type, 'histogram');
  const lookup = histogram.samples.filter((m) => m.labels.operation === 'lookup');
  const buckets = lookup.filter((m) => m.name.endsWith('_bucket')).map((m) => m.value);
  assert.deepEqual(buckets, [...buckets].sort((a, b) => a - b));
  assert.equal(buckets.at(-1), 3);
  assert.equal(after.value('veltorix_fhir_request_duration_seconds_count', { operation: 'lookup' }), 3);
  assert.ok(after.value('veltorix_fhir_request_duration_seconds_sum', { operation: 'lookup' }) > 0);
  assert.ok(after.value('veltorix_fhir_connections_open') >= 1);
  assert.ok(after.value('veltorix_fhir_connections_total') >= 1);

  // A refused edition is counted, and the edition in place stays named.
  fs.writeFileSync(file + '.new', 'G999\tnot sealed\r\n');
  fs.renameSync(file + '.new', file);
  await waitFor(async () => (await scrape(service)).value('veltorix_fhir_editions_refused_total') === 1,
    'the refusal is not counted', service);
  const refused = await scrape(service);
  assert.equal(refused.value('veltorix_fhir_edition_info', { version: 'Version : A' }), 1);
  assert.ok(refused.value('veltorix_fhir_last_edition_refused_timestamp_seconds') > 1.7e9);
  await edition(file, 'B');
  await waitFor(async () => (await scrape(service)).value('veltorix_fhir_editions_taken_total') === 2,
    'the new edition is not counted', service);
  assert.equal((await scrape(service)).value('veltorix_fhir_edition_info', { version: 'Version : B' }), 1);
});

test('healthz, and both off with --metrics off', async (t) => {
  const on = await startService(['--builtin']);
  t.after(() => on.child.kill('SIGKILL'));
  const health = await request(on, 'healthz');
  assert.equal(health.status, 200);
  assert.match(health.text, /^ok: edition "Version : .*" \(built-in text\)\n$/);
  const post = await request(on, 'metrics', { method: 'POST', body: '{}' });
  assert.equal(post.status, 405);
  assert.match(post.headers.get('allow'), /GET/);

  const off = await startService(['--builtin', '--metrics', 'off']);
  t.after(() => off.child.kill('SIGKILL'));
  for (const target of ['metrics', 'healthz']) {
    const answer = await request(off, target);
    assert.equal(answer.status, 404, target);
    assert.equal(answer.json.resourceType, 'OperationOutcome');
  }
  assert.equal((await request(off, 'metadata')).status, 200);

  for (const wrong of [['--metrics', 'maybe'], ['--log-format', 'xml'], ['--metrics']]) {
    const outcome = await run(SERVICE, ['--builtin', ...wrong]).then(() => 0, (e) => e.code);
    assert.equal(outcome, 2, wrong.join(' '));
  }
});

test('--log-format json: one JSON object a line, with the text log\'s fields', async (t) => {
  const logs = {};
  for (const format of ['text', 'json']) {
    const service = await startService(['--builtin', '--log-format', format]);
    t.after(() => service.child.kill('SIGKILL'));
    await request(service, 'metadata');
    await request(service, 'nowhere?code=1');
    assert.equal((await service.stop()).code, 0);
    logs[format] = service.log.trimEnd().split('\n');
  }
  assert.match(logs.text.join('\n'), /^veltorix-fhir: GET \/metadata 200 \d+us$/m);
  const objects = logs.json.map((line) => JSON.parse(line));
  assert.equal(objects.length, logs.text.length);
  const requests = objects.filter((o) => 'method' in o);
  assert.deepEqual(Object.keys(requests[0]), ['method', 'path', 'status', 'micros']);
  assert.equal(requests[0].path, '/metadata');
  assert.equal(requests[0].status, 200);
  assert.deepEqual(requests[1], { ...requests[1], path: '/nowhere', status: 404 });
  assert.ok(objects.some((o) => /^answering edition/.test(o.message)));
  assert.ok(objects.some((o) => o.message === 'stopped'));
});
