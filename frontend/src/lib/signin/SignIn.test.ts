import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { answerFetch, heldReply, type Answer } from '../testing/fakeFetch';
import { appConfigReply, installFakeShell } from '../testing/fakeShell';

const AUTH = { token: 't', user: { id: 'u-alice', username: 'alice' }, expires_in: 900 };
const json = (body: unknown, status = 200) => Response.json(body, { status });
const FREE: Answer = () => json({ available: true });

// Each test is a new page (the shell configuration loads once per page), with a fresh Svelte
// runtime that the testing library must share.
let lib: typeof import('@testing-library/svelte');
let ui: typeof lib.screen;
let events: typeof lib.fireEvent;

async function renderSignIn() {
	vi.resetModules();
	lib = await import('@testing-library/svelte');
	ui = lib.screen;
	events = lib.fireEvent;
	await (await import('../shell/shellConfig')).loadShellConfig();
	const { default: SignIn } = await import('./SignIn.svelte');
	const onauth = vi.fn();
	lib.render(SignIn, { onauth });
	return onauth;
}

afterEach(() => lib?.cleanup());


const field = (label: string) => ui.getByLabelText(label) as HTMLInputElement;
const type = (label: string, value: string) => events.input(field(label), { target: { value } });
const click = (name: string) => events.click(ui.getByRole('button', { name }));
const alertText = () => ui.queryByRole('alert')?.textContent?.trim() ?? null;

async function openRegister() {
	await click('Создать');
	await ui.findByRole('heading', { name: 'Создать аккаунт' });
}

async function fillRegister(fields: { username?: string; password?: string; confirmation?: string } = {}) {
	await type('Email', ' dan@example.test ');
	await type('Имя пользователя', fields.username ?? 'dan');
	await type('Имя', ' Dan ');
	await type('Фамилия', 'Dale');
	await type('Пароль', fields.password ?? 'dan-password');
	await type('Подтверждение', fields.confirmation ?? fields.password ?? 'dan-password');
}

describe('login', () => {
	it('hands the reply of a login with the trimmed address to onauth', async () => {
		const sent = answerFetch({ 'POST /auth/login': () => json(AUTH) });
		const onauth = await renderSignIn();
		await type('Email', '  alice@example.test ');
		await type('Пароль', ' secret ');
		await click('Войти');
		await vi.waitFor(() => expect(onauth).toHaveBeenCalledWith(AUTH));
		expect(sent[0].body).toMatchObject({ email: 'alice@example.test', password: ' secret ' });
	});

	it('says the credentials are wrong for a 401 and keeps the form filled', async () => {
		answerFetch({ 'POST /auth/login': () => json({ error: 'wrong e-mail or password' }, 401) });
		await renderSignIn();
		await type('Email', 'alice@example.test');
		await type('Пароль', 'nope');
		await click('Войти');
		await ui.findByRole('alert');
		expect(alertText()).toBe('Неверный email или пароль. Попробуйте ещё раз.');
		expect([field('Email').value, field('Пароль').value]).toEqual(['alice@example.test', 'nope']);
		expect(ui.getByRole('button', { name: 'Войти' })).toHaveProperty('disabled', false);
	});

	it('opens the code screen for an unverified account without asking for a new code', async () => {
		const sent = answerFetch({ 'POST /auth/login': () => json({ error: 'not verified', code: 'email_not_verified' }, 403) });
		await renderSignIn();
		await type('Email', ' carol@example.test');
		await type('Пароль', 'carol-password');
		await click('Войти');
		await ui.findByRole('heading', { name: 'Проверьте почту' });
		expect(ui.getByText('carol@example.test').tagName).toBe('B');
		expect(sent.map((r) => r.path)).toEqual(['/auth/login']);
	});

	it('is busy while the login runs', async () => {
		const held = heldReply();
		answerFetch({ 'POST /auth/login': held.answer });
		await renderSignIn();
		await type('Email', 'alice@example.test');
		await type('Пароль', 'x');
		await click('Войти');
		expect(ui.getByRole('button', { name: 'Войти' })).toHaveProperty('disabled', true);
		held.release(json({ error: 'down' }, 503));
		await vi.waitFor(() => expect(alertText()).toBe('{"error":"down"}'));
		expect(ui.getByRole('button', { name: 'Войти' })).toHaveProperty('disabled', false);
	});
});

describe('registration', () => {
	it.each([
		['a two-letter name', { username: 'ab' }, '3–32 символа: строчные буквы, цифры, подчёркивание'],
		['a 33-character name', { username: 'a'.repeat(33) }, '3–32 символа: строчные буквы, цифры, подчёркивание'],
		['a 7-character password that the confirmation matches', { password: 'short12' }, 'Минимум 8 символов'],
		['a confirmation that differs', { confirmation: 'dan-passw0rd' }, 'Пароли не совпадают']
	])('stops at %s with its message, shown only after the submit', async (_name, fields, message) => {
		const sent = answerFetch({ 'GET /auth/username-available': FREE });
		await renderSignIn();
		await openRegister();
		await fillRegister(fields);
		expect(ui.queryByText(message)).toBeNull();
		await click('Создать аккаунт');
		expect(ui.getByText(message)).toBeTruthy();
		expect(sent.filter((r) => r.path === '/auth/register')).toEqual([]);
	});

	it('checks and registers a name typed with capitals in lower case, then asks for the code', async () => {
		const sent = answerFetch({
			'GET /auth/username-available': FREE,
			'POST /auth/register': () => json({ email: 'dan@example.test' }, 201)
		});
		await renderSignIn();
		await openRegister();
		await fillRegister({ username: 'Team_Lead42' });
		expect(ui.getByText('проверяем…')).toBeTruthy();
		await ui.findByText('@team_lead42 свободен');
		expect(field('Имя пользователя').classList.contains('good')).toBe(true);
		await click('Создать аккаунт');
		await ui.findByRole('heading', { name: 'Проверьте почту' });
		expect(sent.map((r) => r.path)).toEqual(['/auth/username-available?username=team_lead42', '/auth/register']);
		expect(JSON.stringify(sent[1].body)).toBe(
			'{"email":"dan@example.test","username":"team_lead42","password":"dan-password","first_name":"Dan","last_name":"Dale"}'
		);
	});

	it('ignores an availability answer for a name the user has typed on from', async () => {
		const first = heldReply();
		const answers = [first.answer, () => json({ available: true })];
		answerFetch({ 'GET /auth/username-available': (request) => answers.shift()!(request) });
		await renderSignIn();
		await openRegister();
		await type('Имя пользователя', 'alice');
		await vi.waitFor(() => expect(answers).toHaveLength(1));
		await type('Имя пользователя', 'alice2');
		await ui.findByText('@alice2 свободен');
		first.release(json({ available: false }));
		await new Promise((resolve) => setTimeout(resolve, 20));
		expect(ui.getByText('@alice2 свободен')).toBeTruthy();
		expect(field('Имя пользователя').classList.contains('error')).toBe(false);
	});

	it('blocks a taken name, and a failed check blocks nothing', async () => {
		let answer: Answer = () => json({ available: false });
		const sent = answerFetch({
			'GET /auth/username-available': (request) => answer(request),
			'POST /auth/register': () => json({ email: 'dan@example.test' }, 201)
		});
		await renderSignIn();
		await openRegister();
		await fillRegister({ username: 'alice' });
		await vi.waitFor(() => expect(field('Имя пользователя').classList.contains('error')).toBe(true));
		await click('Создать аккаунт');
		expect(ui.getByText('@alice уже занят')).toBeTruthy();

		answer = () => json({ error: 'down' }, 503);
		await type('Имя пользователя', 'dan');
		await vi.waitFor(() => expect(sent.at(-1)?.path).toBe('/auth/username-available?username=dan'));
		await vi.waitFor(() => expect(ui.queryByText('проверяем…')).toBeNull());
		await click('Создать аккаунт');
		await ui.findByRole('heading', { name: 'Проверьте почту' });
	});

	it.each([
		[400, { error: 'the address is not valid' }, '{"error":"the address is not valid"}'],
		[409, { error: 'username is taken', code: 'username_taken' }, 'Этот @username уже занят.'],
		[409, { error: 'email is already registered', code: 'email_registered' }, 'Аккаунт с таким email уже есть.']
	])('shows a %i refusal of the registration as its own text', async (status, body, shown) => {
		answerFetch({ 'GET /auth/username-available': FREE, 'POST /auth/register': () => json(body, status) });
		await renderSignIn();
		await openRegister();
		await fillRegister();
		await click('Создать аккаунт');
		await vi.waitFor(() => expect(alertText()).toBe(shown));
	});

	it('keeps the fields across a switch of forms, which clears the error and the messages', async () => {
		answerFetch({ 'GET /auth/username-available': FREE, 'POST /auth/login': () => json({}, 401) });
		await renderSignIn();
		await type('Email', 'dan@example.test');
		await type('Пароль', 'x');
		await click('Войти');
		await ui.findByRole('alert');
		await openRegister();
		expect(alertText()).toBeNull();
		expect([field('Email').value, field('Пароль').value]).toEqual(['dan@example.test', 'x']);
		await click('Войти');
		expect(field('Email').value).toBe('dan@example.test');
	});

	it('shows and hides each password on its toggle', async () => {
		answerFetch({});
		await renderSignIn();
		await openRegister();
		const [showFirst] = ui.getAllByRole('button', { name: 'Показать пароль' });
		await events.click(showFirst);
		expect([field('Пароль').type, field('Подтверждение').type]).toEqual(['text', 'password']);
		expect(ui.getByRole('button', { name: 'Скрыть пароль' }).title).toBe('Скрыть пароль');
	});
});

describe('server address row', () => {
	beforeEach(() => answerFetch({}));

	it.each([
		['in a browser', null],
		['in a shell whose address comes from the environment', false]
	])('is not shown %s', async (_name, editable) => {
		if (editable !== null) installFakeShell({ app_config: () => appConfigReply({ server_url_editable: editable }) });
		await renderSignIn();
		expect(ui.queryByText('Сервер')).toBeNull();
	});

	it('changes the address through the host in both forms and shows its refusals', async () => {
		let refusal: string | null = 'адрес сервера должен начинаться с http:// или https://';
		const shell = installFakeShell({
			app_config: () => appConfigReply(),
			set_server_url: ({ url }) => (refusal ? Promise.reject(refusal) : `http://${url}`)
		});
		await renderSignIn();
		const address = ui.getByText('https://chat.example.test');
		expect(address.title).toBe('https://chat.example.test');
		await click('Изменить');
		const editor = ui.getByRole('textbox', { name: 'Сервер' }) as HTMLInputElement;
		expect(editor.value).toBe('https://chat.example.test');
		await events.input(editor, { target: { value: 'ftp://x' } });
		await click('Сохранить');
		await vi.waitFor(() => expect(alertText()).toBe(refusal));
		expect(ui.getByRole('button', { name: 'Сохранить' })).toBeTruthy();

		refusal = null;
		await events.input(editor, { target: { value: '10.0.0.5:8080' } });
		await click('Сохранить');
		await ui.findByText('http://10.0.0.5:8080');
		expect(alertText()).toBeNull();
		expect(shell.calls.filter((c) => c.cmd === 'set_server_url').map((c) => c.args)).toEqual([
			{ url: 'ftp://x' },
			{ url: '10.0.0.5:8080' }
		]);
		await openRegister();
		expect(ui.getByText('http://10.0.0.5:8080')).toBeTruthy();
	});
});
