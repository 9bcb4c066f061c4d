// The one function through which the client talks to the backend: JSON in and
// out, the bearer token, the {error} answer shape, never the browser cache.
// Built by a factory so that node:test can drive it with its own fetch.

export function requestError(message, status) {
  const error = new Error(message);
  error.status = status;
  return error;
}

// One id as a segment of a request path. Encoding keeps "/", "?" and "#"
// inside the segment, but a "." or ".." segment cannot be escaped: the URL
// parser resolves "%2E%2E" as it does "..", so `/v1/friends/..` would become
// `/v1/`. Such an id, and an empty one, never leaves the page.
export function pathId(value) {
  const segment = encodeURIComponent(String(value ?? ''));
  if (segment === '' || segment === '.' || segment === '..') throw new Error('Invalid id');
  return segment;
}

async function readJson(response) {
  try {
    const text = await response.text();
    const value = text ? JSON.parse(text) : {};
    return value !== null && typeof value === 'object' ? value : {};
  } catch {
    // An empty or malformed body reads as an empty object.
    return {};
  }
}

// onUnauthorized runs (and is awaited) before a 401 of an authenticated call
// fails, so callers see the session already ended.
export function createRequest({ baseUrl, getToken, onUnauthorized, fetchImpl = (...args) => fetch(...args) }) {
  return async function request(path, method = 'GET', data, auth = true) {
    const headers = { Accept: 'application/json' };
    const hasBody = data !== undefined;
    if (hasBody) headers['Content-Type'] = 'application/json';
    const token = auth ? getToken() : null;
    if (token) headers.Authorization = `Bearer ${token}`;

    const response = await fetchImpl(baseUrl + path, {
      method,
      headers,
      body: hasBody ? JSON.stringify(data) : undefined,
      mode: 'cors',
      cache: 'no-store',
    });
    const answer = await readJson(response);
    if (response.ok) return answer;

    if (response.status === 401 && auth) await onUnauthorized();
    const message = typeof answer.error === 'string' && answer.error ? answer.error : `Request failed (${response.status})`;
    throw requestError(message, response.status);
  };
}
