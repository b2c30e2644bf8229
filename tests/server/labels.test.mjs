// For every record of every table, $lookup's display is what the library
// answers for the record's code and qualifiers (library_labels asks it): on the built-in dictionary and on one with records that share a
// code, qualified, wildcard and hidden records, and bytes outside ASCII.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { BUILTIN, parameter, request, scratch, startService, writeDictionary } from './harness.mjs';

const run = promisify(execFile);
const LIBRARY_LABELS = process.env.LIBRARY_LABELS;

// Every record as stored, with the library's label for its code and
// qualifiers (null when its lookup finds none): library_labels asks the
// library itself.
async function records(file) {
  const { stdout } = await run(LIBRARY_LABELS, [file], { encoding: 'utf8', maxBuffer: 64 << 20 });
  return stdout.split('\n').filter((l) => l !== '').map((l) => {
    const r = JSON.parse(l);
    return { table: r.table, code: r.code, q1: r.qualifier1, q2: r.qualifier2, label: r.label };
  });
}

// Runs `work` on every item, `width` at a time.
async function eachInParallel(items, width, work) {
  let next = 0;
  await Promise.all(Array.from({ length: width }, async () => {
    while (next < items.length) await work(items[next++]);
  }));
}

function storedKey(concept) {
  const property = (code) => (concept.property || []).find((p) => p.code === code)?.valueString;
  return {
    code: property('storedCode') ?? concept.code,
    q1: property('qualifier1') ?? '',
    q2: property('qualifier2') ?? '',
  };
}

async function checkEveryRecord(t, file) {
  const service = await startService(['--file', file]);
  t.after(() => service.child.kill('SIGKILL'));
  const bundle = (await request(service, 'CodeSystem')).json;
  const systems = bundle.entry.map((e) => e.resource);
  const dumped = await records(file);
  // Some records are hidden by an earlier one, and one lookup finds none.
  assert.ok(dumped.some((r) => r.label === null) || file === BUILTIN);
  const tables = new Set(systems.map((cs) => cs.id));
  const expected = dumped.filter((r) => tables.has(r.table));

  // One concept per record, in order, each naming its record's code and
  // qualifiers.
  const concepts = systems.flatMap((cs) => (cs.concept || []).map((c) => ({ cs, c })));
  assert.equal(concepts.length, expected.length);
  concepts.forEach(({ cs, c }, i) => {
    assert.equal(cs.id, expected[i].table);
    const key = storedKey(c);
    assert.deepEqual([key.code, key.q1, key.q2], [expected[i].code, expected[i].q1, expected[i].q2],
      `${cs.id} concept ${c.code}`);
  });

  let checked = 0;
  await eachInParallel(concepts.map((x, i) => ({ ...x, record: expected[i] })), 8, async ({ cs, c, record }) => {
    const label = record.label;
    const query = new URLSearchParams({ system: cs.url, code: c.code });
    const answer = await request(service, `CodeSystem/$lookup?${query}`);
    assert.equal(answer.status, 200, `${cs.id} ${c.code}: ${answer.text}`);
    assert.equal(parameter(answer.json, 'display'), label ?? undefined, `${cs.id} ${c.code}`);
    checked++;
  });
  assert.equal(checked, expected.length);
  const stopped = await service.stop();
  assert.equal(stopped.code, 0);
}

test('the built-in dictionary: every record', async (t) => {
  await checkEveryRecord(t, BUILTIN);
});

test('a generated dictionary: shared codes, qualifiers, wildcards, hidden records', async (t) => {
  const file = path.join(scratch(t), 'DICO-FR.ZEV');
  const records = [
    ['1', '', '', 'Un'],
    ['1', '', '', 'Un encore, cache par le premier'],
    ['2', 'A', '', 'Deux A'],
    ['2', 'B', '', 'Deux B'],
    ['2', '', '', 'Deux sans qualifiant'],
    ['3', '*', '', 'Trois, tout qualifiant'],
    ['3', 'X', '', 'Trois X, cache par le joker'],
    ['4', 'A', '*B', 'Quatre'],
    ['4', 'A', 'C', 'Quatre C, cache'],
    ['5', '', '', 'L\x92apostrophe'],
    ['6', '', '', '\xC9t\xE9 \xE0 No\xEBl'],
    ['7 A', '', '', 'Code avec une espace'],
    ['8|9', '|', '', 'Code avec des barres'],
    ['10%', '%', '%20', 'Code avec des pourcents'],
    ['11', '', '', 'Onze, espaces a la fin  '],
    ['12 ', '', '', 'Code fini par une espace'],
    ['13', 'Q ', '', 'Qualifiant fini par une espace'],
  ];
  for (let i = 0; i < 300; i++) records.push([`N${i}`, i % 3 ? '' : `Q${i % 7}`, '', `Libell\xE9 ${i}`]);
  await writeDictionary(file, { records });
  await checkEveryRecord(t, file);
});
