// Lifecycle hooks: called in their fixed order, only on modules that exist,
// and one failing module does not keep the others from running.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { callHooks } from '../../web/beta/free-src/hooks.js';

test('hooks run in order, skipping missing modules and members', async () => {
  const calls = [];
  const record = (name) => () => calls.push(name);
  const scope = {
    VelmoVoice: { onLogin: record('voice') },
    VelmoSettings: { onLogin: record('settings') },
    VelmoLive: { onLogout: record('live logout only') },
    VelmoDirectCalls: {
      onLogin: () => {
        calls.push('calls');
        throw new Error('boom');
      },
    },
    VelmoFriends: { onLogin: async () => (calls.push('friends'), Promise.reject(new Error('later'))) },
  };
  const warn = console.warn;
  const warnings = [];
  console.warn = (...args) => warnings.push(args[0]);
  try {
    callHooks('onLogin', scope);
    await new Promise((resolve) => setImmediate(resolve));
  } finally {
    console.warn = warn;
  }
  assert.deepEqual(calls, ['settings', 'friends', 'calls', 'voice']);
  assert.deepEqual(warnings.sort(), ['VelmoDirectCalls.onLogin:', 'VelmoFriends.onLogin:']);
});
