// Replicas of veltorix-fhir behind Debian's nginx, on this machine: every
// service and nginx on 127.0.0.1, on ports the system gives, nginx with a
// prefix of its own (configuration, pid, logs, temporary files), and wrk as
// the client; for the replicas' test and bench/replicas.mjs.
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { startService } from '../server/harness.mjs';

export const NGINX = ['/usr/sbin/nginx', '/usr/bin/nginx'].find((p) => fs.existsSync(p));
const hasWrk = spawnSync('sh', ['-c', 'command -v wrk']).status === 0;

// Why the replicas cannot run here, or false when they can.
export function missingTools() {
  if (!NGINX) return 'nginx is not installed (apt-get install nginx): skipped';
  if (!hasWrk) return 'wrk is not installed (apt-get install wrk): skipped';
  return false;
}

// A port free on 127.0.0.1 now.
export async function freePort() {
  const server = net.createServer().listen(0, '127.0.0.1');
  await once(server, 'listening');
  const { port } = server.address();
  server.close();
  await once(server, 'close');
  return port;
}

// `count` services on `args`; stopped by `stop()`.
export async function startReplicas(count, args) {
  const services = [];
  for (let i = 0; i < count; i++) services.push(await startService([...args, '--threads', '2']));
  return {
    services,
    stop: async () => Promise.all(services.map((s) => s.stop())),
  };
}

// nginx in `prefix` in front of `services`, each request to one of them in
// turn, never retried on another (a failure shows); stopped by `stop()`.
export async function startBalancer(prefix, services) {
  fs.mkdirSync(path.join(prefix, 'logs'), { recursive: true });
  const port = await freePort();
  const config = `
worker_processes 2;
pid ${prefix}/nginx.pid;
error_log ${prefix}/logs/error.log warn;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path ${prefix}/body;
  proxy_temp_path ${prefix}/proxy;
  fastcgi_temp_path ${prefix}/fastcgi;
  uwsgi_temp_path ${prefix}/uwsgi;
  scgi_temp_path ${prefix}/scgi;
  upstream veltorix_fhir {
${services.map((s) => `    server 127.0.0.1:${s.port};`).join('\n')}
    keepalive 32;
  }
  server {
    listen 127.0.0.1:${port};
    location / {
      proxy_pass http://veltorix_fhir;
      proxy_http_version 1.1;
      proxy_set_header Connection "";
      proxy_next_upstream off;
    }
  }
}
`;
  const file = path.join(prefix, 'nginx.conf');
  fs.writeFileSync(file, config);
  const nginx = spawn(NGINX, ['-p', prefix, '-c', file, '-e', path.join(prefix, 'logs/error.log'), '-g', 'daemon off;'],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  let log = '';
  nginx.stderr.on('data', (d) => { log += d; });
  const exited = once(nginx, 'exit');
  const url = `http://127.0.0.1:${port}/`;
  for (let i = 0; ; i++) {
    try { await fetch(`${url}metadata`); break; } catch (e) {
      if (i > 200 || nginx.exitCode !== null) throw new Error(`nginx does not answer: ${log}`);
      await new Promise((r) => setTimeout(r, 25));
    }
  }
  return {
    url,
    stop: async () => { if (nginx.exitCode === null) { nginx.kill('SIGQUIT'); await exited; } },
  };
}

// wrk on `url` for `seconds`, each answer checked by its body: 200 with
// one of `displays` (counted by display), any other answer counted as bad.
// Resolves to { requests, rate, bad, errors, byDisplay, output }.
export async function runWrk(url, { seconds, connections = 16, threads = 2, displays = [], work }) {
  const script = path.join(work, 'count.lua');
  const names = displays.map((d) => JSON.stringify(d)).join(', ');
  fs.writeFileSync(script, `
local threads = {}
local displays = { ${names} }
function setup(thread) table.insert(threads, thread) end
function init(args) bad = 0; seen = {} for i = 1, #displays do seen[i] = 0 end end
function response(status, headers, body)
  if status ~= 200 then bad = bad + 1 return end
  if #displays == 0 then return end
  for i = 1, #displays do
    if body:find('"valueString":"' .. displays[i] .. '"', 1, true) then seen[i] = seen[i] + 1 return end
  end
  bad = bad + 1
end
function done(summary, latency, requests)
  local b = 0
  local counts = {}
  for i = 1, #displays do counts[i] = 0 end
  for _, t in ipairs(threads) do
    b = b + t:get("bad")
    local s = t:get("seen")
    for i = 1, #displays do counts[i] = counts[i] + s[i] end
  end
  local e = summary.errors
  io.write(string.format("RESULT requests=%d bad=%d errors=%d rate=%.1f p99=%.0f seen=%s\\n",
    summary.requests, b, e.connect + e.read + e.write + e.status + e.timeout,
    summary.requests / (summary.duration / 1e6), latency:percentile(99), table.concat(counts, ",")))
end
`);
  const wrk = spawn('wrk', ['-t', String(threads), '-c', String(connections), '-d', `${seconds}s`, '--timeout', '5s', '-s', script, url],
    { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  wrk.stdout.on('data', (d) => { output += d; });
  wrk.stderr.on('data', (d) => { output += d; });
  const [code] = await once(wrk, 'exit');
  const m = /RESULT requests=(\d+) bad=(\d+) errors=(\d+) rate=([\d.]+) p99=(\d+) seen=([\d,]*)/.exec(output);
  if (code !== 0 || !m) throw new Error(`wrk failed (${code}): ${output}`);
  const seen = m[6] === '' ? [] : m[6].split(',').map(Number);
  return {
    requests: Number(m[1]), bad: Number(m[2]), errors: Number(m[3]), rate: Number(m[4]), p99Micros: Number(m[5]),
    byDisplay: Object.fromEntries(displays.map((d, i) => [d, seen[i]])), output,
  };
}
