// Custom Emoji: the server's emoji with their sizes; the owner and
// administrators also delete and upload them.
import { el, withUserText } from '../free-src/dom.js';
import { onPress, report, row } from '../server-admin-src/forms.js';
import { pathId } from '../free-src/request.js';

const api = () => window.VelmoConnected;
export const EMOJI_NAME = /^[a-z0-9_]{2,32}$/;
export const EMOJI_MAX_BYTES = 32768;
export const EMOJI_LIMIT = 24;

export const kibText = (bytes) => `${Math.round(Number(bytes || 0) / 1024)} KiB`;

const readDataUrl = (file) => new Promise((resolve, reject) => {
  const reader = new FileReader();
  reader.onload = () => resolve(String(reader.result));
  reader.onerror = () => reject(new Error('Can\'t read emoji'));
  reader.readAsDataURL(file);
});

export async function drawEmoji(ctx) {
  const serverId = ctx.data.server.id;
  const answer = await api().request(`/v1/custom-emojis?space=${encodeURIComponent(serverId)}`);
  if (!ctx.stillOn('emoji')) return;
  const emoji = Array.isArray(answer?.emoji) ? answer.emoji : [];
  const actor = ctx.data.actor;
  const mayChange = actor?.owner === true || actor?.role === 'admin';
  const section = el('section', 'sa-section');
  section.append(el('h2', null, 'Custom Emoji'), el('p', 'sa-hint', `Manage up to ${EMOJI_LIMIT} server emoji. They are free for all server members.`),
    el('p', 'sd-emoji-count', `${emoji.length}/${EMOJI_LIMIT} emoji used`));
  if (!emoji.length) section.append(el('p', 'sa-hint', 'No custom emoji yet.'));
  for (const item of emoji) {
    const buttons = [];
    if (mayChange) {
      buttons.push(onPress(el('button', 'button sa-small sa-danger', 'Delete'), async () => {
        if (!window.confirm(`Delete :${item.name}:?`)) return;
        await api().request(`/v1/custom-emojis/${pathId(item.id)}`, 'DELETE');
        await ctx.render('emoji');
      }));
      buttons[0].type = 'button';
    }
    section.append(row(withUserText`:${item.name}:`, kibText(item.bytes), buttons));
  }
  ctx.pane.append(section);
  if (!mayChange) {
    ctx.pane.append(el('p', 'sa-hint', 'Owners and administrators can upload new emoji.'));
    return;
  }

  const upload = el('section', 'sa-section');
  const form = el('form', 'sa-editor');
  const nameLabel = el('label', 'sa-field');
  const name = el('input', 'live-input velmo-user-text');
  name.maxLength = 32;
  name.autocomplete = 'off';
  nameLabel.append(el('span', null, 'Shortcode (2–32 lowercase letters, digits or underscores)'), name);
  const fileLabel = el('label', 'sa-field');
  const file = el('input');
  file.type = 'file';
  file.required = true;
  file.accept = 'image/png,image/jpeg,image/webp,image/gif';
  fileLabel.append(el('span', null, 'Emoji picture'), file);
  const submit = el('button', 'button primary', 'Upload Emoji');
  submit.type = 'submit';
  form.append(nameLabel, fileLabel, submit);
  upload.append(el('h2', null, 'Upload emoji'), el('p', 'sa-hint', 'PNG, JPEG, WebP or GIF up to 32 KiB.'), form);
  ctx.pane.append(upload);
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    submit.disabled = true;
    try {
      if (!EMOJI_NAME.test(name.value)) throw new Error('Invalid shortcode');
      const chosen = file.files?.[0];
      if (!chosen || chosen.size > EMOJI_MAX_BYTES) throw new Error('Choose an emoji no larger than 32 KiB');
      const url = await readDataUrl(chosen);
      await api().request('/v1/custom-emojis', 'POST', { space: serverId, name: name.value, mime: chosen.type, data: url.slice(url.indexOf(',') + 1) });
      await ctx.render('emoji');
      api().toast('Emoji added');
    } catch (error) {
      report(error);
      if (submit.isConnected) submit.disabled = false;
    }
  });
}
