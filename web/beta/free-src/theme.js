// Light and dark theme on the body's data-theme, remembered on this device.
import { THEME_KEY } from './config.js';

function readStoredTheme() {
  try {
    return localStorage.getItem(THEME_KEY);
  } catch {
    return null;
  }
}

export function applyStoredTheme() {
  document.body.dataset.theme = readStoredTheme() || 'light';
}

export function toggleTheme() {
  // Any value but "dark", an unknown stored one included, toggles to dark.
  const theme = document.body.dataset.theme === 'dark' ? 'light' : 'dark';
  document.body.dataset.theme = theme;
  try {
    localStorage.setItem(THEME_KEY, theme);
  } catch {
    // Storage refused (private mode): the theme still applies to this page.
  }
}
