// Replicas' throughput: $lookup through nginx to one service, then to three
// (tests/deploy/replicas.mjs starts them), wrk for DURATION seconds each
// (default 10) with CONNECTIONS connections (default 64); prints each rate,
// p99, the ratio of three to one, and the image's size when
// tools/build-image.sh can make it. The machine's cores bound the ratio: on
// 2 cores three replicas share them with nginx and wrk.
//
//   node bench/replicas.mjs [BUILD]      (default build/host)
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { build, root } from './service_build.mjs';

const seconds = Number(process.env.DURATION ?? 10);
const connections = Number(process.env.CONNECTIONS ?? 64);

const { missingTools, runWrk, startBalancer, startReplicas } = await import('../tests/deploy/replicas.mjs');
const { CANONICAL } = await import('../tests/server/harness.mjs');
const missing = missingTools();
if (missing) {
  console.error(`replicas.mjs: ${missing}`);
  process.exit(1);
}
const work = fs.mkdtempSync(path.join(os.tmpdir(), 'veltorix-replicas-'));
const target = `CodeSystem/$lookup?system=${encodeURIComponent(`${CANONICAL}/CodeSystem/G09`)}&code=75`;
const rates = {};
try {
  for (const count of [1, 3]) {
    const replicas = await startReplicas(count, ['--builtin']);
    const balancer = await startBalancer(path.join(work, `nginx-${count}`), replicas.services);
    try {
      const load = await runWrk(balancer.url + target, { seconds, connections, threads: 2, work });
      rates[count] = load.rate;
      console.log(`nginx -> ${count} replica${count > 1 ? 's' : ''}: ${load.rate.toFixed(0)} requests/s, ` +
        `p99 ${(load.p99Micros / 1000).toFixed(1)} ms, ${load.bad + load.errors} failed`);
    } finally {
      await balancer.stop();
      await replicas.stop();
    }
  }
  console.log(`three against one: ${(rates[3] / rates[1]).toFixed(2)} (${os.cpus().length} cores; load ${os.loadavg().map((l) => l.toFixed(1)).join(' ')})`);
} finally {
  fs.rmSync(work, { recursive: true, force: true });
}
if (spawnSync('sh', ['-c', 'command -v buildah']).status === 0) {
  execFileSync('sh', [path.join(root, 'tools/build-image.sh'), build], { stdio: ['ignore', 'ignore', 'inherit'] });
  console.log(`image: ${fs.readFileSync(path.join(build, 'image/size.txt'), 'utf8').trim()}`);
}
