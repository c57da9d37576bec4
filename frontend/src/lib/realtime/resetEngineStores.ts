// What a disconnect forgets. Reactions, typing, threads and a pending deep link outlive it.
import { connected, reconnected } from './connection';
import { lastSeen } from './lastSeen';
import { noNotifications, notifications } from './notifications';
import { readBy } from './readBy';
import { clientState, emptySnapshot } from './snapshot';

export function resetEngineStores(): void {
	connected.set(false);
	reconnected.set(false);
	clientState.set(emptySnapshot());
	notifications.set(noNotifications());
	readBy.set({});
	lastSeen.set({});
}
