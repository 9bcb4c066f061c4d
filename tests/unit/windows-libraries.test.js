// scripts/windows-libraries on a fake machine: apt-get serves versions and tiny source trees
// from a fake archive, autoreconf and the compiler stand in, and cmake and make are the real
// ones behind a wrapper that can fail or hold one step. Each machine has its own cache
// (XDG_CACHE_HOME) and build folder; nothing goes to the network.
import test from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
const brotli = { newest: '1.0.9-2+deb12u1', release: '1.0.9-2' };
const libsodium = '1.0.18-1';

// Text matched as it stands inside a regular expression.
const literally = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
const which = (tool) => execFileSync('sh', ['-c', `command -v ${tool}`], { encoding: 'utf8' }).trim();

function write(file, text, mode = 0o644) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, text, { mode });
}

// apt-get source [--print-uris] --only-source PACKAGE[/SUITE]: the newest version, or with a
// suite the release's, of $FAKE_ARCHIVE/PACKAGE.{newest,release}; a version listed under
// gone/ cannot be fetched.
const fakeAptGet = `#!/bin/sh
for arg; do case $arg in --print-uris) uris=yes ;; source | -*) ;; *) wanted=$arg ;; esac; done
package=\${wanted%%/*}
case $wanted in */*) kind=release ;; *) kind=newest ;; esac
version=$(cat "$FAKE_ARCHIVE/$package.$kind") || exit 100
if [ -n "$uris" ]; then
  echo "'http://deb.example/pool/main/\${package}_$(echo "$version" | sed 's/+/%2b/g').dsc' \${package}_$version.dsc 1 SHA256:00"
elif [ -e "$FAKE_ARCHIVE/gone/\${package}_$version" ]; then
  echo "E: Failed to fetch http://deb.example/pool/main/\${package}_$version.dsc  404  Not Found" >&2
  exit 100
else
  cp -r "$FAKE_ARCHIVE/$package" "$package-\${version%%-*}"
fi
`;

// A step whose "tool arguments" match FAKE_FAIL fails; one that matches FAKE_HOLD touches
// FAKE_HELD and waits to be stopped.
const wrapper = (tool, real) => `#!/bin/sh
case "${tool} $*" in
  $FAKE_FAIL) echo "${tool} failed here: $*" >&2; exit 2 ;;
  $FAKE_HOLD) touch "$FAKE_HELD"; exec sleep 600 ;;
esac
exec ${real} "$@"
`;

function fakeMachine(t) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'velmo-windows-libraries-'));
  t.after(() => fs.rmSync(dir, { recursive: true, force: true }));
  const root = path.join(dir, 'repo');
  for (const part of ['scripts/windows-libraries', 'scripts/lib/windows-libraries', 'cmake/mingw-w64-x86_64.cmake']) {
    fs.cpSync(path.join(repo, part), path.join(root, part), { recursive: true });
  }
  const bin = path.join(dir, 'bin');
  const archive = path.join(dir, 'archive');
  write(path.join(bin, 'apt-get'), fakeAptGet, 0o755);
  write(path.join(bin, 'apt-cache'), '#!/bin/sh\necho "Version: 1"\n', 0o755);
  write(path.join(bin, 'x86_64-w64-mingw32-gcc-posix'), '#!/bin/sh\necho "nothing is compiled here" >&2\nexit 1\n', 0o755);
  for (const [tool, real] of [['cmake', which('cmake')], ['make', which('make')], ['autoreconf', 'true']]) {
    write(path.join(bin, tool), wrapper(tool, real), 0o755);
  }
  write(path.join(archive, 'brotli.newest'), brotli.newest);
  write(path.join(archive, 'brotli.release'), brotli.release);
  write(path.join(archive, 'libsodium.newest'), libsodium);
  write(path.join(archive, 'libsodium.release'), libsodium);
  write(path.join(archive, 'brotli', 'CMakeLists.txt'), [
    'cmake_minimum_required(VERSION 3.25)',
    'project(fake_brotli NONE)',
    'install(FILES decode.h DESTINATION include/brotli)',
    'install(FILES libbrotlidec.a libbrotlicommon.a DESTINATION lib)',
    '',
  ].join('\n'));
  for (const file of ['decode.h', 'libbrotlidec.a', 'libbrotlicommon.a']) write(path.join(archive, 'brotli', file), '');
  write(path.join(archive, 'libsodium', 'configure'), [
    '#!/bin/sh',
    'for arg; do case $arg in --prefix=*) prefix=${arg#--prefix=} ;; esac; done',
    '{ echo "prefix = $prefix"; cat Makefile.in; } >Makefile',
    '',
  ].join('\n'), 0o755);
  write(path.join(archive, 'libsodium', 'Makefile.in'), [
    'all:',
    'install:',
    '\tmkdir -p $(prefix)/include $(prefix)/lib/pkgconfig',
    '\tcp sodium.h $(prefix)/include/ && cp libsodium.a $(prefix)/lib/',
    '\techo prefix=$(prefix) >$(prefix)/lib/pkgconfig/libsodium.pc',
    '',
  ].join('\n'));
  for (const file of ['sodium.h', 'libsodium.a']) write(path.join(archive, 'libsodium', file), '');

  const cache = path.join(dir, 'cache-home', 'velmo', 'windows-libraries');
  const build = path.join(dir, 'build-windows');
  const held = path.join(dir, 'held');
  const script = path.join(root, 'scripts', 'windows-libraries');
  const environment = (env = {}) => ({
    ...process.env,
    PATH: `${bin}:${process.env.PATH}`,
    XDG_CACHE_HOME: path.join(dir, 'cache-home'),
    VELMO_JOBS: '1',
    FAKE_ARCHIVE: archive,
    FAKE_FAIL: '',
    FAKE_HOLD: '',
    FAKE_HELD: held,
    ...env,
  });
  return {
    root, cache, build, held,
    // Resolves with the exit status and what the run wrote to standard error.
    run(env) {
      const child = spawn(script, [build], { env: environment(env), stdio: ['ignore', 'ignore', 'pipe'] });
      let stderr = '';
      child.stderr.setEncoding('utf8').on('data', (text) => { stderr += text; });
      return new Promise((resolve) => child.on('close', (status) => resolve({ status, stderr })));
    },
    start(env) {
      // A group of its own, so that stopping it reaches every step as an interrupt would.
      return spawn(script, [build], { env: environment(env), detached: true, stdio: 'ignore' });
    },
    gone(package_, version) { write(path.join(archive, 'gone', `${package_}_${version}`), ''); },
    // The stamps, relative to the cache and the build folder, with their contents.
    stamps() {
      return [cache, build].filter((top) => fs.existsSync(top)).flatMap((top) => fs.readdirSync(top, { recursive: true })
        .filter((file) => path.basename(file) === '.built')
        .map((file) => `${file}: ${fs.readFileSync(path.join(top, file), 'utf8').trim()}`));
    },
    cached() { return fs.existsSync(cache) ? fs.readdirSync(cache).sort() : []; },
    leftovers() { return this.cached().filter((name) => /^work\.|\.part$/.test(name)); },
  };
}

const builtStamp = (machine, package_) => fs.readFileSync(path.join(machine.build, 'libraries', package_, '.built'), 'utf8');
const builtVersion = (machine, package_) => builtStamp(machine, package_).split(' ')[0];

test('a build step that fails fails the run with the end of its log, leaving nothing built', { concurrency: true }, async (t) => {
  const cases = [
    ['cmake -S *', 'brotli', brotli.newest],
    ['cmake --build *', 'brotli', brotli.newest],
    ['cmake --install *', 'brotli', brotli.newest],
    ['autoreconf *', 'libsodium', libsodium],
    ['make install', 'libsodium', libsodium],
  ];
  await Promise.all(cases.map(([step, package_, version]) =>
    t.test(step, async (t) => {
      const machine = fakeMachine(t);
      const result = await machine.run({ FAKE_FAIL: step });
      assert.notEqual(result.status, 0, result.stderr);
      assert.match(result.stderr, new RegExp(`building ${package_} .* failed; the end of its log:\\n(.*\\n)*.* failed here: `));
      assert.deepEqual(machine.stamps().filter((stamp) => stamp.includes(package_)), []);
      assert.deepEqual(machine.cached().filter((name) => name.startsWith(`${package_}_`)),
        machine.cached().filter((name) => name.startsWith(`${package_}_${version}_`) && name.endsWith('.log')));
      assert.deepEqual(machine.leftovers(), []);
    })));
});

test('a changed recipe or toolchain file builds anew what it makes, an unchanged one nothing', async (t) => {
  const machine = fakeMachine(t);
  const building = (result) => [...result.stderr.matchAll(/building (\S+) (\S+) for Windows/g)].map((m) => `${m[1]} ${m[2]}`);
  const first = await machine.run();
  assert.equal(first.status, 0, first.stderr);
  assert.deepEqual(building(first), [`brotli ${brotli.newest}`, `libsodium ${libsodium}`]);
  const pc = fs.readFileSync(path.join(machine.build, 'libraries', 'brotli', 'lib', 'pkgconfig', 'libbrotlidec.pc'), 'utf8');
  assert.match(pc, new RegExp(`^prefix=${literally(path.join(machine.build, 'libraries', 'brotli'))}$`, 'm'));
  assert.ok(fs.existsSync(path.join(machine.build, 'libraries', 'libsodium', 'include', 'sodium.h')));

  assert.deepEqual(building(await machine.run()), []);

  const stampBefore = builtStamp(machine, 'brotli');
  fs.appendFileSync(path.join(machine.root, 'cmake', 'mingw-w64-x86_64.cmake'), '# another toolchain\n');
  const toolchainChanged = await machine.run();
  assert.equal(toolchainChanged.status, 0, toolchainChanged.stderr);
  assert.deepEqual(building(toolchainChanged), [`brotli ${brotli.newest}`, `libsodium ${libsodium}`]);
  assert.notEqual(builtStamp(machine, 'brotli'), stampBefore);

  fs.appendFileSync(path.join(machine.root, 'scripts', 'lib', 'windows-libraries', 'brotli.sh'), '# another option\n');
  assert.deepEqual(building(await machine.run()), [`brotli ${brotli.newest}`]);
});

test('a source that cannot be fetched: its log kept, a fallback named, a newer build kept', { concurrency: true }, async (t) => {
  const emptyBuild = t.test('an empty build folder gets the release\'s version', async (t) => {
    const machine = fakeMachine(t);
    machine.gone('brotli', brotli.newest);
    const result = await machine.run();
    assert.equal(result.status, 0, result.stderr);
    assert.match(result.stderr, new RegExp(`fetching the source of brotli ${literally(brotli.newest)} failed .*\\n.*404 {2}Not Found`));
    assert.match(result.stderr, new RegExp(`warning: .*${literally(brotli.newest)}.* to ${literally(brotli.release)}\\n`));
    assert.equal(builtVersion(machine, 'brotli'), brotli.release);
    const log = machine.cached().find((name) => name.startsWith(`brotli_${brotli.newest}_`) && name.endsWith('.log'));
    assert.match(fs.readFileSync(path.join(machine.cache, log), 'utf8'), /404 {2}Not Found/);
  });

  const newerBuild = t.test('a newer version already in the build folder stays', async (t) => {
    const machine = fakeMachine(t);
    assert.equal((await machine.run()).status, 0);
    // A new recipe wants it built again, and its source has gone meanwhile.
    fs.appendFileSync(path.join(machine.root, 'scripts', 'lib', 'windows-libraries', 'brotli.sh'), '# another option\n');
    machine.gone('brotli', brotli.newest);
    const result = await machine.run();
    assert.equal(result.status, 0, result.stderr);
    assert.match(result.stderr, new RegExp(`warning: keeping brotli ${literally(brotli.newest)} rather than the older ${literally(brotli.release)}`));
    assert.equal(builtVersion(machine, 'brotli'), brotli.newest);
    assert.deepEqual(machine.cached().filter((name) => name.startsWith(`brotli_${brotli.release}_`)), []);
  });
  await Promise.all([emptyBuild, newerBuild]);
});

test('a run stopped while it builds leaves no work folders; one killed outright, none after the next run', async (t) => {
  const machine = fakeMachine(t);
  const stopWhileBuilding = async (signal) => {
    fs.rmSync(machine.held, { force: true });
    const run = machine.start({ FAKE_HOLD: 'cmake --build *' });
    t.after(() => { if (run.exitCode === null && run.signalCode === null) process.kill(-run.pid, 'SIGKILL'); });
    const ended = new Promise((resolve) => run.on('exit', (code, sig) => resolve(code ?? sig)));
    let exited = false;
    ended.then(() => { exited = true; });
    while (!fs.existsSync(machine.held)) {
      assert.ok(!exited, 'the run ended before it reached the build');
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    assert.notDeepEqual(machine.leftovers(), [], 'the build has a work folder');
    process.kill(-run.pid, signal);
    return ended;
  };

  assert.notEqual(await stopWhileBuilding('SIGTERM'), 0);
  assert.deepEqual(machine.leftovers(), []);
  assert.deepEqual(machine.stamps(), []);

  assert.equal(await stopWhileBuilding('SIGKILL'), 'SIGKILL');
  assert.notDeepEqual(machine.leftovers(), []);
  const next = await machine.run();
  assert.equal(next.status, 0, next.stderr);
  assert.deepEqual(machine.leftovers(), []);
});
