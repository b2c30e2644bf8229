// The schema tools themselves: the patch adds 4.0.1 and nothing else, and
// the validator tells a valid resource from an invalid one.
import assert from 'node:assert/strict';
import { fhirValidator, patchedSchema } from './schema.mjs';

const schema = patchedSchema();
const versions = schema.definitions.CapabilityStatement.properties.fhirVersion.enum;
assert.deepEqual(versions.slice(-2), ['4.0.0', '4.0.1']);

const validate = fhirValidator();
const capability = {
  resourceType: 'CapabilityStatement', status: 'active', date: '2026-12-25',
  kind: 'instance', fhirVersion: '4.0.1', format: ['json'],
};
assert.deepEqual(validate(capability), []);
assert.notDeepEqual(validate({ ...capability, fhirVersion: '4.0.2' }), []);

const codeSystem = {
  resourceType: 'CodeSystem', id: 'G09', status: 'active', content: 'complete',
  concept: [{ code: '75', display: 'Paris (75)' }, { code: '30|3|', display: 'Zone B  ' }],
};
assert.deepEqual(validate(codeSystem), []);
for (const [what, broken] of [
  ['an empty display', { concept: [{ code: '75', display: '' }] }],
  ['a code with a trailing space', { concept: [{ code: '75 ' }] }],
  ['an id with an underscore', { id: 'G_9' }],
  ['a no-break space in a display', { concept: [{ code: '75', display: 'a\u00A0b' }] }],
  ['a status that is not one', { status: 'current' }],
]) {
  const errors = validate({ ...codeSystem, ...broken });
  assert.notDeepEqual(errors, [], what);
}
const bundle = { resourceType: 'Bundle', type: 'collection', entry: [{ resource: { ...codeSystem, id: 'G_9' } }] };
assert.match(validate(bundle)[0], /^entry\[0\]\.resource: \.id /);
console.log('the FHIR R4 JSON schema, patched for 4.0.1, and its validator work');
