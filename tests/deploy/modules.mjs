// The npm tools of these tests, from the folder VELTORIX_DEPLOY_NODE_DIR
// names (installed there by tests/fhir/npm-install.sh).
import { createRequire } from 'node:module';
import path from 'node:path';

const dir = process.env.VELTORIX_DEPLOY_NODE_DIR;
if (!dir) throw new Error('VELTORIX_DEPLOY_NODE_DIR is not set: run npm-install.sh and name its folder');
export const requireTool = createRequire(path.join(dir, 'package.json'));
