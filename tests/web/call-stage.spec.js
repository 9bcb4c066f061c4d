// The call toolbar in the client page: which buttons each state shows, with
// their texts, pressed and active states and slashes; what each button runs;
// a failing callback's toast; the fullscreen fallback and Escape.
import { expect, test } from './fixtures.js';

const ALL_CALLBACKS = ['onJoin', 'onMute', 'onDeafen', 'onCamera', 'onShare', 'onLeave', 'onClose', 'onDiagnostics'];

// Builds a toolbar for each case in the page and describes it as plain data.
function describeToolbars(cases) {
  const describe = (button) => ({
    label: button.getAttribute('aria-label') || button.textContent,
    title: button.title,
    pressed: button.getAttribute('aria-pressed'),
    classes: [...button.classList].filter((c) => c === 'active' || c === 'danger'),
    slashed: Boolean(button.querySelector('.velmo-icon-slash')),
    disabled: button.disabled,
  });
  return cases.map(({ config, callbacks }) => {
    const full = { ...config };
    for (const name of callbacks) full[name] = () => {};
    const bar = window.VelmoCallStage.controls(full);
    const [left, center, right] = bar.children;
    return {
      group: [bar.getAttribute('role'), bar.getAttribute('aria-label')],
      left: [...left.children].map(describe),
      center: [...center.children].map(describe),
      right: [...right.children].map((b) => b.getAttribute('aria-label')),
    };
  });
}

const tool = (label, extra = {}) => ({ label, title: label, pressed: null, classes: [], slashed: false, disabled: false, ...extra });
const join = (label, title, disabled) => ({ label, title, pressed: null, classes: [], slashed: false, disabled });

test('the toolbar shows the buttons and join states of each call state', async ({ page, site }) => {
  await site.openClient(page);
  const cases = [
    ['not joined, full, also busy and without access', { full: true, busy: true, canConnect: false }, ALL_CALLBACKS,
      [join('Room full · 10/10', 'This room has reached its 10-member limit', true)]],
    ['not joined, busy, no access', { busy: true, canConnect: false }, ALL_CALLBACKS,
      [join('Connecting…', 'Your role cannot connect to this room', true)]],
    ['not joined, busy', { busy: true }, ALL_CALLBACKS, [join('Connecting…', 'Join the voice room', true)]],
    ['not joined, no access', { canConnect: false }, ALL_CALLBACKS, [join('Join voice', 'Your role cannot connect to this room', true)]],
    ['not joined, free room', {}, ALL_CALLBACKS, [join('Join voice', 'Join the voice room', false)]],
    ['server room: no camera even with onCamera', { joined: true }, ALL_CALLBACKS, [
      tool('Mute microphone', { pressed: 'false' }),
      tool('Deafen', { pressed: 'false' }),
      tool('Share screen', { pressed: 'false' }),
      tool('Connection details'),
      tool('Disconnect', { classes: ['danger'] }),
    ]],
    ['direct call, camera off, muted because deafened, sharing', { joined: true, direct: true, muted: true, deafened: true, sharing: true }, ALL_CALLBACKS, [
      tool('Unmute microphone', { pressed: 'true', classes: ['active'], slashed: true }),
      tool('Undeafen', { pressed: 'true', classes: ['active'], slashed: true }),
      tool('Turn camera on', { pressed: 'false', slashed: true }),
      tool('Stop sharing', { pressed: 'true', classes: ['active'] }),
      tool('Connection details'),
      tool('Disconnect', { classes: ['danger'] }),
    ]],
    ['direct call, camera on, without deafen, diagnostics or close', { joined: true, direct: true, camera: true }, ['onMute', 'onCamera', 'onShare', 'onLeave'], [
      tool('Mute microphone', { pressed: 'false' }),
      tool('Turn camera off', { pressed: 'true', classes: ['active'] }),
      tool('Share screen', { pressed: 'false' }),
      tool('Disconnect', { classes: ['danger'] }),
    ]],
  ];
  const described = await page.evaluate(describeToolbars, cases.map(([, config, callbacks]) => ({ config, callbacks })));
  cases.forEach(([label, , callbacks, center], i) => {
    const { group, left, right } = described[i];
    expect(group, label).toEqual(['group', 'Call controls']);
    expect(described[i].center, label).toEqual(center);
    expect(left.map((b) => b.label), label).toEqual(callbacks.includes('onClose') ? ['Back to chat'] : []);
    expect(right, label).toEqual(['Fullscreen call']);
  });
  const empty = await page.evaluate(() => {
    const bar = window.VelmoCallStage.controls();
    return [bar.querySelector('.velmo-call-join').textContent, bar.querySelectorAll('.velmo-call-tool').length];
  });
  expect(empty).toEqual(['Join voice', 1]);
});

test('each button runs its callback; a failing one toasts its message or the fallback', async ({ page, site }) => {
  await site.openClient(page);
  await page.evaluate(() => {
    window.calls = [];
    const config = { joined: true, direct: true, stage: document.createElement('section') };
    for (const name of ['onClose', 'onMute', 'onDeafen', 'onCamera', 'onShare', 'onDiagnostics', 'onLeave']) config[name] = () => window.calls.push(name);
    config.onMute = () => Promise.reject(new Error(''));
    config.onDeafen = () => { throw new Error('Deafen is stuck'); };
    document.body.append(window.VelmoCallStage.controls(config));
  });
  const toast = page.locator('#liveToast');
  await page.getByRole('button', { name: 'Mute microphone' }).click();
  await expect(toast).toHaveText('Unable to change call settings');
  await page.getByRole('button', { name: 'Deafen' }).click();
  await expect(toast).toHaveText('Deafen is stuck');
  for (const name of ['Back to chat', 'Turn camera on', 'Share screen', 'Connection details', 'Disconnect']) {
    await page.getByRole('button', { name }).click();
  }
  await expect.poll(() => page.evaluate(() => window.calls)).toEqual(['onClose', 'onCamera', 'onShare', 'onDiagnostics', 'onLeave']);

  // The join button calls onJoin directly, outside the guard.
  const joined = await page.evaluate(() => {
    let count = 0;
    const bar = window.VelmoCallStage.controls({ onJoin: () => { count += 1; } });
    bar.querySelector('.velmo-call-join').click();
    return count;
  });
  expect(joined).toBe(1);
});

test('a refused fullscreen expands the surface; a second press or Escape restores it', async ({ page, site }) => {
  await site.openClient(page);
  await page.evaluate(() => {
    const stage = document.createElement('section');
    stage.id = 'stage';
    stage.className = 'velmo-call-surface';
    stage.requestFullscreen = () => Promise.reject(new Error('refused'));
    stage.append(window.VelmoCallStage.controls({ stage }));
    document.body.append(stage);
  });
  const stage = page.locator('#stage');
  const press = () => page.getByRole('button', { name: 'Fullscreen call' }).click();
  await press();
  await expect(stage).toHaveClass(/velmo-stage-expanded/);
  await expect(stage).toHaveCSS('position', 'fixed');
  await expect(stage).toHaveCSS('z-index', '9000');
  await press();
  await expect(stage).not.toHaveClass(/velmo-stage-expanded/);
  await press();
  await expect(stage).toHaveClass(/velmo-stage-expanded/);
  await page.keyboard.press('Escape');
  await expect(stage).not.toHaveClass(/velmo-stage-expanded/);

  const icons = await page.evaluate(() => {
    const { icon } = window.VelmoCallStage;
    const paths = (svg) => [...svg.querySelectorAll('path')].map((p) => p.getAttribute('d'));
    const svg = icon('mic', true);
    return {
      unknown: paths(icon('spaceship')),
      connection: paths(icon('connection')),
      attrs: ['viewBox', 'fill', 'stroke', 'stroke-width', 'stroke-linecap', 'stroke-linejoin', 'aria-hidden'].map((a) => svg.getAttribute(a)),
      slash: paths(svg).at(-1),
    };
  });
  expect(icons.unknown).toEqual(icons.connection);
  expect(icons.attrs).toEqual(['0 0 24 24', 'none', 'currentColor', '1.8', 'round', 'round', 'true']);
  expect(icons.slash).toBe('M2 2l20 20');
});
