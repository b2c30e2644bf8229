// A FHIR client (fhir-kit-client 2) against the service: it reads,
// searches, and runs $lookup, $validate-code and $expand, by GET and by
// POST; every answer, errors included, is valid against the FHIR R4 JSON
// schema.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fhirValidator, importPackage } from '../fhir/schema.mjs';
import { CANONICAL, parameter, request, startService } from './harness.mjs';

const G09 = `${CANONICAL}/CodeSystem/G09`;
const G102 = `${CANONICAL}/CodeSystem/G102`;
const VERSION = '01.07';

test('fhir-kit-client: read, search, $lookup, $validate-code, $expand; every answer schema-valid', async (t) => {
  const { Client } = await importPackage('fhir-kit-client');
  const validate = fhirValidator();
  const service = await startService(['--builtin']);
  t.after(() => service.child.kill('SIGKILL'));
  const client = new Client({ baseUrl: service.url.replace(/\/$/, '') });
  const valid = (resource, what) => {
    assert.deepEqual(validate(resource), [], `${what}: ${JSON.stringify(resource).slice(0, 400)}`);
    return resource;
  };

  const capability = valid(await client.capabilityStatement(), 'metadata');
  assert.equal(capability.resourceType, 'CapabilityStatement');
  assert.equal(capability.fhirVersion, '4.0.1');
  const operations = capability.rest[0].resource.flatMap((r) => r.operation.map((o) => `${r.type}/${o.name}`));
  assert.deepEqual(operations, ['CodeSystem/lookup', 'CodeSystem/validate-code', 'ValueSet/validate-code', 'ValueSet/expand']);
  const terminology = valid(await client.request('metadata?mode=terminology'), 'mode=terminology');
  assert.equal(terminology.resourceType, 'TerminologyCapabilities');
  assert.equal(terminology.codeSystem.length, 26);

  // Read and search.
  const g09 = valid(await client.read({ resourceType: 'CodeSystem', id: 'G09' }), 'read');
  assert.equal(g09.url, G09);
  assert.equal(g09.version, VERSION);
  const all = valid(await client.search({ resourceType: 'CodeSystem' }), 'search');
  assert.equal(all.type, 'searchset');
  assert.equal(all.total, 26);
  assert.equal(all.entry.length, 26);
  const byUrl = valid(await client.search({ resourceType: 'CodeSystem', searchParams: { url: G102 } }), 'search by url');
  assert.deepEqual(byUrl.entry.map((e) => e.resource.id), ['G102']);
  const none = valid(await client.search({ resourceType: 'CodeSystem', searchParams: { url: 'urn:none' } }), 'empty search');
  assert.equal(none.total, 0);
  const vs = valid(await client.read({ resourceType: 'ValueSet', id: 'G09' }), 'ValueSet read');
  assert.equal(vs.url, g09.valueSet);
  valid(await client.search({ resourceType: 'ValueSet', searchParams: { _id: 'G09' } }), 'ValueSet search');

  // $lookup, by GET and by POST, a plain code and a qualified one.
  for (const method of ['GET', 'POST']) {
    const input = method === 'GET' ? { system: G09, code: '75' }
      : { resourceType: 'Parameters', parameter: [{ name: 'coding', valueCoding: { system: G09, code: '75' } }] };
    const out = valid(await client.operation({ name: '$lookup', resourceType: 'CodeSystem', method, input }), `$lookup ${method}`);
    assert.equal(parameter(out, 'name'), 'G09');
    assert.equal(parameter(out, 'version'), VERSION);
    assert.equal(parameter(out, 'display'), 'Paris (75)');
  }
  const qualified = valid(await client.operation({
    name: '$lookup', resourceType: 'CodeSystem', id: 'G102', method: 'GET',
    input: { code: '30|3|', property: 'qualifier1' },
  }), '$lookup, instance');
  assert.equal(parameter(qualified, 'display'), 'Zone B');
  const properties = qualified.parameter.filter((p) => p.name === 'property');
  assert.deepEqual(properties.map((p) => p.part.map((x) => x.valueCode ?? x.valueString)), [['qualifier1', '3']]);

  // $validate-code: a code, a right and a wrong display, an unknown code.
  const cases = [
    [{ url: G09, code: '75' }, true],
    [{ url: G09, code: '75', display: 'Paris (75)' }, true],
    [{ url: G09, code: '75', display: 'Paris' }, false],
    [{ system: G09, code: '7500' }, false],
  ];
  for (const [input, result] of cases) {
    const out = valid(await client.operation({ name: '$validate-code', resourceType: 'CodeSystem', method: 'GET', input }), '$validate-code');
    assert.equal(parameter(out, 'result'), result, JSON.stringify(input));
    if (!result) assert.ok(parameter(out, 'message'));
  }
  const posted = valid(await client.operation({
    name: '$validate-code', resourceType: 'CodeSystem',
    input: { resourceType: 'Parameters', parameter: [{ name: 'url', valueUri: G09 }, { name: 'code', valueCode: '2A' }] },
  }), '$validate-code POST');
  assert.equal(parameter(posted, 'result'), true);

  // ValueSet $validate-code, as a validator calls it for a bound element:
  // by GET on the instance and the type, and by POST with a Coding and a
  // CodeableConcept.
  for (const [call, result] of [
    [{ id: 'G09', method: 'GET', input: { code: '75', system: G09 } }, true],
    [{ method: 'GET', input: { url: g09.valueSet, code: '75', system: G09, display: 'Paris (75)' } }, true],
    [{ method: 'GET', input: { url: g09.valueSet, code: '75', system: G102 } }, false],
    [{ input: { resourceType: 'Parameters', parameter: [{ name: 'url', valueUri: g09.valueSet },
      { name: 'coding', valueCoding: { system: G09, code: '2A' } }] } }, true],
    [{ input: { resourceType: 'Parameters', parameter: [{ name: 'url', valueUri: g09.valueSet },
      { name: 'codeableConcept', valueCodeableConcept: { coding: [{ system: G102, code: '30|3|' }, { system: G09, code: '75' }] } }] } }, true],
  ]) {
    const out = valid(await client.operation({ name: '$validate-code', resourceType: 'ValueSet', ...call }), 'ValueSet $validate-code');
    assert.equal(parameter(out, 'result'), result, JSON.stringify(call));
  }

  // $expand: all, a filter as zev search matches it (case and accents
  // aside), pages.
  const whole = valid(await client.operation({ name: '$expand', resourceType: 'ValueSet', id: 'G09', method: 'GET' }), '$expand');
  assert.equal(whole.expansion.total, g09.count);
  assert.equal(whole.expansion.contains.length, g09.count);
  const filtered = valid(await client.operation({
    name: '$expand', resourceType: 'ValueSet', method: 'GET', input: { url: g09.valueSet, filter: 'PYRENEES' },
  }), '$expand filter');
  assert.ok(filtered.expansion.total >= 3);
  for (const c of filtered.expansion.contains)
    assert.match(c.display.normalize('NFD').replace(/\p{M}/gu, ''), /pyrenees/i);
  const page = valid(await client.operation({
    name: '$expand', resourceType: 'ValueSet',
    input: { resourceType: 'Parameters', parameter: [{ name: 'url', valueUri: g09.valueSet }, { name: 'offset', valueInteger: 10 }, { name: 'count', valueInteger: 5 }] },
  }), '$expand page');
  assert.equal(page.expansion.offset, 10);
  assert.deepEqual(page.expansion.contains, whole.expansion.contains.slice(10, 15));
  const nothing = valid(await client.operation({
    name: '$expand', resourceType: 'ValueSet', id: 'G09', method: 'GET', input: { filter: 'zzzz' },
  }), '$expand, no match');
  assert.equal(nothing.expansion.total, 0);

  // Errors: OperationOutcome, schema-valid, through the client's rejection.
  for (const call of [
    () => client.read({ resourceType: 'CodeSystem', id: 'G77' }),
    () => client.operation({ name: '$lookup', resourceType: 'CodeSystem', method: 'GET', input: { system: G09, code: 'nope' } }),
    () => client.operation({ name: '$lookup', resourceType: 'CodeSystem', method: 'GET', input: { code: '75' } }),
  ]) {
    const error = await call().then(() => null, (e) => e);
    assert.ok(error, 'an error was expected');
    const outcome = error.response.data;
    assert.equal(outcome.resourceType, 'OperationOutcome');
    valid(outcome, 'OperationOutcome');
  }
  assert.equal((await service.stop()).code, 0, service.log);
});
