// The chat tools' rules for files, emoji tokens, stored lists, message rights
// and pop-up placement, run without a browser.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { loadFeatures } from './features-load.js';

const features = loadFeatures();
const MB = 1024 * 1024;

test('storage status: the cap applies only when large uploads are on and the cap is a positive number', () => {
  const cases = [
    [{ enabled: true, fileBytes: 25 * MB }, { enabled: true, maxBytes: 25 * MB }],
    [{ enabled: false, fileBytes: 25 * MB }, { enabled: false, maxBytes: 184320 }],
    // A cap that is missing or unusable must not allow any size.
    [{ enabled: true }, { enabled: false, maxBytes: 184320 }],
    [{ enabled: true, fileBytes: 0 }, { enabled: false, maxBytes: 184320 }],
    [{ enabled: true, fileBytes: -5 }, { enabled: false, maxBytes: 184320 }],
    [{ enabled: true, fileBytes: 'lots' }, { enabled: false, maxBytes: 184320 }],
    [{ enabled: true, fileBytes: null }, { enabled: false, maxBytes: 184320 }],
    [{ enabled: true, fileBytes: Infinity }, { enabled: false, maxBytes: 184320 }],
    [null, { enabled: false, maxBytes: 184320 }],
  ];
  for (const [answer, limits] of cases) assert.deepEqual(features.storageLimits(answer), limits, JSON.stringify(answer));
});

test('attachment check: size against the cap first, then emptiness, then the type list', () => {
  const off = { enabled: false, maxBytes: 184320 };
  const on = { enabled: true, maxBytes: 10 * MB };
  const file = (size, type = 'image/png') => ({ size, type });
  const typeText = 'Upload PNG, JPEG, GIF, WebP, PDF, TXT, ZIP, DOCX or XLSX';
  const cases = [
    [file(184320), off, null],
    [file(184321), off, 'Files can be up to 180 KB right now.'],
    [file(200 * 1024, 'text/html'), off, 'Files can be up to 180 KB right now.'],
    // The text names 25 MB whatever cap the backend gave.
    [file(11 * MB), on, 'Files can be up to 25 MB right now.'],
    [file(10 * MB), on, null],
    [file(0), off, 'Choose a nonempty file'],
    [file(0, ''), off, 'Choose a nonempty file'],
    [file(10, ''), off, typeText],
    [file(10, 'image/svg+xml'), off, typeText],
    [file(10, 'text/html'), off, typeText],
  ];
  for (const [chosen, limits, problem] of cases) {
    assert.equal(features.attachmentProblem(chosen, limits), problem, `${chosen.size} ${chosen.type} ${limits.enabled}`);
  }
  for (const type of features.ATTACHMENT_TYPES) assert.equal(features.attachmentProblem(file(1, type), off), null, type);
  assert.equal(features.ATTACHMENT_TYPES.length, 9);
});

test('upload address: a hostile file name stays one parameter', () => {
  const room = { type: 'group', id: 'g-1' };
  const names = ['report&type=channel&id=other&size=1.pdf', 'a+b%20c d#frag?.png', 'résumé 😀.docx', '../../etc/passwd'];
  for (const name of names) {
    const path = features.uploadPath(room, { name, size: 200000 });
    const [route, query] = path.split('?');
    assert.equal(route, '/v1/uploads');
    assert.deepEqual([...new URLSearchParams(query)], [
      ['type', 'group'],
      ['id', 'g-1'],
      ['filename', name],
      ['size', '200000'],
    ]);
    assert.ok(!path.includes('#'), path);
  }
});

test('only PNG, JPEG, WebP and GIF attachments are shown as pictures', () => {
  const cases = [
    ['image/png', 'image/png'],
    ['image/jpeg', 'image/jpeg'],
    ['image/webp', 'image/webp'],
    ['image/gif', 'image/gif'],
    ['IMAGE/PNG', 'image/png'],
    ['image/svg+xml', null],
    ['image/bmp', null],
    ['text/html', null],
    ['application/pdf', null],
    ['', null],
    [undefined, null],
  ];
  for (const [type, shown] of cases) assert.equal(features.previewType({ content_type: type }), shown, String(type));
  assert.equal(features.previewType(null), null);
});

test('Base64 in runs matches the standard encoding, also across run borders and at the inline limit', () => {
  for (const length of [0, 1, 8191, 8192, 8193, 3 * 8192 + 5, 184320]) {
    const bytes = new Uint8Array(length);
    for (let i = 0; i < length; i += 1) bytes[i] = (i * 31 + 7) % 256;
    assert.equal(features.base64Of(bytes), Buffer.from(bytes).toString('base64'), String(length));
  }
});

test('custom emoji tokens: 2 to 32 lower-case letters, digits or underscores between colons', () => {
  const names = [
    [':ab:', 'ab'],
    [`:${'a'.repeat(32)}:`, 'a'.repeat(32)],
    [':party_parrot_2:', 'party_parrot_2'],
    [':a:', null],
    [`:${'a'.repeat(33)}:`, null],
    [':Ab:', null],
    [':a-b:', null],
    ['ab', null],
    [' :ab:', null],
  ];
  for (const [piece, name] of names) assert.equal(features.emojiName(piece), name, piece);

  const bodies = [
    ['hi :wave: there', ['hi ', ':wave:', ' there']],
    [':ab::cd:', [':ab:', ':cd:']],
    ['::ab::', [':', ':ab:', ':']],
    ['<b>:x:</b> & :ok:', ['<b>:x:</b> & ', ':ok:']],
    ['', []],
    [null, []],
  ];
  for (const [body, pieces] of bodies) assert.deepEqual(features.textPieces(body), pieces, String(body));
});

test('stored id lists and switches: anything unreadable counts as empty, unknown switch values as alerts off and tone on', () => {
  const lists = [
    ['["m1","m2"]', ['m1', 'm2']],
    ['[1,"m3",null,{"a":1}]', ['m3']],
    ['{"0":"m1"}', []],
    ['"m1"', []],
    ['not json', []],
    ['', []],
    [null, []],
  ];
  for (const [text, ids] of lists) assert.deepEqual(features.readIdList(text), ids, String(text));

  for (const [stored, alerts, sound] of [
    ['on', true, true],
    ['off', false, false],
    [null, false, true],
    ['yes', false, true],
    ['ON', false, true],
  ]) {
    assert.equal(features.alertsOnFrom(stored), alerts, `alerts ${stored}`);
    assert.equal(features.soundOnFrom(stored), sound, `sound ${stored}`);
  }
});

test('small texts: previews cut by characters, sizes in whole KB rounded up, emoji name suggestions', () => {
  assert.equal(features.firstChars('😀'.repeat(200), 110), '😀'.repeat(110));
  assert.equal(features.firstChars(undefined, 5), '');
  assert.deepEqual([1, 1024, 1025, 184320, 184321].map(features.kilobytes), ['1 KB', '1 KB', '2 KB', '180 KB', '181 KB']);
  assert.equal(features.emojiNameSuggestion('Party Parrot-2.final.gif'), 'party_parrot_2');
  assert.equal(features.emojiNameSuggestion('.hidden.png'), '');
});

test('message rights: edit only the own message unless can_edit is false; delete own or with can_delete', () => {
  const cases = [
    [{ sender_id: 'me' }, { canEdit: true, canDelete: true }],
    [{ sender_id: 'me', can_edit: false }, { canEdit: false, canDelete: true }],
    [{ sender_id: 'other', can_delete: true, can_edit: true }, { canEdit: false, canDelete: true }],
    [{ sender_id: 'other' }, { canEdit: false, canDelete: false }],
  ];
  for (const [message, rights] of cases) assert.deepEqual(features.messageRights(message, 'me'), rights, JSON.stringify(message));
  assert.deepEqual(features.messageRights({ sender_id: null }, null), { canEdit: false, canDelete: false });

  assert.equal(features.canManageSpace({ role: 'member', can_manage: true }), true);
  assert.equal(features.canManageSpace({ role: 'admin' }), true);
  assert.equal(features.canManageSpace({ role: 'owner' }), true);
  assert.equal(features.canManageSpace({ role: 'member' }), false);
});

test('pop-ups stay inside the window; the server menu falls back to its button, then to 80', () => {
  const menu = (x, y) => features.menuPosition(x, y, 200, 300, 1000, 700);
  assert.deepEqual(menu(100, 100), { left: 100, top: 100 });
  assert.deepEqual(menu(950, 650), { left: 792, top: 392 });
  assert.deepEqual(menu(-20, -5), { left: 8, top: 8 });
  // A menu larger than the window keeps its top-left corner visible.
  assert.deepEqual(features.menuPosition(50, 50, 1200, 900, 1000, 700), { left: 8, top: 8 });

  const picker = (left, top) => features.pickerPosition({ left, top }, 1000, 700);
  assert.deepEqual(picker(400, 500), { left: 400, top: 260 });
  assert.deepEqual(picker(900, 690), { left: 700, top: 400 });
  assert.deepEqual(picker(2, 100), { left: 8, top: 8 });

  const rect = { left: 12, bottom: 64 };
  assert.deepEqual(features.spaceMenuOrigin({ clientX: 300, clientY: 200 }, rect), { x: 300, y: 200 });
  assert.deepEqual(features.spaceMenuOrigin({ clientX: 0, clientY: 0 }, rect), { x: 12, y: 64 });
  assert.deepEqual(features.spaceMenuOrigin({ clientX: 0, clientY: 0 }, undefined), { x: 80, y: 80 });
});
