// "Share your screen": content type, an optional label and the quality, which
// the device remembers; the button opens the browser's own picker.
import { $, setUserText } from '../free-src/dom.js';
import { SOCKET_OPEN, SHARE_KEY, CAPTURE_TEXT, isRefusal, readShareChoices } from './rules.js';

const DIALOG = `<p class="social-muted">Choose quality and use your browser's screen picker to select a game, window, tab or entire display. There is no Velmo paywall. Actual quality depends on hardware and connection speed.</p>
<label class="form-label" for="velmoShareMode">Content type</label>
<select id="velmoShareMode" class="live-select">
<option value="gaming">Gaming · smoother motion</option>
<option value="detail">Screenshare · clearer text</option>
</select>
<label class="form-label" for="velmoShareLabel">What are you streaming? (optional)</label>
<input id="velmoShareLabel" class="live-input" maxlength="80" placeholder="e.g. Counter-Strike 2, Blender, Browser tab" autocomplete="off">
<p class="warn-small">Visible to other members while you share. Leave blank to show Window, Browser tab, or Entire screen.</p>
<label class="form-label" for="velmoShareQuality">Stream quality</label>
<select id="velmoShareQuality" class="live-select">
<option value="auto">Auto · adaptive (recommended)</option>
<option value="720p30">720p · 30 FPS · reliable</option>
<option value="720p60">720p · 60 FPS · smooth gaming</option>
<option value="1080p30">1080p · 30 FPS · sharper text</option>
<option value="1080p60">1080p · 60 FPS · fast connection</option>
<option value="1440p30">1440p · 30 FPS · high detail</option>
<option value="1440p45">1440p · 45 FPS · High Quality (balanced)</option>
<option value="1440p60">1440p · 60 FPS · high bandwidth</option>
<option value="source">Source · best effort (demanding)</option>
</select>
<p class="warn-small">Auto dynamically lowers the transmitted bitrate and frame rate when network loss or encoder overload occurs. All modes adapt to connection conditions. Each additional viewer uses more upload bandwidth in peer-to-peer calls.</p>
<p class="warn-small">Beta: direct peer-to-peer, up to 10 participants. 1440p45 targets up to 8 Mbps per viewer and adapts down to 1440p30 or 1080p when needed. Quality and FPS are not guaranteed. Browsers may only share system audio for certain sources. Open connection details to see whether this call uses a direct or relayed connection.</p>
<p id="modalError" class="live-modal-error"></p>
<div class="live-form-actions"><button id="velmoStartShare" class="button primary" type="button">Choose screen and share</button></div>`;

// `env`: core(), presets() (the adaptive table or null), storage (getItem/setItem), startShare(label)
export function createShareDialog(session, env) {
  const { call } = session;

  function restoreChoices() {
    let text = null;
    try { text = env.storage()?.getItem(SHARE_KEY) ?? null; } catch { text = null; }
    const presets = env.presets();
    const chosen = readShareChoices(text, presets, { mode: call.mode, quality: call.quality });
    call.mode = chosen.mode;
    call.quality = chosen.quality;
  }

  function remember() {
    try { env.storage()?.setItem(SHARE_KEY, JSON.stringify({ mode: call.mode, quality: call.quality })); } catch { /* not remembered */ }
  }

  async function choose(button) {
    call.mode = $('#velmoShareMode').value;
    call.quality = $('#velmoShareQuality').value;
    remember();
    button.disabled = true;
    try {
      await env.startShare($('#velmoShareLabel').value);
      env.core()?.closeModal?.();
    } catch (error) {
      const line = $('#modalError');
      if (line) setUserText(line, isRefusal(error) ? CAPTURE_TEXT.pickerRefused : error?.message ?? String(error));
    } finally {
      button.disabled = false;
    }
  }

  function openShareSettings() {
    const core = env.core();
    if (!call.room || !call.connected || call.socket?.readyState !== SOCKET_OPEN) {
      core?.toast?.(CAPTURE_TEXT.shareOutsideCall);
      return;
    }
    core?.showModal?.('Share your screen', DIALOG, () => {
      restoreChoices();
      $('#velmoShareMode').value = call.mode;
      $('#velmoShareQuality').value = call.quality;
      const button = $('#velmoStartShare');
      button.addEventListener('click', () => choose(button));
    });
  }

  return { openShareSettings };
}
