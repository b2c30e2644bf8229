// Answers streamed from the edition (a read, a search, an expansion, paged
// and filtered) against the whole: their Content-Length, their text as
// compact JSON, the items of each page and filter against the whole
// expansion and the CodeSystem, the read against zev's export, HEAD and 304,
// and an answer under way read to its end while a new edition comes in.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { CANONICAL, scratch, startService, writeDictionary, zev } from './harness.mjs';

// A table of 3,000 records: codes repeated (with qualifiers, and hidden
// records), wildcards, accents, trailing spaces, labels of every length.
const RECORDS = Array.from({ length: 3000 }, (_, i) => [
  `C${i % 1200}`,
  i % 17 === 0 ? '*' : '',
  i < 1200 ? '' : String(i % 2),
  `${i % 5 === 0 ? 'PARIS' : i % 3 === 0 ? 'Paris' : 'Lyon'} \xe9t\xe9 ${i} ${'x'.repeat(i % 250)}${i % 7 === 0 ? '  ' : ''}`,
]);

async function get(service, target, headers = {}, method = 'GET') {
  const response = await fetch(service.url + target, { headers, method });
  const bytes = Buffer.from(await response.arrayBuffer());
  return { status: response.status, headers: response.headers, bytes, text: bytes.toString('utf8') };
}

// A streamed answer: its length as announced, and compact JSON as the
// service writes any answer.
async function streamed(service, target) {
  const answer = await get(service, target);
  assert.equal(answer.status, 200, `${target}: ${answer.text.slice(0, 300)}`);
  assert.equal(Number(answer.headers.get('content-length')), answer.bytes.length, target);
  const json = JSON.parse(answer.text);
  assert.equal(JSON.stringify(json), answer.text, `${target}: not written as compact JSON`);
  return { ...answer, json };
}

test('streamed answers: every page and filter of an expansion against the whole, reads and searches against the resource', async (t) => {
  const folder = scratch(t);
  const file = path.join(folder, 'DICO-FR.ZEV');
  await writeDictionary(file, { records: RECORDS });
  const service = await startService(['--file', file]);
  t.after(() => service.child.kill('SIGKILL'));
  const EXPAND = 'ValueSet/G900/$expand';

  // The read is the CodeSystem that zev exports, and a search's entry holds
  // the read's text.
  const read = await streamed(service, 'CodeSystem/G900');
  const exported = JSON.parse(await zev('export', file, '--format', 'fhir', '--table', 'G900'));
  assert.deepEqual(read.json, exported.entry[0].resource);
  const concepts = read.json.concept;
  assert.equal(concepts.length, RECORDS.length);
  for (const search of ['CodeSystem?_id=G900', 'CodeSystem?_count=500']) {
    const bundle = await streamed(service, search);
    assert.ok(bundle.text.includes(`"resource":${read.text},"search":{"mode":"match"}}`), search);
  }
  const valueSet = await streamed(service, 'ValueSet/G900');
  assert.ok((await streamed(service, 'ValueSet?url=' + encodeURIComponent(`${CANONICAL}/ValueSet/G900`))).text.includes(`"resource":${valueSet.text}`));

  // The whole expansion: each item its concept's code, display and status.
  const whole = (await streamed(service, `${EXPAND}?property=*&includeDesignations=true`)).json.expansion;
  assert.equal(whole.total, RECORDS.length);
  whole.contains.forEach((item, i) => {
    const c = concepts[i];
    assert.deepEqual([item.code, item.display, item.inactive ?? false, item.designation?.[0].value],
      [c.code, c.display, (c.property || []).some((p) => p.code === 'inactive'), c.display], `item ${i}`);
    const properties = (item.extension || []).map((e) => e.extension[0].valueCode);
    assert.deepEqual(properties, (c.property || []).map((p) => p.code), `item ${i}`);
  });
  const plain = (await streamed(service, EXPAND)).json.expansion.contains;
  const paris = plain.filter((c) => c.display.toLowerCase().includes('paris'));
  const cases = [
    ['', plain, RECORDS.length],
    ['?offset=100&count=50', plain.slice(100, 150), RECORDS.length],
    ['?offset=2990&count=50', plain.slice(2990), RECORDS.length],
    ['?offset=3000', undefined, RECORDS.length],
    ['?count=0', undefined, RECORDS.length],
    ['?filter=paris', paris, paris.length],
    ['?filter=PARIS&offset=7&count=40', paris.slice(7, 47), paris.length],
    ['?filter=%C3%89T%C3%89%20123%20', plain.filter((c) => / 123 /.test(c.display)), 1],
    ['?filter=zzz', undefined, 0],
    ['?activeOnly=true', plain.filter((c) => !c.inactive), plain.filter((c) => !c.inactive).length],
    ['?property=*&includeDesignations=true&offset=1500&count=300', whole.contains.slice(1500, 1800), RECORDS.length],
  ];
  for (const [query, contains, total] of cases) {
    const { expansion } = (await streamed(service, EXPAND + query)).json;
    assert.equal(expansion.total, total, query);
    assert.deepEqual(expansion.contains, contains, query);
  }
  // Pages put together are the whole.
  let pages = [];
  for (let offset = 0; offset < RECORDS.length; offset += 700)
    pages = pages.concat((await streamed(service, `${EXPAND}?offset=${offset}&count=700`)).json.expansion.contains);
  assert.deepEqual(pages, plain);

  // HEAD announces the GET's length with no body; a conditional GET is a
  // 304 with none.
  for (const target of [EXPAND, 'CodeSystem/G900', 'CodeSystem?_id=G900']) {
    const full = await get(service, target);
    const head = await get(service, target, {}, 'HEAD');
    assert.equal(head.headers.get('content-length'), String(full.bytes.length), target);
    assert.equal(head.bytes.length, 0, target);
    const again = await get(service, target, { 'If-None-Match': full.headers.get('etag') });
    assert.equal(again.status, 304, target);
    assert.equal(again.bytes.length, 0, target);
  }
  assert.equal((await service.stop()).code, 0, service.log);
});

test('an answer being streamed when a new edition comes in: read to its end from the edition it began on', async (t) => {
  const folder = scratch(t);
  const file = path.join(folder, 'DICO-FR.ZEV');
  // An expansion of about 9 MB, more than the sockets' buffers hold.
  const long = Array.from({ length: 16000 }, (_, i) => [`C${i}`, '', '', `L${i} ${'x'.repeat(450)}`]);
  await writeDictionary(file, { records: long, version: 'Version : A' });
  const service = await startService(['--file', file]);
  t.after(() => service.child.kill('SIGKILL'));
  const EXPAND = 'ValueSet/G900/$expand';
  const before = (await streamed(service, EXPAND)).json.expansion;

  // A client reads the start of the answer, then stops while the edition changes.
  const client = net.connect(service.port, '127.0.0.1');
  const chunks = [];
  client.on('connect', () => client.write(`GET /${EXPAND} HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n`));
  client.on('data', (chunk) => chunks.push(chunk));
  await once(client, 'data');
  client.pause();
  await writeDictionary(`${file}.new`, { records: long.slice(0, 10), version: 'Version : B' });
  fs.renameSync(`${file}.new`, file);
  for (let i = 0; i < 200 && !/answering edition "Version : B"/.test(service.log); i++) await new Promise((r) => setTimeout(r, 25));
  assert.equal((await streamed(service, EXPAND)).json.expansion.total, 10, service.log);

  client.resume();
  await once(client, 'end');
  const answer = Buffer.concat(chunks).toString('utf8');
  const [head, body] = [answer.slice(0, answer.indexOf('\r\n\r\n')), answer.slice(answer.indexOf('\r\n\r\n') + 4)];
  assert.match(head, /^HTTP\/1\.1 200/);
  assert.equal(Number(/content-length: (\d+)/i.exec(head)[1]), Buffer.byteLength(body));
  const { expansion } = JSON.parse(body);
  assert.equal(expansion.total, 16000);
  assert.deepEqual(expansion.contains, before.contains);
  assert.equal((await service.stop()).code, 0, service.log);
});
