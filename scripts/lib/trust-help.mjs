// What `scripts/run --web` prints for a person who opens the website in their
// own browser: the commands that make the usual Linux browsers trust the local
// CA for this user only, and the commands that undo it. Nothing here runs them.

export const CA_NICKNAME = 'Velmo local development CA';

// A path as one shell word, whatever characters it holds.
const shellWord = (value) => `'${String(value).replace(/'/g, `'\\''`)}'`;

export function trustInstructions(caPath) {
  const ca = shellWord(caPath);
  const name = shellWord(CA_NICKNAME);
  const firefoxProfiles = '~/.mozilla/firefox/*/cert9.db ~/snap/firefox/common/.mozilla/firefox/*/cert9.db';
  return [
    `Browsers must trust ${caPath} to reach the local backend. Nothing was changed;`,
    'to trust it for this user, run these (certutil is in the Debian package libnss3-tools):',
    '  Chromium and Google Chrome (restart the browser afterwards):',
    '    mkdir -p ~/.pki/nssdb && [ -f ~/.pki/nssdb/cert9.db ] || certutil -d sql:$HOME/.pki/nssdb -N --empty-password',
    `    certutil -d sql:$HOME/.pki/nssdb -A -t C,, -n ${name} -i ${ca}`,
    '  Firefox, every profile of this user (close Firefox first):',
    `    for db in ${firefoxProfiles}; do [ -f "$db" ] && certutil -d sql:"$(dirname "$db")" -A -t C,, -n ${name} -i ${ca}; done`,
    'To undo it later:',
    `    certutil -d sql:$HOME/.pki/nssdb -D -n ${name}`,
    `    for db in ${firefoxProfiles}; do [ -f "$db" ] && certutil -d sql:"$(dirname "$db")" -D -n ${name}; done`,
    'Whoever can read build/certs/ca.key can pass for any site while the CA is trusted: undo it when you are done.',
  ];
}
