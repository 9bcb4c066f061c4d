// The chat mode of the live hub: a socket follows one text channel or group
// conversation. Members relay their typing signals to each other; the backend
// sends "chat-changed" after every change of the conversation and
// "access-revoked" to a member who can no longer read it.
import * as check from './validate.js';
import { findUser } from './records.js';
import { roomAccess } from './access.js';

const topicOf = (roomType, roomId) => `chat:${roomType}:${roomId}`;

export function createChatLive(hub, { store }) {
  hub.registerMode('chat', {
    authorize(user, { kind, id }) {
      if (kind !== 'channel' && kind !== 'group') throw check.bad('kind must be channel or group');
      const rights = roomAccess(store, kind, id, user);
      return { topic: topicOf(kind, id), canSend: rights.canSend, spaceId: rights.spaceId };
    },
    frame(conn, message) {
      // Only people who may write can be shown as writing.
      if (message.type !== 'typing' || typeof message.active !== 'boolean' || !conn.info.canSend) return;
      const user = findUser(store, 'id', conn.userId);
      if (!user) return;
      hub.publish(conn.topic, { type: 'typing', userId: user.id, name: user.display_name, active: message.active }, { exceptUserId: user.id });
    },
  });

  return {
    // After every change of a conversation's messages, reactions or members.
    changed(roomType, roomId) {
      hub.publish(topicOf(roomType, roomId), { type: 'chat-changed' });
    },
    // Re-checks the access of every chat socket in a server or a group (after
    // a member left or lost rights) and revokes the sockets that lost it.
    recheck(scope) {
      // A socket that keeps reading may still have lost the right to write.
      hub.recheck('chat', scope, (conn) => { conn.info.canSend = roomAccess(store, conn.kind, conn.id, { id: conn.userId }).canSend; });
    },
  };
}
