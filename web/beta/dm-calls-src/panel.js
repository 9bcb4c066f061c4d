// The direct-call elements: the two top-bar buttons that start a call and the
// floating panel, rebuilt whole from a panel view (see panelView in rules.js).
import { $, el, userText } from '../free-src/dom.js';

function button(className, text, onClick) {
  const node = el('button', className, text);
  node.type = 'button';
  node.addEventListener('click', onClick);
  return node;
}

function topButton(id, text, title, onClick) {
  const node = button('velmo-call-top hidden', text, onClick);
  node.id = id;
  node.title = title;
  return node;
}

// Creates whatever is missing: the buttons go directly before Find people.
export function buildElements({ onStart }) {
  const search = $('#searchMembers');
  if (!$('#velmoStartVoice') && search) {
    search.before(
      topButton('velmoStartVoice', '☎  Voice call', 'Start private voice call', () => onStart('voice')),
      topButton('velmoStartVideo', '▣  Video', 'Start private video call', () => onStart('video')),
    );
  }
  if (!$('#velmoCallPanel') && document.body) {
    const panel = el('section', 'velmo-call-panel hidden');
    panel.id = 'velmoCallPanel';
    panel.setAttribute('aria-live', 'polite');
    document.body.append(panel);
  }
}

export function showStartButtons(shown) {
  for (const id of ['#velmoStartVoice', '#velmoStartVideo']) $(id)?.classList.toggle('hidden', !shown);
}

// `actions` maps each action id of the view, and "open", "alerts" and
// "connection", to what it does.
export function drawPanel(view, actions) {
  const panel = $('#velmoCallPanel');
  if (!panel) return;
  if (!view) {
    panel.classList.add('hidden');
    panel.replaceChildren();
    return;
  }
  const description = el('div', 'velmo-call-description');
  description.append(userText('strong', null, view.name), el('small', null, view.line));
  const header = el('div', 'velmo-call-header');
  header.append(el('span', 'velmo-call-symbol', view.symbol), description);

  const row = el('div', 'velmo-call-actions');
  if (view.restoring) row.append(el('span', 'velmo-call-text', 'Restoring your connection…'));
  for (const { id, label, kind } of view.actions) {
    row.append(button(kind ? `velmo-call-action ${kind}` : 'velmo-call-action', label, () => actions[id]()));
  }

  const footer = el('div', 'velmo-call-footer');
  footer.append(button('velmo-call-text', 'Open conversation', () => actions.open()));
  if (view.alerts) footer.append(button('velmo-call-text', 'Enable alerts', () => actions.alerts()));
  footer.append(button('velmo-call-text', 'Connection', () => actions.connection()));

  panel.replaceChildren(header, row, footer);
  panel.classList.remove('hidden');
}
