// Signing in through the screens, in a plain browser and in the desktop shell (the fake bridge
// whose REST proxy the fake server answers).
import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { installFakeHost } from './fakeHost.mjs';
import { cspViolations, eventually, isFocused, openPage, requestsTo, storedSession, useSuite } from './support.mjs';

const suite = useSuite();

const MODES = [
	{ name: 'in a browser', shell: false, platform: 'web' },
	{ name: 'in the desktop shell', shell: true, platform: 'windows' }
];

async function openSignIn(mode, { clock = false } = {}) {
	const opened = await openPage(suite.browser);
	if (mode.shell) await installFakeHost(opened.context, suite.server.url);
	if (clock) await opened.page.clock.install();
	await opened.page.goto(suite.server.url);
	await opened.page.getByRole('heading', { name: 'Вход в Quelt' }).waitFor();
	return opened;
}

const codeBoxes = (page) => page.locator('form input[inputmode="numeric"]');
const focusedId = (page) => page.evaluate(() => document.activeElement?.id ?? '');

function assertNoPageErrors(consoleLines) {
	assert.deepEqual(consoleLines.filter((line) => line.startsWith('pageerror')), []);
}

for (const mode of MODES) {
	describe(`sign-in screens ${mode.name}`, () => {
		it('registers, confirms the mailed code and opens the messenger', async () => {
			const { context, page, consoleLines } = await openSignIn(mode);
			// Each screen takes the focus to where typing starts.
			await eventually(async () => (await focusedId(page)) === 'signin-email', { what: 'the e-mail field focused' });
			suite.server.setEmailCode('246810');
			await page.getByRole('button', { name: 'Создать' }).click();
			await eventually(async () => (await focusedId(page)) === 'register-email', { what: 'the e-mail field focused' });
			await page.getByLabel('Email').fill('dan@example.test');
			await page.getByLabel('Имя пользователя').fill('Dan_2');
			await page.getByText('@dan_2 свободен').waitFor();
			await page.getByLabel('Имя', { exact: true }).fill('Дан');
			await page.getByLabel('Фамилия').fill('Данилов');
			await page.getByLabel('Пароль', { exact: true }).fill('dan-password');
			await page.getByLabel('Подтверждение').fill('dan-password');
			await page.getByRole('button', { name: 'Создать аккаунт' }).click();

			await page.getByRole('heading', { name: 'Проверьте почту' }).waitFor();
			await eventually(() => isFocused(codeBoxes(page).first()), { what: 'the first code box focused' });
			assert.equal(await page.locator('form b').textContent(), 'dan@example.test');
			assert.deepEqual(suite.server.mail().map((m) => [m.email, m.code]), [['dan@example.test', '246810']]);
			// The whole code at once, as a paste or an autofill gives it, submits it.
			await codeBoxes(page).first().fill('246810');
			await page.getByTitle('@dan_2 — профиль').waitFor();

			const [register] = requestsTo(suite.server, '/auth/register');
			assert.equal(
				register.body,
				'{"email":"dan@example.test","username":"dan_2","password":"dan-password","first_name":"Дан","last_name":"Данилов"}'
			);
			const verify = requestsTo(suite.server, '/auth/verify-code');
			assert.equal(verify.length, 1);
			const body = JSON.parse(verify[0].body);
			assert.deepEqual(Object.keys(body), ['email', 'code', 'device']);
			assert.equal(body.device.platform, mode.platform);
			assert.equal(verify[0].headers['x-quelt-client'], mode.shell ? 'native' : undefined);

			const session = await storedSession(page);
			assert.equal(session.user.username, 'dan_2');
			// A shell keeps the refresh token itself; a browser has it only as a cookie.
			assert.equal(typeof session.refresh_token, mode.shell ? 'string' : 'object');
			assert.deepEqual(await cspViolations(page), []);
			assertNoPageErrors(consoleLines);
			await context.close();
		});

		it('takes a login to an unverified account to the code screen, and in after a new code', async () => {
			const { context, page, consoleLines } = await openSignIn(mode, { clock: true });
			await page.getByLabel('Email').fill('carol@example.test');
			await page.getByLabel('Пароль').fill('carol-password');
			await page.getByRole('button', { name: 'Войти' }).click();
			await page.getByRole('heading', { name: 'Проверьте почту' }).waitFor();
			assert.equal(await page.locator('form b').textContent(), 'carol@example.test');
			assert.equal(requestsTo(suite.server, '/auth/resend-code').length, 0);
			assert.equal(await page.getByText(/^Отправить снова · /).textContent(), 'Отправить снова · 1:00');

			// No code was mailed yet: any code is refused, in the server's own words.
			await codeBoxes(page).first().fill('000000');
			await page.getByRole('alert').waitFor();
			assert.equal((await page.getByRole('alert').textContent()).trim(), 'the code is wrong or has expired');
			assert.deepEqual(await codeBoxes(page).evaluateAll((boxes) => boxes.map((box) => box.value)), Array(6).fill(''));

			await page.clock.runFor(60_000);
			await page.getByRole('button', { name: 'Отправить снова' }).click();
			const mailed = await eventually(() => suite.server.mail().find((m) => m.email === 'carol@example.test'), {
				what: 'the new code'
			});
			await codeBoxes(page).nth(0).fill(mailed.code.slice(0, 1));
			await codeBoxes(page).nth(1).fill(mailed.code.slice(1));
			await page.getByTitle('@carol — профиль').waitFor();
			assert.equal((await storedSession(page)).user.id, 'u-carol');
			assertNoPageErrors(consoleLines);
			await context.close();
		});

		it('says the credentials are wrong and stays on the form', async () => {
			const { context, page } = await openSignIn(mode);
			await page.getByLabel('Email').fill('alice@example.test');
			await page.getByLabel('Пароль').fill('not-the-password');
			await page.getByRole('button', { name: 'Войти' }).click();
			await page.getByRole('alert').waitFor();
			assert.equal((await page.getByRole('alert').textContent()).trim(), 'Неверный email или пароль. Попробуйте ещё раз.');
			assert.equal(await page.getByLabel('Email').inputValue(), 'alice@example.test');
			assert.equal(await storedSession(page), null);
			await context.close();
		});
	});
}
