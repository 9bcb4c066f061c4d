// Members (roles, kick and ban per member), Bans, Audit Log and Delete Server.
import { el, userText, withUserText } from '../free-src/dom.js';
import { localTime } from '../servers-src/page-address.js';
import { auditDetails, auditTitle, handleMatches, isManageable, roleNamesOf } from './permission-rules.js';
import { actionButton, confirmAction, editorView, onPress, row, submitButton, textField } from './forms.js';
import { memberEditor } from './roles-tab.js';
import { pathId } from '../free-src/request.js';

const api = () => window.VelmoConnected;

function moderate(ctx, member, kind) {
  const ban = kind === 'ban';
  const form = editorView(ctx.pane, '', ban ? 'A ban blocks rejoining until it is removed. Existing messages stay in the server.'
    : 'A kick removes membership. An invite can be used to rejoin.', () => ctx.render('members'));
  ctx.pane.querySelector('h1').append(ban ? withUserText`Ban ${member.display_name}` : withUserText`Kick ${member.display_name}`);
  const reason = textField('Reason (optional)', '', { maxLength: 300 });
  const typed = textField('', '', { maxLength: 30 });
  typed.label.firstChild.append(withUserText`Type @${member.handle} to confirm`);
  form.append(reason.label, typed.label);
  submitButton(form, ban ? 'Ban member' : 'Kick member', async () => {
    if (!handleMatches(typed.input.value, member.handle)) throw new Error('Username does not match');
    if (ban) await ctx.change('/bans', 'POST', { userId: member.id, reason: reason.input.value });
    else await ctx.change(`/members/${pathId(member.id)}`, 'DELETE', { reason: reason.input.value });
  });
}

export function drawMembers(ctx) {
  const { data, pane } = ctx;
  const me = api().getState().me?.id ?? null;
  for (const member of data.members) {
    const names = roleNamesOf(member, data.roles);
    const buttons = [];
    if (isManageable(member, data.actor, data.roles, me)) {
      if (ctx.allow('manageRoles')) buttons.push(onPress(actionButton('Roles', 'button sa-small'), () => memberEditor(ctx, member)));
      if (ctx.allow('kick')) buttons.push(onPress(actionButton('Kick', 'button sa-small'), () => moderate(ctx, member, 'kick')));
      if (ctx.allow('ban')) buttons.push(onPress(actionButton('Ban', 'button sa-small'), () => moderate(ctx, member, 'ban')));
    }
    const title = userText('span', null, member.display_name);
    window.VelmoIdentity?.bind?.(title, member.id, 'name');
    const subline = withUserText`@${member.handle} · ${member.role}`;
    names.forEach((name, at) => subline.append(at ? ', ' : ' · ', userText('span', null, name)));
    pane.append(row(title, subline, buttons));
  }
}

export async function drawBans(ctx) {
  const answer = await ctx.request('/bans');
  if (!ctx.stillOn('bans')) return;
  const bans = Array.isArray(answer?.bans) ? answer.bans : [];
  if (!bans.length) ctx.pane.append(el('p', 'sa-hint', 'No banned members.'));
  for (const ban of bans) {
    const unban = onPress(actionButton('Unban', 'button sa-small'), () => confirmAction(ctx.pane, {
      title: 'Unban member',
      description: 'They can use an invite to rejoin.',
      expected: ban.handle,
      cancel: () => ctx.render('bans'),
      action: () => ctx.change(`/bans/${pathId(ban.user_id)}`, 'DELETE', {}),
    }));
    const subline = ban.reason ? withUserText`@${ban.handle} · ${ban.reason}` : withUserText`@${ban.handle} · No reason recorded`;
    ctx.pane.append(row(ban.display_name, subline, [unban]));
  }
}

export async function drawAudit(ctx) {
  const answer = await ctx.request('/audit');
  if (!ctx.stillOn('audit')) return;
  const events = Array.isArray(answer?.events) ? answer.events : [];
  if (!events.length) ctx.pane.append(el('p', 'sa-hint', 'No administration events recorded yet.'));
  for (const event of events) {
    const details = auditDetails(event.details);
    const named = typeof details.name === 'string' && details.name ? details.name : event.target_id;
    ctx.pane.append(
      row(auditTitle(event.action), withUserText`${event.actor_name} · ${localTime(event.created_at)} · ${named}`),
      userText('pre', 'sa-audit-details', JSON.stringify(details, null, 2)),
    );
  }
}

export function drawDanger(ctx) {
  const server = ctx.data.server;
  ctx.pane.append(el('div', 'sa-danger-note', 'Server deletion cannot be undone. Your personal account, friends and other servers are kept.'));
  const button = actionButton('', 'button sa-danger');
  button.append(withUserText`Delete ${server.name}`);
  ctx.pane.append(onPress(button, () => confirmAction(ctx.pane, {
    title: 'Delete this server',
    description: 'All server channels, messages, attachments, roles and invites will be permanently deleted.',
    expected: server.name,
    cancel: () => ctx.render('danger'),
    action: async (typed) => {
      await ctx.request('', 'DELETE', { confirm: typed });
      window.VelmoServerAdmin.close();
      try {
        await api().goHome();
        await api().refreshNavigation();
        api().toast('Server deleted');
      } catch (error) {
        api().toast(error?.message || 'Request failed');
      }
    },
  })));
}
