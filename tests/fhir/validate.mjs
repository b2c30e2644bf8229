// Checks FHIR JSON files against the FHIR R4 JSON schema (schema.mjs), and
// that every CodeSystem's concept codes are unique and its count right:
//
//   node validate.mjs FILE...
//
// Prints one line per problem and exits 1 when there is any.
import { readFileSync } from 'node:fs';
import { fhirValidator } from './schema.mjs';

const validate = fhirValidator();
let problems = 0;
const problem = (text) => {
  console.error(text);
  problems += 1;
};

// The concepts of a CodeSystem, nested ones included, in order.
function* concepts(list) {
  for (const c of list ?? []) {
    yield c;
    yield* concepts(c.concept);
  }
}

function checkCodeSystem(file, cs) {
  const seen = new Set();
  let count = 0;
  for (const c of concepts(cs.concept)) {
    count += 1;
    if (seen.has(c.code)) problem(`${file}: CodeSystem ${cs.id}: the code "${c.code}" twice`);
    seen.add(c.code);
  }
  if (cs.count !== undefined && cs.count !== count)
    problem(`${file}: CodeSystem ${cs.id}: count ${cs.count}, ${count} concepts`);
}

let resources = 0;
for (const file of process.argv.slice(2)) {
  let resource;
  try {
    resource = JSON.parse(readFileSync(file, 'utf8'));
  } catch (e) {
    problem(`${file}: ${e.message}`);
    continue;
  }
  for (const error of validate(resource)) problem(`${file}: ${error}`);
  const inner = resource.resourceType === 'Bundle' ? (resource.entry ?? []).map((e) => e.resource) : [resource];
  for (const r of inner) {
    resources += 1;
    if (r && r.resourceType === 'CodeSystem') checkCodeSystem(file, r);
  }
}
if (problems) process.exit(1);
console.log(`${resources} resources valid against the FHIR R4 JSON schema`);
