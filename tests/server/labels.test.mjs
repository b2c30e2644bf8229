// For every record of every table, one display: the CodeSystem resource,
// $lookup, $validate-code and $expand give the same for its concept code,
// its own label without trailing spaces (a hidden record's too, not the
// label of the record that hides it); a record not hidden is what the
// library answers for its code and qualifiers (library_labels asks it). On
// the built-in dictionary and on one with records that share a code,
// qualified, wildcard and hidden records, and bytes outside ASCII.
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
    return {
      table: r.table, code: r.code, q1: r.qualifier1, q2: r.qualifier2, stored: r.stored, label: r.label,
    };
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

  // $expand of every value set, once: its display per concept code.
  const expanded = new Map();
  for (const cs of systems) {
    const query = new URLSearchParams({ url: cs.valueSet });
    const answer = await request(service, `ValueSet/$expand?${query}`);
    assert.equal(answer.status, 200, `${cs.id}: ${answer.text}`);
    for (const c of answer.json.expansion.contains || []) expanded.set(`${cs.id} ${c.code}`, c.display);
  }

  let checked = 0;
  await eachInParallel(concepts.map((x, i) => ({ ...x, record: expected[i] })), 8, async ({ cs, c, record }) => {
    const where = `${cs.id} ${c.code}`;
    const own = record.stored.replace(/ +$/, '');
    const display = own === '' ? undefined : own;
    const hidden = (c.property || []).some((p) => p.code === 'notSelectable' && p.valueBoolean);
    assert.equal(c.display, display, where);
    // (A code or qualifier that the lookup's trim changes is reached by no
    // lookup of the library: its concept still has its display.)
    if (!hidden && record.label !== null) assert.equal(display, record.label.replace(/ +$/, '') || undefined, where);
    const lookup = await request(service, `CodeSystem/$lookup?${new URLSearchParams({ system: cs.url, code: c.code })}`);
    assert.equal(lookup.status, 200, `${where}: ${lookup.text}`);
    assert.equal(parameter(lookup.json, 'display'), display, `${where}: $lookup`);
    const query = { url: cs.url, code: c.code, ...(display === undefined ? {} : { display }) };
    const validated = await request(service, `CodeSystem/$validate-code?${new URLSearchParams(query)}`);
    assert.equal(validated.status, 200, `${where}: ${validated.text}`);
    assert.equal(parameter(validated.json, 'result'), true, `${where}: $validate-code`);
    assert.equal(parameter(validated.json, 'display'), display, `${where}: $validate-code`);
    assert.equal(expanded.get(where), display, `${where}: $expand`);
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

// What FHIR cannot carry as it is never costs the edition: a no-break space
// or a C1 control in a label gets a stand-in (the label kept in storedLabel),
// a table whose name is not a FHIR id is left out with a warning in the log;
// everything else is served.
test('labels and a table name that FHIR cannot carry: the edition is served', async (t) => {
  const folder = scratch(t);
  const plain = path.join(folder, 'DICO-FR.ZEV');
  await writeDictionary(plain, {
    records: [['1', '', '', 'Un\xA0deux'], ['2', '', '', 'C1 \x85 ici'], ['3', '', '', 'L\x92apostrophe']],
  });
  let service = await startService(['--file', plain]);
  t.after(() => service.child.kill('SIGKILL'));
  const cs = (await request(service, 'CodeSystem/G900')).json;
  const displays = cs.concept.map((c) => c.display);
  assert.deepEqual(displays, ['Un deux', 'C1 \uFFFD ici', 'L\u2019apostrophe']);
  assert.deepEqual(cs.concept[0].property, [{ code: 'storedLabel', valueString: 'Un%A0deux' }]);
  const lookup = await request(service, `CodeSystem/$lookup?${new URLSearchParams({ system: cs.url, code: '2' })}`);
  assert.equal(parameter(lookup.json, 'display'), 'C1 \uFFFD ici');
  assert.equal((await service.stop()).code, 0);

  const odd = path.join(folder, 'ODD.ZEV');
  await writeDictionary(odd, { name: 'G_9', records: [['1', '', '', 'Un']] });
  service = await startService(['--file', odd]);
  assert.equal((await request(service, 'CodeSystem/G09')).status, 200);
  assert.equal((await request(service, 'CodeSystem/G_9')).status, 404);
  assert.match(service.log, /warning: table G_9: left out of FHIR: its name is not a FHIR id/);
  assert.equal((await service.stop()).code, 0);
});
