// Search of CodeSystems and ValueSets: each criterion applied (a table of
// queries and the ids they find), _summary and _elements, pages and their
// links (also as fhir-kit-client follows them), POST _search, and a
// parameter that is not served: reported, or refused with
// "Prefer: handling=strict". Every answer is valid against the FHIR R4 JSON
// schema.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { fhirValidator, importPackage } from '../fhir/schema.mjs';
import path from 'node:path';
import { CANONICAL, request, scratch, startService, writeDictionary } from './harness.mjs';
import { shapeDifferences } from './shape.mjs';

const validate = fhirValidator();

async function started(t) {
  const service = await startService(['--builtin']);
  t.after(() => service.child.kill('SIGKILL'));
  return service;
}

async function get(service, target, { status = 200, ...options } = {}) {
  const answer = await request(service, target, options);
  assert.equal(answer.status, status, `${target}: ${answer.text.slice(0, 300)}`);
  assert.deepEqual(validate(answer.json), [], `${target}: ${answer.text.slice(0, 300)}`);
  return answer.json;
}

const ids = (bundle) => (bundle.entry || []).filter((e) => e.search.mode === 'match').map((e) => e.resource.id);
const outcomes = (bundle) => (bundle.entry || []).filter((e) => e.search.mode === 'outcome');

test('criteria: each applied, alone, with modifiers, with "or" and together', async (t) => {
  const service = await started(t);
  const all = await get(service, 'CodeSystem');
  const every = ids(all);
  const version = all.entry[0].resource.version;
  const g09 = all.entry.find((e) => e.resource.id === 'G09').resource;
  const with75 = all.entry.filter((e) => (e.resource.concept || []).some((c) => c.code === '75')).map((e) => e.resource.id);
  assert.ok(with75.includes('G09') && with75.length < every.length);
  const cases = [
    ['', every],
    [`url=${encodeURIComponent(`${CANONICAL}/CodeSystem/G102`)}`, ['G102']],
    [`url=${encodeURIComponent(`${CANONICAL}/ValueSet/G102`)}`, []],
    ['_id=G09', ['G09']],
    ['_id=G09,G102', ['G09', 'G102']],
    ['_id=g09', []],
    [`version=${encodeURIComponent(version)}`, every],
    ['version=0.0', []],
    ['name=g0', every.filter((id) => id.startsWith('G0'))],
    ['name:exact=G09', ['G09']],
    ['name:exact=g09', []],
    [`title=${encodeURIComponent(g09.title.slice(0, 9).toUpperCase())}`, every.filter((id) => all.entry.find((e) => e.resource.id === id).resource.title?.toUpperCase().startsWith(g09.title.slice(0, 9).toUpperCase()))],
    ['title:contains=DEPARTEMENT', ['G09']],
    ['title=departement', []],
    ['status=active', every],
    ['status=retired', []],
    ['code=75', with75],
    ['code=75&_id=G09', ['G09']],
    ['code=75&_id=G102', []],
    ['code=no-such-code', []],
    // A criterion repeated: both hold ("and"), where a comma is "or".
    ['_id=G09&_id=G09', ['G09']],
    ['_id=G09&_id=G102', []],
    ['code=75&code=2A', with75.filter((id) => all.entry.find((e) => e.resource.id === id).resource.concept?.some((c) => c.code === '2A'))],
    ['name=G&name:exact=G09', ['G09']],
  ];
  for (const [query, expected] of cases) {
    const bundle = await get(service, `CodeSystem?${query}`);
    assert.deepEqual(ids(bundle).sort(), [...expected].sort(), query);
    assert.equal(bundle.total, expected.length, query);
    assert.deepEqual(outcomes(bundle), [], query);
  }
  // The same criteria on ValueSet, over its own urls.
  const vsCases = [
    [`url=${encodeURIComponent(`${CANONICAL}/ValueSet/G102`)}`, ['G102']],
    [`url=${encodeURIComponent(`${CANONICAL}/CodeSystem/G102`)}`, []],
    ['code=75', with75],
    ['name=G09&status=active', ['G09']],
  ];
  for (const [query, expected] of vsCases) {
    const bundle = await get(service, `ValueSet?${query}`);
    assert.deepEqual(ids(bundle).sort(), [...expected].sort(), `ValueSet?${query}`);
    for (const e of bundle.entry || []) assert.equal(e.resource.resourceType, 'ValueSet');
  }
});

test('_summary and _elements: what is kept, and SUBSETTED when anything is left out', async (t) => {
  const service = await started(t);
  const whole = (await get(service, 'CodeSystem?_id=G09')).entry[0].resource;
  const subsetted = (r) => (r.meta?.tag || []).some((x) => x.code === 'SUBSETTED');
  const cases = [
    { query: '_summary=false', keys: Object.keys(whole), subsetted: false },
    { query: '_summary=data', keys: Object.keys(whole).filter((k) => k !== 'text'), subsetted: 'text' in whole },
    { query: '_summary=true', lacks: ['concept', 'description'], has: ['url', 'version', 'name', 'status', 'content', 'count'], subsetted: true },
    { query: '_summary=text', keys: ['resourceType', 'id', 'meta', 'status', 'content', ...('text' in whole ? ['text'] : [])], subsetted: true },
    { query: '_elements=url,title', keys: ['resourceType', 'id', 'meta', 'url', 'title', 'status', 'content'], subsetted: true },
    { query: '_elements=concept', has: ['concept'], lacks: ['url', 'title'], subsetted: true },
  ];
  for (const c of cases) {
    for (const target of [`CodeSystem?_id=G09&${c.query}`, `CodeSystem/G09?${c.query}`]) {
      const answer = await get(service, target);
      const resource = answer.resourceType === 'Bundle' ? answer.entry[0].resource : answer;
      if (c.keys) assert.deepEqual(Object.keys(resource).sort(), [...c.keys].sort(), target);
      for (const k of c.has || []) assert.ok(k in resource, `${target}: ${k}`);
      for (const k of c.lacks || []) assert.ok(!(k in resource), `${target}: no ${k}`);
      assert.equal(subsetted(resource), c.subsetted, `${target}: SUBSETTED`);
    }
  }
  const count = await get(service, 'CodeSystem?_summary=count');
  assert.equal(count.total, ids(await get(service, 'CodeSystem')).length);
  assert.equal(count.entry, undefined);
  for (const query of ['_summary=maybe', '_count=-1', '_count=ten', '_offset=x'])
    assert.equal((await get(service, `CodeSystem?${query}`, { status: 400 })).resourceType, 'OperationOutcome', query);
  assert.equal((await get(service, 'CodeSystem/G09?_summary=maybe', { status: 400 })).resourceType, 'OperationOutcome');
});

test('pages: _count, next and previous links, the self link showing what was applied', async (t) => {
  const service = await started(t);
  const every = ids(await get(service, 'CodeSystem?_summary=true'));
  const seen = [];
  let target = 'CodeSystem?_summary=true&_count=7';
  let first = true;
  while (target) {
    const page = await get(service, target);
    assert.equal(page.total, every.length);
    assert.ok(ids(page).length <= 7);
    const link = (relation) => page.link.find((l) => l.relation === relation)?.url;
    const self = new URL(link('self'));
    assert.equal(self.searchParams.get('_summary'), 'true');
    assert.equal(self.searchParams.get('_count'), '7');
    assert.equal(link('previous') === undefined, first, `${target}: a previous link but on the first page`);
    seen.push(...ids(page));
    target = link('next') ? link('next').slice(service.url.length) : null;
    first = false;
  }
  assert.deepEqual(seen, every);
  const none = await get(service, 'CodeSystem?_count=0');
  assert.equal(none.total, every.length);
  assert.equal(none.entry, undefined);
  // The self link shows the criteria applied, escaped to read back the same.
  const url = `${CANONICAL}/CodeSystem/G09`;
  const self = new URL((await get(service, `CodeSystem?url=${encodeURIComponent(url)}&title:contains=a%2Bb&_format=json`)).link[0].url);
  assert.deepEqual([...self.searchParams], [['url', url], ['title:contains', 'a+b']]);
  const twice = new URL((await get(service, 'CodeSystem?_id=G09&_id=G102')).link[0].url);
  assert.deepEqual([...twice.searchParams], [['_id', 'G09'], ['_id', 'G102']]);
  // What to return is said once.
  for (const control of ['_count=1&_count=2', '_summary=true&_summary=count', '_elements=url&_elements=id'])
    assert.equal((await request(service, `CodeSystem?${control}`)).status, 400, control);
});

test('fhir-kit-client pages through a search by its links', async (t) => {
  const { Client } = await importPackage('fhir-kit-client');
  const service = await started(t);
  const client = new Client({ baseUrl: service.url.replace(/\/$/, '') });
  let bundle = await client.search({ resourceType: 'ValueSet', searchParams: { _count: 10 } });
  const seen = [];
  for (;;) {
    assert.deepEqual(validate(bundle), []);
    seen.push(...ids(bundle));
    if (!bundle.link.some((l) => l.relation === 'next')) break;
    bundle = await client.nextPage({ bundle });
  }
  assert.equal(seen.length, bundle.total);
  assert.equal(new Set(seen).size, seen.length);
  const back = await client.prevPage({ bundle });
  assert.deepEqual(ids(back), seen.slice(-ids(bundle).length - 10, -ids(bundle).length));
});

test('a parameter not served: reported and left out, or refused when strict', async (t) => {
  const service = await started(t);
  const cases = [
    { query: 'publisher=x&_id=G09', ignored: ['publisher'], ids: ['G09'] },
    { query: 'url:below=https://hlx.invalid&_id=G09', ignored: ['url:below'], ids: ['G09'] },
    { query: '_sort=name&_id=G09,G102', ignored: ['_sort'], ids: ['G09', 'G102'] },
  ];
  for (const c of cases) {
    const bundle = await get(service, `CodeSystem?${c.query}`);
    assert.deepEqual(ids(bundle).sort(), c.ids.sort(), c.query);
    const reported = outcomes(bundle).flatMap((e) => e.resource.issue);
    assert.equal(reported.length, c.ignored.length, c.query);
    for (const name of c.ignored)
      assert.ok(reported.some((i) => i.severity === 'warning' && i.diagnostics.includes(`"${name}"`)), `${c.query}: ${name}`);
    assert.ok(!new URL(bundle.link[0].url).searchParams.has(c.ignored[0]), `${c.query}: self link`);
    for (const prefer of ['handling=strict', 'return=minimal, handling=strict'])
      assert.equal((await get(service, `CodeSystem?${c.query}`, { status: 400, headers: { Prefer: prefer } })).issue[0].code, 'not-supported');
  }
  const lenient = await get(service, 'CodeSystem?publisher=x', { headers: { Prefer: 'handling=lenient' } });
  assert.equal(outcomes(lenient).length, 1);
});

test('a table whose name is not a FHIR id: named with why in every search\'s outcome, in the metadata and in the log', async (t) => {
  const file = path.join(scratch(t), 'DICO-FR.ZEV');
  await writeDictionary(file, { name: 'G_900', records: [['1', '', '', 'Un']] });
  const service = await startService(['--file', file]);
  t.after(() => service.child.kill('SIGKILL'));
  const cases = [
    { query: 'CodeSystem', ignored: 0 },
    { query: 'ValueSet?_id=G09', ignored: 0, ids: ['G09'] },
    { query: 'CodeSystem?_id=G_900', ignored: 0, ids: [] },
    { query: 'CodeSystem?_summary=count', ignored: 0, ids: [] },
    { query: 'CodeSystem?publisher=x&_count=1', ignored: 1 },
  ];
  for (const c of cases) {
    const bundle = await get(service, c.query);
    if (c.ids) assert.deepEqual(ids(bundle), c.ids, c.query);
    assert.ok(!ids(bundle).includes('G_900'), c.query);
    const issues = outcomes(bundle).flatMap((e) => e.resource.issue);
    assert.equal(issues.length, c.ignored + 1, c.query);
    const table = issues.filter((i) => i.details);
    assert.equal(table.length, 1, c.query);
    assert.equal(table[0].severity, 'warning');
    assert.equal(table[0].code, 'not-supported');
    assert.match(table[0].details.text, /^table G_900: left out of FHIR: its name is not a FHIR id/, c.query);
    assert.ok(service.log.includes(table[0].details.text), service.log);
  }
  const metadata = await get(service, 'metadata');
  for (const resource of metadata.rest[0].resource)
    assert.match(resource.documentation, /table G_900: left out of FHIR/, resource.type);
  assert.equal((await service.stop()).code, 0, service.log);
});

test('POST _search: a form body, the same answer as GET', async (t) => {
  const service = await started(t);
  const form = { 'Content-Type': 'application/x-www-form-urlencoded' };
  for (const type of ['CodeSystem', 'ValueSet']) {
    const query = `code=75&_summary=true&_count=2`;
    const got = await get(service, `${type}?${query}`);
    const posted = await get(service, `${type}/_search`, { method: 'POST', body: query, headers: form });
    assert.deepEqual(posted, got, type);
    const mixed = await get(service, `${type}/_search?code=75`, { method: 'POST', body: '_summary=count', headers: form });
    assert.equal(mixed.total, got.total);
  }
  const wrong = await request(service, 'CodeSystem/_search', { method: 'POST', body: { resourceType: 'Parameters' } });
  assert.equal(wrong.status, 415);
  assert.equal((await request(service, 'CodeSystem', { method: 'POST', body: 'code=75', headers: form })).status, 405);
});

// The ecosystem's "search" suite: a text filter on $expand. Of its value
// sets only the one of all codes has a counterpart here (every ValueSet is
// all of one table's codes).
const igCases = ['search-expand-all-yes', 'search-expand-all-no'];
const igFixture = (name) => JSON.parse(fs.readFileSync(new URL(`ig/${name}.json`, import.meta.url), 'utf8'));

test('the ecosystem search cases, by shape', async (t) => {
  const service = await started(t);
  for (const name of igCases) {
    const answer = await get(service, 'ValueSet/$expand', { method: 'POST', body: igFixture(`${name}-request`) });
    assert.deepEqual(shapeDifferences(igFixture(`${name}-response`), answer), [], name);
  }
});
