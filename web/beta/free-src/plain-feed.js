// The core's own feed, drawn when the chat tools are not loaded: one row per
// message with the sender's picture, name, time and text, and Edit/Delete
// where the viewer may use them. All message text goes in as text.
import { el, userText } from './dom.js';
import { bindIdentity } from './hooks.js';
import { photoElement } from './media.js';
import { time } from './text.js';

function emptyThread(title, text, withBrand) {
  const box = el('div', 'empty-thread');
  if (withBrand) {
    const brand = el('div', 'brand-mark', 'V');
    brand.setAttribute('aria-hidden', 'true');
    box.append(brand);
  }
  box.append(el('h2', null, title), el('p', null, text));
  return box;
}

function actionButton(label, onClick) {
  const button = el('button', 'icon-btn', label);
  button.type = 'button';
  button.addEventListener('click', onClick);
  return button;
}

function messageRow(message, me, actions) {
  const openProfile = () => actions.showMemberProfile(message.handle);
  const avatar = photoElement('user', message.sender_id, 'avatar', message.avatar_rev, message.display_name, 'msgavatar');
  bindIdentity(avatar, { id: message.sender_id, avatar_rev: message.avatar_rev }, 'avatar');
  avatar.addEventListener('click', openProfile);

  const name = userText('strong', null, message.display_name);
  bindIdentity(name, message.sender_id, 'name');
  name.addEventListener('click', openProfile);
  const top = el('div', 'message-top');
  top.append(name, el('span', null, time(message.created_at) + (message.edited_at ? ' · edited' : '')));

  const own = Boolean(me) && message.sender_id === me.id;
  if (own || message.can_delete) {
    const tools = el('div', 'message-actions');
    if (own) tools.append(actionButton('Edit', () => actions.editMessage(message)));
    tools.append(actionButton('Delete', () => actions.deleteMessage(message)));
    top.append(tools);
  }

  const body = el('div', 'msgbody');
  body.append(top, userText('div', 'message-text', message.body));
  const row = el('article', 'message');
  row.append(avatar, body);
  return row;
}

export function drawPlainFeed(holder, { feed, room, me, bottom }, actions) {
  if (!room) {
    holder.replaceChildren(
      emptyThread('Your conversations start here.', 'Create a workspace and invite someone by their Velmo handle.', true),
    );
  } else if (feed.length === 0) {
    holder.replaceChildren(emptyThread('No messages yet.', 'Start the conversation with a message.', false));
  } else {
    const rows = document.createDocumentFragment();
    for (const message of feed) rows.append(messageRow(message, me, actions));
    holder.replaceChildren(rows);
  }
  if (bottom) holder.scrollTop = holder.scrollHeight;
}
