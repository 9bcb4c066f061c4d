// Nameplates: the catalogue of illustrated strips drawn behind a person's
// name, the strip element, and the picker dialog in which the user chooses
// one. Publishes window.VelmoNameplates; the nameplate sheet draws the plates
// wherever a name carries one.
(function () {
  'use strict';

  const ASSET_FOLDER = './assets/nameplates/';
  const entry = (id, name, description, asset = null, legacy = false) =>
    Object.freeze({ id, name, description, type: asset ? 'image' : 'none', asset, legacy });

  const CATALOGUE = Object.freeze([
    entry('none', 'None', "Keep your profile's clean, original username row."),
    entry('ember', 'Ember', 'Obsidian, glowing embers and fractured copper.', 'ember.svg'),
    entry('midnight-carbon', 'Midnight Carbon', 'Brushed graphite, carbon weave and polished metal.', 'midnight-carbon.svg'),
    entry('ocean-drift', 'Ocean Drift', 'Deep-water blues and drifting aquatic forms.', 'ocean-drift.svg'),
    entry('sakura-glow', 'Sakura Glow', 'Blossoms and petals across a dusky plum sky.', 'sakura-glow.svg'),
    entry('neon-grid', 'Neon Grid', 'Cyan circuitry and a retro-futurist grid.', 'neon-grid.svg'),
    entry('sunburst', 'Sunburst', 'Warm sunlight, golden rays and amber metal.', 'sunburst.svg'),
    entry('sage', 'Classic Sage', 'Original Velmo green identity plate.', 'ocean-drift.svg', true),
    entry('twilight', 'Classic Twilight', 'Original Velmo dusk identity plate.', 'sakura-glow.svg', true),
  ]);
  const NONE = CATALOGUE[0];
  const USER_TEXT_CLASS = 'velmo-user-text';

  // ---------- Catalogue and strips ----------

  function get(id) {
    return CATALOGUE.find((plate) => plate.id === id) || NONE;
  }

  function asset(plate) {
    return plate && plate.type === 'image' && plate.asset ? ASSET_FOLDER + plate.asset : null;
  }

  function marker(plate) {
    if (plate.id === 'none') return 'Default';
    return plate.legacy ? 'Previous style' : 'Free';
  }

  function el(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined && text !== null) node.textContent = String(text);
    return node;
  }

  function userText(tag, className, text) {
    const node = el(tag, className, text);
    node.classList.add(USER_TEXT_CLASS);
    return node;
  }

  function button(className, text) {
    const node = el('button', className, text);
    node.type = 'button';
    return node;
  }

  // Accepts a catalogue entry or an id; anything unknown is "none".
  function strip(plate, label, compact = false) {
    const known = get(typeof plate === 'string' ? plate : plate?.id);
    const box = el('div', compact ? 'np-art np-art-compact' : 'np-art');
    box.dataset.nameplate = known.id;
    box.append(userText('span', 'np-art-name', label));
    if (known.id !== 'none') {
      const shimmer = el('span', 'np-art-shimmer');
      shimmer.setAttribute('aria-hidden', 'true');
      box.append(shimmer);
    }
    return box;
  }

  // ---------- Picker ----------

  const initialsOf = (name) => Array.from(String(name || '')).slice(0, 2).join('').toUpperCase() || 'U';

  let active = null;

  function header(close) {
    const head = el('header', 'np-header');
    const heading = el('div', 'np-heading');
    heading.append(
      el('p', 'np-kicker', 'PROFILE CUSTOMIZATION'),
      el('h2', null, 'Choose a nameplate'),
      el('p', null, 'Make your username part of the artwork.'),
    );
    const closeButton = button('np-close', '×');
    closeButton.setAttribute('aria-label', 'Close nameplate picker');
    closeButton.addEventListener('click', close);
    head.append(heading, closeButton);
    return { head, closeButton };
  }

  function optionButton(plate, displayName, choose) {
    const option = button('np-option');
    option.dataset.plate = plate.id;
    option.setAttribute('aria-label', `${plate.name} nameplate`);
    const footer = el('span', 'np-option-footer');
    footer.append(el('strong', null, plate.name), el('span', null, marker(plate)));
    option.append(strip(plate, displayName, true), footer);
    option.addEventListener('click', () => choose(plate.id));
    return option;
  }

  function avatar(person, avatarUrl, owned) {
    const box = el('div', 'np-avatar', initialsOf(person?.display_name));
    const show = (address) => {
      const image = el('img');
      image.alt = '';
      image.src = address;
      box.replaceChildren(image);
    };
    if (avatarUrl) {
      show(avatarUrl);
    } else if (person?.id && person.avatar_rev) {
      const core = window.VelmoConnected;
      if (typeof core?.getMediaBlob === 'function') {
        core
          .getMediaBlob(`/v1/media/user/${core.pathId(person.id)}/avatar`)
          .then((address) => {
            if (!address) return;
            owned.push(address);
            if (box.isConnected) show(address);
          })
          .catch(() => {});
      }
    }
    return box;
  }

  function openPicker({ value = 'none', person = null, onApply, avatarUrl } = {}) {
    active?.close();
    for (const stale of document.querySelectorAll('.np-overlay')) stale.remove();

    const initial = get(value).id;
    let selected = initial;
    const displayName = person?.display_name || 'Your name';
    const ownedAddresses = [];
    const previous = document.activeElement;

    const overlay = el('div', 'np-overlay');
    overlay.setAttribute('role', 'presentation');
    const dialog = el('div', 'np-modal');
    dialog.setAttribute('role', 'dialog');
    dialog.setAttribute('aria-modal', 'true');
    dialog.setAttribute('aria-label', 'Choose a profile nameplate');

    let closed = false;
    function close() {
      if (closed) return;
      closed = true;
      overlay.remove();
      document.removeEventListener('keydown', onKey, true);
      for (const address of ownedAddresses) URL.revokeObjectURL(address);
      if (active === handle) active = null;
      if (previous && previous.isConnected && typeof previous.focus === 'function') previous.focus();
    }

    const { head, closeButton } = header(close);

    const gallery = el('section', 'np-gallery');
    const listTitle = el('div', 'np-list-title');
    listTitle.append(el('h3', null, 'Nameplate collection'), el('span', 'np-badge', 'Included free'));
    const options = el('div', 'np-options');
    const choose = (id) => {
      selected = id;
      showSelection();
    };
    options.append(...CATALOGUE.map((plate) => optionButton(plate, displayName, choose)));
    gallery.append(listTitle, el('p', 'np-help', 'Pick a design to preview it on your profile before applying.'), options);

    const previewArea = el('section', 'np-preview-area');
    const previewTitle = el('div', 'np-preview-title');
    previewTitle.append(el('span', null, 'LIVE PREVIEW'), el('strong', null, 'How your name will appear'));
    const card = el('div', 'np-preview-card');
    const skeleton = el('div', 'np-preview-skeleton');
    skeleton.append(el('span', 'np-skeleton-line'), el('span', 'np-skeleton-line'));
    const identity = el('div', 'np-preview-identity');
    const art = el('div', 'np-preview-art');
    identity.append(avatar(person, avatarUrl, ownedAddresses), art);
    card.append(skeleton, identity, userText('div', 'np-preview-handle', `@${person?.handle || 'member'}`));
    const description = el('div', 'np-description');
    const plateName = el('strong', 'np-name');
    const plateText = el('p', 'np-description-text');
    description.append(plateName, plateText);
    previewArea.append(
      previewTitle,
      card,
      description,
      el('p', 'np-usage', 'Your chosen nameplate will also appear in profile cards, DMs, member lists, and messages.'),
    );

    const body = el('div', 'np-body');
    body.append(gallery, previewArea);

    const footer = el('footer', 'np-footer');
    const actions = el('div', 'np-actions');
    const cancel = button('np-button', 'Cancel');
    cancel.addEventListener('click', close);
    const apply = button('np-button primary', 'Apply');
    apply.addEventListener('click', () => {
      const chosen = selected;
      close();
      if (typeof onApply === 'function') onApply(chosen);
    });
    actions.append(cancel, apply);
    footer.append(el('p', 'np-footer-hint', 'All nameplates are free. More artwork can be added later.'), actions);

    dialog.append(head, body, footer);
    overlay.append(dialog);

    function showSelection() {
      for (const option of options.children) {
        const isSelected = option.dataset.plate === selected;
        option.classList.toggle('is-selected', isSelected);
        option.setAttribute('aria-pressed', String(isSelected));
      }
      const plate = get(selected);
      art.replaceChildren(strip(plate, displayName));
      plateName.textContent = plate.name;
      plateText.textContent = plate.description;
      apply.disabled = selected === initial;
      apply.textContent = apply.disabled ? 'Applied' : 'Apply';
    }

    // Only a press that starts and ends on the backdrop itself closes.
    let pressedBackdrop = false;
    overlay.addEventListener('pointerdown', (event) => {
      pressedBackdrop = event.target === overlay;
    });
    overlay.addEventListener('click', (event) => {
      if (pressedBackdrop && event.target === overlay) close();
      pressedBackdrop = false;
    });

    // Capture phase: the picker sees its keys before any dialog beneath it.
    function onKey(event) {
      if (!overlay.isConnected) return;
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopImmediatePropagation();
        close();
      } else if (event.key === 'Tab') {
        const buttons = [...dialog.querySelectorAll('button')].filter((node) => !node.disabled);
        if (buttons.length === 0) return;
        event.preventDefault();
        const at = buttons.indexOf(document.activeElement);
        const next = event.shiftKey ? (at <= 0 ? buttons.length - 1 : at - 1) : (at + 1) % buttons.length;
        buttons[next].focus();
      }
    }

    document.body.append(overlay);
    document.addEventListener('keydown', onKey, true);
    showSelection();
    options.querySelector('.is-selected')?.scrollIntoView({ block: 'nearest' });
    closeButton.focus();

    const handle = { close, getSelected: () => selected };
    active = handle;
    return handle;
  }

  window.VelmoNameplates = { all: CATALOGUE, get, asset, strip, openPicker };
})();
