// Server settings: the one entry point, which hands over to the full-screen
// console when it is loaded, and the small settings modal (used without the
// console, and by the console to change the icon), with its small member
// list and invite dialog.
import { el, userText, withUserText } from '../free-src/dom.js';
import { api, busy, button, loadForDialog, serverModal, showError } from './frame.js';
import { tileLetters } from './guides.js';
import { fillIconTile, imageInput } from './icon-picker.js';
import { inviteActive } from './invite-link.js';
import { expirySelect } from './invite-expiry.js';
import { linkFor, localTime, nowSeconds } from './page-address.js';
import { pathId } from '../free-src/request.js';

const spacePath = (server) => `/v1/spaces/${pathId(server.id)}`;

function field(labelText, id, control) {
  const label = el('label', 'form-label', labelText);
  label.htmlFor = id;
  control.id = id;
  return [label, control];
}

function textInput(value, maxLength) {
  const input = el('input', 'live-input velmo-user-text');
  input.maxLength = maxLength;
  input.autocomplete = 'off';
  input.value = String(value ?? '');
  return input;
}

const bindIdentity = (node, person, role) => window.VelmoIdentity?.bind?.(node, person, role);

function mayManage(server) {
  return server?.permissions?.manageServer === true || server?.role === 'owner' || server?.role === 'admin';
}

export function createSettings() {
  function backButton(server) {
    const back = button('Back to settings');
    back.addEventListener('click', () => settings(server));
    return back;
  }

  function settingsModal(server) {
    if (!mayManage(server)) {
      api().toast('Server management permission required');
      return undefined;
    }
    const content = serverModal('Server settings');
    const holder = { icon: server.icon_data || '' };
    const form = el('form', 'server-settings-form');
    const name = textInput(server.name, 60);
    name.required = true;
    name.minLength = 2;
    const description = textInput(server.description, 300);
    const notifications = el('select', 'live-select');
    for (const [value, text] of [['all', 'All messages'], ['mentions', 'Mentions only']]) {
      const option = el('option', null, text);
      option.value = value;
      notifications.append(option);
    }
    notifications.value = server.default_notifications === 'mentions' ? 'mentions' : 'all';

    const tile = el('span', 'server-preview-tile');
    // Redrawn when the icon changes, not on every keystroke.
    const drawTile = () => fillIconTile(tile, holder.icon, name.value);
    drawTile();
    const save = button('Save changes', 'button primary', 'submit');
    const actions = el('div', 'live-form-actions');
    actions.append(save);
    form.append(
      ...field('Server name', 'serverSettingsName', name),
      ...field('Description', 'serverDescription', description),
      tile,
      imageInput(holder, drawTile),
      ...field('Default notifications', 'serverNotifications', notifications),
      actions,
    );
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      busy(save, async () => {
        const answer = await api().request(spacePath(server), 'PATCH', {
          name: name.value,
          description: description.value,
          icon: holder.icon,
          defaultNotifications: notifications.value,
        });
        await api().refreshNavigation();
        await api().chooseSpace(server.id);
        api().toast('Server settings saved');
        await settings(answer?.space || server);
      });
    });
    const invitesButton = button('Manage invite links');
    invitesButton.addEventListener('click', () => invites(server));
    const membersButton = button('View members');
    membersButton.addEventListener('click', () => members(server));
    const more = el('div', 'server-more');
    more.append(invitesButton, membersButton);
    content.append(form, more);
    return undefined;
  }

  function settings(server, legacy = false) {
    if (!legacy && window.VelmoServerAdmin) return window.VelmoServerAdmin.open(server);
    return settingsModal(server);
  }

  async function members(server) {
    const answer = await loadForDialog(`${spacePath(server)}/members`);
    if (!answer) return;
    const content = serverModal('Server members');
    const list = el('div', 'server-member-list');
    for (const member of Array.isArray(answer?.members) ? answer.members : []) {
      const row = el('div', 'velmo-styled-member-row');
      const avatar = userText('span', 'velmo-styled-member-avatar', tileLetters(member.display_name || '?'));
      const copy = el('div', 'server-member-copy');
      const name = userText('strong', null, member.display_name);
      const line = el('span', 'server-hint');
      line.append(withUserText`@${member.handle} · ${member.role}`);
      copy.append(name, line);
      row.append(avatar, copy);
      // By id: the identity layer then shows the picture itself.
      bindIdentity(avatar, member.id, 'avatar');
      bindIdentity(name, member.id, 'name');
      list.append(row);
    }
    content.append(list, backButton(server));
  }

  function inviteRow(server, invite) {
    const row = el('div', 'server-invite-row');
    const link = el('input', 'live-input velmo-user-text');
    link.readOnly = true;
    link.value = linkFor(invite.code);
    link.setAttribute('aria-label', 'Invite link');
    const note = el('span', 'server-hint', invite.revoked ? 'Revoked' : `Expires ${localTime(invite.expires_at)}`);
    row.append(link, note);
    if (inviteActive(invite, nowSeconds())) {
      const copy = button('Copy');
      copy.addEventListener('click', async () => {
        try {
          await navigator.clipboard.writeText(link.value);
          api().toast('Invite copied');
        } catch {
          link.select();
          showError('Select and copy the invite link');
        }
      });
      const revoke = button('Revoke');
      revoke.addEventListener('click', () => busy(revoke, async () => {
        await api().request(`${spacePath(server)}/invites/${invite.code}`, 'DELETE');
        await invites(server);
      }));
      row.append(copy, revoke);
    }
    return row;
  }

  async function invites(server) {
    const answer = await loadForDialog(`${spacePath(server)}/invites`);
    if (!answer) return;
    const content = serverModal('Invite links');
    const expiry = expirySelect('live-select');
    expiry.setAttribute('aria-label', 'Invite expiry');
    const generate = button('Generate invite', 'button primary');
    generate.addEventListener('click', () => busy(generate, async () => {
      await api().request(`${spacePath(server)}/invites`, 'POST', { hours: Number(expiry.value) });
      await invites(server);
    }));
    const bar = el('div', 'server-invite-bar');
    bar.append(expiry, generate);
    const list = el('div', 'server-invite-list');
    for (const invite of Array.isArray(answer?.invites) ? answer.invites : []) list.append(inviteRow(server, invite));
    content.append(bar, list, backButton(server));
  }

  return { settings, overview: (server) => settings(server, true), invites, members };
}
