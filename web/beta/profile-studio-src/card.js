// The cards that show a profile style: the studio's preview card, and the
// decoration of the core's member profile card with the member's style and
// public board.
import { el, userText } from '../free-src/dom.js';
import { defaultStyle, safe } from '../profile-appearance-src/style-rules.js';
import {
  cardColours,
  initials,
  presenceLabel,
  widgetLabel,
  widgetText,
  wishlistText,
} from './rules.js';

const core = () => window.VelmoConnected;
const identity = () => window.VelmoIdentity;

export function applyStyle(node, style) {
  if (!node) return;
  const given = style ?? defaultStyle();
  const colours = cardColours(given);
  node.style.setProperty('--ps-banner', colours.banner);
  node.style.setProperty('--ps-theme', colours.theme);
  node.dataset.nameStyle = String(given.nameStyle || 'none');
  node.dataset.frame = String(given.frame || 'none');
  node.dataset.effect = String(given.effect || 'none');
  node.dataset.nameplate = String(given.nameplate || 'none');
}

function picture(url) {
  const image = el('img');
  image.alt = '';
  image.src = url;
  return image;
}

// pictures: {avatar, banner} object addresses to show, when there are any.
export function identityCard(person, style, compact = false, pictures = {}) {
  const card = el('div', compact ? 'ps-card ps-card-compact' : 'ps-card');
  applyStyle(card, style);
  const name = person?.display_name ?? '';

  const banner = el('div', 'ps-card-banner');
  if (pictures.banner) banner.append(picture(pictures.banner));
  const avatar = el('div', 'ps-card-avatar');
  if (pictures.avatar) avatar.append(picture(pictures.avatar));
  else avatar.append(userText('span', 'ps-card-initials', initials(name)));

  const identityRow = el('div', 'ps-card-identity');
  identityRow.dataset.nameplate = String(style?.nameplate || 'none');
  identityRow.append(userText('span', 'ps-card-name', name));
  const info = el('div', 'ps-card-info');
  info.append(
    identityRow,
    userText('div', 'ps-card-handle', `@${person?.handle ?? ''}`),
    userText('p', 'ps-card-bio', person?.about || 'Add something about yourself.'),
    el('div', 'ps-card-status', `● ${presenceLabel(person?.status)}`),
  );
  card.append(banner, avatar, info);
  return card;
}

// ---------- Member card ----------

const PUBLIC_TABS = [
  ['board', 'Board'],
  ['activity', 'Activity'],
  ['wishlist', 'Wishlist'],
];

function boardPanel(style, person) {
  if (!style.widgets.length) return [el('p', 'ps-public-empty', "This member hasn't added any widgets yet.")];
  const grid = el('div', 'ps-public-widgets');
  for (const key of style.widgets) {
    const text = widgetText(style, key) || (key === 'about' ? person.about : '') || 'Nothing shared yet';
    const tile = el('div', 'ps-public-widget');
    tile.append(userText('strong', null, widgetLabel(key)), userText('p', null, text));
    grid.append(tile);
  }
  return [grid];
}

function wishlistPanel(style) {
  const items = style.wishlist.map(wishlistText).filter((item) => item.trim() !== '');
  if (!items.length) return [el('p', 'ps-public-empty', 'No wishlist items shared.')];
  const list = el('ul', 'ps-public-wishlist');
  for (const item of items) list.append(userText('li', null, item));
  return [list];
}

function panelContent(tab, style, person) {
  if (tab === 'wishlist') return wishlistPanel(style);
  if (tab === 'activity') return [el('p', 'ps-public-empty', 'No connected activity to display.')];
  return boardPanel(style, person);
}

function publicBoard(style, person) {
  const board = el('div', 'ps-public-board');
  const tabs = el('div', 'ps-public-tabs');
  tabs.setAttribute('role', 'tablist');
  const panel = el('div', 'ps-public-panel');
  panel.setAttribute('role', 'tabpanel');
  const show = (tab) => {
    for (const button of tabs.children) {
      const active = button.dataset.tab === tab;
      button.classList.toggle('active', active);
      button.setAttribute('aria-selected', String(active));
    }
    panel.replaceChildren(...panelContent(tab, style, person));
  };
  for (const [tab, label] of PUBLIC_TABS) {
    const button = el('button', 'ps-public-tab', label);
    button.type = 'button';
    button.dataset.tab = tab;
    button.setAttribute('role', 'tab');
    button.addEventListener('click', () => show(tab));
    tabs.append(button);
  }
  board.append(tabs, panel);
  show('board');
  return board;
}

async function memberStyle(person) {
  const layer = identity();
  if (typeof layer?.get === 'function') return layer.get(person.id);
  const answer = await core().request(`/v1/profile-style?handle=${encodeURIComponent(person.handle)}`);
  return answer?.style ? safe(answer.style) : null;
}

function bind(node, person, role) {
  if (node) identity()?.bind?.(node, person, role);
}

// Failures leave the card as the core built it.
export async function decorateCard(card, person) {
  if (!card || !person?.handle) return;
  try {
    const style = await memberStyle(person);
    if (!style || !card.isConnected) return;
    applyStyle(card, style);
    bind(card, person, 'card');
    const banner = card.querySelector('.velmo-banner');
    if (banner) {
      banner.classList.add('ps-public-banner');
      banner.style.backgroundColor = style.bannerColor;
      bind(banner, person, 'banner');
    }
    const name = card.querySelector('.velmo-profile-details strong');
    if (name) {
      name.classList.add('ps-public-name');
      name.dataset.nameStyle = style.nameStyle;
      bind(name, person, 'name');
    }
    const avatar = card.querySelector('.velmo-profile-photo');
    if (avatar) {
      avatar.classList.add('ps-public-avatar');
      avatar.dataset.frame = style.frame;
      bind(avatar, person, 'avatar');
    }
    card.append(publicBoard(style, person));
  } catch {
    // The card stays as the core built it.
  }
}
