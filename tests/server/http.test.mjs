// HTTP for applications: CORS (any origin, some origins, none) and its
// preflight; ETag and Last-Modified on every GET, and 304 when the client's
// copy is current; _format with its '+' sent unescaped.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFile } from 'node:child_process';
import { promisify } from 'node:util';
import { CANONICAL, SERVICE, request, startService } from './harness.mjs';

const G09 = `${CANONICAL}/CodeSystem/G09`;
const APP = 'https://app.example';

async function started(t, args) {
  const service = await startService(['--builtin', ...args]);
  t.after(() => service.child.kill('SIGKILL'));
  return service;
}

const preflight = (method = 'POST', headers = 'content-type') => ({
  'Access-Control-Request-Method': method, 'Access-Control-Request-Headers': headers,
});

test('CORS: each policy, for plain requests and preflights', async (t) => {
  const policies = {
    any: await started(t, []),
    listed: await started(t, ['--cors', APP, 'http://localhost:3000']),
    none: await started(t, ['--cors', 'none']),
  };
  // policy, method, target, request headers, then what the answer has:
  // status, Access-Control-Allow-Origin, -Allow-Methods, -Allow-Headers, Vary.
  const cases = [
    ['any', 'GET', 'CodeSystem/G09', { Origin: APP }, 200, '*', null, null, null],
    ['any', 'GET', 'CodeSystem/G09', {}, 200, '*', null, null, null],
    ['any', 'GET', 'CodeSystem/G77', { Origin: APP }, 404, '*', null, null, null],
    ['any', 'OPTIONS', 'CodeSystem/$lookup', { Origin: APP, ...preflight() }, 204, '*', 'GET, HEAD, POST, OPTIONS', 'content-type', null],
    ['any', 'OPTIONS', 'metadata', { Origin: APP, ...preflight('GET', 'if-none-match, prefer') }, 204, '*', 'GET, HEAD, OPTIONS', 'if-none-match, prefer', null],
    ['any', 'OPTIONS', 'CodeSystem', {}, 204, '*', null, null, null],
    ['listed', 'GET', 'CodeSystem/G09', { Origin: APP }, 200, APP, null, null, 'Origin'],
    ['listed', 'GET', 'CodeSystem/G09', { Origin: 'HTTPS://APP.EXAMPLE' }, 200, 'HTTPS://APP.EXAMPLE', null, null, 'Origin'],
    ['listed', 'GET', 'CodeSystem/G09', { Origin: 'http://localhost:3000' }, 200, 'http://localhost:3000', null, null, 'Origin'],
    ['listed', 'GET', 'CodeSystem/G09', { Origin: 'https://evil.example' }, 200, null, null, null, 'Origin'],
    ['listed', 'GET', 'CodeSystem/G09', {}, 200, null, null, null, 'Origin'],
    ['listed', 'OPTIONS', 'ValueSet/$expand', { Origin: APP, ...preflight() }, 204, APP, 'GET, HEAD, POST, OPTIONS', 'content-type', 'Origin'],
    ['listed', 'OPTIONS', 'ValueSet/$expand', { Origin: 'https://evil.example', ...preflight() }, 204, null, null, null, 'Origin'],
    ['none', 'GET', 'CodeSystem/G09', { Origin: APP }, 200, null, null, null, null],
    ['none', 'OPTIONS', 'CodeSystem/$lookup', { Origin: APP, ...preflight() }, 204, null, null, null, null],
  ];
  for (const [policy, method, target, headers, status, origin, methods, allowHeaders, vary] of cases) {
    const what = `${policy} ${method} ${target} ${JSON.stringify(headers)}`;
    const answer = await request(policies[policy], target, { method, headers });
    assert.equal(answer.status, status, what);
    const h = answer.headers;
    assert.equal(h.get('access-control-allow-origin'), origin, what);
    assert.equal(h.get('access-control-allow-methods'), methods, what);
    assert.equal(h.get('access-control-allow-headers'), allowHeaders, what);
    assert.equal((h.get('vary') || '').split(/, */).includes('Origin'), vary === 'Origin', `${what}: Vary`);
    if (origin) assert.match(h.get('access-control-expose-headers'), /ETag/, what);
    if (method === 'OPTIONS') assert.equal(answer.text, '', what);
  }
});

test('--cors: what it takes', async () => {
  const run = promisify(execFile);
  for (const args of [['--cors'], ['--cors', 'app.example'], ['--cors', 'https://app.example/path'], ['--cors=ftp:/x']]) {
    const error = await run(SERVICE, ['--builtin', ...args, '--listen', '127.0.0.1:0']).then(() => null, (e) => e);
    assert.ok(error, args.join(' '));
    assert.equal(error.code, 2, args.join(' '));
    assert.match(error.stderr, /--cors/, args.join(' '));
  }
});

test('ETag and Last-Modified on every GET; 304 when the copy is current', async (t) => {
  const service = await started(t, []);
  const targets = ['metadata', 'metadata?mode=terminology', 'CodeSystem', 'CodeSystem/G09', 'ValueSet?_id=G09',
    `CodeSystem/$lookup?system=${encodeURIComponent(G09)}&code=75`, 'ValueSet/G09/$expand?count=3', '$versions'];
  const first = await request(service, targets[0]);
  const etag = first.headers.get('etag');
  const modified = first.headers.get('last-modified');
  assert.match(etag, /^W\/"[0-9A-Za-z]+-[^"]+"$/);
  assert.ok(!Number.isNaN(Date.parse(modified)), modified);
  for (const target of targets) {
    const answer = await request(service, target);
    assert.equal(answer.status, 200, target);
    assert.equal(answer.headers.get('etag'), etag, target);
    assert.equal(answer.headers.get('last-modified'), modified, target);
  }
  const earlier = new Date(Date.parse(modified) - 1000).toUTCString();
  const later = new Date(Date.parse(modified) + 60000).toUTCString();
  const strong = etag.slice(2);
  // request headers, method, target, then the status.
  const cases = [
    [{ 'If-None-Match': etag }, 'GET', 'CodeSystem/G09', 304],
    [{ 'If-None-Match': strong }, 'GET', 'CodeSystem/G09', 304],
    [{ 'If-None-Match': `"other", ${etag}` }, 'GET', 'metadata', 304],
    [{ 'If-None-Match': '*' }, 'GET', 'CodeSystem', 304],
    [{ 'If-None-Match': '"other"' }, 'GET', 'CodeSystem/G09', 200],
    [{ 'If-None-Match': etag }, 'HEAD', 'CodeSystem/G09', 304],
    [{ 'If-Modified-Since': modified }, 'GET', 'CodeSystem/G09', 304],
    [{ 'If-Modified-Since': later }, 'GET', 'CodeSystem/G09', 304],
    [{ 'If-Modified-Since': earlier }, 'GET', 'CodeSystem/G09', 200],
    [{ 'If-Modified-Since': 'yesterday' }, 'GET', 'CodeSystem/G09', 200],
    // If-None-Match decides when both are there.
    [{ 'If-None-Match': '"other"', 'If-Modified-Since': later }, 'GET', 'CodeSystem/G09', 200],
    // Only a success is revalidated, and only for GET and HEAD.
    [{ 'If-None-Match': etag }, 'GET', 'CodeSystem/G77', 404],
    [{ 'If-Modified-Since': later }, 'GET', 'CodeSystem/$lookup?code=75', 400],
  ];
  for (const [headers, method, target, status] of cases) {
    const what = `${method} ${target} ${JSON.stringify(headers)}`;
    const answer = await request(service, target, { method, headers });
    assert.equal(answer.status, status, what);
    if (status === 304) {
      assert.equal(answer.text, '', what);
      assert.equal(answer.headers.get('etag'), etag, what);
    }
    if (status >= 400) assert.equal(answer.headers.get('etag'), null, what);
  }
  const posted = await request(service, 'CodeSystem/$lookup', {
    method: 'POST', headers: { 'If-None-Match': etag },
    body: { resourceType: 'Parameters', parameter: [{ name: 'system', valueUri: G09 }, { name: 'code', valueCode: '75' }] },
  });
  assert.equal(posted.status, 200);
  assert.equal(posted.headers.get('etag'), null);
});

test('_format: JSON however it is written, a "+" sent unescaped included; XML refused', async (t) => {
  const service = await started(t, []);
  const cases = [
    ['json', 200], ['application/json', 200], ['application/fhir+json', 200], ['application/fhir%2Bjson', 200],
    ['application/fhir%20json', 200], ['application/json+fhir', 200],
    ['xml', 406], ['application/fhir+xml', 406], ['application/fhir%2Bxml', 406], ['text/html', 406],
    ['application/fhir+jsonx', 406],
  ];
  for (const [format, status] of cases) {
    const answer = await request(service, `CodeSystem/G09?_format=${format}`);
    assert.equal(answer.status, status, format);
    if (status === 406) assert.equal(answer.json.resourceType, 'OperationOutcome', format);
  }
});
