// Server Profile: name, description, tagline, tag, banner and traits, with a
// live preview of the card other members see.
import { el, setUserText, userText } from '../free-src/dom.js';
import { errorLine, report, textField } from '../server-admin-src/forms.js';
import { PALETTES, bannerBackground, cropBanner, deriveProfile } from './banner.js';

const api = () => window.VelmoConnected;

function paintBanner(node, profile) {
  const { image, picture } = bannerBackground(profile);
  node.style.backgroundImage = image;
  node.style.backgroundSize = picture ? 'cover' : '';
  node.style.backgroundPosition = picture ? 'center' : '';
}

const initials = (name) => String(name || '').slice(0, 2).toUpperCase();

export async function drawProfile(ctx) {
  const answer = await ctx.request('/profile');
  if (!ctx.stillOn('profile')) return;
  const source = answer?.profile && typeof answer.profile === 'object' ? answer.profile : {};
  let profile = { ...source, traits: Array.isArray(source.traits) ? [...source.traits] : [] };
  const { data, pane } = ctx;
  const server = data.server;
  const canEdit = ctx.allow('manageServer');

  pane.replaceChildren(el('h1', null, 'Server Profile'),
    el('p', 'sa-intro', 'Personalize your community with banners, tags and traits. Every option is free.'), errorLine());

  const form = el('form', 'sd-profile-form');
  const name = textField('Server name', server.name, { maxLength: 60, required: true });
  const description = textField('Description', server.description, { maxLength: 300 });
  const tagline = textField('Short tagline', profile.tagline, { maxLength: 120 });
  const tag = textField('Server tag (2–4 letters or digits)', profile.serverTag, { maxLength: 4 });
  tag.input.placeholder = 'GAME';

  const swatches = Object.entries(PALETTES).map(([palette, [from, to]]) => {
    const swatch = el('button', 'sd-swatch');
    swatch.type = 'button';
    swatch.title = palette;
    swatch.setAttribute('aria-label', `Set banner color ${palette}`);
    swatch.style.backgroundImage = `linear-gradient(135deg, ${from}, ${to})`;
    swatch.addEventListener('click', () => {
      profile = { ...profile, bannerColor: palette, bannerData: '' };
      update();
    });
    return { palette, swatch };
  });
  const fileLabel = el('label', 'sa-field');
  const file = el('input');
  file.type = 'file';
  file.accept = 'image/png,image/jpeg,image/webp';
  file.setAttribute('aria-label', 'Upload a custom server banner');
  fileLabel.append(el('span', null, 'Custom artwork'), file);
  const removeArt = el('button', 'button', 'Remove artwork');
  removeArt.type = 'button';
  removeArt.addEventListener('click', () => {
    profile = { ...profile, bannerColor: 'ivory', bannerData: '' };
    update();
  });
  const bannerSection = el('section', 'sa-section');
  const swatchGrid = el('div', 'sd-swatches');
  swatchGrid.append(...swatches.map((s) => s.swatch));
  bannerSection.append(el('h2', null, 'Banner'), el('p', 'sa-hint', 'Select a palette or upload custom artwork. Ideal aspect ratio: 4:1.'),
    swatchGrid, fileLabel, removeArt);

  const placeholders = ['Gaming', 'Friends', 'Optional', 'Optional', 'Optional'];
  const traitFields = placeholders.map((placeholder, i) => {
    const field = textField(`Trait ${i + 1}`, profile.traits[i] ?? '', { maxLength: 24 });
    field.input.placeholder = placeholder;
    return field;
  });
  const traitSection = el('section', 'sa-section');
  const traitGrid = el('div', 'sd-traits');
  traitGrid.append(...traitFields.map((f) => f.label));
  traitSection.append(el('h2', null, 'Server traits'), el('p', 'sa-hint', 'Up to five topics describe what your community is about.'), traitGrid);

  const save = el('button', 'button primary', 'Save Server Profile');
  save.type = 'submit';
  const footer = el('div', 'sd-footer');
  footer.append(save, el('span', 'sa-hint', 'Changes are shared with other server members.'));
  form.append(name.label, description.label, tagline.label, tag.label, bannerSection, traitSection, footer);

  // The preview column.
  const banner = el('div', 'sd-card-banner');
  const icon = el('div', 'sd-card-icon');
  if (server.icon_data) {
    const img = el('img');
    img.src = server.icon_data;
    img.alt = '';
    icon.append(img);
  } else {
    icon.append(userText('span', null, initials(server.name)));
  }
  const cardName = userText('strong', 'sd-card-name', '');
  const cardSub = userText('span', 'sd-card-sub', '');
  const count = el('span', 'sd-card-count', `${Array.isArray(data.members) ? data.members.length : 0} members · Velmo`);
  const badges = el('div', 'sd-badges');
  const card = el('div', 'sd-card');
  const body = el('div', 'sd-card-body');
  body.append(cardName, cardSub, count, badges);
  card.append(banner, icon, body);
  const editIcon = el('button', 'button', 'Edit server icon');
  editIcon.type = 'button';
  editIcon.addEventListener('click', () => window.VelmoServers?.overview?.(server));
  const preview = el('aside', 'sd-preview');
  preview.append(el('div', 'sd-preview-label', 'LIVE SERVER PREVIEW'), card, editIcon,
    el('p', 'sa-hint', 'Your banner and traits are stored with the server, not just on your device.'));

  const layout = el('div', 'sd-profile');
  layout.append(form, preview);
  pane.append(layout);

  function derive() {
    tag.input.value = tag.input.value.toUpperCase();
    profile = deriveProfile(profile, { tagline: tagline.input.value, tag: tag.input.value, traits: traitFields.map((f) => f.input.value) });
  }

  function update() {
    derive();
    paintBanner(banner, profile);
    for (const { palette, swatch } of swatches) swatch.setAttribute('aria-pressed', String(profile.bannerColor === palette));
    setUserText(cardName, name.input.value || server.name);
    setUserText(cardSub, profile.tagline || description.input.value || 'Community server');
    badges.replaceChildren(...[profile.serverTag, ...profile.traits].filter(Boolean).map((text, i) => userText('span', i === 0 && profile.serverTag ? 'sd-tag' : 'sd-trait', text)));
  }

  form.addEventListener('input', update);
  file.addEventListener('change', async () => {
    const chosen = file.files?.[0];
    if (!chosen) return;
    file.disabled = true;
    try {
      profile = { ...profile, bannerData: await cropBanner(chosen), bannerColor: 'custom' };
      update();
    } catch (error) {
      report(error);
    } finally {
      file.value = '';
      file.disabled = !canEdit;
    }
  });
  form.addEventListener('submit', async (event) => {
    event.preventDefault();
    if (!canEdit) return;
    save.disabled = true;
    document.getElementById('saError').textContent = '';
    try {
      derive();
      await ctx.request('/profile', 'PATCH', profile);
      await ctx.change('', 'PATCH', { name: name.input.value, description: description.input.value, defaultNotifications: server.default_notifications || 'all' });
      api().toast('Server profile saved');
    } catch (error) {
      report(error);
      if (save.isConnected) save.disabled = false;
    }
  });

  if (!canEdit) {
    for (const node of [name.input, description.input, tagline.input, tag.input, file, removeArt, save, ...swatches.map((s) => s.swatch), ...traitFields.map((f) => f.input)]) node.disabled = true;
  }
  update();
}
