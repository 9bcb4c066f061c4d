// General Settings: the server card, the name, description and notification
// form, and the way to the icon dialog. The icon is left as it is here.
import { el, userText } from '../free-src/dom.js';
import { actionButton, selectField, submitButton, textField } from './forms.js';

export function drawOverview(ctx) {
  const server = ctx.data.server;
  const card = el('div', 'sa-server');
  if (server.icon_data) {
    const icon = el('img', 'sa-server-icon');
    icon.src = server.icon_data;
    icon.alt = 'Server icon';
    card.append(icon);
  }
  card.append(userText('strong', null, server.name));
  ctx.pane.append(card);

  if (!ctx.allow('manageServer')) {
    ctx.pane.append(el('p', 'sa-hint', 'Your role can manage other areas of this server, but cannot edit its overview.'));
    return;
  }
  const form = el('form', 'sa-editor');
  const name = textField('Server name', server.name, { maxLength: 60, required: true });
  const description = textField('Description', server.description, { maxLength: 300 });
  const notifications = selectField('Default notifications', [['all', 'All messages'], ['mentions', 'Mentions only']],
    server.default_notifications === 'mentions' ? 'mentions' : 'all');
  form.append(name.label, description.label, notifications.label);
  submitButton(form, 'Save changes', async () => {
    await ctx.change('', 'PATCH', { name: name.input.value, description: description.input.value, defaultNotifications: notifications.select.value });
    window.VelmoConnected.toast('Server updated');
  });
  const iconButton = actionButton('Change server icon');
  iconButton.addEventListener('click', () => window.VelmoServers.overview(ctx.data.server));
  ctx.pane.append(form, iconButton);
}
