// The identity provider, as the browser meets it in the Google tests: it
// sends the page back to the backend's callback with the state it was given
// and the one-use `code` from /__test/google/code.
export function playGoogleProvider(page, code) {
  return page.route('https://accounts.google.com/**', (route) => {
    const request = new URL(route.request().url());
    const callback = new URL(request.searchParams.get('redirect_uri'));
    callback.searchParams.set('state', request.searchParams.get('state'));
    callback.searchParams.set('code', code);
    return route.fulfill({ status: 302, headers: { Location: callback.href } });
  });
}
