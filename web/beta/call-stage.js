// The call toolbar shared by the call surfaces (scene and watch theater): its
// buttons built from a plain config on every render, the toolbar icons, and
// switching a surface into fullscreen (or the viewport-filling fallback when
// the browser refuses). Publishes window.VelmoCallStage.
(function () {
  'use strict';

  const SVG = 'http://www.w3.org/2000/svg';
  const EXPANDED = 'velmo-stage-expanded';
  const CAPACITY_TEXT = 'Room full · 10/10';
  const FALLBACK_ERROR = 'Unable to change call settings';

  // Outline drawings on a 24-unit grid: paths and [x, y, width, height, radius] boxes.
  const DRAWINGS = {
    mic: { boxes: [[9, 3, 6, 11, 3]], paths: ['M5 11a7 7 0 0 0 14 0', 'M12 18v3', 'M8 21h8'] },
    deafen: { boxes: [[3, 14, 4, 6, 1.5], [17, 14, 4, 6, 1.5]], paths: ['M4 15v-3a8 8 0 0 1 16 0v3'] },
    camera: { boxes: [[2, 6, 13, 12, 2.5]], paths: ['M15 10l6-3.5v11L15 14z'] },
    share: { boxes: [[2, 4, 20, 13, 2]], paths: ['M12 17v4', 'M8 21h8', 'M12 14V8', 'M9 11l3-3 3 3'] },
    phone: { boxes: [], paths: ['M3 14.5c5.5-5 12.5-5 18 0l-2.2 2.6-3.6-1.4v-2.6c-2.1-.7-4.3-.7-6.4 0v2.6l-3.6 1.4z'] },
    expand: { boxes: [], paths: ['M4 9V4h5', 'M15 4h5v5', 'M20 15v5h-5', 'M9 20H4v-5'] },
    back: { boxes: [], paths: ['M19 12H5', 'M11 6l-6 6 6 6'] },
    connection: { boxes: [], paths: ['M5 19v-3', 'M10 19v-6', 'M15 19v-9', 'M20 19V5'] },
  };

  function icon(type, off = false) {
    const drawing = Object.prototype.hasOwnProperty.call(DRAWINGS, type) ? DRAWINGS[type] : DRAWINGS.connection;
    const svg = document.createElementNS(SVG, 'svg');
    const attrs = { viewBox: '0 0 24 24', fill: 'none', stroke: 'currentColor', 'stroke-width': '1.8', 'stroke-linecap': 'round', 'stroke-linejoin': 'round', 'aria-hidden': 'true', focusable: 'false' };
    for (const [name, value] of Object.entries(attrs)) svg.setAttribute(name, value);
    svg.dataset.icon = type;
    for (const [x, y, width, height, rx] of drawing.boxes) {
      const rect = document.createElementNS(SVG, 'rect');
      for (const [name, value] of Object.entries({ x, y, width, height, rx })) rect.setAttribute(name, String(value));
      svg.append(rect);
    }
    const paths = off ? [...drawing.paths, 'M2 2l20 20'] : drawing.paths;
    paths.forEach((d, i) => {
      const path = document.createElementNS(SVG, 'path');
      path.setAttribute('d', d);
      if (off && i === paths.length - 1) path.setAttribute('class', 'velmo-icon-slash');
      svg.append(path);
    });
    return svg;
  }

  function toast(message) {
    const core = window.VelmoConnected;
    if (core && typeof core.toast === 'function') core.toast(message);
  }

  // Runs a callback on the next microtask; its failure becomes the toast.
  function guarded(callback) {
    if (typeof callback !== 'function') return;
    Promise.resolve()
      .then(() => callback())
      .catch((error) => toast((error && error.message) || FALLBACK_ERROR));
  }

  function toolButton(text, type, { off = false, active = false, pressed = false, danger = false, run }) {
    const button = document.createElement('button');
    button.type = 'button';
    button.className = 'velmo-call-tool';
    if (active) button.classList.add('active');
    if (danger) button.classList.add('danger');
    button.title = text;
    button.setAttribute('aria-label', text);
    if (pressed) button.setAttribute('aria-pressed', String(active));
    button.append(icon(type, off));
    button.addEventListener('click', () => guarded(run));
    return button;
  }

  // The join button's text, tooltip and state; each follows its own order.
  function joinState(config) {
    const canConnect = config.canConnect !== false;
    let title = 'Join the voice room';
    if (config.full) title = 'This room has reached its 10-member limit';
    else if (!canConnect) title = 'Your role cannot connect to this room';
    let text = 'Join voice';
    if (config.full) text = CAPACITY_TEXT;
    else if (config.busy) text = 'Connecting…';
    return { text, title, disabled: Boolean(config.busy || !canConnect || config.full) };
  }

  function controls(config) {
    const c = config || {};
    const bar = document.createElement('div');
    bar.className = 'velmo-call-toolbar';
    bar.setAttribute('role', 'group');
    bar.setAttribute('aria-label', 'Call controls');
    const left = document.createElement('div');
    left.className = 'velmo-call-toolbar-side';
    const center = document.createElement('div');
    center.className = 'velmo-call-toolbar-center';
    const right = document.createElement('div');
    right.className = 'velmo-call-toolbar-side';

    if (c.onClose) left.append(toolButton('Back to chat', 'back', { run: c.onClose }));
    if (c.joined) {
      const muted = Boolean(c.muted);
      center.append(toolButton(muted ? 'Unmute microphone' : 'Mute microphone', 'mic', { off: muted, active: muted, pressed: true, run: c.onMute }));
      if (c.onDeafen) {
        const deafened = Boolean(c.deafened);
        center.append(toolButton(deafened ? 'Undeafen' : 'Deafen', 'deafen', { off: deafened, active: deafened, pressed: true, run: c.onDeafen }));
      }
      if (c.direct && c.onCamera) {
        const camera = Boolean(c.camera);
        center.append(toolButton(camera ? 'Turn camera off' : 'Turn camera on', 'camera', { off: !camera, active: camera, pressed: true, run: c.onCamera }));
      }
      const sharing = Boolean(c.sharing);
      center.append(toolButton(sharing ? 'Stop sharing' : 'Share screen', 'share', { active: sharing, pressed: true, run: c.onShare }));
      if (c.onDiagnostics) center.append(toolButton('Connection details', 'connection', { run: c.onDiagnostics }));
      center.append(toolButton('Disconnect', 'phone', { danger: true, run: c.onLeave }));
    } else {
      const state = joinState(c);
      const join = document.createElement('button');
      join.type = 'button';
      join.className = 'velmo-call-join';
      join.textContent = state.text;
      join.title = state.title;
      join.disabled = state.disabled;
      join.addEventListener('click', () => { if (typeof c.onJoin === 'function') c.onJoin(); });
      center.append(join);
    }
    right.append(toolButton('Fullscreen call', 'expand', { run: () => fullscreen(c.stage) }));
    bar.append(left, center, right);
    return bar;
  }

  async function fullscreen(root) {
    if (!root) return;
    if (document.fullscreenElement === root) {
      await document.exitFullscreen();
      return;
    }
    if (root.classList.contains(EXPANDED)) {
      root.classList.remove(EXPANDED);
      return;
    }
    try {
      if (typeof root.requestFullscreen !== 'function') throw new Error('Fullscreen unavailable');
      await root.requestFullscreen();
    } catch {
      root.classList.add(EXPANDED);
    }
  }

  document.addEventListener('keydown', (event) => {
    if (event.key !== 'Escape') return;
    // An expanded stage is a layer of its own: it alone closes.
    for (const node of document.querySelectorAll(`.${EXPANDED}`)) {
      node.classList.remove(EXPANDED);
      event.preventDefault();
    }
  });

  window.VelmoCallStage = { controls, icon, fullscreen };
})();
