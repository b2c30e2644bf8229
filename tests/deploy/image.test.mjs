// The OCI image (tools/build-image.sh), unpacked by umoci and run by runc
// as the image says (its user, its entry point), with a read-only root, the
// dictionary folder bound read-only where the image declares its volume,
// and the host's network (the bundle's network namespace taken out, the
// process's rlimits too: this machine's runc cannot set them): it answers
// /metadata and a $lookup from the edition in the folder, and stops on
// SIGTERM with exit status 0.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import path from 'node:path';
import { CANONICAL, scratch, writeDictionary } from '../server/harness.mjs';
import { freePort } from './replicas.mjs';

const SOURCE = process.env.VELTORIX_SOURCE_DIR;
const BUILD = process.env.VELTORIX_BUILD_DIR;
const FOLDER = '/var/lib/korvelle/hlx/coffre';

function missing() {
  for (const tool of ['buildah', 'umoci', 'runc'])
    if (spawnSync('sh', ['-c', `command -v ${tool}`]).status !== 0)
      return `${tool} is not installed (apt-get install buildah umoci runc): skipped`;
  if (process.getuid() !== 0) return 'runc runs a container as root only: skipped';
  return false;
}

test('the image runs under runc: answers, then stops on SIGTERM with 0', { skip: missing(), timeout: 300000 }, async (t) => {
  execFileSync('sh', [path.join(SOURCE, 'tools/build-image.sh'), BUILD], { stdio: ['ignore', 'ignore', 'inherit'] });
  const version = /#define VELTORIX_VERSION "([^"]+)"/.exec(fs.readFileSync(path.join(SOURCE, 'include/veltorix.h'), 'latin1'))[1];
  const work = scratch(t);
  const editions = path.join(work, 'editions');
  fs.mkdirSync(editions);
  await writeDictionary(path.join(editions, 'DICO-FR.ZEV'), { records: [['7', '', '', 'Sept']], version: 'Version : image' });
  fs.chmodSync(work, 0o755);
  fs.chmodSync(editions, 0o755);
  fs.chmodSync(path.join(editions, 'DICO-FR.ZEV'), 0o644);

  const bundle = path.join(work, 'bundle');
  execFileSync('umoci', ['unpack', '--image', `${BUILD}/image/oci:veltorix-fhir:${version}`, bundle], { stdio: 'ignore' });
  const configFile = path.join(bundle, 'config.json');
  const config = JSON.parse(fs.readFileSync(configFile, 'utf8'));
  // What the image says.
  assert.equal(config.process.user.uid, 65532);
  assert.deepEqual(config.process.args, ['/usr/bin/veltorix-fhir', '--listen', '0.0.0.0:8080']);
  const labels = config.annotations;
  assert.equal(labels['org.opencontainers.image.version'], version);
  assert.equal(labels['org.opencontainers.image.licenses'], 'MIT');
  assert.ok(labels['org.opencontainers.image.source']);
  // How it is run here.
  const port = await freePort();
  delete config.process.rlimits;
  config.process.terminal = false;
  config.process.args = ['/usr/bin/veltorix-fhir', '--listen', `127.0.0.1:${port}`];
  config.root.readonly = true;
  config.linux.namespaces = config.linux.namespaces.filter((n) => n.type !== 'network');
  config.mounts = config.mounts.filter((m) => m.destination !== FOLDER);
  config.mounts.push({ destination: FOLDER, type: 'bind', source: editions, options: ['rbind', 'ro'] });
  fs.writeFileSync(configFile, JSON.stringify(config));

  const state = path.join(work, 'runc');
  const id = `veltorix-fhir-test-${process.pid}`;
  const runc = spawn('runc', ['--root', state, 'run', '--bundle', bundle, id], { stdio: ['ignore', 'pipe', 'pipe'] });
  let log = '';
  runc.stdout.on('data', (d) => { log += d; });
  runc.stderr.on('data', (d) => { log += d; });
  const exited = once(runc, 'exit');
  t.after(() => {
    spawnSync('runc', ['--root', state, 'kill', id, 'KILL']);
    spawnSync('runc', ['--root', state, 'delete', '--force', id]);
  });

  const base = `http://127.0.0.1:${port}/`;
  let metadata;
  for (let i = 0; i < 200 && !metadata; i++) {
    try { metadata = await fetch(`${base}metadata`); } catch { await new Promise((r) => setTimeout(r, 50)); }
  }
  assert.ok(metadata, `no answer from the container:\n${log}`);
  assert.equal(metadata.status, 200);
  assert.equal((await metadata.json()).resourceType, 'CapabilityStatement');
  const system = encodeURIComponent(`${CANONICAL}/CodeSystem/G900`);
  const lookup = await (await fetch(`${base}CodeSystem/$lookup?system=${system}&code=7`)).json();
  assert.equal(lookup.parameter.find((p) => p.name === 'display').valueString, 'Sept', JSON.stringify(lookup));
  assert.equal((await fetch(`${base}healthz`)).status, 200);

  runc.kill('SIGTERM');
  const [code] = await exited;
  assert.equal(code, 0, log);
  assert.match(log, /stopping \(SIGTERM\)/);
});
