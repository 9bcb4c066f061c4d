// Channels & Categories: categories with their order, then each section's
// text channels and voice rooms with order, editors and typed deletes.
import { el, withUserText } from '../free-src/dom.js';
import { layoutSections, movedIds } from './console-rules.js';
import { permissionEditor } from './roles-tab.js';
import { actionButton, confirmAction, editorView, onPress, row, selectField, submitButton, textField } from './forms.js';
import { pathId } from '../free-src/request.js';

const KINDS = {
  channels: { list: 'channels', path: '/channels', orderKind: 'channels', maxName: 36, createTitle: 'Create text channel' },
  voice: { list: 'voice', path: '/voice-rooms', orderKind: 'voice', maxName: 48, createTitle: 'Create voice channel' },
};

export function drawChannels(ctx) {
  const { data, pane } = ctx;
  const back = () => ctx.render('channels');

  // Moves one place; sends the whole list of that kind, or nothing at an end.
  async function move(kind, collection, entry, direction, siblings) {
    const ids = movedIds(collection, entry, direction, siblings);
    if (ids) await ctx.change('/order', 'PATCH', { kind, ids });
  }

  function categoryEditor(category) {
    const form = editorView(pane, category ? 'Rename category' : 'Create category', 'Categories organize channels without changing their access.', back);
    const name = textField('Category name', category?.name, { maxLength: 60, required: true });
    form.append(name.label);
    submitButton(form, category ? 'Save category' : 'Create category', () => (category
      ? ctx.change(`/categories/${pathId(category.id)}`, 'PATCH', { name: name.input.value })
      : ctx.change('/categories', 'POST', { name: name.input.value })));
    name.input.focus();
  }

  function channelEditor(kindKey, entry) {
    const kind = KINDS[kindKey];
    const form = editorView(pane, entry ? 'Edit channel' : kind.createTitle, 'Choose its name, category and topic.', back);
    const name = textField('Channel name', entry?.name, { maxLength: kind.maxName, required: true });
    const category = selectField('Category', [['', 'Uncategorized'], ...data.categories.map((c) => [c.id, c.name, true])], entry?.category_id || '');
    form.append(name.label, category.label);
    const topic = kindKey === 'channels' ? textField('Topic', entry?.topic, { maxLength: 240 }) : null;
    if (topic) form.append(topic.label);
    submitButton(form, entry ? 'Save channel' : 'Create channel', () => {
      const body = { name: name.input.value, categoryId: category.select.value || null };
      if (topic) body.topic = topic.input.value;
      return entry
        ? ctx.change(`${kind.path}/${pathId(entry.id)}`, 'PATCH', body)
        : ctx.change(kind.path, 'POST', body);
    });
    name.input.focus();
  }

  function askDelete(title, description, name, route) {
    confirmAction(pane, { title, description, expected: name, cancel: back, action: (typed) => ctx.change(route, 'DELETE', { confirm: typed }) });
  }

  function categoryRow(category, index) {
    const up = onPress(actionButton('↑', 'button sa-small'), () => move('categories', data.categories, category, -1));
    const down = onPress(actionButton('↓', 'button sa-small'), () => move('categories', data.categories, category, 1));
    up.setAttribute('aria-label', `Move ${category.name} up`);
    down.setAttribute('aria-label', `Move ${category.name} down`);
    const rename = onPress(actionButton('Rename', 'button sa-small'), () => categoryEditor(category));
    const remove = onPress(actionButton('Delete', 'button sa-small'), () => askDelete('Delete category',
      'Channels move to Uncategorized and keep their messages.', category.name, `/categories/${pathId(category.id)}`));
    const node = row(category.name, 'Category', [up, down, rename, remove]);
    node.dataset.index = String(index);
    return node;
  }

  function entryRow(kindKey, entry, siblings) {
    const kind = KINDS[kindKey];
    const at = siblings.indexOf(entry);
    const up = onPress(actionButton('↑', 'button sa-small'), () => move(kind.orderKind, data[kind.list], entry, -1, siblings));
    const down = onPress(actionButton('↓', 'button sa-small'), () => move(kind.orderKind, data[kind.list], entry, 1, siblings));
    up.setAttribute('aria-label', `Move ${entry.name} up`);
    down.setAttribute('aria-label', `Move ${entry.name} down`);
    up.disabled = at === 0;
    down.disabled = at === siblings.length - 1;
    const edit = onPress(actionButton('Edit', 'button sa-small'), () => channelEditor(kindKey, entry));
    const remove = onPress(actionButton('Delete', 'button sa-small'), () => askDelete('Delete channel',
      'This permanently removes this channel and its message history.', entry.name, `${kind.path}/${pathId(entry.id)}`));
    const rights = onPress(actionButton('Permissions', 'button sa-small'), () => permissionEditor(ctx, kindKey, entry));
    const title = kindKey === 'channels' ? withUserText`# ${entry.name}` : withUserText`Voice · ${entry.name}`;
    return row(title, kindKey === 'channels' ? entry.topic : '', [up, down, edit, rights, remove]);
  }

  const toolbar = el('div', 'sa-toolbar');
  toolbar.append(
    onPress(actionButton('New category'), () => categoryEditor(null)),
    onPress(actionButton('New text channel'), () => channelEditor('channels', null)),
    onPress(actionButton('New voice channel'), () => channelEditor('voice', null)),
  );
  const categories = el('section', 'sa-section');
  categories.append(el('h2', null, 'Categories'), ...data.categories.map(categoryRow));
  pane.append(toolbar, categories);

  for (const section of layoutSections(data)) {
    const block = el('section', 'sa-section');
    block.dataset.section = section.id;
    const heading = el('h2', 'velmo-user-text', section.name);
    block.append(heading,
      ...section.channels.map((entry) => entryRow('channels', entry, section.channels)),
      ...section.voice.map((entry) => entryRow('voice', entry, section.voice)));
    pane.append(block);
  }
}
