// The call dock above the account row: the call's state and room, the way
// back to the call, and five buttons for the microphone, incoming sound,
// sharing, connection details and hanging up.
import { el, setUserText } from '../free-src/dom.js';

const SVG = 'http://www.w3.org/2000/svg';

// Line drawings on a 24-unit square; a crossed-out form adds a slash.
const DRAWINGS = {
  mic: ['M12 3a3 3 0 0 0-3 3v6a3 3 0 0 0 6 0V6a3 3 0 0 0-3-3z', 'M5 11a7 7 0 0 0 14 0', 'M12 18v3'],
  headphones: ['M4 15v-3a8 8 0 0 1 16 0v3', 'M4 15h3v5H5a1 1 0 0 1-1-1z', 'M20 15h-3v5h2a1 1 0 0 0 1-1z'],
  monitor: ['M3 5h18v11H3z', 'M8 20h8', 'M12 16v4'],
  activity: ['M3 12h4l3-7 4 14 3-7h4'],
  receiver: ['M5 15c4.5-4 9.5-4 14 0l-2 3-3-1v-2.5a9 9 0 0 0-4 0V17l-3 1z'],
};

function icon(name, crossed) {
  const svg = document.createElementNS(SVG, 'svg');
  svg.setAttribute('viewBox', '0 0 24 24');
  svg.setAttribute('aria-hidden', 'true');
  for (const [key, value] of [['fill', 'none'], ['stroke', 'currentColor'], ['stroke-width', '1.8'], ['stroke-linecap', 'round'], ['stroke-linejoin', 'round']]) svg.setAttribute(key, value);
  const paths = [...DRAWINGS[name], ...(crossed ? ['M4 4l16 16'] : [])];
  for (const d of paths) {
    const path = document.createElementNS(SVG, 'path');
    path.setAttribute('d', d);
    svg.append(path);
  }
  return svg;
}

export function dockStateText(call) {
  if (call.connected) return call.screenTrack ? 'Streaming · voice connected' : 'Voice connected';
  return call.reconnecting ? 'Reconnecting…' : 'Connecting…';
}

export function createDock({ session, actions, returnToCall }) {
  const { call } = session;
  let dock = null;
  let state = null;
  let room = null;
  let row = null;

  function build() {
    if (dock) return;
    const footer = document.getElementById('accountFooter');
    if (!footer) return;
    dock = el('section', 'velmo-voice-dock');
    dock.hidden = true;
    const info = el('div', 'velmo-dock-info');
    const details = el('div', 'velmo-dock-details');
    state = el('span', 'velmo-dock-state');
    room = el('span', 'velmo-dock-room');
    details.append(state, room);
    const back = el('button', 'velmo-dock-return', '↗');
    back.type = 'button';
    back.title = 'Open connected conversation';
    back.setAttribute('aria-label', 'Open the connected conversation');
    back.addEventListener('click', () => returnToCall(true));
    info.append(el('span', 'velmo-dock-connected', '◖'), details, back);
    row = el('div', 'velmo-voice-dock-actions');
    dock.append(info, row);
    footer.before(dock);
  }

  function button(drawing, crossed, label, run, extra) {
    const b = el('button', `velmo-dock-action${extra ? ` ${extra}` : ''}`);
    b.type = 'button';
    b.title = label;
    b.setAttribute('aria-label', label);
    b.append(icon(drawing, crossed));
    b.addEventListener('click', run);
    return b;
  }

  function draw() {
    if (!dock) return;
    dock.hidden = !call.room;
    if (!call.room) return;
    state.textContent = dockStateText(call);
    setUserText(room, call.room.name);
    row.replaceChildren(
      button('mic', call.mute, 'Mute or unmute your microphone', session.toggleMute, call.mute ? 'active' : ''),
      button('headphones', call.deafen, 'Toggle incoming audio', session.toggleDeafen, call.deafen ? 'active' : ''),
      button('monitor', false, 'Share your screen', actions.share),
      button('activity', false, 'View call connection details', actions.diagnostics),
      button('receiver', true, 'Disconnect from voice', session.leave, 'danger'),
    );
  }

  return { build, draw };
}
