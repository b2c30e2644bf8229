// The HL7 terminology-ecosystem IG's test cases that apply to a server of
// fixed code systems, adapted to the built-in dictionary (ig/*.json, one
// file per suite), each POSTed to the service and its answer compared by
// shape as the IG compares: array order and message texts aside. Every
// answer is valid against the FHIR R4 JSON schema.
//
// In the expected answers:
//   "$G09$", "$VS$"   the CodeSystem G09's url, the ValueSets' base
//   "$tx-issue-type$" the ecosystem's issue type code system
//   "$text$"          any non-empty text (messages, displays)
//   "$version$"       any version, also inside a text ("$G00$|$version$")
//   "$uuid$", "$instant$", "$any$"
//   {"$count$": n}    an array of n items, whatever they are
//   "$more$"          in an array: more items may follow
//   "$optional$": true              the item may be absent
//   "$optional-properties$": true   the object may have more properties
// A canonical that holds a version label with spaces is carried as
// valueString, which is taken for valueUri or valueCanonical.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { fhirValidator } from '../fhir/schema.mjs';
import { CANONICAL, request, startService } from './harness.mjs';

const FOLDER = path.join(path.dirname(fileURLToPath(import.meta.url)), 'ig');
const TX_ISSUE_TYPE = 'http://hl7.org/fhir/tools/CodeSystem/tx-issue-type';

// The fixture with its names replaced.
function substitute(value, resources) {
  if (typeof value === 'string') {
    const resource = /^\$([a-z-]+)\$$/.exec(value);
    if (resource && resources?.[resource[1]]) return substitute(resources[resource[1]], resources);
    return value.replace(/\$(G\d+)\$/g, `${CANONICAL}/CodeSystem/$1`)
      .replace(/\$VS\$/g, `${CANONICAL}/ValueSet`)
      .replace(/\$tx-issue-type\$/g, TX_ISSUE_TYPE);
  }
  if (Array.isArray(value)) return value.map((v) => substitute(v, resources));
  if (value && typeof value === 'object')
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, substitute(v, resources)]));
  return value;
}

const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// The differences between `expected` and `actual`, each with where it is.
function compare(expected, actual, at = '') {
  if (typeof expected === 'string') {
    const special = {
      $any$: () => actual !== undefined,
      $text$: () => typeof actual === 'string' && actual !== '',
      $version$: () => typeof actual === 'string' && actual !== '',
      $uuid$: () => /^urn:uuid:[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/.test(actual),
      $instant$: () => /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d+)?(Z|[+-]\d\d:\d\d)$/.test(actual),
    }[expected];
    if (special) return special() ? [] : [`${at}: ${JSON.stringify(actual)} is not ${expected}`];
    if (expected.includes('$version$')) {
      const pattern = new RegExp(`^${expected.split('$version$').map(escape).join('.+')}$`);
      return typeof actual === 'string' && pattern.test(actual) ? [] : [`${at}: ${JSON.stringify(actual)} is not ${expected}`];
    }
  }
  if (expected === null || typeof expected !== 'object')
    return expected === actual ? [] : [`${at}: ${JSON.stringify(actual)}, expected ${JSON.stringify(expected)}`];
  if ('$count$' in expected)
    return Array.isArray(actual) && actual.length === expected.$count$ ? []
      : [`${at}: ${Array.isArray(actual) ? actual.length : 'no'} items, expected ${expected.$count$}`];
  if (Array.isArray(expected)) {
    if (!Array.isArray(actual)) return [`${at}: not an array`];
    const more = expected.includes('$more$');
    const items = expected.filter((e) => e !== '$more$');
    const used = new Set();
    const errors = [];
    for (const [i, item] of items.entries()) {
      const match = actual.findIndex((a, j) => !used.has(j) && compare(item, a, '').length === 0);
      if (match >= 0) used.add(match);
      else if (!item.$optional$) {
        const shown = item.name ? ` (${item.name})` : '';
        errors.push(`${at}[${i}]${shown}: no item matches ${JSON.stringify(item).slice(0, 300)}`);
      }
    }
    if (!more)
      actual.forEach((a, j) => {
        if (!used.has(j)) errors.push(`${at}: an item not expected: ${JSON.stringify(a).slice(0, 300)}`);
      });
    return errors;
  }
  if (actual === null || typeof actual !== 'object' || Array.isArray(actual)) return [`${at}: not an object`];
  const errors = [];
  const keys = Object.keys(expected).filter((k) => k !== '$optional$' && k !== '$optional-properties$');
  const matched = new Set();
  for (const key of keys) {
    let name = key;
    if (!(key in actual) && (key === 'valueUri' || key === 'valueCanonical') && /\s/.test(actual.valueString ?? ''))
      name = 'valueString';
    if (!(name in actual)) {
      errors.push(`${at}.${key}: missing`);
      continue;
    }
    matched.add(name);
    errors.push(...compare(expected[key], actual[name], `${at}.${key}`));
  }
  if (!expected['$optional-properties$'])
    for (const key of Object.keys(actual))
      if (!matched.has(key)) errors.push(`${at}.${key}: not expected`);
  return errors;
}

// The suites run here; the other fixtures of the folder (metadata-*,
// search-*) are FHIR resources that metadata.test.mjs and search.test.mjs read.
const suites = fs.readdirSync(FOLDER).filter((f) => f.endsWith('.json') && !/^(metadata|search)-/.test(f)).sort();

test('the comparison by shape tells a match from a mismatch', () => {
  const expected = { parameter: [{ name: 'a', valueString: '$text$' }, { name: 'b', valueBoolean: true, $optional$: true }] };
  assert.deepEqual(compare(expected, { parameter: [{ name: 'a', valueString: 'x' }] }), []);
  assert.deepEqual(compare(expected, { parameter: [{ name: 'b', valueBoolean: true }, { name: 'a', valueString: 'y' }] }), []);
  assert.notDeepEqual(compare(expected, { parameter: [{ name: 'a', valueString: '' }] }), []);
  assert.notDeepEqual(compare(expected, { parameter: [{ name: 'a', valueString: 'x' }, { name: 'c' }] }), []);
  assert.notDeepEqual(compare(expected, { parameter: [{ name: 'a', valueString: 'x', extra: 1 }] }), []);
  assert.deepEqual(compare({ v: 'u|$version$' }, { v: 'u|1.0' }), []);
  assert.notDeepEqual(compare({ v: 'u|$version$' }, { v: 'w|1.0' }), []);
  assert.deepEqual(compare({ valueUri: 'u|$version$' }, { valueString: 'u|Version : 1' }), []);
  assert.deepEqual(compare({ c: { $count$: 2 } }, { c: [1, 2] }), []);
});

for (const file of suites) {
  const fixture = JSON.parse(fs.readFileSync(path.join(FOLDER, file), 'utf8'));
  test(`IG suite ${fixture.suite}: ${fixture.cases.length} cases`, async (t) => {
    const validate = fhirValidator();
    const service = await startService(['--builtin']);
    t.after(() => service.child.kill('SIGKILL'));
    const failures = [];
    for (const c of fixture.cases) {
      const body = { resourceType: 'Parameters', parameter: substitute(c.request, fixture.resources) };
      const answer = await request(service, c.path, { method: 'POST', body });
      const status = c.status ?? 200;
      const errors = answer.status === status ? compare(substitute(c.response), answer.json)
        : [`status ${answer.status}, expected ${status}`];
      errors.push(...validate(answer.json).map((e) => `schema: ${e}`));
      if (errors.length > 0) failures.push(`${c.name}:\n  ${errors.join('\n  ')}\n  answer: ${answer.text.slice(0, 1500)}`);
    }
    assert.deepEqual(failures, []);
    assert.equal((await service.stop()).code, 0);
  });
}
