// The presence modes a user can pick in the account menu, in the order they are offered.
import type { PresenceMode } from '../api/records';

export interface PresenceChoice {
	id: PresenceMode;
	label: string;
	hint: string | null;
	/** The dot drawn beside the label. */
	dot: 'on' | 'dnd' | 'off';
}

export const PRESENCE_MODES: readonly PresenceChoice[] = [
	{ id: 'online', label: 'Онлайн', hint: null, dot: 'on' },
	{ id: 'dnd', label: 'Не беспокоить', hint: 'без уведомлений', dot: 'dnd' },
	{ id: 'away', label: 'Нет на месте', hint: null, dot: 'off' }
];
