// Several editions served side by side (--file repeated, --editions DIR):
// the newest answers by default, each is reachable by its number or its
// whole Version label through version, url|version and the pins, and each
// reloads on its own: a rollout under steady requests loses none.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import { CANONICAL, SERVICE, parameter, request, scratch, startService, writeDictionary } from './harness.mjs';

const SYSTEM = `${CANONICAL}/CodeSystem/G900`;
const VALUE_SET = `${CANONICAL}/ValueSet/G900`;
const label = (number, date) => `Version : ${number} - ${date}`;
const OLD = label('01.06', '01/03/2020');
const NEW = label('01.07', '06/11/2021');
const NEWER = label('01.08', '15/01/2022');

async function edition(file, version) {
  await writeDictionary(file, { records: [['1', '', '', `Un ${version.slice(10, 15)}`]], version });
}

// The old and the new edition's files, in a scratch folder.
async function twoEditions(t) {
  const folder = scratch(t);
  const [older, newer] = [path.join(folder, 'old.zev'), path.join(folder, 'new.zev')];
  await edition(older, OLD);
  await edition(newer, NEW);
  return { older, newer };
}

async function started(t, args) {
  const service = await startService(args);
  t.after(() => service.child.kill('SIGKILL'));
  return service;
}

// An answer that must be a 200.
async function ok(service, target) {
  const answer = await request(service, target);
  assert.equal(answer.status, 200, `${target}: ${answer.text}`);
  return answer;
}

const lookup = (service, query) =>
  request(service, `CodeSystem/$lookup?system=${encodeURIComponent(SYSTEM)}&code=1${query}`);
const q = (name, value) => `&${name}=${encodeURIComponent(value)}`;

test('two editions: the newest by default, each by its version', async (t) => {
  const { older, newer } = await twoEditions(t);
  // The newer named first: the default is the newest, not the last given.
  const service = await started(t, ['--file', newer, '--file', older]);

  const display = async (query) => {
    const answer = await lookup(service, query);
    assert.equal(answer.status, 200, `${query}: ${answer.text}`);
    return parameter(answer.json, 'display');
  };
  assert.equal(await display(''), 'Un 01.07');
  for (const [version, shown] of [['01.06', 'Un 01.06'], [OLD, 'Un 01.06'], ['01.07', 'Un 01.07'], [NEW, 'Un 01.07']])
    assert.equal(await display(q('version', version)), shown, version);
  assert.equal((await lookup(service, q('version', '01.05'))).status, 404);

  // $validate-code by version and url|version; an unknown one names the versions served.
  for (const [target, result] of [
    [`url=${encodeURIComponent(`${SYSTEM}|01.06`)}&code=1&display=Un%2001.06`, true],
    [`url=${encodeURIComponent(SYSTEM)}&version=01.06&code=1&display=Un%2001.07`, false],
    [`url=${encodeURIComponent(SYSTEM)}&code=1&display=Un%2001.07`, true],
  ]) {
    const answer = await request(service, `CodeSystem/$validate-code?${target}`);
    assert.equal(parameter(answer.json, 'result'), result, `${target}: ${answer.text}`);
  }
  const unknown = await request(service, `CodeSystem/$validate-code?url=${encodeURIComponent(`${SYSTEM}|01.05`)}&code=1`);
  assert.equal(parameter(unknown.json, 'x-caused-by-unknown-system'), `${SYSTEM}|01.05`);
  assert.match(parameter(unknown.json, 'message'), /01\.06/);

  // $expand: the value set's version, and the pins of the code system's.
  const shown = async (query) => {
    const answer = await request(service, `ValueSet/$expand?url=${encodeURIComponent(VALUE_SET)}${query}`);
    assert.equal(answer.status, 200, `${query}: ${answer.text}`);
    return answer.json.expansion.contains[0].display;
  };
  assert.equal(await shown(''), 'Un 01.07');
  assert.equal(await shown(q('valueSetVersion', '01.06')), 'Un 01.06');
  assert.equal(await shown(q('system-version', `${SYSTEM}|01.06`)), 'Un 01.06');
  assert.equal(await shown(q('force-system-version', `${SYSTEM}|01.06`)), 'Un 01.06');
  assert.equal(await shown(q('check-system-version', `${SYSTEM}|01.07`)), 'Un 01.07');
  const mismatch = await request(service, `ValueSet/$expand?url=${encodeURIComponent(VALUE_SET)}${q('check-system-version', `${SYSTEM}|01.06`)}`);
  assert.equal(mismatch.status, 400, mismatch.text);
  // The ValueSet's own $validate-code follows the pin; a value set that
  // pins no version takes a code of any edition served, one that pins a
  // version only that edition's.
  for (const [url, version, display, result] of [
    [`${VALUE_SET}|01.06`, '', 'Un 01.06', true],
    [VALUE_SET, '01.06', 'Un 01.06', true],
    [VALUE_SET, '', 'Un 01.07', true],
    [`${VALUE_SET}|01.07`, '01.06', 'Un 01.06', false],
  ]) {
    const answer = await request(service, `ValueSet/$validate-code?url=${encodeURIComponent(url)}&system=${encodeURIComponent(SYSTEM)}` +
      `&code=1&display=${encodeURIComponent(display)}${version ? q('systemVersion', version) : ''}`);
    assert.equal(parameter(answer.json, 'result'), result, `${url} ${version}: ${answer.text}`);
  }
  assert.equal((await service.stop()).code, 0, service.log);
});

test('two editions: read, search, metadata and the validators see both', async (t) => {
  const { older, newer } = await twoEditions(t);
  const both = await started(t, ['--file', older, '--file', newer]);
  const get = (target) => ok(both, target);

  const terms = (await get('metadata?mode=terminology')).json;
  const g900 = terms.codeSystem.find((c) => c.uri === SYSTEM);
  assert.deepEqual(g900.version.map((v) => [v.code.includes('01.07'), v.isDefault ?? false]).sort(),
    [[false, false], [true, true]]);

  // A search without a version: the default edition's; with one, that
  // edition's, each with a full URL of its own.
  const displays = async (query) => (await get(`CodeSystem?url=${encodeURIComponent(SYSTEM)}${query}`)).json
    .entry?.map((e) => [e.fullUrl, e.resource.concept[0].display]) ?? [];
  assert.deepEqual(await displays(''), [[SYSTEM, 'Un 01.07']]);
  const old = await displays(q('version', '01.06'));
  assert.equal(old.length, 1);
  assert.equal(old[0][1], 'Un 01.06');
  assert.notEqual(old[0][0], SYSTEM);
  assert.deepEqual((await displays(q('version', OLD))).map(([, d]) => d), ['Un 01.06']);
  const each = await displays(q('version', '01.06,01.07'));
  assert.deepEqual(each.map(([, d]) => d).sort(), ['Un 01.06', 'Un 01.07']);
  assert.equal(new Set(each.map(([u]) => u)).size, 2);
  assert.deepEqual(await displays(q('version', '01.05')), []);
  assert.equal((await get('CodeSystem/G900')).json.concept[0].display, 'Un 01.07');

  // The tag changes with any edition served, not only the default.
  const alone = await started(t, ['--file', newer]);
  const tag = (await get('CodeSystem/G900')).headers.get('etag');
  const aloneTag = (await request(alone, 'CodeSystem/G900')).headers.get('etag');
  assert.ok(tag && aloneTag);
  assert.notEqual(tag, aloneTag);
  const cached = await request(both, 'CodeSystem/G900', { headers: { 'If-None-Match': tag } });
  assert.equal(cached.status, 304);
  assert.equal((await both.stop()).code, 0, both.log);
  assert.equal((await alone.stop()).code, 0, alone.log);
});

test('--editions DIR: every accepted file served, the others left out and logged; files added later', async (t) => {
  const folder = scratch(t);
  const editions = path.join(folder, 'editions');
  fs.mkdirSync(editions);
  await edition(path.join(editions, 'a.zev'), OLD);
  await edition(path.join(editions, 'b.zev'), NEW);
  fs.writeFileSync(path.join(editions, 'README'), 'not a dictionary\r\n');
  const service = await startService(['--editions', editions]);
  t.after(() => service.child.kill('SIGKILL'));
  assert.equal(parameter((await lookup(service, '')).json, 'display'), 'Un 01.07');
  assert.equal(parameter((await lookup(service, q('version', '01.06'))).json, 'display'), 'Un 01.06');
  assert.match(service.log, /README.*not accepted.*left out/);

  // A file added later is served once complete: first a part of it
  // (refused), then the whole of it.
  const later = path.join(folder, 'later.zev');
  await edition(later, NEWER);
  const whole = fs.readFileSync(later);
  fs.writeFileSync(path.join(editions, 'c.zev'), whole.subarray(0, 2000));
  const started = Date.now();
  while (!/c\.zev not accepted/.test(service.log) && Date.now() - started < 4000) await new Promise((r) => setTimeout(r, 50));
  assert.match(service.log, /c\.zev not accepted/);
  assert.equal(parameter((await lookup(service, '')).json, 'display'), 'Un 01.07');
  fs.writeFileSync(path.join(editions, 'c.zev'), whole);
  while (parameter((await lookup(service, '')).json, 'display') !== 'Un 01.08' && Date.now() - started < 8000)
    await new Promise((r) => setTimeout(r, 50));
  assert.equal(parameter((await lookup(service, '')).json, 'display'), 'Un 01.08', service.log);
  assert.equal(parameter((await lookup(service, q('version', '01.06'))).json, 'display'), 'Un 01.06');
  assert.equal((await service.stop()).code, 0, service.log);

  // A folder without one accepted file: the service does not start.
  const empty = path.join(folder, 'empty');
  fs.mkdirSync(empty);
  await assert.rejects(startService(['--editions', empty]), /no dictionary file there is accepted/);
  await assert.rejects(startService(['--editions', path.join(folder, 'none')]), /cannot be read/);
});

test('a rollout under steady requests: a new edition in place of one, no request lost', async (t) => {
  const folder = scratch(t);
  const [older, current] = [path.join(folder, 'old.zev'), path.join(folder, 'current.zev')];
  await edition(older, OLD);
  await edition(current, NEW);
  const service = await startService(['--file', older, '--file', current]);
  t.after(() => service.child.kill('SIGKILL'));

  // Clients pinned to the old edition, and clients taking the default.
  const failures = [];
  const seen = new Set();
  let running = true;
  let count = 0;
  const worker = (pinned) => async () => {
    while (running) {
      try {
        const answer = await lookup(service, pinned ? q('version', '01.06') : '');
        const display = parameter(answer.json, 'display');
        if (answer.status !== 200 || (pinned && display !== 'Un 01.06') ||
            (!pinned && display !== 'Un 01.07' && display !== 'Un 01.08'))
          failures.push(`${answer.status} ${answer.text}`);
        else if (!pinned) seen.add(display);
      } catch (e) {
        failures.push(String(e));
      }
      count++;
    }
  };
  const workers = [true, true, false, false].map((pinned) => worker(pinned)());
  await new Promise((r) => setTimeout(r, 200));

  // The new edition renamed into the place of the current one.
  await edition(path.join(folder, 'next'), NEWER);
  fs.renameSync(path.join(folder, 'next'), current);
  const started = Date.now();
  while (!seen.has('Un 01.08') && Date.now() - started < 3000) await new Promise((r) => setTimeout(r, 20));
  await new Promise((r) => setTimeout(r, 200));
  running = false;
  await Promise.all(workers);
  assert.deepEqual(failures, []);
  assert.ok(seen.has('Un 01.08'), `the new edition never answered; log:\n${service.log}`);
  assert.ok(count > 0);
  assert.equal(parameter((await lookup(service, q('version', '01.07'))).json, 'display'), undefined);
  assert.equal((await service.stop()).code, 0, service.log);
});

test('the command line: sources that cannot go together', () => {
  for (const args of [['--file', 'a', '--builtin'], ['--editions', 'd', '--file', 'a'], ['--editions', 'd', '--builtin'], ['--editions', '']]) {
    const run = spawnSync(SERVICE, args, { encoding: 'utf8', timeout: 10000 });
    assert.equal(run.status, 2, `${args.join(' ')}: ${run.stderr}`);
    assert.match(run.stderr, /cannot be given together|needs a folder/);
  }
});
