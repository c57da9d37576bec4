import { describe, expect, it } from 'vitest';
import {
	codeComplete,
	countdownText,
	enterDigits,
	passwordValid,
	signInErrorText,
	usernameValid,
	verifyErrorText
} from './signInRules';

describe('field rules', () => {
	it.each([
		['Team_Lead42', true],
		['  abc  ', true],
		['ab', false],
		['a'.repeat(32), true],
		['a'.repeat(33), false],
		['with-dash', false],
		['имя', false]
	])('takes the username %j as valid: %s', (name, valid) => {
		expect(usernameValid(name)).toBe(valid);
	});

	it.each([
		['1234567', false],
		['12345678', true],
		['       8', true]
	])('takes the password %j as long enough: %s', (password, valid) => {
		expect(passwordValid(password)).toBe(valid);
	});
});

describe('signInErrorText', () => {
	const WRONG = 'Неверный email или пароль. Попробуйте ещё раз.';
	it.each<[string, 'login' | 'register', string]>([
		['Error: 401: {"error":"wrong e-mail or password"}', 'login', WRONG],
		['Error:   400: {"error":"bad address"}', 'login', WRONG],
		['Error: 400: {"error":"bad address"}', 'register', '{"error":"bad address"}'],
		['Error: 409: {"error":"username is taken","code":"username_taken"}', 'register', 'Этот @username уже занят.'],
		['Error: 409: {"error":"email is already registered"}', 'register', 'Аккаунт с таким email уже есть.'],
		['TypeError: Failed to fetch', 'login', 'Failed to fetch'],
		['ShellError: адрес сервера не может быть пустым', 'login', 'адрес сервера не может быть пустым'],
		['Error: 500: boom', 'register', 'boom']
	])('shows %j in %s mode as %j', (text, mode, shown) => {
		expect(signInErrorText(text, mode)).toBe(shown);
	});
});

describe('verifyErrorText', () => {
	it.each([
		['Error: 400: {"error":"Неверный код"}', 'Неверный код'],
		['Error: 400: {"message":"x"}', '{"message":"x"}'],
		['Error: 502: bad gateway', 'bad gateway'],
		['Error: 500: ', 'Не удалось подтвердить код'],
		['TypeError: Failed to fetch', 'TypeError: Failed to fetch']
	])('shows %j as %j', (text, shown) => {
		expect(verifyErrorText(text)).toBe(shown);
	});
});

describe('code boxes', () => {
	const empty = ['', '', '', '', '', ''];
	it.each<[string, number, string, string[], number | null]>([
		['a paste into the first box', 0, '123456', ['1', '2', '3', '4', '5', '6'], 5],
		['a paste into the fourth box', 3, '123456', ['', '', '', '1', '2', '3'], 5],
		['a partial paste', 1, '12', ['', '1', '2', '', '', ''], 3],
		['a code with separators', 0, '12-34 56', ['1', '2', '3', '4', '5', '6'], 5],
		['one digit', 2, '7', ['', '', '7', '', '', ''], 3],
		['one digit in the last box', 5, '7', ['', '', '', '', '', '7'], null],
		['a letter', 2, 'x', empty, null]
	])('takes %s', (_name, index, input, boxes, focus) => {
		expect(enterDigits(empty, index, input)).toEqual({ boxes, focus });
	});

	it('empties a box when its input is cleared', () => {
		expect(enterDigits(['1', '2', '3', '', '', ''], 1, '').boxes).toEqual(['1', '', '3', '', '', '']);
	});

	it('knows a complete code', () => {
		expect(codeComplete(['1', '2', '3', '4', '5', '6'])).toBe(true);
		expect(codeComplete(['1', '2', '3', '4', '5', ''])).toBe(false);
	});

	it.each([
		[60, '1:00'],
		[59, '0:59'],
		[5, '0:05'],
		[0, '0:00']
	])('shows %i s as %s', (secs, text) => {
		expect(countdownText(secs)).toBe(text);
	});
});
