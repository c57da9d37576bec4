import { describe, expect, it } from 'vitest';
import { socketUrl } from './socketUrl';

describe('socketUrl', () => {
	it.each([
		['https://chat.example.test/app', 'wss://chat.example.test/ws?token=a%2Bb%3D%26c'],
		['http://127.0.0.1:8080/', 'ws://127.0.0.1:8080/ws?token=a%2Bb%3D%26c']
	])('%s', (page, expected) => {
		expect(socketUrl('a+b=&c', new URL(page) as unknown as Location)).toBe(expected);
	});
});
