// A new edition without a restart: a new sealed file answers within 2 s,
// whether renamed into place or rewritten in place, or on SIGHUP; a file the
// library does not accept is refused and the edition in place keeps
// answering; and no request fails meanwhile.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import { existsSync } from 'node:fs';
import path from 'node:path';
import { CANONICAL, SERVICE, parameter, request, scratch, startService, writeDictionary } from './harness.mjs';

const SYSTEM = `${CANONICAL}/CodeSystem/G900`;

async function edition(file, name) {
  await writeDictionary(file, { records: [['1', '', '', `Un ${name}`]], version: `Version : ${name}` });
}

// Requests that run until stopped, each checked: 200, and the display of
// the edition that its version names.
function steadyLoad(service) {
  const failures = [];
  let running = true;
  let count = 0;
  const worker = async () => {
    while (running) {
      try {
        const answer = await request(service, `CodeSystem/$lookup?system=${encodeURIComponent(SYSTEM)}&code=1`);
        const version = parameter(answer.json, 'version');
        const name = version?.replace('Version : ', '');
        if (answer.status !== 200 || parameter(answer.json, 'display') !== `Un ${name}`)
          failures.push(`${answer.status} ${answer.text}`);
      } catch (e) {
        failures.push(String(e));
      }
      count++;
    }
  };
  const workers = Array.from({ length: 4 }, worker);
  return {
    failures,
    stop: async () => { running = false; await Promise.all(workers); return count; },
  };
}

async function versionServed(service) {
  return (await request(service, 'CodeSystem/G900')).json.version;
}

// Waits until the service answers `version`; the milliseconds it took.
async function waitFor(service, version, limit) {
  const started = Date.now();
  while (Date.now() - started < limit) {
    if (await versionServed(service) === version) return Date.now() - started;
    await new Promise((r) => setTimeout(r, 20));
  }
  throw new Error(`"${version}" not served after ${limit} ms; log:\n${service.log}`);
}

test('reload: new editions in, a corrupted one refused, no request failing', async (t) => {
  const folder = scratch(t);
  const file = path.join(folder, 'DICO-FR.ZEV');
  await edition(file, 'A');
  const service = await startService(['--file', file]);
  t.after(() => service.child.kill('SIGKILL'));
  assert.equal(await versionServed(service), 'Version : A');
  const load = steadyLoad(service);

  // Renamed into place, as an operator installs a file.
  await edition(path.join(folder, 'next'), 'B');
  fs.renameSync(path.join(folder, 'next'), file);
  assert.ok(await waitFor(service, 'Version : B', 2000) < 2000);

  // A corrupted copy (one byte of a record changed: its digest no longer
  // matches) is refused; B keeps answering, and the log says why.
  const bytes = fs.readFileSync(file);
  const at = bytes.indexOf('Un B');
  bytes[at] = 'V'.charCodeAt(0);
  fs.writeFileSync(path.join(folder, 'bad'), bytes);
  fs.renameSync(path.join(folder, 'bad'), file);
  const refusal = /dictionary file changed: .*DICO-FR\.ZEV refused, load status 18 .*edition "Version : B" \(file .*\) keeps answering/;
  for (let i = 0; i < 100 && !refusal.test(service.log); i++) await new Promise((r) => setTimeout(r, 20));
  assert.match(service.log, refusal);
  assert.equal(await versionServed(service), 'Version : B');

  // Rewritten in place.
  const c = path.join(folder, 'c');
  await edition(c, 'C');
  fs.writeFileSync(file, fs.readFileSync(c));
  assert.ok(await waitFor(service, 'Version : C', 2000) < 2000);

  // A truncated file is refused too.
  fs.writeFileSync(file, fs.readFileSync(c).subarray(0, 1000));
  for (let i = 0; i < 100 && !/refused, load status 18[^\n]*"Version : C"/.test(service.log); i++)
    await new Promise((r) => setTimeout(r, 20));
  assert.match(service.log, /refused, load status 18[^\n]*"Version : C"/);
  assert.equal(await versionServed(service), 'Version : C');

  // SIGHUP loads the file again, changed or not.
  await edition(path.join(folder, 'next'), 'D');
  fs.renameSync(path.join(folder, 'next'), file);
  service.child.kill('SIGHUP');
  await waitFor(service, 'Version : D', 2000);
  for (let i = 0; i < 100 && !/reload asked \(SIGHUP\)/.test(service.log); i++) await new Promise((r) => setTimeout(r, 20));
  assert.match(service.log, /reload asked \(SIGHUP\): now answering edition "Version : D"/);

  const count = await load.stop();
  assert.deepEqual(load.failures, []);
  assert.ok(count > 0);
  assert.equal((await service.stop()).code, 0, service.log);
});

test('--file names a file that the library does not accept: the service does not start', async (t) => {
  const folder = scratch(t);
  const file = path.join(folder, 'DICO-FR.ZEV');
  fs.writeFileSync(file, 'not a dictionary\r\n');
  // --file refuses to start on it.
  await assert.rejects(startService(['--file', file]), /is not accepted: load status 18/);
});

// Without --file: the file that the library's path resolution finds, here
// $WINDIR/DICO-FR.ZEV (when this machine has no suite folder), followed as
// it changes.
test('the dictionary the library would load: found, followed, a bad one refused', {
  skip: existsSync('/var/lib/korvelle/hlx/coffre') && 'this machine has a suite folder',
}, async (t) => {
  const folder = scratch(t);
  const file = path.join(folder, 'DICO-FR.ZEV');
  await edition(file, 'A');
  const service = await startService([], { WINDIR: folder });
  t.after(() => service.child.kill('SIGKILL'));
  assert.equal(await versionServed(service), 'Version : A');
  assert.match(service.log, /answering edition "Version : A" \(file .*DICO-FR\.ZEV\)/);
  await edition(path.join(folder, 'next'), 'B');
  fs.renameSync(path.join(folder, 'next'), file);
  await waitFor(service, 'Version : B', 2000);
  // Removed: the library would fall back to its built-in text, but the
  // edition in place keeps answering.
  fs.rmSync(file);
  for (let i = 0; i < 100 && !/refused, load status 2 /.test(service.log); i++) await new Promise((r) => setTimeout(r, 20));
  assert.match(service.log, /refused, load status 2 \(the dictionary file could not be opened\)/);
  assert.equal(await versionServed(service), 'Version : B');
  assert.equal((await service.stop()).code, 0, service.log);
});

// Whatever else happens in the folder, a new edition is taken within 2 s:
// the events of other files, or of the file itself, never put it off.
test('reload: a new edition taken within 2 s through folder churn', async (t) => {
  // [what, set up the churn (folder, file) → a function that stops it]
  const churns = [
    ['a sibling touched every 50 ms', (folder) => {
      const sibling = path.join(folder, 'sibling');
      const timer = setInterval(() => fs.writeFileSync(sibling, String(Date.now())), 50);
      return () => clearInterval(timer);
    }],
    ['the file renamed into place every 60 ms', (folder, file) => {
      const copy = path.join(folder, 'copy');
      const timer = setInterval(() => {
        fs.copyFileSync(file, copy);
        fs.renameSync(copy, file);
      }, 60);
      return () => clearInterval(timer);
    }],
  ];
  for (const [what, churn] of churns) {
    const folder = scratch(t);
    const file = path.join(folder, 'DICO-FR.ZEV');
    await edition(file, 'A');
    const service = await startService(['--file', file]);
    const stopChurn = churn(folder, file);
    try {
      await new Promise((r) => setTimeout(r, 300));
      await edition(path.join(folder, 'next'), 'B');
      fs.renameSync(path.join(folder, 'next'), file);
      const took = await waitFor(service, 'Version : B', 2500);
      assert.ok(took < 2000, `${what}: ${took} ms`);
    } finally {
      stopChurn();
    }
    assert.equal((await service.stop()).code, 0, service.log);
  }
});

test('reload: a symlink\'s target replaced in another folder is taken within 2 s', async (t) => {
  const folder = scratch(t);
  const elsewhere = scratch(t);
  const target = path.join(elsewhere, 'DICO-FR.ZEV');
  await edition(target, 'A');
  const file = path.join(folder, 'DICO-FR.ZEV');
  fs.symlinkSync(target, file);
  const service = await startService(['--file', file]);
  t.after(() => service.child.kill('SIGKILL'));
  const sibling = path.join(folder, 'sibling');
  const timer = setInterval(() => fs.writeFileSync(sibling, String(Date.now())), 50);
  t.after(() => clearInterval(timer));
  await edition(path.join(elsewhere, 'next'), 'B');
  fs.renameSync(path.join(elsewhere, 'next'), target);
  assert.ok(await waitFor(service, 'Version : B', 2500) < 2000);
  clearInterval(timer);
  assert.equal((await service.stop()).code, 0, service.log);
});

test('--file naming what is not a regular file: exit 1 at once, saying what it is', async (t) => {
  const folder = scratch(t);
  const fifo = path.join(folder, 'fifo');
  execFileSync('mkfifo', [fifo]);
  for (const [file, kind] of [[fifo, 'a FIFO'], [folder, 'a folder'], ['/dev/null', 'a character device']]) {
    const started = Date.now();
    const run = spawnSync(SERVICE, ['--file', file, '--listen', '127.0.0.1:0'], { encoding: 'utf8', timeout: 5000 });
    assert.equal(run.status, 1, `${file}: ${run.stderr}`);
    assert.ok(Date.now() - started < 2000, `${file}: ${Date.now() - started} ms`);
    assert.match(run.stderr, new RegExp(`--file ${file}: is ${kind}, not a regular file`));
  }
});

test('SIGHUP with no dictionary folder names the folder looked for', {
  skip: existsSync('/var/lib/korvelle/hlx/coffre') && 'this machine has a suite folder',
}, async (t) => {
  const service = await startService([]);
  t.after(() => service.child.kill('SIGKILL'));
  service.child.kill('SIGHUP');
  const said = /reload asked \(SIGHUP\): no dictionary file: there is no folder \/var\/lib\/korvelle\/hlx\/coffre/;
  for (let i = 0; i < 100 && !said.test(service.log); i++) await new Promise((r) => setTimeout(r, 20));
  assert.match(service.log, said);
  assert.doesNotMatch(service.log, /\\/);
  assert.equal((await service.stop()).code, 0, service.log);
});

// A table of 65,535 records under one code: its FHIR view takes a while to
// build. SIGTERM while it loads, at start or on a reload, stops the service
// within 5 s all the same.
test('SIGTERM during a load of a large table exits within 5 s', async (t) => {
  const folder = scratch(t);
  const big = path.join(folder, 'big.zev');
  await writeDictionary(big, { records: Array.from({ length: 65535 }, (_, i) => ['A', String(i), '', `L${i}`]) });

  // At start, before the service listens.
  const child = spawn(SERVICE, ['--file', big, '--listen', '127.0.0.1:0'], { stdio: 'ignore' });
  t.after(() => child.kill('SIGKILL'));
  const exited = once(child, 'exit');
  await new Promise((r) => setTimeout(r, 500));
  const stopping = Date.now();
  child.kill('SIGTERM');
  const [code] = await exited;
  assert.equal(code, 0);
  assert.ok(Date.now() - stopping < 5000, `at start: stopped in ${Date.now() - stopping} ms`);

  // On a reload.
  const file = path.join(folder, 'DICO-FR.ZEV');
  await edition(file, 'A');
  const service = await startService(['--file', file]);
  t.after(() => service.child.kill('SIGKILL'));
  fs.copyFileSync(big, path.join(folder, 'next'));
  fs.renameSync(path.join(folder, 'next'), file);
  await new Promise((r) => setTimeout(r, 800));
  const stopped = await service.stop();
  assert.equal(stopped.code, 0, service.log);
  assert.ok(stopped.millis < 5000, `on a reload: stopped in ${stopped.millis} ms`);
});
