// The three-step creation wizard: starting point, audience, then name and
// icon. One wizard state lives from opening to closing the modal; its
// creationKey makes every retry of that opening create one server only.
import { el, userText, withUserText } from '../free-src/dom.js';
import { api, busy, button, clearError, loadForDialog, serverModal, showError } from './frame.js';
import { guideFor, iconElement, templateCounts, templateGroups } from './guides.js';
import { fillIconTile, imageInput } from './icon-picker.js';

const AUDIENCES = [
  { value: 'friends', label: 'For me and my friends', description: 'Your everyday place for close friends, game nights and small groups.', icon: 'people' },
  { value: 'community', label: 'For a club or community', description: 'A home for members, shared interests, announcements and events.', icon: 'globe' },
];
const CREATED_BUT_UNLOADED = 'Server created. Reopen Velmo to load it, or retry safely.';

// Catalogue of the last opening, in the answer's key order.
let catalogue = {};

const labelOf = (key) => String(catalogue[key]?.label ?? key);

export function newWizardState() {
  return { template: 'custom', audience: 'skip', name: '', icon: '', creationKey: crypto.randomUUID() };
}

function iconTile(name) {
  const tile = el('span', 'server-guide-icon');
  tile.append(iconElement(name));
  return tile;
}

function chip(content) {
  const node = el('span', 'server-chip');
  node.append(content);
  return node;
}

function intro(content, heading, text) {
  content.append(el('h3', 'server-heading', heading), el('p', 'server-intro', text));
}

function optionButton(key, join) {
  const guide = guideFor(key);
  const counts = templateCounts(catalogue[key]);
  const option = button('', 'server-option');
  if (key === 'custom') option.classList.add('server-option-featured');
  option.dataset.template = key;
  option.setAttribute('aria-label', `${labelOf(key)}, ${guide.description}`);
  const arrow = el('span', 'server-option-arrow', '→');
  arrow.setAttribute('aria-hidden', 'true');
  option.append(
    iconTile(guide.icon),
    userText('strong', 'server-option-label', labelOf(key)),
    el('span', 'server-option-description', guide.description),
    el('span', 'server-option-counts', `${counts.text} text · ${counts.voice} voice`),
    arrow,
  );
  option.addEventListener('click', join);
  return option;
}

export function createWizard({ openJoin }) {
  function stepOne(wizard) {
    const content = serverModal('Create your server', { step: 1, caption: 'STEP 1 OF 3 · STARTING POINT' });
    intro(content, 'Choose how to begin', 'Pick a ready-made layout or start with the basics. You can change your channels later.');
    const grid = el('div', 'server-options');
    for (const key of Object.keys(catalogue)) {
      grid.append(optionButton(key, () => {
        wizard.template = key;
        stepTwo(wizard);
      }));
    }
    const join = button('Join an Existing Server', 'button server-join-existing');
    join.addEventListener('click', () => openJoin(wizard));
    const footer = el('div', 'server-join-row');
    footer.append(el('span', 'server-hint', 'Already have an invite?'), join);
    content.append(grid, footer);
  }

  function stepTwo(wizard) {
    const content = serverModal('Who is this server for?', { step: 2, caption: 'STEP 2 OF 3 · SERVER TYPE' });
    intro(content, 'Who will be joining you?', 'This helps set up default notifications. Your server is invite-only either way.');
    const chip = el('p', 'server-template-chip');
    const chipText = el('span');
    chipText.append(withUserText`Template: ${labelOf(wizard.template)}`);
    chip.append(iconTile(guideFor(wizard.template).icon), chipText);
    const choices = el('div', 'server-audiences');
    for (const audience of AUDIENCES) {
      const option = button('', 'server-audience-option');
      option.dataset.audience = audience.value;
      option.dataset.description = audience.description;
      const described = el('span', 'server-audience-description', audience.description);
      described.id = `serverAudience-${audience.value}`;
      option.setAttribute('aria-describedby', described.id);
      option.append(iconTile(audience.icon), el('strong', null, audience.label), described);
      option.addEventListener('click', () => {
        wizard.audience = audience.value;
        stepThree(wizard);
      });
      choices.append(option);
    }
    const note = el('p', 'server-hint', 'You can invite members once the server is ready. Templates do not make your server publicly discoverable.');
    const back = button('← Back');
    back.addEventListener('click', () => stepOne(wizard));
    const skip = button('Skip this question');
    skip.addEventListener('click', () => {
      wizard.audience = 'skip';
      stepThree(wizard);
    });
    const actions = el('div', 'live-form-actions');
    actions.append(back, skip);
    content.append(chip, choices, note, actions);
  }

  function preview(wizard, nameInput) {
    const card = el('div', 'server-preview');
    const draw = () => {
      const tile = el('span', 'server-preview-tile');
      fillIconTile(tile, wizard.icon, nameInput.value);
      card.replaceChildren(
        tile,
        userText('strong', 'server-preview-name', nameInput.value.trim() || 'Your server'),
        userText('span', 'server-preview-template', labelOf(wizard.template)),
      );
    };
    draw();
    return { card, draw };
  }

  function channelPreview(wizard) {
    const counts = templateCounts(catalogue[wizard.template]);
    const box = el('section', 'server-channel-preview');
    box.append(el('h4', null, 'Included channels'), el('p', 'server-hint', `${counts.text + counts.voice} ready to use`));
    const groups = el('div', 'server-preview-groups');
    for (const group of templateGroups(catalogue[wizard.template])) {
      const card = el('div', 'server-preview-group');
      card.append(userText('strong', null, group.category));
      const chips = el('div', 'server-chips');
      for (const name of group.text) chips.append(chip(withUserText`# ${name}`));
      for (const name of group.voice) chips.append(chip(withUserText`◉ ${name}`));
      card.append(chips);
      groups.append(card);
    }
    box.append(groups);
    return box;
  }

  async function create(wizard, form, nameInput, buttons, submit) {
    wizard.name = nameInput.value.trim();
    if (wizard.name.length < 2) {
      showError('Enter a server name with at least 2 characters');
      return;
    }
    submit.textContent = 'Creating…';
    clearError();
    await busy(buttons, async () => {
      try {
        const answer = await api().request('/v1/spaces', 'POST', wizard);
        wizard.created = answer?.space?.id;
        await api().refreshNavigation();
        api().closeModal();
        await api().chooseSpace(wizard.created);
        api().toast('Your server is ready');
      } catch (error) {
        throw wizard.created ? new Error(CREATED_BUT_UNLOADED) : error;
      }
    });
    if (form.isConnected) submit.textContent = 'Create server';
  }

  function stepThree(wizard) {
    const content = serverModal('Customize your server', { step: 3, caption: 'STEP 3 OF 3 · MAKE IT YOURS' });
    intro(content, 'Give your server an identity', 'Choose a name and optional image. Everything can be adjusted later.');
    const form = el('form', 'server-create-form');
    form.id = 'serverCreateForm';
    form.noValidate = false;

    const namePanel = el('div', 'server-name-panel');
    const nameLabel = el('label', 'form-label', 'Server name');
    nameLabel.htmlFor = 'serverName';
    const nameInput = el('input', 'live-input');
    nameInput.id = 'serverName';
    nameInput.maxLength = 60;
    nameInput.minLength = 2;
    nameInput.required = true;
    nameInput.placeholder = 'e.g. Friday Night Crew';
    nameInput.autocomplete = 'off';
    nameInput.value = wizard.name;
    namePanel.append(nameLabel, nameInput, el('p', 'server-hint', 'Between 2 and 60 characters.'));

    const { card, draw } = preview(wizard, nameInput);
    nameInput.addEventListener('input', () => {
      wizard.name = nameInput.value;
      draw();
    });
    const iconPanel = el('div', 'server-icon-panel');
    iconPanel.append(card, imageInput(wizard, draw));
    const panels = el('div', 'server-identity');
    panels.append(namePanel, iconPanel);

    const back = button('Back');
    const submit = button('Create server', 'button primary', 'submit');
    back.addEventListener('click', () => {
      wizard.name = nameInput.value;
      stepTwo(wizard);
    });
    const actions = el('div', 'live-form-actions');
    actions.append(back, submit);
    form.append(panels, channelPreview(wizard), actions);
    // The name rule is checked here, so that "only spaces" gets its own text.
    form.noValidate = true;
    form.addEventListener('submit', (event) => {
      event.preventDefault();
      create(wizard, form, nameInput, [back, submit], submit);
    });
    content.append(form);
  }

  // Opened from no dialog (the create button, Home) or from the join dialog;
  // a late catalogue opens nothing once that has changed or the user signed out.
  async function open() {
    const answer = await loadForDialog('/v1/server-templates', (error) => api().toast(error?.message || 'Request failed'));
    if (!answer) return;
    catalogue = answer?.templates && typeof answer.templates === 'object' ? answer.templates : {};
    stepOne(newWizardState());
  }

  return { open, stepOne };
}
