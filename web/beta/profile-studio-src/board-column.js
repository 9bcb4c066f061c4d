// The studio's right column: the Board, Activity and Wishlist tabs, with the
// widget tiles and wishlist rows of the working style.
import { el, userText } from '../free-src/dom.js';
import { button } from './editor-column.js';
import {
  addWidget,
  addWishlistItem,
  missingWidgets,
  setWidgetText,
  widgetLabel,
  widgetPlaceholder,
  widgetText,
  wishlistFull,
  wishlistText,
} from './rules.js';

const TABS = [
  ['board', 'Board'],
  ['activity', 'Activity'],
  ['wishlist', 'Wishlist'],
];

function heading(title, text) {
  return [el('h3', null, title), el('p', null, text)];
}

function widgetTile(studio, key) {
  const label = widgetLabel(key);
  const tile = el('div', 'ps-widget');
  const text = widgetText(studio.style, key);
  const actions = el('div', 'ps-widget-actions');
  actions.append(
    button('ps-button ps-small', 'Edit', () => {
      if (setWidgetText(studio.style, key, window.prompt(`Edit ${label}`, text))) studio.render();
    }),
    button('ps-button ps-small', 'Remove', () => {
      studio.style.widgets = studio.style.widgets.filter((entry) => entry !== key);
      studio.render();
    }),
  );
  tile.append(
    userText('strong', null, label),
    userText('p', text ? 'ps-widget-text' : 'ps-widget-text ps-placeholder', text || widgetPlaceholder(key, studio.profile.about)),
    actions,
  );
  return tile;
}

function addWidgetRow(studio) {
  const missing = missingWidgets(studio.style);
  if (!missing.length) return el('p', 'ps-add-widget', "You've added all available widgets.");
  const row = el('div', 'ps-add-widget');
  const select = el('select', 'ps-input');
  select.setAttribute('aria-label', 'Widget to add');
  for (const key of missing) {
    const option = el('option', null, widgetLabel(key));
    option.value = key;
    select.append(option);
  }
  row.append(
    select,
    button('ps-button ps-small', '+ Add widget', () => {
      const refusal = addWidget(studio.style, select.value);
      if (refusal) studio.toast(refusal);
      else studio.render();
    }),
  );
  return row;
}

function boardTab(studio) {
  const grid = el('div', 'ps-widgets');
  grid.append(...studio.style.widgets.map((key) => widgetTile(studio, key)));
  return [
    ...heading('Your profile board', 'Add widgets to tell your story. Signed-in Velmo members can see what you share here.'),
    grid,
    addWidgetRow(studio),
  ];
}

function activityTab() {
  return [
    ...heading(
      'Activity',
      'Your profile can show gaming or media activity when account integrations are supported. Velmo does not access game activity yet.',
    ),
    el('div', 'ps-empty', 'Activity integrations are not connected.'),
  ];
}

function wishlistTab(studio) {
  const list = el('ul', 'ps-wishlist');
  studio.style.wishlist.forEach((item, index) => {
    const row = el('li', 'ps-wishlist-item');
    const remove = button('ps-button ps-small', '×', () => {
      studio.style.wishlist.splice(index, 1);
      studio.render();
    });
    remove.setAttribute('aria-label', `Remove ${wishlistText(item)}`);
    row.append(userText('span', null, wishlistText(item)), remove);
    list.append(row);
  });
  const add = button('ps-button ps-small', '+ Add item', () => {
    if (wishlistFull(studio.style)) {
      studio.toast('Wishlist limit is eight items');
      return;
    }
    if (addWishlistItem(studio.style, window.prompt('Wishlist item (64 characters maximum)'))) studio.render();
  });
  return [
    ...heading('Wishlist', 'Keep a list of things you want to try or collect. Wishlist entries are visible to signed-in members.'),
    list,
    add,
  ];
}

export function boardColumn(studio) {
  const column = el('div', 'ps-right-content');
  const tabs = el('div', 'ps-tabs');
  tabs.setAttribute('role', 'tablist');
  for (const [tab, label] of TABS) {
    const active = studio.tab === tab;
    const node = button(active ? 'ps-tab active' : 'ps-tab', label, () => {
      studio.tab = tab;
      studio.render();
    });
    node.setAttribute('role', 'tab');
    node.setAttribute('aria-selected', String(active));
    node.dataset.option = `tab-${tab}`;
    tabs.append(node);
  }
  const panel = el('div', 'ps-tab-panel');
  panel.setAttribute('role', 'tabpanel');
  if (studio.tab === 'activity') panel.append(...activityTab());
  else if (studio.tab === 'wishlist') panel.append(...wishlistTab(studio));
  else panel.append(...boardTab(studio));
  column.append(tabs, panel);
  return column;
}
