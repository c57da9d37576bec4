// The frames the client sends on the realtime socket, as JSON text.

export function activityFrame(watching: boolean): string {
	return JSON.stringify({ type: 'activity', watching });
}

export function subscribeFrame(channelId: string): string {
	return JSON.stringify({ type: 'subscribe', channel_id: channelId });
}

export function typingFrame(channelId: string): string {
	return JSON.stringify({ type: 'typing', channel_id: channelId });
}

export function editMessageFrame(messageId: string, body: string): string {
	return JSON.stringify({ type: 'edit_message', message_id: messageId, body });
}

export function deleteMessageFrame(messageId: string): string {
	return JSON.stringify({ type: 'delete_message', message_id: messageId });
}
