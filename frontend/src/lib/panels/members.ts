// The members popover's order: the people online first, otherwise as the server lists them.
import type { Member } from '../api/records';

export function membersOnlineFirst(members: readonly Member[], onlineUsers: readonly string[]): Member[] {
	const online = new Set(onlineUsers);
	return [...members.filter((member) => online.has(member.user_id)), ...members.filter((member) => !online.has(member.user_id))];
}
