// The rules of the update pill and panel; every colour is a theme token with a fallback.
export const UPDATE_STYLES = `
.velmo-updater-pill {
  border: 1px solid var(--border, #cbd5d1);
  border-radius: 8px;
  background: var(--surface, #fff);
  color: var(--text, #233);
  font-size: 12px;
  font-weight: 600;
  padding: 8px 10px;
  white-space: nowrap;
  max-width: 190px;
  overflow: hidden;
  text-overflow: ellipsis;
}
.velmo-updater-pill[hidden],
.velmo-update-panel[hidden] {
  display: none !important;
}
.velmo-update-panel {
  position: fixed;
  right: 20px;
  bottom: 20px;
  width: min(350px, calc(100vw - 30px));
  box-sizing: border-box;
  z-index: 2000;
  padding: 16px;
  background: var(--surface, #fff);
  border: 1px solid var(--border, #d6dfdc);
  border-radius: 14px;
  box-shadow: 0 12px 38px rgba(0, 0, 0, 0.22);
  color: var(--text, #233);
}
@media (max-width: 650px) {
  .velmo-update-panel {
    right: 10px;
    bottom: 10px;
  }
}
.velmo-update-panel h3 {
  font-size: 15px;
  margin: 0 0 6px;
}
.velmo-update-panel p {
  font-size: 12px;
  line-height: 1.55;
  color: var(--muted, #677);
  margin: 5px 0 12px;
}
.velmo-update-actions {
  display: flex;
  gap: 8px;
}
.velmo-update-actions button {
  border-radius: 8px;
  padding: 9px 10px;
  font-size: 12px;
  border: 1px solid var(--border, #ccd6d2);
  background: var(--soft, #edf4f1);
  color: var(--text, #233);
  cursor: pointer;
}
.velmo-update-actions .velmo-update-primary {
  background: var(--accent, #147b70);
  color: #fff;
  font-weight: 700;
  border-color: transparent;
}
.velmo-update-actions button:disabled {
  cursor: not-allowed;
  opacity: 0.52;
}
.velmo-update-track {
  height: 6px;
  background: var(--soft, #dae7e2);
  border-radius: 4px;
  margin: 8px 0;
  overflow: hidden;
}
.velmo-update-fill {
  height: 100%;
  width: 0;
  background: var(--accent, #148577);
  transition: width 0.25s;
}
`;
