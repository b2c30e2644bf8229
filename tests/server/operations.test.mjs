// The terminology operations as the ecosystem calls them: $validate-code on
// CodeSystem and ValueSet (codes, Codings, CodeableConcepts, unknown systems
// and versions answered as Parameters), $lookup, and $expand with its
// parameters and with value sets given in the request. Every answer is valid
// against the FHIR R4 JSON schema.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { fhirValidator } from '../fhir/schema.mjs';
import { CANONICAL, parameter, request, scratch, startService, writeDictionary } from './harness.mjs';

const CS = `${CANONICAL}/CodeSystem`;
const VS = `${CANONICAL}/ValueSet`;
const G09 = `${CS}/G09`;
const G12 = `${CS}/G12`;
const G900 = `${CS}/G900`;

const body = (parameters) => ({ resourceType: 'Parameters', parameter: parameters });
const issueTypes = (answer) => (parameter(answer, 'issues')?.issue
  ?? (answer.parameter || []).find((p) => p.name === 'issues')?.resource.issue ?? [])
  .map((i) => i.details.coding[0].code).sort();

// A generated dictionary: G900 with a record hidden by an earlier one
// ("A|||2") and a qualified one.
async function service(t) {
  const file = path.join(scratch(t), 'DICO.ZEV');
  await writeDictionary(file, {
    records: [['A', '', '', 'Alpha'], ['A', '', '', 'Alpha bis'], ['B', '1', '', 'Beta'], ['C', '', '', 'Gamma']],
  });
  const s = await startService(['--file', file]);
  t.after(() => s.child.kill('SIGKILL'));
  const validate = fhirValidator();
  // A request whose answer is checked against the schema.
  s.call = async (target, parameters) => {
    const answer = parameters === undefined ? await request(s, target)
      : await request(s, target, { method: 'POST', body: body(parameters) });
    assert.deepEqual(validate(answer.json), [], `${target}: ${answer.text.slice(0, 400)}`);
    return answer;
  };
  return s;
}

test('$validate-code: results, issues and the system asked about', async (t) => {
  const s = await service(t);
  const issues = (answer) => answer.json.parameter.find((p) => p.name === 'issues')?.resource.issue ?? [];
  // [what, target, POST parameters or undefined, result, tx-issue-types, x-caused-by-unknown-system]
  const cases = [
    ['a code', `CodeSystem/$validate-code?url=${G09}&code=75`, undefined, true, []],
    ['a code and its display', `CodeSystem/$validate-code?url=${G09}&code=75&display=Paris%20(75)`, undefined, true, []],
    ['a wrong display', `CodeSystem/$validate-code?url=${G09}&code=75&display=Lyon`, undefined, false, ['invalid-display']],
    ['a wrong display, leniently', `CodeSystem/$validate-code?url=${G09}&code=75&display=Lyon&lenient-display-validation=true`, undefined, true, ['invalid-display']],
    ['an unknown code', `CodeSystem/$validate-code?url=${G09}&code=7`, undefined, false, ['invalid-code']],
    ['the instance', 'CodeSystem/G09/$validate-code?code=75', undefined, true, []],
    // Another system than the one asked about is never valid.
    ['url and another system', `CodeSystem/$validate-code?url=${G09}&system=${G12}&code=75`, undefined, false, ['invalid-data']],
    ['url and a Coding of another system', 'CodeSystem/$validate-code', [
      { name: 'url', valueUri: G09 }, { name: 'coding', valueCoding: { system: G12, code: '75' } }], false, ['invalid-data']],
    ['the instance and a Coding of another system', 'CodeSystem/G09/$validate-code', [
      { name: 'coding', valueCoding: { system: G12, code: '75' } }], false, ['invalid-data']],
    ['a Coding alone', 'CodeSystem/$validate-code', [
      { name: 'coding', valueCoding: { system: G09, code: '75', display: 'Paris (75)' } }], true, []],
    ['an unknown system', 'CodeSystem/$validate-code?url=urn:none&code=75', undefined, false, ['not-found'], 'urn:none'],
    ['an unknown version', `CodeSystem/$validate-code?url=${G09}&code=75&version=99.99`, undefined, false, ['not-found'], `${G09}|99.99`],
    ['url|version unknown', `CodeSystem/$validate-code?url=${G09}|99.99&code=75`, undefined, false, ['not-found'], `${G09}|99.99`],
    ['a CodeableConcept, one coding valid', 'CodeSystem/$validate-code', [
      { name: 'codeableConcept', valueCodeableConcept: { coding: [{ system: 'urn:none', code: 'x' }, { system: G09, code: '75' }] } }], true, ['not-found']],
    ['a CodeableConcept, none valid', 'CodeSystem/$validate-code', [
      { name: 'codeableConcept', valueCodeableConcept: { coding: [{ system: G09, code: '7' }, { system: G09, code: '8' }] } }], false, ['invalid-code', 'invalid-code']],
    ['a hidden record is valid, with a note', `CodeSystem/$validate-code?url=${G900}&code=A%7C%7C%7C2`, undefined, true, ['code-comment']],
    // ValueSet
    ['ValueSet: a code', `ValueSet/$validate-code?url=${VS}/G09&system=${G09}&code=75`, undefined, true, []],
    ['ValueSet: the instance, the system inferred', 'ValueSet/G09/$validate-code?code=75', undefined, true, []],
    ['ValueSet: a code of another system', `ValueSet/$validate-code?url=${VS}/G09&system=${G12}&code=29`, undefined, false, ['not-in-vs']],
    ['ValueSet: an unknown code', `ValueSet/G09/$validate-code?system=${G09}&code=7`, undefined, false, ['invalid-code', 'not-in-vs']],
    ['ValueSet: an unknown system', `ValueSet/G09/$validate-code?system=urn:none&code=7`, undefined, false, ['not-found', 'not-in-vs'], 'urn:none'],
    ['ValueSet: a Coding without system, inferSystem', 'ValueSet/G09/$validate-code', [
      { name: 'coding', valueCoding: { code: '75' } }, { name: 'inferSystem', valueBoolean: true }], true, []],
    ['ValueSet: a Coding without system', 'ValueSet/G09/$validate-code', [
      { name: 'coding', valueCoding: { code: '75' } }], false, ['cannot-infer']],
    ['ValueSet: NO_MEMBERSHIP_CHECK', `ValueSet/$validate-code?url=${VS}/G09&system=${G12}&code=29&valueSetMode=NO_MEMBERSHIP_CHECK`, undefined, true, []],
    ['ValueSet: CHECK_MEMBERSHIP_ONLY, a wrong display', 'ValueSet/G09/$validate-code?code=75&display=Lyon&valueSetMode=CHECK_MEMBERSHIP_ONLY', undefined, true, []],
    ['ValueSet: CHECK_MEMBERSHIP_ONLY, not a member', `ValueSet/G09/$validate-code?system=${G12}&code=29&valueSetMode=CHECK_MEMBERSHIP_ONLY`, undefined, false, ['not-in-vs']],
    ['ValueSet: a CodeableConcept', `ValueSet/$validate-code`, [
      { name: 'url', valueUri: `${VS}/G09` },
      { name: 'codeableConcept', valueCodeableConcept: { coding: [{ system: G12, code: '29' }, { system: G09, code: '75' }] } }], true, ['not-in-vs']],
  ];
  for (const [what, target, parameters, result, types, unknown] of cases) {
    const answer = await s.call(target, parameters);
    assert.equal(answer.status, 200, `${what}: ${answer.text}`);
    assert.equal(parameter(answer.json, 'result'), result, `${what}: ${answer.text}`);
    assert.deepEqual(issues(answer).map((i) => i.details.coding[0].code).sort(), types, `${what}: ${answer.text}`);
    for (const issue of issues(answer)) {
      assert.ok(issue.expression?.length === 1, `${what}: an issue without expression`);
      assert.ok(issue.details.text, `${what}: an issue without text`);
    }
    assert.equal(parameter(answer.json, 'x-caused-by-unknown-system'), unknown, `${what}: ${answer.text}`);
    if (!result && types.some((x) => x !== 'code-comment')) assert.ok(parameter(answer.json, 'message'), what);
  }

  // What a valid answer names.
  const valid = await s.call(`CodeSystem/$validate-code?url=${G09}&code=75`);
  assert.equal(parameter(valid.json, 'code'), '75');
  assert.equal(parameter(valid.json, 'system'), G09);
  assert.equal(parameter(valid.json, 'display'), 'Paris (75)');
  assert.ok(parameter(valid.json, 'version'));
  const cc = await s.call('CodeSystem/$validate-code', [
    { name: 'codeableConcept', valueCodeableConcept: { coding: [{ system: 'urn:none', code: 'x' }, { system: G09, code: '75' }] } }]);
  assert.equal(parameter(cc.json, 'code'), '75');
  assert.deepEqual(parameter(cc.json, 'codeableConcept').coding.length, 2);
  const hidden = await s.call(`CodeSystem/$validate-code?url=${G900}&code=A%7C%7C%7C2`);
  assert.equal(parameter(hidden.json, 'inactive'), true);
  assert.equal(parameter(valid.json, 'inactive'), undefined);

  // What is refused rather than answered.
  for (const [what, target, parameters, status] of [
    ['no code', `CodeSystem/$validate-code?url=${G09}`, undefined, 400],
    ['an instance not served', 'CodeSystem/G0/$validate-code?code=1', undefined, 404],
    ['a ValueSet not served', 'ValueSet/$validate-code?url=urn:none&code=1&system=urn:none', undefined, 404],
    ['inferSystem not a boolean', 'ValueSet/G09/$validate-code?code=75&inferSystem=maybe', undefined, 400],
    ['a valueSetMode unknown', 'ValueSet/G09/$validate-code?code=75&valueSetMode=SOME', undefined, 400],
    ['a supplement', 'ValueSet/G09/$validate-code?code=75&useSupplement=urn:supplement', undefined, 400],
    ['lenient-display-validation not a boolean', `CodeSystem/$validate-code?url=${G09}&code=75&lenient-display-validation=yes`, undefined, 400],
  ]) {
    const answer = await s.call(target, parameters);
    assert.equal(answer.status, status, `${what}: ${answer.text}`);
    assert.equal(answer.json.resourceType, 'OperationOutcome', what);
    assert.ok(answer.json.issue[0].details.text, what);
  }
});

test('$lookup: name, version, display, designation, properties; errors with details', async (t) => {
  const s = await service(t);
  const answer = await s.call(`CodeSystem/$lookup?system=${G900}&code=B%7C1%7C`);
  assert.equal(answer.status, 200, answer.text);
  assert.equal(parameter(answer.json, 'name'), 'G900');
  assert.ok(parameter(answer.json, 'version'));
  assert.equal(parameter(answer.json, 'display'), 'Beta');
  const designation = answer.json.parameter.find((p) => p.name === 'designation');
  assert.deepEqual(designation.part.filter((p) => p.name !== 'use'),
    [{ name: 'language', valueCode: 'fr-FR' }, { name: 'value', valueString: 'Beta' }]);
  const properties = (a) => a.json.parameter.filter((p) => p.name === 'property').map((p) => p.part[0].valueCode);
  const all = properties(answer);
  assert.ok(all.includes('qualifier1'), answer.text);
  const star = await s.call(`CodeSystem/$lookup?system=${G900}&code=B%7C1%7C&property=*`);
  assert.deepEqual(properties(star), all);
  const one = await s.call(`CodeSystem/$lookup?system=${G900}&code=B%7C1%7C&property=qualifier1`);
  assert.deepEqual(properties(one), ['qualifier1']);
  const two = await s.call(`CodeSystem/$lookup?system=${G900}&code=B%7C1%7C&property=qualifier1&property=storedCode`);
  assert.deepEqual(properties(two).sort(), ['qualifier1', 'storedCode']);
  // Another language: the French labels still.
  const english = await s.call(`CodeSystem/$lookup?system=${G09}&code=75&displayLanguage=en`);
  assert.equal(parameter(english.json, 'display'), 'Paris (75)');

  for (const [what, target, status] of [
    ['an unknown code', `CodeSystem/$lookup?system=${G09}&code=7`, 404],
    ['an unknown system', 'CodeSystem/$lookup?system=urn:none&code=7', 404],
    ['an unknown version', `CodeSystem/$lookup?system=${G09}&code=75&version=99.99`, 404],
    ['no system', 'CodeSystem/$lookup?code=75', 400],
  ]) {
    const failed = await s.call(target);
    assert.equal(failed.status, status, `${what}: ${failed.text}`);
    assert.ok(failed.json.issue[0].details.text, what);
  }
});

test('$expand: identifier, parameters echoed, paging, activeOnly, designations, pins', async (t) => {
  const s = await service(t);
  const names = (e) => (e.expansion.parameter || []).map((p) => p.name);
  const codes = (e) => (e.expansion.contains || []).map((c) => c.code);
  const plain = (await s.call('ValueSet/G900/$expand')).json;
  assert.match(plain.expansion.identifier, /^urn:uuid:[0-9a-f-]{36}$/);
  assert.ok(plain.expansion.timestamp);
  assert.equal(plain.expansion.total, 4);
  assert.equal(plain.expansion.offset, 0);
  assert.deepEqual(codes(plain), ['A', 'A|||2', 'B|1|', 'C']);
  assert.equal(plain.expansion.contains[1].inactive, true);
  for (const name of ['offset', 'activeOnly', 'includeDesignations', 'includeDefinition', 'excludeNested', 'displayLanguage', 'used-codesystem'])
    assert.ok(names(plain).includes(name), `${name} not echoed: ${names(plain)}`);
  const used = plain.expansion.parameter.find((p) => p.name === 'used-codesystem');
  assert.match(Object.values(used)[1], new RegExp(`^${G900}\\|.+`));
  const again = (await s.call('ValueSet/G900/$expand')).json;
  assert.notEqual(again.expansion.identifier, plain.expansion.identifier);

  // [what, query, codes, total]
  for (const [what, query, expected, total] of [
    ['count and offset', 'offset=1&count=2', ['A|||2', 'B|1|'], 4],
    ['count 0: the total only', 'count=0', [], 4],
    ['an offset past the end', 'offset=9', [], 4],
    ['activeOnly leaves the hidden record out', 'activeOnly=true', ['A', 'B|1|', 'C'], 3],
    ['a filter', 'filter=alpha', ['A', 'A|||2'], 2],
    ['a filter and activeOnly', 'filter=alpha&activeOnly=true', ['A'], 1],
  ]) {
    const e = (await s.call(`ValueSet/G900/$expand?${query}`)).json;
    assert.deepEqual(codes(e), expected, what);
    assert.equal(e.expansion.total, total, what);
  }

  const designated = (await s.call('ValueSet/G900/$expand?includeDesignations=true&count=1')).json;
  assert.deepEqual(designated.expansion.contains[0].designation, [{ language: 'fr-FR', value: 'Alpha' }]);
  const germanOnly = (await s.call('ValueSet/G900/$expand?includeDesignations=true&designation=de&count=1')).json;
  assert.equal(germanOnly.expansion.contains[0].designation, undefined);
  assert.ok(names(germanOnly).includes('designation'));
  const frenchToo = (await s.call('ValueSet/G900/$expand?includeDesignations=true&designation=de&designation=fr&count=1')).json;
  assert.equal(frenchToo.expansion.contains[0].designation.length, 1);
  const excluded = (await s.call(`ValueSet/$expand?url=${encodeURIComponent(`${VS}/G900`)}&exclude-system=${encodeURIComponent(G900)}`)).json;
  assert.equal(excluded.expansion.total, 0);
  const english = (await s.call('ValueSet/G900/$expand?displayLanguage=en&count=1')).json;
  assert.equal(english.expansion.contains[0].display, 'Alpha');
  assert.ok(names(english).includes('warning'), names(english));
  const french = (await s.call('ValueSet/G900/$expand?displayLanguage=fr-FR&count=1')).json;
  assert.ok(!names(french).includes('warning'));
  // Without displayLanguage, the language Accept-Language prefers most.
  const echoedLanguage = (e) => e.expansion.parameter.find((p) => p.name === 'displayLanguage').valueCode;
  for (const [header, query, language, warned] of [
    ['de-DE', '', 'de-DE', true],
    ['en;q=0.5, fr-FR;q=0.9, de', '', 'de', true],
    ['en;q=0.5, fr-FR, *;q=0.1', '', 'fr-FR', false],
    ['*', '', 'fr-FR', false],
    ['de-DE', '&displayLanguage=fr', 'fr', false],
  ]) {
    const answer = await request(s, `ValueSet/G900/$expand?count=1${query}`, { headers: { 'Accept-Language': header } });
    assert.equal(echoedLanguage(answer.json), language, header);
    assert.equal(names(answer.json).includes('warning'), warned, header);
  }
  const withProperty = (await s.call('ValueSet/G900/$expand?property=qualifier1&property=storedCode')).json;
  assert.equal(names(withProperty).filter((n) => n === 'property').length, 2);
  assert.ok(withProperty.expansion.contains[2].extension.some((x) => x.extension[0].valueCode === 'qualifier1'));

  // Version pins: the edition's number and its whole label both name it.
  const label = plain.version;
  const number = /^Version : (\d+\.\d+) - /.exec(label)?.[1];
  for (const pin of [label, number].filter(Boolean)) {
    const q = (name) => `${name}=${encodeURIComponent(`${G900}|${pin}`)}`;
    for (const query of [q('system-version'), q('force-system-version'), q('check-system-version'),
      `valueSetVersion=${encodeURIComponent(pin)}`, `url=${encodeURIComponent(`${VS}/G900|${pin}`)}`]) {
      const answer = await s.call(`ValueSet/$expand?url=${encodeURIComponent(`${VS}/G900`)}&${query}`.replace(/url=[^&]*&url=/, 'url='));
      assert.equal(answer.status, 200, `${query}: ${answer.text}`);
      assert.equal(answer.json.expansion.total, 4, query);
    }
  }
  for (const [what, query, status] of [
    ['check-system-version mismatch', `check-system-version=${encodeURIComponent(`${G900}|99.99`)}`, 400],
    ['force-system-version not served', `force-system-version=${encodeURIComponent(`${G900}|99.99`)}`, 404],
    ['valueSetVersion not served', 'valueSetVersion=99.99', 404],
    ['count not a number', 'count=x', 400],
    ['activeOnly not a boolean', 'activeOnly=1', 400],
  ]) {
    const answer = await s.call(`ValueSet/G900/$expand?${query}`);
    assert.equal(answer.status, status, `${what}: ${answer.text}`);
    assert.equal(answer.json.resourceType, 'OperationOutcome');
  }
});

test('value sets given in the request: compose include and exclude, filters; a CodeSystem refused', async (t) => {
  const s = await service(t);
  const valueSet = (include, exclude, extra = {}) => ({
    resourceType: 'ValueSet', url: 'urn:test:vs', status: 'active',
    compose: { include, ...(exclude ? { exclude } : {}), ...extra },
  });
  const expand = async (vs, more = []) => s.call('ValueSet/$expand', [{ name: 'valueSet', resource: vs }, ...more]);
  const codes = (answer) => (answer.json.expansion?.contains || []).map((c) => `${c.system.split('/').pop()}#${c.code}`);
  // [what, include, exclude, codes]
  for (const [what, include, exclude, expected] of [
    ['a concept list', [{ system: G900, concept: [{ code: 'C' }, { code: 'A' }] }], null, ['G900#A', 'G900#C']],
    ['two systems', [{ system: G900, concept: [{ code: 'C' }] }, { system: G09, concept: [{ code: '75' }] }], null, ['G900#C', 'G09#75']],
    ['the whole table less a list', [{ system: G900 }], [{ system: G900, concept: [{ code: 'A' }, { code: 'C' }] }], ['G900#A|||2', 'G900#B|1|']],
    ['= on a property', [{ system: G900, filter: [{ property: 'qualifier1', op: '=', value: '1' }] }], null, ['G900#B|1|']],
    ['in on the code', [{ system: G09, filter: [{ property: 'code', op: 'in', value: '75,69,7' }] }], null, ['G09#69', 'G09#75']],
    ['regex on the code', [{ system: G09, filter: [{ property: 'code', op: 'regex', value: '7[5-6]' }] }], null, ['G09#75', 'G09#76']],
    ['regex on the display', [{ system: G900, filter: [{ property: 'display', op: 'regex', value: 'Al.*' }] }], null, ['G900#A', 'G900#A|||2']],
    ['exists', [{ system: G900, filter: [{ property: 'qualifier1', op: 'exists', value: 'true' }] }], null, ['G900#B|1|']],
    ['exists false', [{ system: G900, filter: [{ property: 'qualifier1', op: 'exists', value: 'false' }] }], null, ['G900#A', 'G900#A|||2', 'G900#C']],
    ['a filter excluded', [{ system: G09, concept: [{ code: '75' }, { code: '69' }] }], [{ system: G09, filter: [{ property: 'code', op: '=', value: '69' }] }], ['G09#75']],
    ['a table\'s value set included', [{ valueSet: [`${VS}/G900`] }], [{ system: G900, concept: [{ code: 'A|||2' }] }], ['G900#A', 'G900#B|1|', 'G900#C']],
  ]) {
    const answer = await expand(valueSet(include, exclude));
    assert.equal(answer.status, 200, `${what}: ${answer.text}`);
    assert.deepEqual(codes(answer).sort(), expected.sort(), what);
    assert.equal(answer.json.url, 'urn:test:vs');
  }
  const inactive = await expand(valueSet([{ system: G900 }], null, { inactive: false }));
  assert.deepEqual(codes(inactive), ['G900#A', 'G900#B|1|', 'G900#C']);

  // As tx-resource, named by url, for $expand and ValueSet $validate-code.
  const vs = valueSet([{ system: G09, filter: [{ property: 'code', op: 'regex', value: '7[5-6]' }] }]);
  const named = await s.call('ValueSet/$expand', [{ name: 'url', valueUri: 'urn:test:vs' }, { name: 'tx-resource', resource: vs }]);
  assert.deepEqual(codes(named), ['G09#75', 'G09#76']);
  for (const [code, result] of [['75', true], ['69', false]]) {
    const answer = await s.call('ValueSet/$validate-code', [
      { name: 'url', valueUri: 'urn:test:vs' }, { name: 'tx-resource', resource: vs },
      { name: 'coding', valueCoding: { system: G09, code } }]);
    assert.equal(parameter(answer.json, 'result'), result, answer.text);
  }
  const given = await s.call('ValueSet/$validate-code', [{ name: 'valueSet', resource: vs }, { name: 'code', valueCode: '76' }]);
  assert.equal(parameter(given.json, 'result'), true, given.text);

  // Value sets given as tx-resource import one another; a cycle is an error.
  const importing = (url, imports, extra = {}) => ({ resourceType: 'ValueSet', url, status: 'active',
    compose: { include: [{ valueSet: imports }], ...extra } });
  const outer = importing('urn:test:outer', ['urn:test:vs'], { exclude: [{ system: G09, concept: [{ code: '76' }] }] });
  const imported = await s.call('ValueSet/$expand', [{ name: 'url', valueUri: 'urn:test:outer' },
    { name: 'tx-resource', resource: outer }, { name: 'tx-resource', resource: vs }]);
  assert.deepEqual(codes(imported), ['G09#75'], imported.text);
  const both = await s.call('ValueSet/$expand', [{ name: 'valueSet', resource: importing('urn:test:both', ['urn:test:vs', `${VS}/G09`]) },
    { name: 'tx-resource', resource: vs }]);
  assert.deepEqual(codes(both), ['G09#75', 'G09#76'], both.text);
  for (const [code, result] of [['75', true], ['76', false]]) {
    const answer = await s.call('ValueSet/$validate-code', [{ name: 'url', valueUri: 'urn:test:outer' },
      { name: 'tx-resource', resource: outer }, { name: 'tx-resource', resource: vs }, { name: 'code', valueCode: code }]);
    assert.equal(parameter(answer.json, 'result'), result, answer.text);
  }
  const circle = await s.call('ValueSet/$expand', [{ name: 'url', valueUri: 'urn:test:a' },
    { name: 'tx-resource', resource: importing('urn:test:a', ['urn:test:b']) },
    { name: 'tx-resource', resource: importing('urn:test:b', ['urn:test:a']) }]);
  assert.equal(circle.status, 400, circle.text);
  assert.match(circle.json.issue[0].details.text, /imports itself/);

  // Refused, each clearly.
  for (const [what, parameters, status] of [
    ['a CodeSystem as tx-resource', [{ name: 'url', valueUri: `${VS}/G09` }, { name: 'tx-resource', resource: { resourceType: 'CodeSystem', url: 'urn:cs', status: 'active', content: 'complete' } }], 400],
    ['a system not served', [{ name: 'valueSet', resource: valueSet([{ system: 'urn:none' }]) }], 404],
    ['an op flat tables lack', [{ name: 'valueSet', resource: valueSet([{ system: G09, filter: [{ property: 'code', op: 'descendent-of', value: '75' }] }]) }], 400],
    ['a bad regex', [{ name: 'valueSet', resource: valueSet([{ system: G09, filter: [{ property: 'code', op: 'regex', value: '(' }] }]) }], 400],
    ['an over-long regex', [{ name: 'valueSet', resource: valueSet([{ system: G09, filter: [{ property: 'code', op: 'regex', value: 'a'.repeat(201) }] }]) }], 400],
    ['another value set included', [{ name: 'valueSet', resource: valueSet([{ valueSet: ['urn:other'] }]) }], 400],
    ['no compose', [{ name: 'valueSet', resource: { resourceType: 'ValueSet', status: 'active' } }], 400],
    // Members of another JSON type than FHIR gives them.
    ['a url that is a number', [{ name: 'valueSet', resource: { ...valueSet([{ system: G09 }]), url: 7 } }], 400],
    ['a system that is a number', [{ name: 'valueSet', resource: valueSet([{ system: 9 }]) }], 400],
    ['a filter value that is a number', [{ name: 'valueSet', resource: valueSet([{ system: G09, filter: [{ property: 'code', op: '=', value: 7 }] }]) }], 400],
    ['a Coding with a code that is a number', [{ name: 'url', valueUri: `${VS}/G09` }, { name: 'coding', valueCoding: { system: G09, code: 75 } }], 400],
    ['a CodeableConcept whose coding is no list', [{ name: 'url', valueUri: `${VS}/G09` }, { name: 'codeableConcept', valueCodeableConcept: { coding: { code: '75' } } }], 400],
    ['a resource without type', [{ name: 'url', valueUri: `${VS}/G09` }, { name: 'tx-resource', resource: { url: 'urn:x' } }], 400],
  ]) {
    const answer = await s.call('ValueSet/$expand', parameters);
    assert.equal(answer.status, status, `${what}: ${answer.text}`);
    assert.ok(answer.json.issue[0].details.text, what);
  }
  const refused = await s.call('ValueSet/$expand', [{ name: 'url', valueUri: `${VS}/G09` },
    { name: 'tx-resource', resource: { resourceType: 'CodeSystem', url: 'urn:cs', status: 'active', content: 'complete' } }]);
  assert.match(refused.json.issue[0].details.text, /CodeSystem/);
});
