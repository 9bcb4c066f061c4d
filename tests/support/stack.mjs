// Starts the local backend (fresh in-memory store, test controls on) and the
// website server for one test worker, and stops them again.
import path from 'node:path';
import { startWebsite } from '../../local-website/server.mjs';
import { config, readCerts, repoRoot, startBackend } from '../../scripts/lib/local-stack.mjs';
import { createBackendClient } from './backend-client.mjs';

export { config, readCerts, repoRoot };

export async function startStack() {
  const website = await startWebsite({ root: path.join(repoRoot, 'web'), port: 0 });
  const websiteOrigin = `http://localhost:${website.address().port}`;
  const backend = await startBackend({ allowOrigins: [websiteOrigin] });
  const { ca } = readCerts();
  return {
    websiteOrigin,
    client: createBackendClient({ baseUrl: config.backendUrl, ca }),
    async stop() {
      await backend.stop();
      await new Promise((resolve) => website.close(resolve));
    },
  };
}
