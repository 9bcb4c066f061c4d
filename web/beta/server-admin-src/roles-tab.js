// Roles & Permissions: the role list, the role editor, a member's roles and
// administrator access, and the override editor of a channel or voice room.
import { el, userText, withUserText } from '../free-src/dom.js';
import {
  hasBit, overrideMasks, overrideState, permissionEntries, positionBounds, roleLocked, roleSubline,
} from './permission-rules.js';
import { actionButton, confirmAction, editorView, onPress, report, row, selectField, submitButton, textField } from './forms.js';
import { pathId } from '../free-src/request.js';

const EVERYONE_NOTE = 'Every member starts with view, send and voice permissions. Channel overrides can restrict these.';
const DEFAULT_COLOR = '#278577';
const rolePath = (role) => `/roles/${pathId(role.id)}`;

// A checkbox row; a disabled box keeps its state and still counts.
function checkBox(text, checked, disabled, userGiven = false) {
  const label = el('label', 'sa-check');
  const input = el('input');
  input.type = 'checkbox';
  input.checked = checked;
  input.disabled = disabled;
  label.append(input, userGiven ? userText('span', null, text) : el('span', null, text));
  return { label, input };
}

function roleEditor(ctx, role) {
  const { data, pane } = ctx;
  const actor = data.actor;
  const form = editorView(pane, role ? 'Edit role' : 'Create role', 'Higher hierarchy numbers outrank lower numbers. You can only grant permissions you hold.', () => ctx.render('roles'));
  const name = textField('Role name', role?.name, { maxLength: 40, required: true });
  const color = el('label', 'sa-field');
  const colorInput = el('input');
  colorInput.type = 'color';
  colorInput.value = role?.color || DEFAULT_COLOR;
  color.append(el('span', null, 'Role color'), colorInput);
  const bounds = positionBounds(Number(actor.rank));
  const position = el('label', 'sa-field');
  const positionInput = el('input', 'live-input');
  positionInput.type = 'number';
  positionInput.min = String(bounds.min);
  positionInput.max = String(bounds.max);
  positionInput.value = String(role ? role.position : bounds.initial);
  position.append(el('span', null, 'Hierarchy position (1–999)'), positionInput);
  const boxes = permissionEntries(data.permissionKeys).map(([, bit, label]) => ({
    bit, ...checkBox(label, hasBit(role?.permissions, bit), !hasBit(actor.bits, bit)),
  }));
  form.append(name.label, color, position, ...boxes.map((box) => box.label));
  submitButton(form, role ? 'Save role' : 'Create role', () => {
    const body = {
      name: name.input.value,
      color: colorInput.value,
      position: Number(positionInput.value),
      permissions: boxes.filter((box) => box.input.checked).reduce((all, box) => all | box.bit, 0),
    };
    return role ? ctx.change(rolePath(role), 'PATCH', body) : ctx.change('/roles', 'POST', body);
  });
  name.input.focus();
}

// Roles of one member, and for the owner the administrator toggle.
export function memberEditor(ctx, member) {
  const { data, pane } = ctx;
  const back = () => ctx.render('members');
  const intro = withUserText`Assign roles to @${member.handle}. Higher roles cannot be changed.`;
  const form = editorView(pane, 'Member roles', '', back);
  pane.querySelector('.sa-intro').replaceChildren(intro);
  const held = new Set(Array.isArray(member.role_ids) ? member.role_ids : []);
  const boxes = data.roles.map((role) => ({ role, ...checkBox(role.name, held.has(role.id), roleLocked(role, data.actor), true) }));
  form.append(...boxes.map((box) => box.label));
  submitButton(form, 'Save assigned roles', () => ctx.change(`/members/${pathId(member.id)}`, 'PATCH', {
    roleIds: boxes.filter((box) => box.input.checked).map((box) => box.role.id),
  }));
  if (data.actor.owner === true) {
    const admin = member.role === 'admin';
    pane.append(onPress(actionButton(admin ? 'Remove administrator access' : 'Make administrator'), () => confirmAction(pane, {
      title: 'Change administrator access',
      description: 'Administrators bypass channel restrictions and can manage this server.',
      expected: member.handle,
      cancel: back,
      action: () => ctx.change(`/members/${pathId(member.id)}`, 'PATCH', { systemRole: admin ? 'member' : 'admin' }),
    })));
  }
}

const OVERRIDE_CHOICES = [['inherit', 'Inherit'], ['allow', 'Allow'], ['deny', 'Deny']];

// Overrides of a text channel ('channels') or voice room ('voice').
export async function permissionEditor(ctx, kind, entry) {
  const { data, pane } = ctx;
  const path = `${kind === 'voice' ? '/voice-rooms' : '/channels'}/${pathId(entry.id)}/permissions`;
  let overrides;
  try {
    overrides = (await ctx.request(path))?.overrides;
  } catch (error) {
    report(error);
    return;
  }
  if (!ctx.stillOn('channels')) return;
  const list = Array.isArray(overrides) ? overrides : [];
  const form = editorView(pane, '', 'Inherited permissions start at @everyone. Role allows override role denies. The owner and administrators always have access.', () => ctx.render('channels'));
  pane.querySelector('h1').append(withUserText`Channel permissions · ${entry.name}`);
  const roleSelect = selectField('Role', [['everyone', '@everyone'], ...data.roles.map((role) => [role.id, role.name, true])], 'everyone');
  const shownKeys = [['view', 'View channel'], kind === 'voice' ? ['connect', 'Connect to voice'] : ['send', 'Send messages & react']];
  const keySelects = shownKeys.map(([key, label]) => ({ bit: Number(data.permissionKeys[key]), ...selectField(label, OVERRIDE_CHOICES, 'inherit') }));
  const current = () => list.find((o) => o.role_id === roleSelect.select.value) || null;
  const show = () => {
    for (const item of keySelects) item.select.value = overrideState(current(), item.bit);
  };
  roleSelect.select.addEventListener('change', show);
  show();
  form.append(roleSelect.label, ...keySelects.map((item) => item.label));
  submitButton(form, 'Save channel permissions', async () => {
    const masks = overrideMasks(current(), keySelects.map((item) => ({ bit: item.bit, state: item.select.value })));
    await ctx.change(path, 'PATCH', { roleId: roleSelect.select.value, ...masks });
  });
}

export function drawRoles(ctx) {
  const { data, pane } = ctx;
  pane.append(onPress(actionButton('Create role', 'button primary'), () => roleEditor(ctx, null)));
  pane.append(row(el('span', null, '@everyone'), EVERYONE_NOTE));
  for (const role of data.roles) {
    const remove = onPress(actionButton('Delete', 'button sa-small'), () => confirmAction(pane, {
      title: 'Delete role',
      description: 'This removes its assignments and channel overrides.',
      expected: role.name,
      cancel: () => ctx.render('roles'),
      action: (typed) => ctx.change(rolePath(role), 'DELETE', { confirm: typed }),
    }));
    const node = row(role.name, roleSubline(role, data.permissionKeys), [onPress(actionButton('Edit', 'button sa-small'), () => roleEditor(ctx, role)), remove]);
    node.classList.add('sa-role-row');
    node.style.setProperty('--role-color', role.color);
    pane.append(node);
  }
}
