// Invite links: the one builder used by every dialog that shows a link, and
// the join dialog's reading of a pasted link or code. No DOM: the page's
// address and the build settings come in as `where`:
//   { origin, pathname, desktopOrigins, websiteUrl }.
// On the website a link is the page's own address; in the desktop window it
// points at the website, because nobody outside the app can open its origin.

const CODE = /^[0-9a-f]{48}$/;

export const isInviteCode = (value) => CODE.test(value);

const onDesktop = (where) => where.desktopOrigins.includes(where.origin);

// Scheme and host of an address. Custom schemes have an opaque URL origin
// ("null"), so it is written out rather than read from `origin`.
const originOf = (url) => `${url.protocol}//${url.host}`;

export function inviteLink(code, where) {
  const base = onDesktop(where)
    ? `${String(where.websiteUrl).replace(/\/+$/, '')}/beta/`
    : `${where.origin}${where.pathname}`;
  return `${base}?invite=${code}`;
}

// Origins whose links the join dialog takes: the page's own, and on the
// desktop also the website's, which is where its links point.
function acceptedOrigins(where) {
  const origins = [where.origin];
  if (onDesktop(where)) origins.push(originOf(new URL(where.websiteUrl)));
  return origins;
}

// The code in a pasted link or bare code; throws an Error with the text to show.
export function parseInvite(text, where) {
  let code = String(text ?? '').trim();
  if (code.includes('://')) {
    // An unparsable address fails with the browser's own message.
    const url = new URL(code);
    if (!acceptedOrigins(where).includes(originOf(url))) throw new Error('Use a Velmo invite link');
    code = url.searchParams.get('invite') ?? '';
  }
  if (!isInviteCode(code)) throw new Error('Paste a valid Velmo invite link or code');
  return code;
}

// An invite is active until revoked or until its expiry second has come.
export const inviteActive = (invite, nowSeconds) => !invite.revoked && Number(invite.expires_at) > nowSeconds;
