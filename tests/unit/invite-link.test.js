// Invite links: what the join dialog takes from a pasted link or code, on the
// website and in the desktop window, and the links both build.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { inviteActive, inviteLink, parseInvite } from '../../web/beta/servers-src/invite-link.js';

const CODE = '0123456789abcdef'.repeat(3);
const website = { origin: 'http://localhost:8080', pathname: '/beta/', desktopOrigins: ['velmo://localhost', 'http://velmo.localhost'], websiteUrl: 'http://localhost:8080' };
const desktop = { ...website, origin: 'velmo://localhost', pathname: '/beta/index.html' };

const outcome = (text, where) => {
  try {
    return parseInvite(text, where);
  } catch (error) {
    return `! ${error.message}`;
  }
};

test('the join rule on the website', () => {
  const cases = [
    [CODE, CODE],
    [`  ${CODE}\n`, CODE],
    [`http://localhost:8080/beta/?invite=${CODE}`, CODE],
    [`http://localhost:8080/beta/?x=1&invite=${CODE}#top`, CODE],
    [`https://elsewhere.example/beta/?invite=${CODE}`, '! Use a Velmo invite link'],
    [`http://localhost:8081/beta/?invite=${CODE}`, '! Use a Velmo invite link'],
    [`velmo://localhost/beta/?invite=${CODE}`, '! Use a Velmo invite link'],
    ['http://localhost:8080/beta/', '! Paste a valid Velmo invite link or code'],
    [CODE.toUpperCase(), '! Paste a valid Velmo invite link or code'],
    [CODE.slice(1), '! Paste a valid Velmo invite link or code'],
    [`${CODE}0`, '! Paste a valid Velmo invite link or code'],
    [`localhost:8080/beta/?invite=${CODE}`, '! Paste a valid Velmo invite link or code'],
    ['', '! Paste a valid Velmo invite link or code'],
  ];
  for (const [text, expected] of cases) assert.equal(outcome(text, website), expected, text);
  // An address that cannot be parsed fails with the URL parser's own text.
  assert.match(outcome('http://[::1/beta/?invite=x', website), /^! .*Invalid URL/);
});

test('the desktop window builds website links and takes them back, as well as its own', () => {
  const built = inviteLink(CODE, desktop);
  assert.equal(built, `http://localhost:8080/beta/?invite=${CODE}`);
  assert.equal(outcome(built, desktop), CODE);
  assert.equal(outcome(`velmo://localhost/beta/index.html?invite=${CODE}`, desktop), CODE);
  assert.equal(outcome(`https://elsewhere.example/beta/?invite=${CODE}`, desktop), '! Use a Velmo invite link');
  assert.equal(inviteLink(CODE, { ...desktop, websiteUrl: 'https://velmo.example/' }), `https://velmo.example/beta/?invite=${CODE}`);
  // The Windows window's plain-http origin is the desktop too.
  assert.equal(inviteLink(CODE, { ...desktop, origin: 'http://velmo.localhost' }), built);
});

test('the website builds its own address without other parameters', () => {
  assert.equal(inviteLink(CODE, website), `http://localhost:8080/beta/?invite=${CODE}`);
  assert.equal(outcome(inviteLink(CODE, website), website), CODE);
});

test('an invite is active until revoked or its expiry second has come', () => {
  const cases = [
    [{ revoked: false, expires_at: 101 }, true],
    [{ revoked: false, expires_at: 100 }, false],
    [{ revoked: true, expires_at: 500 }, false],
  ];
  for (const [invite, expected] of cases) assert.equal(inviteActive(invite, 100), expected, JSON.stringify(invite));
});
