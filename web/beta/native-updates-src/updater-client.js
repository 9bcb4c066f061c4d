// The page's client of the host's updater: the update commands and the download
// channel over window.VelmoBridge. Every call rejects with the host's error text.

// `bridge` returns the page bridge at call time (the host injects it before any page script).
export function createUpdaterClient(bridge) {
  return {
    // Null when there is no update, else an update handle.
    async check({ timeout }) {
      const found = await bridge().invoke('plugin:updater|check', { timeout });
      return found ? updateHandle(bridge, found) : null;
    },
  };
}

function updateHandle(bridge, found) {
  const { rid } = found;
  return {
    version: found.version,
    currentVersion: found.currentVersion,
    date: found.date,
    body: found.body,
    // Resolves once the whole file has arrived and its signature was verified.
    async download(onEvent, { timeout }) {
      const channel = new (bridge().Channel)(onEvent);
      try {
        await bridge().invoke('plugin:updater|download', { rid, onEvent: channel, timeout });
      } finally {
        channel.close();
      }
    },
    // Starts the installer; the program then ends.
    install({ restartAfterInstall }) {
      return bridge().invoke('plugin:updater|install', { rid, restartAfterInstall });
    },
    // Releases what the host holds for the update.
    close() {
      return bridge().invoke('plugin:resources|close', { rid });
    },
  };
}
