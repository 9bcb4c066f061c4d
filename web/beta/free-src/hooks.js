// Lifecycle hooks of the modules that follow the session. The order matters:
// settings first (preferences other modules read), the call engine last.

export const HOOK_OWNERS = ['VelmoSettings', 'VelmoFriends', 'VelmoDirectCalls', 'VelmoLive', 'VelmoVoice'];

// Calls `name` ('onLogin' or 'onLogout') on each owner that exists right now.
// Results are not awaited, and one module's failure does not stop the others.
export function callHooks(name, scope = globalThis) {
  for (const owner of HOOK_OWNERS) {
    const module = scope[owner];
    if (!module || typeof module[name] !== 'function') continue;
    try {
      const result = module[name]();
      if (result && typeof result.catch === 'function') result.catch((error) => console.warn(`${owner}.${name}:`, error));
    } catch (error) {
      console.warn(`${owner}.${name}:`, error);
    }
  }
}

// Optional call into another module, made only when it and the member exist.
export function callModule(owner, member, ...args) {
  const module = globalThis[owner];
  return module && typeof module[member] === 'function' ? module[member](...args) : undefined;
}

// Whether a later module has taken over a job the core would otherwise do.
export function hasModule(owner, member) {
  return typeof globalThis[owner]?.[member] === 'function';
}

// Hands a node showing a person to the identity layer, when it is loaded.
export function bindIdentity(node, person, role) {
  callModule('VelmoIdentity', 'bind', node, person, role);
}
