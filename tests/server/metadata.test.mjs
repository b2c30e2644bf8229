// What the service says of itself: the terminology ecosystem's metadata
// cases (tests/server/ig/metadata-*.json, adapted to the built-in
// dictionary) compared by shape, and whether what it lists is what it
// serves. Every answer is valid against the FHIR R4 JSON schema.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import { fhirValidator } from '../fhir/schema.mjs';
import { CANONICAL, request, startService } from './harness.mjs';
import { shapeDifferences } from './shape.mjs';

const fixture = (name) => JSON.parse(fs.readFileSync(new URL(`ig/${name}`, import.meta.url), 'utf8'));
const validate = fhirValidator();

async function started(t, args = ['--builtin']) {
  const service = await startService(args);
  t.after(() => service.child.kill('SIGKILL'));
  return service;
}

async function get(service, target, status = 200) {
  const answer = await request(service, target);
  assert.equal(answer.status, status, `${target}: ${answer.text.slice(0, 300)}`);
  assert.deepEqual(validate(answer.json), [], `${target}: ${answer.text.slice(0, 300)}`);
  return answer.json;
}

test('the ecosystem metadata cases, by shape', async (t) => {
  const service = await started(t);
  const cases = [
    { name: 'metadata', target: 'metadata', response: 'metadata-capstmt.json' },
    { name: 'term-caps', target: 'metadata?mode=terminology', response: 'metadata-capterms.json' },
  ];
  for (const c of cases) {
    const answer = await get(service, c.target);
    assert.deepEqual(shapeDifferences(fixture(c.response), answer), [], c.name);
  }
});

test('the CapabilityStatement lists what is served, and only that', async (t) => {
  const service = await started(t);
  const capability = await get(service, 'metadata');
  const rest = capability.rest[0];
  assert.deepEqual(capability.format.filter((f) => /xml/.test(f)), [], 'JSON only');
  // Each operation listed is routed: without its parameters it is refused
  // as incomplete (400) or answered, never "not served" (404).
  const listed = [
    ...rest.operation.map((o) => `$${o.name}`),
    ...rest.resource.flatMap((r) => r.operation.map((o) => `${r.type}/$${o.name}`)),
  ];
  assert.ok(listed.includes('$versions') && listed.includes('CodeSystem/$lookup'), listed.join(' '));
  for (const target of listed) {
    const answer = await request(service, target);
    assert.notEqual(answer.status, 404, `${target}: ${answer.text}`);
  }
  assert.equal((await request(service, 'ValueSet/$lookup')).status, 404, 'an operation not listed is not served');
  // Each search parameter listed is applied: one that matches nothing
  // empties the search.
  for (const resource of rest.resource) {
    for (const p of resource.searchParam) {
      const bundle = await get(service, `${resource.type}?${p.name}=nothing-has-this`);
      assert.equal(bundle.total, 0, `${resource.type}?${p.name}`);
      assert.equal(bundle.entry, undefined, `${resource.type}?${p.name}: nothing reported as ignored`);
    }
  }
});

test('TerminologyCapabilities: every code system served, each with its version as the default', async (t) => {
  const service = await started(t);
  const terms = await get(service, 'metadata?mode=terminology');
  const all = await get(service, 'CodeSystem?_elements=url,version');
  assert.deepEqual(
    terms.codeSystem.map((c) => [c.uri, c.version.map((v) => [v.code, v.isDefault])]).sort(),
    all.entry.map((e) => [e.resource.url, [[e.resource.version, true]]]).sort());
  assert.equal(terms.codeSearch, 'all');
  // Each parameter listed is echoed by an expansion, so honoured.
  const listed = terms.expansion.parameter.map((p) => p.name);
  const expansion = await get(service, 'ValueSet/$expand?url=' + encodeURIComponent(`${CANONICAL}/ValueSet/G09`) +
    '&count=1&filter=paris&property=x&designation=fr-FR&exclude-system=x');
  const echoed = new Set(expansion.expansion.parameter.map((p) => p.name));
  // Those that name what to expand, and the pins, which editions.test.mjs tries.
  const request_only = ['url', 'valueSet', 'valueSetVersion', 'tx-resource', 'system-version', 'check-system-version', 'force-system-version'];
  assert.deepEqual(listed.filter((n) => !echoed.has(n) && !request_only.includes(n)), []);
  assert.ok(listed.includes('activeOnly') && listed.includes('displayLanguage'), listed.join());
});

test('$versions, metadata modes, and security.cors as configured', async (t) => {
  const service = await started(t);
  const versions = await get(service, '$versions');
  assert.deepEqual(versions.parameter, [{ name: 'version', valueCode: '4.0' }, { name: 'default', valueCode: '4.0' }]);
  for (const mode of ['full', 'normative'])
    assert.equal((await get(service, `metadata?mode=${mode}`)).resourceType, 'CapabilityStatement');
  const bad = await get(service, 'metadata?mode=other', 400);
  assert.equal(bad.resourceType, 'OperationOutcome');
  assert.equal((await request(service, '$versions', { method: 'POST', body: { resourceType: 'Parameters' } })).status, 405);

  const closed = await started(t, ['--builtin', '--cors', 'none']);
  assert.equal((await get(closed, 'metadata')).rest[0].security.cors, false);
});
