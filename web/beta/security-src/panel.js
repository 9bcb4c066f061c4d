// The security panel: a fresh overview each time it opens, drawn inside the
// settings dialog when that takes it, else in the shared modal.
import { el, userText } from '../free-src/dom.js';
import { securityCore } from './core.js';
import { panelSections } from './panel-rules.js';

export const PANEL_TITLE = 'Security & connected accounts';

// Fixed markup; the sections are built into #securityPanel afterwards.
const PANEL_MARKUP = `
  <div class="sec-intro">
    <span class="sec-icon" aria-hidden="true">⛨</span>
    <div><strong>Secure one Velmo account</strong><p>Choose how you sign in, and control which devices have access.</p></div>
  </div>
  <div id="securityPanel"></div>
  <p id="securityError" class="sec-error" role="status"></p>`;

const FOOT = 'Identity confirmation is required before changing sign-in methods or ending sessions on other devices.';

// What the panel's buttons do, by the action names of its model. The entry
// hands in the security changes, which show this panel again when done, so
// the changes depend on the panel and never the other way round.
let actions = {};
export function usePanelActions(table) {
  actions = table;
}

function actionButton({ label, action, subject, disabled, style }) {
  const button = el('button', style ? `button sec-${style}` : 'button', label);
  button.type = 'button';
  button.disabled = Boolean(disabled);
  if (action) button.addEventListener('click', () => actions[action](subject));
  return button;
}

function drawSubtitle(row, make) {
  if (!Array.isArray(row.subtitle)) return make('small', null, row.subtitle);
  const node = el('small');
  node.append(...row.subtitle.map((piece) => (typeof piece === 'string' ? piece : userText('span', null, piece.user))));
  return node;
}

function drawRow(row) {
  const node = el('div', row.provider ? 'sec-row sec-provider-row' : 'sec-row');
  if (row.provider) node.append(el('span', 'sec-provider', row.provider));
  const copy = el('div', 'sec-copy');
  const make = row.user ? userText : el;
  copy.append(make('strong', null, row.title), drawSubtitle(row, make));
  const actions = el('div', 'sec-row-actions');
  if (row.badge) actions.append(el('span', 'sec-status', row.badge));
  if (row.action) actions.append(actionButton(row.action));
  node.append(copy, actions);
  return node;
}

function drawSection(section) {
  const node = el('section', 'sec-section');
  node.dataset.section = section.key;
  node.append(el('h3', 'sec-head', section.head), el('p', 'sec-caption', section.caption));
  for (const row of section.rows) node.append(drawRow(row));
  for (const button of section.buttons) node.append(actionButton(button));
  return node;
}

function fillPanel(overview) {
  const panel = document.getElementById('securityPanel');
  if (panel) drawInto(panel, overview, () => true);
}

function drawInto(panel, overview, keep) {
  const sections = panelSections(overview).filter((section) => keep(section.key));
  panel.replaceChildren(...sections.map(drawSection), el('p', 'sec-foot', FOOT));
}

// A failure is told only while its reader is still wanted.
async function loadOverview(wanted = () => true) {
  try {
    return await securityCore.request('/v1/security/overview');
  } catch (error) {
    if (wanted()) securityCore.toast(error?.message || 'Request failed');
    return null;
  }
}

export async function openSecurity() {
  if (!securityCore.getState().me) return;
  const overview = await loadOverview();
  if (!overview) return;
  const fill = () => fillPanel(overview);
  const settings = window.VelmoSettings;
  const embedded = typeof settings?.embed === 'function' && settings.embed('security', PANEL_TITLE, PANEL_MARKUP, fill);
  if (!embedded) securityCore.showModal(PANEL_TITLE, PANEL_MARKUP, fill);
}

// The settings dialog keeps the panel in the page under the shared modal, so
// a change that ends in another dialog leaves it showing the old state. That
// same panel is drawn anew in place from a fresh overview, with the sections
// it shows, and nothing else is touched: by the time the overview answers
// the person may have closed the settings dialog, or opened another dialog
// from the old panel and be typing in it. A panel that was in the shared
// modal went with it, and the next opening loads afresh anyway.
export async function redrawShownPanel() {
  const panel = document.querySelector('#usSecurityEditor #securityPanel');
  if (!panel) return;
  const shown = new Set([...panel.querySelectorAll('.sec-section')].map((node) => node.dataset.section));
  const overview = await loadOverview(() => panel.isConnected);
  if (overview && panel.isConnected) drawInto(panel, overview, (key) => shown.has(key));
}
