// The build that a benchmark of the service runs (its first argument,
// default build/host), set in the environment that tests/server/harness.mjs
// reads: import this before the harness.
import path from 'node:path';

export const root = path.resolve(path.dirname(new URL(import.meta.url).pathname), '..');
export const build = path.resolve(process.argv[2] ?? path.join(root, 'build/host'));
process.env.VELTORIX_FHIR = path.join(build, 'veltorix-fhir');
process.env.ZEV = path.join(build, 'zev');
process.env.VELTORIX_BUILTIN_FILE = path.join(root, 'builtin/DICO-FR.ZEV');
