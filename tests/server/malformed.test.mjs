// Requests that the service must refuse, each with its status and an
// OperationOutcome, the service answering normally after each; the bounds on
// what a client may send or hold; and the stop on SIGTERM.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import net from 'node:net';
import { CANONICAL, parameter, request, startService } from './harness.mjs';

const G09 = `${CANONICAL}/CodeSystem/G09`;
const lookup = (rest) => `CodeSystem/$lookup?system=${encodeURIComponent(G09)}&${rest}`;

// Sends raw bytes and reads to the end of the answer (or `millis`); the
// status line's code, or null when the connection closed without one.
function raw(service, bytes, { millis = 5000, end = true } = {}) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(service.port, '127.0.0.1');
    let got = Buffer.alloc(0);
    const started = Date.now();
    socket.on('data', (d) => { got = Buffer.concat([got, d]); });
    socket.on('error', () => {});
    socket.on('close', () => {
      const text = got.toString('latin1');
      const m = /^HTTP\/1\.[01] (\d{3})/.exec(text);
      resolve({ status: m ? Number(m[1]) : null, text, millis: Date.now() - started });
    });
    socket.setTimeout(millis, () => socket.destroy());
    socket.write(bytes, () => { if (end) socket.end(); });
    socket.on('connect', () => {});
    void reject;
  });
}

function body(text) { return text.slice(text.indexOf('\r\n\r\n') + 4); }

const long = (n) => 'a'.repeat(n);
const parametersBody = (parameter) => JSON.stringify({ resourceType: 'Parameters', parameter });

// [what, target or options, status]
const cases = [
  ['unknown resource type', { target: 'Patient/1' }, 404],
  ['unknown CodeSystem', { target: 'CodeSystem/G77' }, 404],
  ['unknown ValueSet', { target: 'ValueSet/G77' }, 404],
  ['unknown operation', { target: 'CodeSystem/$translate' }, 404],
  ['too many segments', { target: 'CodeSystem/G09/$lookup/x' }, 404],
  ['root', { target: '' }, 404],
  ['malformed escape in the path', { target: 'CodeSystem/%G9' }, 400],
  ['malformed escape in the query', { target: lookup('code=%7') }, 400],
  ['invalid UTF-8 in a parameter', { target: lookup('code=%C3%28') }, 400],
  ['an overlong UTF-8 form', { target: lookup('code=%C0%AF') }, 400],
  ['a UTF-16 surrogate in UTF-8', { target: lookup('code=%ED%A0%80') }, 400],
  ['a NUL in a value', { target: lookup('code=7%005') }, 400],
  ['a NUL in a name', { target: lookup('co%00de=75') }, 400],
  ['a parameter given twice', { target: lookup('code=75&code=76') }, 400],
  ['$lookup without code', { target: lookup('') }, 400],
  ['$lookup without system', { target: 'CodeSystem/$lookup?code=75' }, 400],
  ['$lookup, unknown system', { target: 'CodeSystem/$lookup?system=urn:x&code=75' }, 404],
  ['$lookup, unknown code', { target: lookup('code=7500') }, 404],
  ['$lookup, another version', { target: lookup('code=75&version=2') }, 404],
  ['$lookup, system not the instance\'s', { target: 'CodeSystem/G01/$lookup?system=' + encodeURIComponent(G09) + '&code=75' }, 400],
  ['$validate-code without url', { target: 'CodeSystem/$validate-code?code=75' }, 400],
  ['$expand without url', { target: 'ValueSet/$expand' }, 400],
  ['$expand, negative offset', { target: 'ValueSet/G09/$expand?offset=-1' }, 400],
  ['$expand, count not a number', { target: 'ValueSet/G09/$expand?count=ten' }, 400],
  ['metadata, unknown mode', { target: 'metadata?mode=all' }, 400],
  ['_format=xml', { target: 'metadata?_format=xml' }, 406],
  ['Accept: XML only', { target: 'metadata', headers: { Accept: 'application/fhir+xml' } }, 406],
  ['Accept: JSON refused by q=0', { target: 'metadata', headers: { Accept: 'application/fhir+json;q=0, text/html' } }, 406],
  ['DELETE', { target: 'CodeSystem/G09', method: 'DELETE' }, 405],
  ['POST to a read', { target: 'CodeSystem/G09', method: 'POST', body: '{}' }, 405],
  ['PUT to an operation', { target: 'CodeSystem/$lookup', method: 'PUT', body: '{}' }, 405],
  ['POST, a form', { target: 'CodeSystem/$lookup', method: 'POST', body: 'code=75', headers: { 'Content-Type': 'application/x-www-form-urlencoded' } }, 415],
  ['POST, not JSON', { target: 'CodeSystem/$lookup', method: 'POST', body: '{"resourceType":' }, 400],
  ['POST, not Parameters', { target: 'CodeSystem/$lookup', method: 'POST', body: '{"resourceType":"Patient"}' }, 400],
  ['POST, parameter without name', { target: 'CodeSystem/$lookup', method: 'POST', body: parametersBody([{ valueCode: '75' }]) }, 400],
  ['POST, parameter of a resource', { target: 'CodeSystem/$lookup', method: 'POST', body: parametersBody([{ name: 'x', resource: { resourceType: 'Patient' } }]) }, 400],
  ['POST, a NUL through \\u0000', { target: 'CodeSystem/$lookup', method: 'POST', body: parametersBody([{ name: 'system', valueUri: G09 }, { name: 'code', valueCode: '7\u00005' }]) }, 400],
  ['POST, a parameter also in the query', { target: 'CodeSystem/$lookup?code=75', method: 'POST', body: parametersBody([{ name: 'system', valueUri: G09 }, { name: 'code', valueCode: '75' }]) }, 400],
  ['POST, a value of the wrong type', { target: 'CodeSystem/$lookup', method: 'POST', body: parametersBody([{ name: 'code', valueInteger: 'x' }]) }, 400],
];

test('malformed requests: their status, an OperationOutcome, and the service answering after each', async (t) => {
  const service = await startService(['--builtin']);
  t.after(() => service.child.kill('SIGKILL'));
  for (const [what, c, status] of cases) {
    const answer = await request(service, c.target, c);
    assert.equal(answer.status, status, `${what}: ${answer.text}`);
    assert.equal(answer.json?.resourceType, 'OperationOutcome', what);
    assert.ok(answer.json.issue[0].diagnostics, what);
    assert.match(answer.headers.get('content-type'), /^application\/fhir\+json/, what);
    if (status === 405) assert.ok(answer.headers.get('allow'), what);
    const ok = await request(service, lookup('code=75'));
    assert.equal(parameter(ok.json, 'display'), 'Paris (75)', `after ${what}`);
  }
  // Bytes that do not make an HTTP request.
  for (const bytes of ['\x00\x01\x02\r\n\r\n', 'GET\r\n\r\n', 'GET / HTTP/9.9\r\n\r\n', 'GET /metadata HTTP/1.1\r\nHost: x\r\nContent-Length: -5\r\n\r\n']) {
    const answer = await raw(service, bytes);
    assert.ok(answer.status === null || answer.status >= 400, `${JSON.stringify(bytes)}: ${answer.text}`);
    assert.equal(parameter((await request(service, lookup('code=75'))).json, 'display'), 'Paris (75)');
  }
  assert.equal((await service.stop()).code, 0, service.log);
});

// Each carries a second request hidden from a peer that frames the first as
// RFC 9112 asks: one status line per connection, then the connection closed.
test('framing: smuggling variants get one answer per connection, 400 or 501, and the connection closed', async (t) => {
  const service = await startService(['--builtin']);
  t.after(() => service.child.kill('SIGKILL'));
  const hidden = 'GET /metadata HTTP/1.1\r\nHost: a\r\n\r\n';
  const post = 'POST /metadata HTTP/1.1\r\nHost: a\r\n';
  const n = hidden.length;
  // [what, bytes, status]
  const variants = [
    ['two Content-Length', `${post}Content-Length: 0\r\nContent-Length: ${n}\r\n\r\n${hidden}`, 400],
    ['space before the colon', `${post}Content-Length : ${n}\r\n\r\n${hidden}`, 400],
    ['an obs-folded Content-Length', `${post}X: y\r\n Content-Length: ${n}\r\n\r\n${hidden}`, 400],
    ['Content-Length with chunked', `${post}Content-Length: ${n + 5}\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n${hidden}`, 400],
    ['chunked on HTTP/1.0', `POST /metadata HTTP/1.0\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n${hidden}`, 400],
    ['a bare CR', `${post}X: a\rContent-Length: ${n}\r\n\r\n${hidden}`, 400],
    ['a NUL in a value', `${post}X: a\0b\r\nContent-Length: ${n}\r\n\r\n${hidden}`, 400],
    ['no Host', `GET /metadata HTTP/1.1\r\n\r\n${hidden}`, 400],
    ['two Host', `GET /metadata HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n${hidden}`, 400],
    ['an unknown transfer coding', `${post}Transfer-Encoding: gzip\r\n\r\n${hidden}`, 501],
    ['a malformed Content-Length', `${post}Content-Length: 1x\r\n\r\n${hidden}`, 400],
    ['a NUL in the path', `GET /metadata\0/x HTTP/1.1\r\nHost: a\r\n\r\n${hidden}`, 400],
    // A good request first: it is answered, then the bad one is refused.
    ['after a good request', `${hidden}${post}Content-Length: 0\r\nContent-Length: ${n}\r\n\r\n${hidden}`, 200],
  ];
  for (const [what, bytes, status] of variants) {
    const answer = await raw(service, Buffer.from(bytes, 'latin1'), { end: false, millis: 3000 });
    const lines = answer.text.match(/HTTP\/1\.1 \d{3} /g) || [];
    assert.equal(answer.status, status, `${what}: ${answer.text.slice(0, 300)}`);
    assert.equal(lines.length, status === 200 ? 2 : 1, `${what}: ${lines}`);
    assert.ok(answer.millis < 2000, `${what}: the connection stayed open ${answer.millis} ms`);
    const last = answer.text.slice(answer.text.lastIndexOf('HTTP/1.1 '));
    assert.match(last, status === 200 ? /^HTTP\/1\.1 400/ : /^HTTP\/1\.1 (400|501)/, what);
    assert.equal(JSON.parse(body(last)).resourceType, 'OperationOutcome', what);
  }
  // Bodies framed as the rules allow, each followed by a second request:
  // both answered, the front and the HTTP library agreeing where the body ends.
  const parameters = parametersBody([{ name: 'system', valueUri: G09 }, { name: 'code', valueCode: '75' }]);
  const size = parameters.length.toString(16);
  const chunkedPost = 'POST /CodeSystem/$lookup HTTP/1.1\r\nHost: a\r\nContent-Type: application/fhir+json\r\nTransfer-Encoding: chunked\r\n\r\n';
  const last = 'GET /metadata HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n';
  for (const [what, chunks] of [
    ['chunked', `${size}\r\n${parameters}\r\n0\r\n\r\n`],
    ['a chunk extension', `${size};a=b\r\n${parameters}\r\n0\r\n\r\n`],
    ['bare LF line ends', `${size}\n${parameters}\n0\n\n`],
    ['a trailer', `${size}\r\n${parameters}\r\n0\r\nX-T: 1\r\n\r\n`],
  ]) {
    const answer = await raw(service, chunkedPost + chunks + last, { end: false, millis: 3000 });
    assert.deepEqual(answer.text.match(/HTTP\/1\.1 \d{3}/g), ['HTTP/1.1 200', 'HTTP/1.1 200'], what);
    assert.match(answer.text, /Paris \(75\)/, what);
  }
  assert.equal(parameter((await request(service, lookup('code=75'))).json, 'display'), 'Paris (75)');
  assert.equal((await service.stop()).code, 0, service.log);
});

test('bounds: request line, headers and body; 414, 431 and 413 as OperationOutcome', async (t) => {
  const service = await startService(['--builtin']);
  t.after(() => service.child.kill('SIGKILL'));
  const head = (target, headers = '') => `GET /${target} HTTP/1.1\r\nHost: x\r\n${headers}Connection: close\r\n\r\n`;
  const cases = [
    ['request line of 8 KB and more', head(`metadata?x=${long(8200)}`), 414],
    ['headers of 8 KB and more', head('metadata', `X-A: ${long(5000)}\r\nX-B: ${long(5000)}\r\n`), 431],
    ['a body announced over 64 KB', `POST /CodeSystem/$lookup HTTP/1.1\r\nHost: x\r\nContent-Type: application/fhir+json\r\nContent-Length: ${65 * 1024}\r\n\r\n`, 413],
    ['1,000 empty header fields', head('metadata', 'X:\r\n'.repeat(1000)), 431],
    ['2,000 query parameters', head(`metadata?${Array.from({ length: 2000 }, (_, i) => `p${i}`).join('&')}`), 414],
    ['a chunked body over 64 KB', `POST /CodeSystem/$lookup HTTP/1.1\r\nHost: x\r\nContent-Type: application/fhir+json\r\nTransfer-Encoding: chunked\r\nConnection: close\r\n\r\n` +
      `${(40000).toString(16)}\r\n${long(40000)}\r\n`.repeat(2) + '0\r\n\r\n', 413],
  ];
  for (const [what, bytes, status] of cases) {
    const answer = await raw(service, bytes);
    assert.equal(answer.status, status, `${what}: ${answer.text.slice(0, 300)}`);
    assert.equal(JSON.parse(body(answer.text)).resourceType, 'OperationOutcome', what);
  }
  // Just under the bounds is answered: 200 parameters, with a head of
  // 100 fields that fills 8 KB; 470 parameters in 2.8 KB get 414.
  const fields = Array.from({ length: 98 }, (_, i) => `X-${i}: ${long(50)}\r\n`).join('');
  const most = await raw(service, head(`CodeSystem/$lookup?system=${encodeURIComponent(G09)}&code=75&` +
    Array.from({ length: 198 }, (_, i) => `p${i}=`).join('&'), fields));
  assert.equal(most.status, 200, most.text.slice(0, 300));
  assert.equal(parameter(JSON.parse(body(most.text)), 'display'), 'Paris (75)');
  const many = await raw(service, head(`CodeSystem/$lookup?system=${encodeURIComponent(G09)}&code=75&` +
    Array.from({ length: 468 }, (_, i) => `p${i}=`).join('&')));
  assert.equal(many.status, 414, many.text.slice(0, 300));
  assert.equal(JSON.parse(body(many.text)).resourceType, 'OperationOutcome');
  const fits = await raw(service, head(`CodeSystem/$lookup?system=${encodeURIComponent(G09)}&code=75&x=${long(7900)}`));
  assert.equal(fits.status, 200, fits.text.slice(0, 300));
  const parameters = parametersBody([{ name: 'system', valueUri: G09 }, { name: 'code', valueCode: '75' }, { name: 'pad', valueString: long(60000) }]);
  const post = await request(service, 'CodeSystem/$lookup', { method: 'POST', body: parameters });
  assert.equal(post.status, 200, post.text);
  assert.equal((await service.stop()).code, 0, service.log);
});

test('a client that stops sending is cut off after the timeout; the connection cap holds', async (t) => {
  const service = await startService(['--builtin', '--timeout', '1', '--max-connections', '8']);
  t.after(() => service.child.kill('SIGKILL'));
  const slow = await raw(service, 'GET /metadata HTTP/1.1\r\nHost: x\r\n', { end: false, millis: 10000 });
  assert.equal(slow.status, null);
  assert.ok(slow.millis >= 900 && slow.millis < 5000, `closed after ${slow.millis} ms`);

  // Twelve idle connections: eight are taken and time out after a second;
  // the other four wait to be taken until then, and time out a second later.
  const started = Date.now();
  const closed = await Promise.all(Array.from({ length: 12 }, () => new Promise((resolve) => {
    const s = net.connect(service.port, '127.0.0.1');
    s.on('error', () => {});
    s.on('close', () => resolve(Date.now() - started));
  })));
  closed.sort((a, b) => a - b);
  assert.ok(closed[8] - closed[7] > 500, `closed after ${closed.join(', ')} ms`);
  const ok = await request(service, lookup('code=75'));
  assert.equal(ok.status, 200);
  assert.match(service.log, /- \/metadata - \d+us \(timed out\)/);
  assert.equal((await service.stop()).code, 0, service.log);
});

test('a request\'s head and body have a deadline, however the bytes trickle', async (t) => {
  const service = await startService(['--builtin', '--header-timeout', '2', '--timeout', '10']);
  t.after(() => service.child.kill('SIGKILL'));
  const heads = [
    ['a head', 'GET /metadata HTTP/1.1\r\nHost: a\r\n'],
    ['a body', 'POST /CodeSystem/$lookup HTTP/1.1\r\nHost: a\r\nContent-Type: application/fhir+json\r\nContent-Length: 1000\r\n\r\n'],
  ];
  for (const [what, start] of heads) {
    const answer = await new Promise((resolve) => {
      const s = net.connect(service.port, '127.0.0.1');
      let got = '';
      const t0 = Date.now();
      let timer = null;
      s.on('connect', () => { s.write(start); timer = setInterval(() => s.write('X'), 300); });
      s.on('data', (d) => { got += d.toString('latin1'); });
      s.on('error', () => {});
      s.on('close', () => { clearInterval(timer); resolve({ got, millis: Date.now() - t0 }); });
      s.setTimeout(8000, () => s.destroy());
    });
    assert.match(answer.got, /^HTTP\/1\.1 408 /, what);
    assert.equal(JSON.parse(body(answer.got)).resourceType, 'OperationOutcome', what);
    assert.ok(answer.millis >= 1900 && answer.millis < 4000, `${what}: cut after ${answer.millis} ms`);
  }
  assert.equal((await service.stop()).code, 0, service.log);
});

test('SIGTERM: requests under way finish, new connections are refused, exit 0 within 5 s', async (t) => {
  const service = await startService(['--builtin']);
  t.after(() => service.child.kill('SIGKILL'));
  // A request under way: its headers sent, its body not yet.
  const parameters = parametersBody([{ name: 'system', valueUri: G09 }, { name: 'code', valueCode: '75' }]);
  const socket = net.connect(service.port, '127.0.0.1');
  await new Promise((r) => socket.on('connect', r));
  let answer = '';
  socket.on('data', (d) => { answer += d.toString('latin1'); });
  socket.write(`POST /CodeSystem/$lookup HTTP/1.1\r\nHost: x\r\nContent-Type: application/fhir+json\r\nContent-Length: ${parameters.length}\r\n\r\n`);
  await new Promise((r) => setTimeout(r, 200));
  const stopping = service.stop();
  await new Promise((r) => setTimeout(r, 300));
  // No longer accepting.
  const refused = await new Promise((resolve) => {
    const s = net.connect(service.port, '127.0.0.1');
    s.on('connect', () => { s.destroy(); resolve(false); });
    s.on('error', () => resolve(true));
  });
  assert.ok(refused, 'a new connection was accepted after SIGTERM');
  socket.end(parameters);
  const stopped = await stopping;
  assert.match(answer, /^HTTP\/1\.1 200/);
  assert.match(answer, /Paris \(75\)/);
  assert.equal(stopped.code, 0);
  assert.ok(stopped.millis < 5000, `stopped in ${stopped.millis} ms`);
  assert.match(service.log, /stopping \(SIGTERM\)/);
});
