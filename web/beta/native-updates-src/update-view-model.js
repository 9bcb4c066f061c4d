// What the pill and the panel show for a status: texts, visibility and the state
// of the buttons. The DOM side (update-panel.js) only applies it.

const ELLIPSIS = '\u2026';

const VISIBLE_PHASES = new Set(['downloading', 'ready', 'installing']);

export const INSTALL_FAILED_MESSAGE = 'The update could not install. Your current Velmo version is safe. Try again.';

// `callActive`: a restart must wait for a call; `installStarted`: the install mark.
export function describeView(status, { callActive, installStarted }) {
  const phase = status.state;
  const visible = VISIBLE_PHASES.has(phase);
  const downloading = phase === 'downloading';
  const installing = phase === 'installing';
  return {
    pill: {
      hidden: !visible,
      text: downloading ? `Downloading update ${status.progress}%` : installing ? `Installing${ELLIPSIS}` : 'Update ready',
    },
    panelHidden: !visible || (status.deferred && phase === 'ready'),
    trackHidden: !downloading,
    fillWidth: `${status.progress}%`,
    restart: {
      hidden: phase !== 'ready' && !installing,
      disabled: callActive || installStarted || phase !== 'ready',
    },
    laterHidden: installing,
    heading: downloading
      ? `Downloading Velmo ${status.availableVersion}`
      : installing
        ? `Installing Velmo${ELLIPSIS}`
        : `Velmo ${status.availableVersion} is ready`,
    message: messageFor(phase, status.progress, callActive),
  };
}

// Null leaves the message line as it was.
function messageFor(phase, progress, callActive) {
  switch (phase) {
    case 'downloading':
      return `Downloading a verified update in the background (${progress}%). You can keep using Velmo.`;
    case 'ready':
      return callActive
        ? 'Update downloaded. Finish your call or screen sharing before restarting.'
        : "Your update is downloaded and verified. Restart Velmo when you're ready.";
    case 'installing':
      return 'Velmo is closing to apply the update and will reopen automatically.';
    default:
      return null;
  }
}
