// The Kubernetes manifests of deploy/: every object valid against the
// Kubernetes API schema (the kubernetes-models package's), and what an
// operator relies on them for: three replicas that never drop below three
// in a rolling update, probes on /healthz, no root, a read-only root
// filesystem, requests and limits, the editions from a volume, a Service
// and a PodDisruptionBudget that select the replicas, the image of this version.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { requireTool } from './modules.mjs';

const YAML = requireTool('yaml');
const SOURCE = process.env.VELTORIX_SOURCE_DIR;
const DEPLOY = path.join(SOURCE, 'deploy');

// The model (and so the schema) of each kind the manifests may hold.
const MODELS = {
  'apps/v1 Deployment': 'kubernetes-models/apps/v1/Deployment',
  'v1 Service': 'kubernetes-models/v1/Service',
  'v1 ConfigMap': 'kubernetes-models/v1/ConfigMap',
  'v1 PersistentVolumeClaim': 'kubernetes-models/v1/PersistentVolumeClaim',
  'policy/v1 PodDisruptionBudget': 'kubernetes-models/policy/v1/PodDisruptionBudget',
};

function manifests() {
  const objects = [];
  for (const name of fs.readdirSync(DEPLOY).filter((n) => /\.ya?ml$/.test(n))) {
    for (const doc of YAML.parseAllDocuments(fs.readFileSync(path.join(DEPLOY, name), 'utf8'))) {
      assert.deepEqual(doc.errors, [], name);
      const object = doc.toJS();
      if (object) objects.push({ file: name, object });
    }
  }
  return objects;
}

function validate(object) {
  const kind = `${object.apiVersion} ${object.kind}`;
  assert.ok(MODELS[kind], `no schema known for ${kind}`);
  const Model = Object.values(requireTool(MODELS[kind])).find((v) => typeof v === 'function');
  new Model(object).validate();
}

test('every manifest is valid against the Kubernetes API schema', () => {
  const objects = manifests();
  assert.ok(objects.length >= 3);
  for (const { file, object } of objects)
    assert.doesNotThrow(() => validate(object), `${file}: ${object.kind} ${object.metadata?.name}`);
});

test('the schema check finds a fault', () => {
  // What the check must catch: a count as text, a probe without a port.
  const deployment = manifests().find((m) => m.object.kind === 'Deployment').object;
  const broken = structuredClone(deployment);
  broken.spec.replicas = 'three';
  assert.throws(() => validate(broken), /replicas/);
  const noPort = structuredClone(deployment);
  delete noPort.spec.template.spec.containers[0].readinessProbe.httpGet.port;
  assert.throws(() => validate(noPort), /port/);
});

test('the Deployment is what an operator expects of it', () => {
  const objects = manifests().map((m) => m.object);
  const deployment = objects.find((o) => o.kind === 'Deployment');
  const spec = deployment.spec;
  assert.equal(spec.replicas, 3);
  assert.equal(spec.strategy.type, 'RollingUpdate');
  assert.equal(spec.strategy.rollingUpdate.maxUnavailable, 0);
  const pod = spec.template.spec;
  assert.equal(pod.securityContext.runAsNonRoot, true);
  assert.equal(pod.containers.length, 1);
  const [container] = pod.containers;
  assert.equal(container.securityContext.readOnlyRootFilesystem, true);
  assert.equal(container.securityContext.allowPrivilegeEscalation, false);
  for (const probe of [container.readinessProbe, container.livenessProbe])
    assert.equal(probe.httpGet.path, '/healthz');
  for (const kind of ['requests', 'limits'])
    for (const resource of ['cpu', 'memory'])
      assert.ok(container.resources[kind][resource], `${kind}.${resource}`);
  // It listens where the probes and the Service look, and answers from the volume.
  const args = container.args.join(' ');
  assert.match(args, /--listen 0\.0\.0\.0:8080\b/);
  assert.ok(container.ports.some((p) => p.name === 'http' && p.containerPort === 8080));
  const file = /--file (\S+)/.exec(args)[1];
  const mount = container.volumeMounts.find((m) => file.startsWith(m.mountPath + '/'));
  assert.ok(mount, `no volume holds ${file}`);
  assert.equal(mount.readOnly, true);
  const volume = pod.volumes.find((v) => v.name === mount.name);
  assert.ok(volume.persistentVolumeClaim || volume.configMap, 'the editions come from a volume');
  if (volume.persistentVolumeClaim)
    assert.ok(objects.some((o) => o.kind === 'PersistentVolumeClaim' && o.metadata.name === volume.persistentVolumeClaim.claimName));
  // The image of this version.
  const header = fs.readFileSync(path.join(SOURCE, 'include/veltorix.h'), 'latin1');
  const version = /#define VELTORIX_VERSION "([^"]+)"/.exec(header)[1];
  assert.equal(container.image.split(':').pop(), version);
});

test('the Service and the PodDisruptionBudget select the replicas', () => {
  const objects = manifests().map((m) => m.object);
  const labels = objects.find((o) => o.kind === 'Deployment').spec.template.metadata.labels;
  const selects = (selector) => Object.entries(selector).every(([k, v]) => labels[k] === v);
  const service = objects.find((o) => o.kind === 'Service');
  assert.ok(selects(service.spec.selector));
  assert.ok(service.spec.ports.some((p) => p.targetPort === 'http'));
  const budget = objects.find((o) => o.kind === 'PodDisruptionBudget');
  assert.ok(selects(budget.spec.selector.matchLabels));
  assert.ok(budget.spec.minAvailable >= 1 && budget.spec.minAvailable < 3);
});
