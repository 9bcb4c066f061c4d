// The update pill (in the top bar) and the panel (bottom right), built once from
// elements and text nodes, then brought in line with a view description.
import { UPDATE_STYLES } from './update-styles.js';

function element(doc, tag, className, text) {
  const node = doc.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = text;
  return node;
}

// `onPill`, `onRestart`, `onLater`: the click actions. Null while the document has no body.
export function buildUpdatePanel(doc, { onPill, onRestart, onLater }) {
  if (!doc.body) return null;
  const style = element(doc, 'style');
  style.textContent = UPDATE_STYLES;
  doc.head.appendChild(style);

  const pill = element(doc, 'button', 'velmo-updater-pill');
  pill.type = 'button';
  pill.hidden = true;
  pill.setAttribute('aria-label', 'Velmo update status');
  pill.addEventListener('click', onPill);
  (doc.querySelector('.top-actions') || doc.body).appendChild(pill);

  const panel = element(doc, 'section', 'velmo-update-panel');
  panel.hidden = true;
  panel.setAttribute('aria-label', 'Velmo desktop updates');
  panel.setAttribute('role', 'status');
  const heading = element(doc, 'h3', '', 'Updating Velmo');
  const message = element(doc, 'p');
  message.setAttribute('aria-live', 'polite');
  const track = element(doc, 'div', 'velmo-update-track');
  const fill = element(doc, 'div', 'velmo-update-fill');
  track.appendChild(fill);
  const actions = element(doc, 'div', 'velmo-update-actions');
  const restart = element(doc, 'button', 'velmo-update-primary', 'Restart to update');
  restart.type = 'button';
  restart.addEventListener('click', onRestart);
  const later = element(doc, 'button', '', 'Later');
  later.type = 'button';
  later.addEventListener('click', onLater);
  actions.append(restart, later);
  panel.append(heading, message, track, actions);
  doc.body.appendChild(panel);

  return {
    apply(view) {
      pill.hidden = view.pill.hidden;
      pill.textContent = view.pill.text;
      panel.hidden = view.panelHidden;
      track.hidden = view.trackHidden;
      fill.style.width = view.fillWidth;
      restart.hidden = view.restart.hidden;
      restart.disabled = view.restart.disabled;
      later.hidden = view.laterHidden;
      heading.textContent = view.heading;
      if (view.message !== null) message.textContent = view.message;
    },
    setMessage(text) {
      message.textContent = text;
    },
  };
}
