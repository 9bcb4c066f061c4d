// Passkeys through Chromium's virtual authenticator: sign-up, sign-in by
// username and without one, and a ceremony the user cancels.
import { expect, test } from './fixtures.js';
import { signOutThroughMenu } from './core-world.js';
import { addVirtualAuthenticator } from './virtual-authenticator.js';

async function signOut(page) {
  await signOutThroughMenu(page);
  await expect(page.locator('#authView')).toBeVisible();
}

test('passkey sign-up, then sign-in by username and without a username', async ({ page, site }) => {
  const verifies = [];
  page.on('request', (request) => request.url().includes('/verify') && verifies.push(new URL(request.url()).pathname));
  await site.openClient(page);
  const { cdp, authenticatorId } = await addVirtualAuthenticator(page);

  await page.locator('#authSwitch').click();
  await page.locator('#passkeyTab').click();
  await page.locator('#authHandle').fill('Ada_Pk');
  const options = page.waitForRequest((request) => request.url().endsWith('/v1/auth/register/options'));
  await page.locator('#passkeySubmit').click();
  expect((await options).postDataJSON()).toEqual({ handle: 'ada_pk', displayName: 'ada_pk' });
  await expect(page.locator('#appView')).toBeVisible();
  await expect(page.locator('#myHandle')).toHaveText('@ada_pk');
  await expect(page.locator('#liveToast')).toHaveText('Passkey account created. Add a backup sign-in method in your profile.');
  const { credentials } = await cdp.send('WebAuthn.getCredentials', { authenticatorId });
  expect(credentials).toHaveLength(1);

  await signOut(page);
  await page.locator('#passkeyTab').click();
  await page.locator('#authHandle').fill('ada_pk');
  await page.locator('#passkeySubmit').click();
  await expect(page.locator('#myHandle')).toHaveText('@ada_pk');
  await expect(page.locator('#liveToast')).toHaveText('Signed in with passkey');

  await signOut(page);
  await page.locator('#passkeyTab').click();
  await page.locator('#discoverPasskey').click();
  await expect(page.locator('#myHandle')).toHaveText('@ada_pk');
  await expect(page.locator('#liveToast')).toHaveText('Signed in to your existing Velmo account');
  expect(verifies).toEqual(['/v1/auth/register/verify', '/v1/auth/login/verify', '/v1/auth/passkey/discover/verify']);
});

test('a cancelled passkey ceremony shows the cancel text and releases the lock', async ({ page, site }) => {
  await site.openClient(page);
  const { cdp, authenticatorId } = await addVirtualAuthenticator(page);
  await page.locator('#authSwitch').click();
  await page.locator('#passkeyTab').click();
  await page.locator('#authHandle').fill('bea_pk');
  await page.locator('#passkeySubmit').click();
  await expect(page.locator('#appView')).toBeVisible();
  await signOut(page);

  // The device no longer holds the passkey, so the browser refuses the
  // ceremony as it does when the person dismisses the prompt.
  await cdp.send('WebAuthn.clearCredentials', { authenticatorId });
  await page.locator('#passkeyTab').click();
  await page.locator('#authHandle').fill('bea_pk');
  await page.locator('#passkeySubmit').click();
  await expect(page.locator('#authFeedback')).toHaveText(
    'Passkey was cancelled, timed out, or blocked. Approve the Windows Hello PIN or phone passkey prompt, or sign in with email and password.',
  );
  await expect(page.locator('#passkeySubmit')).toBeEnabled();
  await expect(page.locator('#authView')).toBeVisible();
});
