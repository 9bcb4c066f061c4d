// Invites: make a link for 1 hour, 24 hours or 7 days, copy it, revoke it.
// Rows show the state and expiry only, never the code.
import { el } from '../free-src/dom.js';
import { inviteActive } from '../servers-src/invite-link.js';
import { expirySelect } from '../servers-src/invite-expiry.js';
import { linkFor, localTime, nowSeconds } from '../servers-src/page-address.js';
import { actionButton, onPress, report, row } from './forms.js';
import { pathId } from '../free-src/request.js';

function stateOf(invite) {
  if (invite.revoked) return 'Revoked';
  return inviteActive(invite, nowSeconds()) ? 'Active invite' : 'Expired';
}

export async function drawInvites(ctx) {
  const answer = await ctx.request('/invites');
  if (!ctx.stillOn('invites')) return;
  const label = el('label', 'sa-field');
  const expiry = expirySelect('live-select');
  label.append(el('span', null, 'Expires after'), expiry);
  const generate = onPress(actionButton('Generate invite', 'button primary'), async () => {
    await ctx.request('/invites', 'POST', { hours: Number(expiry.value) });
    await ctx.render('invites');
  });
  const bar = el('div', 'sa-toolbar');
  bar.append(label, generate);
  ctx.pane.append(bar);

  for (const invite of Array.isArray(answer?.invites) ? answer.invites : []) {
    const buttons = [];
    if (inviteActive(invite, nowSeconds())) {
      buttons.push(actionButton('Copy link', 'button sa-small'));
      buttons[0].addEventListener('click', async () => {
        try {
          await navigator.clipboard.writeText(linkFor(invite.code));
          window.VelmoConnected.toast('Invite copied');
        } catch (error) {
          report(error);
        }
      });
      buttons.push(onPress(actionButton('Revoke', 'button sa-small'), async () => {
        await ctx.request(`/invites/${pathId(invite.code)}`, 'DELETE');
        await ctx.render('invites');
      }));
    }
    ctx.pane.append(row(el('span', null, stateOf(invite)), `Expires ${localTime(invite.expires_at)}`, buttons));
  }
}
