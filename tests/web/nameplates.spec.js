// The nameplate catalogue, strips and picker on the client page: the
// legacy plates, Apply and its disabled state, closing by every route, keys
// that stay inside the picker, and plate images drawn as backgrounds only.
import { expect, test } from './fixtures.js';
import { expectInert, HOSTILE_STRINGS } from './hostile-strings.js';

const overlay = (page) => page.locator('.np-overlay');
const option = (page, id) => page.locator(`.np-option[data-plate="${id}"]`);
const applyButton = (page) => page.locator('.np-actions .np-button.primary');

// Opens the picker from a button of the page, so that the focus has somewhere to return.
async function openPicker(page, options) {
  await page.evaluate((given) => {
    window.applied = [];
    let opener = document.getElementById('pickerOpener');
    if (!opener) {
      opener = document.createElement('button');
      opener.id = 'pickerOpener';
      opener.textContent = 'Nameplates';
      document.body.append(opener);
    }
    opener.focus();
    window.picker = window.VelmoNameplates.openPicker({ ...given, onApply: (id) => window.applied.push(id) });
  }, options);
  await expect(overlay(page)).toHaveCount(1);
}

const backgroundOf = (locator) => locator.evaluate((node) => getComputedStyle(node).backgroundImage);

test.beforeEach(async ({ site, page }) => {
  await site.openClient(page);
  await expect(page.locator('#authView')).toBeVisible();
});

test('the catalogue: nine plates in order, legacy ids on the older images, unknown ids as none', async ({ page }) => {
  const catalogue = await page.evaluate(() => {
    const plates = window.VelmoNameplates;
    return {
      ids: plates.all.map((plate) => plate.id),
      sage: [plates.get('sage').name, plates.asset(plates.get('sage'))],
      twilight: plates.asset(plates.get('twilight')),
      unknown: [plates.get('gold').id, plates.get(undefined).id, plates.asset(plates.get('none'))],
    };
  });
  expect(catalogue).toEqual({
    ids: ['none', 'ember', 'midnight-carbon', 'ocean-drift', 'sakura-glow', 'neon-grid', 'sunburst', 'sage', 'twilight'],
    sage: ['Classic Sage', './assets/nameplates/ocean-drift.svg'],
    twilight: './assets/nameplates/sakura-glow.svg',
    unknown: ['none', 'none', null],
  });

  // Plates are backgrounds of strips and painted names; "none" keeps the ordinary look.
  const looks = await page.evaluate(() => {
    const holder = document.createElement('div');
    document.body.append(holder);
    const strips = ['twilight', 'none', 'gold'].map((id) => holder.appendChild(window.VelmoNameplates.strip(id, 'Ann')));
    const names = ['sage', 'none'].map((plate) => {
      const name = document.createElement('strong');
      name.className = 'ci-name';
      name.dataset.ciPlate = plate;
      name.textContent = 'Ann';
      return holder.appendChild(name);
    });
    const look = (node) => ({ image: getComputedStyle(node).backgroundImage, display: getComputedStyle(node).display });
    return {
      strips: strips.map((strip) => [strip.dataset.nameplate, look(strip).image, strip.querySelectorAll('.np-art-shimmer[aria-hidden="true"]').length]),
      names: names.map(look),
    };
  });
  expect(looks.strips[0][0]).toBe('twilight');
  expect(looks.strips[0][1]).toContain('/beta/assets/nameplates/sakura-glow.svg');
  expect(looks.strips[0][2]).toBe(1);
  expect(looks.strips[1]).toEqual(['none', 'linear-gradient(110deg, rgb(39, 60, 59), rgb(76, 109, 101))', 0]);
  expect(looks.strips[2][0]).toBe('none');
  expect(looks.names[0].image).toContain('/beta/assets/nameplates/ocean-drift.svg');
  expect(looks.names[1]).toEqual({ image: 'none', display: 'inline' });
  await expectInert(page);
});

test('opened on "sage": Classic Sage selected on the ocean image, Apply disabled until another plate is chosen', async ({ page }) => {
  await openPicker(page, { value: 'sage', person: { display_name: 'Ann Lee', handle: 'ann' } });
  await expect(page.locator('.np-modal')).toHaveAttribute('aria-label', 'Choose a profile nameplate');
  await expect(page.locator('.np-close')).toBeFocused();
  await expect(page.locator('.np-option')).toHaveCount(9);
  const sage = option(page, 'sage');
  await expect(sage).toHaveClass(/\bis-selected\b/);
  await expect(sage).toHaveAttribute('aria-pressed', 'true');
  await expect(sage).toHaveAttribute('aria-label', 'Classic Sage nameplate');
  await expect(sage.locator('.np-option-footer')).toHaveText('Classic SagePrevious style');
  await expect(page.locator('.np-option.is-selected')).toHaveCount(1);
  await expect(option(page, 'none').locator('.np-option-footer span')).toHaveText('Default');
  await expect(option(page, 'ember').locator('.np-option-footer span')).toHaveText('Free');

  const preview = page.locator('.np-preview-art .np-art');
  await expect(preview).toHaveAttribute('data-nameplate', 'sage');
  expect(await backgroundOf(preview)).toContain('ocean-drift.svg');
  await expect(page.locator('.np-preview-art .np-art-name')).toHaveText('Ann Lee');
  await expect(page.locator('.np-avatar')).toHaveText('AN');
  await expect(page.locator('.np-preview-handle')).toHaveText('@ann');
  await expect(page.locator('.np-name')).toHaveText('Classic Sage');
  await expect(page.locator('.np-description-text')).toHaveText('Original Velmo green identity plate.');
  await expect(applyButton(page)).toBeDisabled();
  await expect(applyButton(page)).toHaveText('Applied');

  await option(page, 'ember').click();
  await expect(applyButton(page)).toBeEnabled();
  await expect(applyButton(page)).toHaveText('Apply');
  await expect(preview).toHaveAttribute('data-nameplate', 'ember');
  await expect(sage).toHaveAttribute('aria-pressed', 'false');
  await sage.click();
  await expect(applyButton(page)).toBeDisabled();
  await expect(applyButton(page)).toHaveText('Applied');
  expect(await page.evaluate(() => window.picker.getSelected())).toBe('sage');
});

test('Apply hands over the chosen id and gives the focus back; Cancel, ×, a backdrop press and close() hand over nothing', async ({ page }) => {
  await openPicker(page, { value: 'gold' });
  await expect(option(page, 'none')).toHaveClass(/\bis-selected\b/);
  await option(page, 'neon-grid').click();
  await applyButton(page).click();
  await expect(overlay(page)).toHaveCount(0);
  expect(await page.evaluate(() => window.applied)).toEqual(['neon-grid']);
  await expect(page.locator('#pickerOpener')).toBeFocused();

  const routes = [
    () => page.locator('.np-actions .np-button', { hasText: 'Cancel' }).click(),
    () => page.locator('.np-close').click(),
    () => page.mouse.click(4, 4),
    () => page.evaluate(() => window.picker.close()),
  ];
  for (const close of routes) {
    await openPicker(page, { value: 'ember' });
    await option(page, 'sunburst').click();
    await close();
    await expect(overlay(page)).toHaveCount(0);
    expect(await page.evaluate(() => window.applied)).toEqual([]);
  }
  // A press inside the dialog does not close it; opening again replaces the picker.
  await openPicker(page, {});
  await page.locator('.np-preview-card').click();
  await openPicker(page, { value: 'ember' });
  await expect(overlay(page)).toHaveCount(1);
  await expect(option(page, 'ember')).toHaveClass(/\bis-selected\b/);
});

test('keys: Tab wraps through the enabled buttons; Escape closes only the picker above an open core dialog', async ({ page }) => {
  await page.evaluate(() => window.VelmoConnected.showModal('Core dialog', '<p>Beneath</p>'));
  await expect(page.locator('#liveOverlay')).toHaveClass(/\bopen\b/);
  await openPicker(page, { value: 'none' });
  expect(await overlay(page).evaluate((node) => getComputedStyle(node).zIndex)).toBe('220');

  // Close, nine options and Cancel; Apply is disabled.
  await page.keyboard.press('Shift+Tab');
  await expect(page.locator('.np-actions .np-button', { hasText: 'Cancel' })).toBeFocused();
  await page.keyboard.press('Tab');
  await expect(page.locator('.np-close')).toBeFocused();
  await page.keyboard.press('Tab');
  await expect(option(page, 'none')).toBeFocused();
  await page.keyboard.press('Enter');

  await page.keyboard.press('Escape');
  await expect(overlay(page)).toHaveCount(0);
  await expect(page.locator('#liveOverlay')).toHaveClass(/\bopen\b/);
  await page.keyboard.press('Escape');
  await expect(page.locator('#liveOverlay')).not.toHaveClass(/\bopen\b/);
  expect(await page.evaluate(() => window.applied)).toEqual([]);

  // Above the profile studio the picker rises with it.
  await page.evaluate(() => document.body.classList.add('profile-studio-open'));
  await openPicker(page, {});
  expect(await overlay(page).evaluate((node) => getComputedStyle(node).zIndex)).toBe('9300');
});

test('a long or hostile display name stays text on one line, cut with an ellipsis', async ({ page }) => {
  const long = `${HOSTILE_STRINGS[0]} ${'W'.repeat(60)}`;
  await openPicker(page, { value: 'ember', person: { display_name: long, handle: HOSTILE_STRINGS[1] } });
  const name = page.locator('.np-preview-art .np-art-name');
  await expect(name).toHaveText(long);
  const fit = await name.evaluate((node) => ({
    cut: node.scrollWidth > node.clientWidth,
    oneLine: node.getBoundingClientRect().height < 2 * parseFloat(getComputedStyle(node).fontSize),
    overflow: getComputedStyle(node).textOverflow,
  }));
  expect(fit).toEqual({ cut: true, oneLine: true, overflow: 'ellipsis' });
  await expect(page.locator('.np-preview-handle')).toHaveText(`@${HOSTILE_STRINGS[1]}`);
  await expect(page.locator('.np-avatar')).toHaveText('<I');
  await expectInert(page);
});
