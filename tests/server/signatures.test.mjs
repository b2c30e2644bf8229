// Signed editions: with --trusted-key the service takes a dictionary file
// only with a valid minisign signature beside it by a trusted key, at start
// and at every reload, and says why it refuses one while the edition in
// place keeps answering; zev sign writes signatures that minisign verifies,
// and zev check --trusted-key gives the same verdict as the service.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile, execFileSync } from 'node:child_process';
import { promisify } from 'node:util';
import fs from 'node:fs';
import path from 'node:path';
import { CANONICAL, ZEV, SERVICE, request, scratch, startService, writeDictionary } from './harness.mjs';

const run = promisify(execFile);
const SYSTEM = `${CANONICAL}/CodeSystem/G900`;
const hasMinisign = (() => {
  try { execFileSync('minisign', ['-v'], { stdio: 'ignore' }); return true; } catch { return false; }
})();
const SKIP = hasMinisign ? false : 'minisign is not installed (apt-get install minisign): skipped';

// A minisign key pair, unencrypted; `password`: encrypted with it.
function keyPair(folder, name, password) {
  const pub = path.join(folder, `${name}.pub`);
  const sec = path.join(folder, `${name}.key`);
  const args = ['-G', '-f', '-p', pub, '-s', sec];
  if (password === undefined) args.push('-W');
  execFileSync('minisign', args, { input: password === undefined ? '' : `${password}\n${password}\n`, stdio: ['pipe', 'ignore', 'ignore'] });
  return { pub, sec, text: fs.readFileSync(pub, 'utf8').split('\n')[1].trim() };
}

async function edition(file, name) {
  await writeDictionary(file, { records: [['1', '', '', `Un ${name}`]], version: `Version : ${name}` });
}

async function zevExit(...args) {
  try {
    const { stdout } = await run(ZEV, args, { encoding: 'utf8' });
    return { code: 0, out: stdout };
  } catch (e) {
    return { code: e.code, out: `${e.stdout}${e.stderr}` };
  }
}

const sign = (file, key, ...more) => run(ZEV, ['sign', '--secret-key', key.sec, ...more, file]);

// The cases a publisher and an intruder can make of a good signed edition
// `file` (made from `name`): each leaves FILE and FILE.minisig as it says.
const BAD_CASES = [
  { name: 'unsigned', expect: /not signed/,
    make: async (file) => { fs.rmSync(`${file}.minisig`); } },
  { name: 'signed by a key not trusted', expect: /which is not a trusted key/,
    make: async (file, keys) => { await sign(file, keys.stranger); } },
  { name: 'the signature of another file', expect: /does not match the file/,
    make: async (file, keys, folder) => {
      const other = path.join(folder, 'other.ZEV');
      await edition(other, 'autre');
      await sign(other, keys.publisher);
      fs.copyFileSync(`${other}.minisig`, `${file}.minisig`);
    } },
  { name: 'changed after signing', expect: /does not match the file/,
    make: async (file) => { fs.appendFileSync(file, 'G999\tX\t\t\t1\tx\r\n'); } },
  { name: 'its trusted comment changed', expect: /trusted comment/,
    make: async (file) => {
      const text = fs.readFileSync(`${file}.minisig`, 'utf8');
      fs.writeFileSync(`${file}.minisig`, text.replace(/^trusted comment: .*$/m, 'trusted comment: forged'));
    } },
];

function keysIn(folder) {
  return { publisher: keyPair(folder, 'publisher'), stranger: keyPair(folder, 'stranger') };
}

test('zev check --trusted-key: a good signature, and each way of a bad one', { skip: SKIP }, async (t) => {
  const folder = scratch(t);
  const keys = keysIn(folder);
  const file = path.join(folder, 'DICO-FR.ZEV');
  await edition(file, 'A');
  await sign(file, keys.publisher);
  // By the key's text or its file, and beside a key that did not sign.
  for (const trusted of [[keys.publisher.pub], [keys.publisher.text], [keys.stranger.pub, keys.publisher.pub]]) {
    const answer = await zevExit('check', ...trusted.flatMap((k) => ['--trusted-key', k]), file);
    assert.equal(answer.code, 0, answer.out);
    assert.match(answer.out, /^signature: trusted, by key [0-9A-F]{16}$/m);
  }
  for (const c of BAD_CASES) {
    await edition(file, 'A');
    await sign(file, keys.publisher);
    await c.make(file, keys, folder);
    const answer = await zevExit('check', '--format', 'json', '--trusted-key', keys.publisher.pub, file);
    assert.equal(answer.code, 1, `${c.name}: ${answer.out}`);
    const report = JSON.parse(answer.out);
    assert.equal(report.accepted, false, c.name);
    assert.equal(report.signature_trusted, false, c.name);
    assert.match(report.signature, c.expect, c.name);
  }
  const notAKey = await zevExit('check', '--trusted-key', 'RWQnotakey', file);
  assert.equal(notAKey.code, 2, notAKey.out);
});

test('zev sign: minisign verifies its signatures, zev verifies minisign\'s', { skip: SKIP }, async (t) => {
  const folder = scratch(t);
  const keys = keysIn(folder);
  const file = path.join(folder, 'DICO-FR.ZEV');
  await edition(file, 'A');
  await sign(file, keys.publisher, '--trusted-comment', 'edition A');
  const verified = execFileSync('minisign', ['-V', '-p', keys.publisher.pub, '-m', file], { encoding: 'utf8' });
  assert.match(verified, /Trusted comment: edition A/);
  // minisign's own, prehashed (its default) and legacy (-l, the file itself).
  for (const legacy of [[], ['-l']]) {
    execFileSync('minisign', ['-S', ...legacy, '-s', keys.publisher.sec, '-m', file], { stdio: 'ignore' });
    const answer = await zevExit('check', '--trusted-key', keys.publisher.pub, file);
    assert.equal(answer.code, 0, `minisign -S ${legacy}: ${answer.out}`);
  }
  await assert.rejects(run(ZEV, ['sign', '--secret-key', keys.publisher.pub, file]), /not a minisign secret key/);
  await assert.rejects(run(ZEV, ['sign', '--secret-key', keys.publisher.sec, '--trusted-comment', 'a\nb', file]),
    /one line/);
});

test('zev sign: an encrypted key, its password from a file or the environment', { skip: SKIP }, async (t) => {
  // minisign's key derivation (scrypt, 1 GB): one key, few derivations.
  const folder = scratch(t);
  const key = keyPair(folder, 'encrypted', 'secret word');
  const file = path.join(folder, 'DICO-FR.ZEV');
  await edition(file, 'A');
  await assert.rejects(sign(file, key), /encrypted and no password was given/);
  const wrong = path.join(folder, 'wrong');
  fs.writeFileSync(wrong, 'not it\n');
  await assert.rejects(sign(file, key, '--password-file', wrong), /wrong password/);
  await run(ZEV, ['sign', '--secret-key', key.sec, file], { env: { ...process.env, ZEV_MINISIGN_PASSWORD: 'secret word' } });
  execFileSync('minisign', ['-V', '-p', key.pub, '-m', file], { stdio: 'ignore' });
});

test('veltorix-fhir --trusted-key: refused at start with the reason', { skip: SKIP }, async (t) => {
  const folder = scratch(t);
  const keys = keysIn(folder);
  const file = path.join(folder, 'DICO-FR.ZEV');
  for (const c of BAD_CASES) {
    await edition(file, 'A');
    await sign(file, keys.publisher);
    await c.make(file, keys, folder);
    const outcome = await run(SERVICE, ['--file', file, '--trusted-key', keys.publisher.pub, '--listen', '127.0.0.1:0'])
      .then(() => ({ code: 0, err: '' }), (e) => ({ code: e.code, err: e.stderr }));
    assert.equal(outcome.code, 1, c.name);
    assert.match(outcome.err, c.expect, c.name);
  }
  const badKey = await run(SERVICE, ['--builtin', '--trusted-key', path.join(folder, 'missing.pub')])
    .then(() => ({ code: 0 }), (e) => ({ code: e.code, err: e.stderr }));
  assert.equal(badKey.code, 1);
  assert.match(badKey.err, /--trusted-key .*missing\.pub/);
});

test('veltorix-fhir --trusted-key: a reload takes only a signed edition; the old one keeps answering', { skip: SKIP }, async (t) => {
  const folder = scratch(t);
  const keys = keysIn(folder);
  const file = path.join(folder, 'DICO-FR.ZEV');
  await edition(file, 'A');
  await sign(file, keys.publisher);
  const service = await startService(['--file', file, '--trusted-key', keys.publisher.text]);
  t.after(() => service.child.kill('SIGKILL'));
  const display = async () => {
    const answer = await request(service, `CodeSystem/$lookup?system=${encodeURIComponent(SYSTEM)}&code=1`);
    assert.equal(answer.status, 200, answer.text);
    return answer.json.parameter.find((p) => p.name === 'display').valueString;
  };
  const waitForLog = async (pattern, from) => {
    for (let i = 0; i < 200; i++) {
      if (pattern.test(service.log.slice(from))) return;
      await new Promise((r) => setTimeout(r, 20));
    }
    throw new Error(`${pattern} not in the log:\n${service.log}`);
  };
  assert.equal(await display(), 'Un A');
  // Each bad edition B is built beside and renamed into place with its
  // signature, as a publisher would; each is refused and A keeps answering.
  for (const c of BAD_CASES) {
    const next = path.join(folder, 'next', 'DICO-FR.ZEV');
    fs.mkdirSync(path.dirname(next), { recursive: true });
    await edition(next, 'B');
    await sign(next, keys.publisher);
    await c.make(next, keys, path.dirname(next));
    const from = service.log.length;
    if (fs.existsSync(`${next}.minisig`)) fs.renameSync(`${next}.minisig`, `${file}.minisig`);
    else fs.rmSync(`${file}.minisig`, { force: true });
    fs.renameSync(next, file);
    await waitForLog(/refused: signature refused/, from);
    assert.match(service.log.slice(from), c.expect, c.name);
    assert.match(service.log.slice(from), /edition "Version : A" \(file .*\) keeps answering/, c.name);
    assert.equal(await display(), 'Un A', c.name);
  }
  // The good one, its signature put in place after the file: the signature's
  // change is seen too.
  await edition(file, 'C');
  await new Promise((r) => setTimeout(r, 300));
  await sign(file, keys.publisher);
  for (let i = 0; i < 200 && (await display()) !== 'Un C'; i++) await new Promise((r) => setTimeout(r, 20));
  assert.equal(await display(), 'Un C', service.log);
  const stopped = await service.stop();
  assert.equal(stopped.code, 0);
});

// Without --file, the machine's dictionary ($WINDIR/DICO-FR.ZEV when this
// machine has no suite folder) unsigned: the built-in dictionary answers,
// the log says why, and the file is taken once its signature comes.
test('veltorix-fhir --trusted-key: the machine\'s dictionary unsigned gives way to the built-in one', {
  skip: SKIP || (fs.existsSync('/var/lib/korvelle/hlx/coffre') && 'this machine has a suite folder'),
}, async (t) => {
  const folder = scratch(t);
  const keys = keysIn(folder);
  const file = path.join(folder, 'DICO-FR.ZEV');
  await edition(file, 'A');
  const service = await startService(['--trusted-key', keys.publisher.pub], { WINDIR: folder });
  t.after(() => service.child.kill('SIGKILL'));
  assert.match(service.log, /DICO-FR\.ZEV is not used: signature refused: not signed/);
  assert.match(service.log, /answering edition ".*" \(built-in text\)/);
  assert.doesNotMatch(service.log, /load status/);
  assert.match((await request(service, 'healthz')).text, /built-in text/);
  await sign(file, keys.publisher);
  for (let i = 0; i < 200 && !/now answering edition "Version : A"/.test(service.log); i++)
    await new Promise((r) => setTimeout(r, 20));
  assert.match(service.log, /now answering edition "Version : A"/);
});
