// The settings console's frame: opening on one server, the snapshot and its
// reloads, the navigation, rendering a tab, the write cycle and the keys.
// Answers that arrive for a console, tab, load or user that is no longer
// current are dropped.
import { el, userText } from '../free-src/dom.js';
import { tabByKey, visibleGroups, mayUse } from './console-rules.js';
import { wrapTab } from '../servers-src/focus-trap.js';
import { actionButton, errorLine, report } from './forms.js';
import { pathId } from '../free-src/request.js';

const api = () => window.VelmoConnected;
const FOCUSABLE = 'button:not([disabled]), input:not([disabled]), select';

export function createConsole(drawTab) {
  // The open console; null while closed. A new object per opening, so an
  // answer can tell whether its console is still the open one.
  let current = null;
  let loadEpoch = 0;

  const isOpen = (instance) => current === instance && instance.root.isConnected;
  const userId = () => api().getState().me?.id ?? null;
  const basePath = (instance) => `/v1/spaces/${pathId(instance.serverId)}`;

  function request(instance, route, method = 'GET', body) {
    return api().request(`${basePath(instance)}${route}`, method, body);
  }

  function close() {
    loadEpoch += 1;
    if (!current) return;
    current.root.remove();
    current = null;
    document.body.classList.remove('server-admin-open');
    document.getElementById('spaceMenu')?.focus();
  }

  function context(instance, renderNo) {
    return {
      pane: instance.pane,
      data: instance.snapshot,
      request: (route, method = 'GET', body) => request(instance, route, method, body),
      change: (route, method, body) => change(instance, route, method, body),
      allow: (key) => instance.snapshot?.actor?.permissions?.[key] === true,
      render: (key) => render(instance, key),
      // Whether the console, tab and drawing that started a load are still shown.
      stillOn: (key) => isOpen(instance) && instance.tab === key && instance.renders === renderNo,
    };
  }

  async function render(instance, key) {
    if (!isOpen(instance)) return;
    instance.tab = key;
    instance.renders += 1;
    const renderNo = instance.renders;
    for (const button of instance.root.querySelectorAll('.sa-nav [data-tab]')) {
      const selected = button.dataset.tab === key;
      button.classList.toggle('selected', selected);
      button.setAttribute('aria-current', selected ? 'page' : 'false');
    }
    const tab = tabByKey(key);
    instance.pane.replaceChildren(el('h1', null, tab?.heading ?? ''), el('p', 'sa-intro', tab?.intro ?? ''), errorLine());
    const ctx = context(instance, renderNo);
    const depth = window.VelmoServerDepth;
    if (typeof depth?.render === 'function' && (await depth.render(key, ctx)) === true) return;
    await drawTab(key, ctx);
  }

  // Send, reload navigation, re-open this server when it is the one shown,
  // then reload the snapshot and draw the current tab again.
  async function change(instance, route, method, body) {
    await request(instance, route, method, body);
    await api().refreshNavigation();
    if (api().getState().space?.id === instance.serverId) await api().chooseSpace(instance.serverId);
    await reload(instance);
  }

  async function reload(instance) {
    loadEpoch += 1;
    const epoch = loadEpoch;
    const user = userId();
    const snapshot = await request(instance, '/admin');
    if (epoch !== loadEpoch || !isOpen(instance) || userId() !== user) return;
    keepSnapshot(instance, snapshot);
    await render(instance, instance.tab);
  }

  // The navigation's title follows the server's name, so a rename shows there.
  function keepSnapshot(instance, snapshot) {
    instance.snapshot = snapshot;
    if (typeof snapshot?.server?.name === 'string') instance.title.textContent = snapshot.server.name;
  }

  function navButton(instance, tab) {
    const button = actionButton(tab.navLabel, 'sa-tab');
    button.dataset.tab = tab.key;
    if (tab.key === 'danger') button.classList.add('sa-tab-danger');
    button.addEventListener('click', () => render(instance, tab.key).catch(report));
    return button;
  }

  function buildNav(instance) {
    for (const group of visibleGroups(instance.snapshot.actor)) {
      const block = el('div', 'sa-nav-group');
      block.append(el('div', 'sa-nav-label', group.label), ...group.tabs.map((tab) => navButton(instance, tab)));
      instance.nav.append(block);
    }
  }

  function showFailure(instance, error) {
    const closeButton = actionButton('Close');
    closeButton.addEventListener('click', close);
    instance.pane.replaceChildren(userText('p', 'sa-error', error?.message || 'Request failed'), closeButton);
  }

  function buildRoot(instance, server) {
    const root = el('section', 'server-admin');
    root.id = 'serverAdmin';
    root.setAttribute('role', 'dialog');
    root.setAttribute('aria-modal', 'true');
    root.setAttribute('aria-label', 'Server settings');
    const nav = el('nav', 'sa-nav');
    nav.setAttribute('aria-label', 'Server settings');
    const title = userText('div', 'sa-title', server?.name ?? '');
    nav.append(title);
    const main = el('div', 'sa-main');
    const top = el('header', 'sa-top');
    const closeButton = actionButton('Close');
    closeButton.addEventListener('click', close);
    top.append(el('strong', null, 'Server settings'), closeButton);
    const pane = el('div', 'sa-pane');
    pane.append(el('p', 'sa-intro', 'Loading server settings…'));
    main.append(top, pane);
    root.append(nav, main);
    Object.assign(instance, { root, nav, pane, title });
  }

  async function open(server, initialTab = 'profile') {
    close();
    const instance = { serverId: server.id, tab: initialTab, snapshot: null, renders: 0 };
    api().closeModal();
    window.VelmoSettings?.close?.();
    buildRoot(instance, server);
    current = instance;
    document.body.classList.add('server-admin-open');
    document.body.append(instance.root);
    try {
      const snapshot = await request(instance, '/admin');
      if (!isOpen(instance)) return;
      keepSnapshot(instance, snapshot);
      buildNav(instance);
      // A tab the actor may not use falls back to the first one listed.
      if (!mayUse(snapshot.actor, tabByKey(instance.tab)?.need ?? 'owner')) instance.tab = 'profile';
      await render(instance, instance.tab);
      instance.nav.querySelector('.sa-tab.selected')?.focus();
    } catch (error) {
      if (isOpen(instance)) showFailure(instance, error);
    }
  }

  // The console belongs to the account that opened it: however the session
  // ends (sign-out, a revoked token), it closes.
  document.addEventListener('velmo:session', (event) => {
    if (event.detail?.signedIn === false) close();
  });

  // Stands still while a dialog of the shared modal lies above the console.
  document.addEventListener('keydown', (event) => {
    if (!current || document.getElementById('liveOverlay')?.classList.contains('open')) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      event.stopImmediatePropagation();
      close();
    } else if (event.key === 'Tab') {
      wrapTab(event, current.root, FOCUSABLE);
    }
  }, true);

  return { open, close };
}
