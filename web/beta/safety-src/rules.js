// Page-free rules of the safety section and the review inbox.

// "velmo-my-data-2026-03-02.json", by the UTC date.
export const exportFileName = (date) => `velmo-my-data-${date.toISOString().slice(0, 10)}.json`;

// The typed username must be the handle exactly: no "@", same letter case.
export const deletionConfirmed = (typed, handle) => typeof handle === 'string' && handle !== '' && String(typed ?? '').trim() === handle;

export const deletionText = (request) =>
  request ? `Deletion request: ${request.status} (not automatically processed)` : 'No deletion request on file.';

const localTime = (seconds) => new Date(Number(seconds) * 1000).toLocaleString();

// The facts of a review item, in a fixed order, joined by " · ".
export function metaLine(item, formatTime = localTime) {
  const parts = [];
  const present = (value) => value !== undefined && value !== null && value !== '';
  if (present(item.reporter_handle)) parts.push(`From: @${item.reporter_handle}`);
  if (present(item.target_handle)) parts.push(`About: @${item.target_handle}`);
  if (present(item.submitter_handle)) parts.push(`From: @${item.submitter_handle}`);
  if (present(item.requester_handle)) parts.push(`Account: @${item.requester_handle}`);
  if (present(item.message_id)) parts.push(`Message reference: ${item.message_id}`);
  if (present(item.created_at)) parts.push(formatTime(item.created_at));
  if (present(item.requested_at)) parts.push(formatTime(item.requested_at));
  parts.push(`Status: ${item.status ?? ''}`);
  return parts.join(' · ');
}

export const itemTitle = (item) => (item.category ? String(item.category) : 'Account deletion');
