// Engagement (the server's real counts) and the three directory tabs that
// lead to the console's other tabs.
import { el } from '../free-src/dom.js';
import { actionButton, row } from '../server-admin-src/forms.js';

const INSIGHTS = [
  ['members', 'Members', 'Current members'],
  ['messagesLast7Days', 'Messages', 'Sent in the past seven days'],
  ['activePostersLast7Days', 'Active posters', 'Unique contributors in seven days'],
  ['textChannels', 'Text channels', 'Available channels'],
  ['voiceChannels', 'Voice channels', 'Voice rooms'],
  ['customEmoji', 'Custom emoji', 'Uploaded images'],
];

export async function drawEngagement(ctx) {
  const answer = await ctx.request('/insights');
  if (!ctx.stillOn('engagement')) return;
  const grid = el('div', 'sd-stats');
  for (const [field, name, note] of INSIGHTS) {
    const card = el('div', 'sd-stat');
    card.dataset.stat = field;
    card.append(el('strong', 'sd-stat-value', (Number(answer?.[field]) || 0).toLocaleString()), el('span', 'sd-stat-name', name), el('span', 'sa-hint', note));
    grid.append(card);
  }
  ctx.pane.append(grid, el('p', 'sa-hint', 'These are actual server counts. Online activity and listening minutes are not currently tracked.'));
}

// [title, description, target tab, permission key needed]
export const DIRECTORIES = {
  access: ['Access & Permissions', 'Set up server roles, member privileges, and channel access.', [
    ['Roles & Permissions', 'Manage role hierarchy and capabilities.', 'roles', 'manageRoles'],
    ['Channel Permissions', 'Set role-level view, send and connect rules.', 'channels', 'manageChannels'],
    ['Invites', 'Create time-limited invite links and revoke them.', 'invites', 'manageInvites'],
  ]],
  safety: ['Safety & Moderation', 'Use Velmo\'s moderation and accountability controls.', [
    ['Bans', 'Ban or unban people who should not enter the server.', 'bans', 'ban'],
    ['Audit log', 'See recorded administration actions.', 'audit', 'viewAudit'],
    ['Members', 'View and moderate server members.', 'members', null],
  ]],
  integrations: ['Integrations', 'Current capabilities and planned extensions.', [
    ['Voice & Screen Sharing', 'WebRTC calling with Velmo\'s TURN service.', null, null],
    ['Third-party Bots', 'Not yet supported. No external apps have server access.', null, null],
    ['Webhooks', 'Not yet available; no webhook endpoints are active.', null, null],
  ]],
};

export function drawDirectory(key, ctx) {
  const [title, description, entries] = DIRECTORIES[key];
  const section = el('section', 'sa-section');
  section.append(el('h2', null, title), el('p', 'sa-hint', description));
  for (const [name, note, target, need] of entries) {
    let control = [];
    if (target && (need === null || ctx.allow(need))) {
      const open = actionButton('Open', 'button sa-small');
      open.addEventListener('click', () => ctx.render(target));
      control = [open];
    } else if (target) {
      control = [el('span', 'sa-hint', 'Permission required')];
    }
    section.append(row(el('span', null, name), note, control));
  }
  ctx.pane.append(section);
}
