// The realtime frames the page applies to its own stores, whether the host forwards them as
// "engine://<type>" events or the browser socket receives them.
import { handleSessionRevoked } from '../session/authSession';
import { textField, type Frame } from './frameFields';
import { noteLastSeen } from './lastSeen';
import { pushNotification, type NotificationItem } from './notifications';
import { applyReaction } from './reactions';
import { raiseReadBy } from './readBy';
import { applyThreadReply } from './threads';
import { noteTyping } from './typing';

export const PAGE_FRAME_TYPES = [
	'reaction',
	'typing',
	'thread_reply',
	'notification',
	'read',
	'presence',
	'session_revoked'
] as const;

/**
 * Applies a frame of type `type` to the page's stores. Returns whether the engine has a use
 * for it as well: presence (the engine keeps the online set), and whatever the page does not
 * read, which includes a typing frame that lacks a channel or user.
 */
export function applyPageFrame(type: unknown, frame: Frame, ownUserId: string): boolean {
	switch (type) {
		case 'session_revoked': {
			const sessionId = textField(frame, 'session_id');
			if (sessionId !== null) handleSessionRevoked(sessionId);
			return false;
		}
		case 'presence': {
			const userId = textField(frame, 'user_id');
			if (userId !== null) noteLastSeen(userId, textField(frame, 'last_seen_at'));
			return true;
		}
		case 'reaction':
			applyReaction(frame);
			return false;
		case 'typing': {
			const channelId = textField(frame, 'channel_id');
			const userId = textField(frame, 'user_id');
			if (channelId === null || userId === null) return true;
			noteTyping(channelId, userId);
			return false;
		}
		case 'thread_reply':
			applyThreadReply(frame);
			return false;
		case 'notification':
			if (textField(frame, 'id') !== null) pushNotification(frame as NotificationItem);
			return false;
		case 'read':
			if (frame.user_id !== ownUserId) raiseReadBy(frame);
			return false;
		default:
			return true;
	}
}
