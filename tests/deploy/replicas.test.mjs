// Three replicas behind nginx, sharing one dictionary folder, under wrk
// while a new edition is renamed into that folder: no request fails, every
// answer comes from the old edition or the new one, and once it is over all
// three answer from the new one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import fs from 'node:fs';
import { CANONICAL, request, scratch, writeDictionary } from '../server/harness.mjs';
import { missingTools, runWrk, startBalancer, startReplicas } from './replicas.mjs';

const LOOKUP = `CodeSystem/$lookup?system=${encodeURIComponent(`${CANONICAL}/CodeSystem/G900`)}&code=1`;

async function edition(file, name) {
  await writeDictionary(file, { records: [['1', '', '', `Un ${name}`]], version: `Version : ${name}` });
}

test('a new edition rolls through three replicas under load, no request lost', { skip: missingTools(), timeout: 120000 }, async (t) => {
  const work = scratch(t);
  const shared = path.join(work, 'coffre');
  fs.mkdirSync(shared);
  const file = path.join(shared, 'DICO-FR.ZEV');
  await edition(file, 'A');
  const replicas = await startReplicas(3, ['--file', file]);
  t.after(() => replicas.stop());
  const balancer = await startBalancer(path.join(work, 'nginx'), replicas.services);
  t.after(() => balancer.stop());

  // The new edition made beside the folder, renamed into it 3 s into 8.
  const staged = path.join(work, 'DICO-FR.ZEV.new');
  await edition(staged, 'B');
  const rollout = new Promise((resolve) => setTimeout(() => { fs.renameSync(staged, file); resolve(); }, 3000));
  const load = await runWrk(balancer.url + LOOKUP, { seconds: 8, displays: ['Un A', 'Un B'], work });
  await rollout;
  t.diagnostic(`${load.requests} requests, ${load.rate} per second; by edition: ${JSON.stringify(load.byDisplay)}`);

  assert.equal(load.errors, 0, load.output);
  assert.equal(load.bad, 0, load.output);
  assert.ok(load.requests > 100, load.output);
  assert.ok(load.byDisplay['Un A'] > 0 && load.byDisplay['Un B'] > 0, JSON.stringify(load.byDisplay));
  for (const service of replicas.services) {
    const answer = await request(service, LOOKUP);
    assert.equal(answer.json.parameter.find((p) => p.name === 'display').valueString, 'Un B', service.log);
  }
  for (const stopped of await replicas.stop()) assert.equal(stopped.code, 0);
});
