// Holding a page's requests: each request to `pattern` waits until
// `release()` is called, then goes to `answer` (by default on to the backend).
// Not a spec itself.
export async function holdRequests(page, pattern, answer = (route) => route.continue()) {
  let release;
  const held = new Promise((resolve) => { release = resolve; });
  await page.route(pattern, async (route) => {
    await held;
    await answer(route);
  });
  return release;
}
