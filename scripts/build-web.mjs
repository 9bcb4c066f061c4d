// Builds the page's generated bundles from their sources; the backend address,
// the asset origin and the website address come from velmo.config.json so
// every consumer agrees. The bundles are minified: they run before the first
// view is shown. Their source maps go to build/web-maps/, never beside them in
// web/, which is served as it stands.
import { build } from 'esbuild';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import path from 'node:path';
import { buildScenePictures } from './scene-pictures.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const config = JSON.parse(readFileSync(path.join(root, 'velmo.config.json'), 'utf8'));

const define = {
  VELMO_BACKEND_URL: JSON.stringify(config.backendUrl),
  // The desktop window's origin on each host system: Linux's custom scheme, Windows' plain http.
  VELMO_DESKTOP_ORIGINS: JSON.stringify([config.assetOrigin, config.windowsAssetOrigin]),
  VELMO_WEBSITE_URL: JSON.stringify(config.websiteUrl),
};

// Also read by the test that checks the built bundles.
export const bundles = [
  { entry: 'web/beta/free-src/index.js', out: 'web/beta/free.bundle.js' },
  { entry: 'web/beta/native-updates-src/index.js', out: 'web/beta/native-updates.bundle.js' },
  { entry: 'web/beta/image-editor-src/index.js', out: 'web/beta/image-editor.js' },
  { entry: 'web/beta/profile-studio-src/index.js', out: 'web/beta/profile-studio.js' },
  { entry: 'web/beta/call-src/voice-theater.js', out: 'web/beta/voice-theater.js' },
  { entry: 'web/beta/call-src/voice-spaces.js', out: 'web/beta/voice-spaces.js' },
  { entry: 'web/beta/security-src/index.js', out: 'web/beta/security-ui.js' },
  { entry: 'web/beta/servers-src/index.js', out: 'web/beta/servers.js' },
  { entry: 'web/beta/server-admin-src/index.js', out: 'web/beta/server-admin.js' },
  { entry: 'web/beta/server-settings-depth-src/index.js', out: 'web/beta/server-settings-depth.js' },
  { entry: 'web/beta/server-members-src/index.js', out: 'web/beta/server-members-panel.js' },
  { entry: 'web/beta/voice-src/index.js', out: 'web/beta/voice.js' },
  { entry: 'web/beta/friends-src/friends-ui.js', out: 'web/beta/friends-ui.js' },
  { entry: 'web/beta/friends-src/member-discovery.js', out: 'web/beta/member-discovery.js' },
  { entry: 'web/beta/friends-src/friends-experience.js', out: 'web/beta/friends-experience.js' },
  { entry: 'web/beta/dm-calls-src/index.js', out: 'web/beta/dm-calls.js' },
  { entry: 'web/beta/user-settings-src/index.js', out: 'web/beta/user-settings.js' },
  { entry: 'web/beta/safety-src/customer-safety.js', out: 'web/beta/customer-safety.js' },
  { entry: 'web/beta/safety-src/platform-review.js', out: 'web/beta/platform-review.js' },
  // Without a page the identity layer hands its rules to node:test through `module`.
  { entry: 'web/beta/profile-appearance-src/index.js', out: 'web/beta/profile-appearance.js', logOverride: { 'commonjs-variable-in-esm': 'silent' } },
  { entry: 'web/beta/onboarding-src/index.js', out: 'web/beta/velmo-onboarding.js' },
  { entry: 'web/beta/shell-src/index.js', out: 'web/beta/shell-ui.js' },
  { entry: 'web/beta/context-details-src/index.js', out: 'web/beta/context-details.js' },
  { entry: 'web/beta/visual-icons-src/index.js', out: 'web/beta/visual-icons.js' },
];

// Run as a script, it builds; imported, it only lends its list of bundles.
if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const mapDir = path.join(root, 'build', 'web-maps');

  for (const { entry, out, logOverride } of bundles) {
    if (!existsSync(path.join(root, entry))) continue;
    const built = await build({
      entryPoints: [path.join(root, entry)],
      outfile: path.join(root, out),
      bundle: true,
      format: 'iife',
      target: ['chrome110', 'safari16'],
      define,
      legalComments: 'none',
      logLevel: 'warning',
      logOverride,
      minify: true,
      sourcemap: 'external',
      write: false,
    });
    mkdirSync(mapDir, { recursive: true });
    for (const file of built.outputFiles) {
      const isMap = file.path.endsWith('.map');
      writeFileSync(isMap ? path.join(mapDir, path.basename(file.path)) : file.path, file.contents);
    }
    console.log(`built ${out}`);
  }

  if (buildScenePictures()) console.log('built web/beta/assets/voice-scenes');
}
