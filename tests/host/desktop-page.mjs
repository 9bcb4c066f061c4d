// Steps on the client page in the desktop window shared by the real-program tests.

// A page script that holds once the element with `id` is displayed.
export const shown = (id) =>
  `const e = document.getElementById('${id}'); return !!e && !e.classList.contains('hidden') && e.offsetParent !== null;`;

// Signs `account` in through the page's email and password form.
export async function signIn(session, account) {
  await session.waitFor(shown('authView'));
  await session.type('#authEmail', account.email);
  await session.type('#authPassword', account.password);
  await session.click('#authSubmit');
  await session.waitFor(shown('appView'));
}
