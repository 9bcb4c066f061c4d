// Times people discovery on the local backend's store with many members:
// browsing (people sharing a server) and searching by name, for a viewer in
// a few large servers. Needs no network; prints one line per case.
//   node bench/people-discover.mjs [members] [runs]
import { openStore } from '../local-backend/store.js';
import { register, discoverPeople } from '../local-backend/people.js';
import { timingSummary } from './lib/figures.mjs';

const MEMBERS = Number(process.argv[2] || 20000);
const RUNS = Number(process.argv[3] || 30);
const SERVERS = 5;

const store = openStore();
register({ add() {} }, { store });

const userId = (i) => `00000000-0000-4000-8000-${String(i).padStart(12, '0')}`;
store.tx(() => {
  const addUser = store.db.prepare("INSERT INTO users (id, handle, display_name, webauthn_user_id, created_at) VALUES (?, ?, ?, 'w', 0)");
  const addSpace = store.db.prepare("INSERT INTO spaces (id, name, everyone_bits, owner_id, created_at) VALUES (?, 'Server', 7, ?, 0)");
  const addMember = store.db.prepare("INSERT INTO space_members (space_id, user_id, role, joined_at) VALUES (?, ?, 'member', 0)");
  const addPreferences = store.db.prepare('INSERT INTO user_preferences (user_id, data) VALUES (?, ?)');
  for (let i = 0; i < MEMBERS; i += 1) {
    addUser.run(userId(i), `member_${i}`, `Member ${i} Ünïcode`);
    // Every tenth member hides from discovery.
    if (i % 10 === 9) addPreferences.run(userId(i), '{"discoverable":false}');
  }
  for (let s = 0; s < SERVERS; s += 1) {
    addSpace.run(`space-${s}`, userId(0));
    // The viewer shares each server with a fifth of everyone.
    for (let i = s; i < MEMBERS; i += SERVERS) addMember.run(`space-${s}`, userId(i));
    if (s !== 0) addMember.run(`space-${s}`, userId(0));
  }
});

function time(label, query) {
  const times = [];
  let found = 0;
  for (let run = 0; run < RUNS; run += 1) {
    const start = performance.now();
    found = discoverPeople(store, userId(0), query).length;
    times.push(performance.now() - start);
  }
  console.log(`${label}: ${found} found, ${timingSummary(times)}`);
}

console.log(`people discovery, ${MEMBERS} members in ${SERVERS} servers with the viewer`);
time('browse', '');
time('search "member 1"', 'member 1');
time('search "ünï" (every name)', 'ünï');
time('search "nobody" (no match)', 'nobody');
store.close();
