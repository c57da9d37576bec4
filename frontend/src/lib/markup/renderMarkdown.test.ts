import { describe, expect, it } from 'vitest';
import { auditHtml, visibleText } from './auditHtml';
import { escapeHtml, renderInline, renderMarkdown } from './renderMarkdown';

const LINK = 'target="_blank" rel="noopener noreferrer"';
const context = { known: new Set(['bob', 'anna', 'team']), self: 'anna' };

describe('escapeHtml', () => {
	it('escapes the ampersand first, then angle brackets and double quotes, not single quotes', () => {
		expect(escapeHtml(`&lt; <a href="x">'</a>`)).toBe('&amp;lt; &lt;a href=&quot;x&quot;&gt;\'&lt;/a&gt;');
	});
});

describe('renderInline', () => {
	it.each([
		['`code`', '<code>code</code>'],
		['``', '``'],
		['**bold**', '<b>bold</b>'],
		['****', '****'],
		['_it_', '<i>it</i>'],
		['(_it_)', '(<i>it</i>)'],
		['snake_case_name', 'snake_case_name'],
		['a_b_ c', 'a_b_ c'],
		['_a_b', '_a_b'],
		['~gone~', '<s>gone</s>'],
		['~~', '~~'],
		// Shortest first, left to right.
		['**a** and **b**', '<b>a</b> and <b>b</b>'],
		['`a` `b`', '<code>a</code> <code>b</code>'],
		// Later rules act inside what earlier ones wrote.
		['`**x**`', '<code><b>x</b></code>'],
		['**_~`x`~_**', '<b><i><s><code>x</code></s></i></b>'],
		['[site](https://a.example/p?q=1)', `<a href="https://a.example/p?q=1" ${LINK}>site</a>`],
		['[**b**](http://a.example)', `<a href="http://a.example" ${LINK}><b>b</b></a>`],
		['[x](ftp://a.example)', '[x](ftp://a.example)'],
		['go https://a.example/x, now', `go <a href="https://a.example/x," ${LINK}>https://a.example/x,</a> now`],
		['https://a.example', `<a href="https://a.example" ${LINK}>https://a.example</a>`],
		['xhttps://a.example', 'xhttps://a.example'],
		['http://', 'http://'],
		// A link's text starts after the last "[" before it and its address ends before a "](".
		['[[x](http://a.example)', `[<a href="http://a.example" ${LINK}>x</a>`],
		['[a](http://x](http://y)', '[a](http://x](http://y)']
	])('%s', (line, html) => {
		expect(renderInline(line)).toBe(html);
	});

	// Lengths past the caps (1,000 characters of text, 2,048 after the scheme) leave the whole
	// construct as text, never a cut address.
	const address = (length: number) => `https://a.example/${'p'.repeat(length - 'a.example/'.length)}`;
	it.each([
		[`[site](${address(2048)})`, `<a href="${address(2048)}" ${LINK}>site</a>`],
		[`[site](${address(2049)})`, `[site](${address(2049)})`],
		[`[${'t'.repeat(1000)}](https://a.example)`, `<a href="https://a.example" ${LINK}>${'t'.repeat(1000)}</a>`],
		[`[${'t'.repeat(1001)}](https://a.example)`, `[${'t'.repeat(1001)}](https://a.example)`],
		[`go ${address(2048)}`, `go <a href="${address(2048)}" ${LINK}>${address(2048)}</a>`],
		[`go ${address(2049)}`, `go ${address(2049)}`]
	])('caps case %#', (line, html) => {
		expect(renderInline(line)).toBe(html);
	});
});

describe('renderMarkdown', () => {
	it.each([
		['plain', 'plain'],
		['', ''],
		['<b>', '&lt;b&gt;'],
		['a\nb', 'a<br>b'],
		['a\n\nb', 'a<br><br>b'],
		['a\n', 'a<br>'],
		['a```b', 'a<pre><code>b</code></pre>'],
		['```\ncode\n```', '<pre><code>code</code></pre>'],
		['```\n\ncode\n\n```', '<pre><code>\ncode\n</code></pre>'],
		['```**x** `y` _z_```', '<pre><code>**x** `y` _z_</code></pre>'],
		['before ```unclosed\nrest', 'before <pre><code>unclosed\nrest</code></pre>'],
		['```a```b```c', '<pre><code>a</code></pre>b<pre><code>c</code></pre>'],
		['- item', '<ul><li>item</li></ul>'],
		['• item', '<ul><li>item</li></ul>'],
		['  -\titem', '<ul><li>item</li></ul>'],
		['- ', '<ul><li></li></ul>'],
		['-word', '-word'],
		['a\n- one\n- **two**\nb', 'a<br><ul><li>one</li><li><b>two</b></li></ul>b'],
		['- one\n\n- two', '<ul><li>one</li></ul><br><ul><li>two</li></ul>'],
		['x\n- last', 'x<br><ul><li>last</li></ul>'],
		// Marks do not reach across lines.
		['**a\nb**', '**a<br>b**'],
		['`a\nb`', '`a<br>b`']
	])('%j', (body, html) => {
		expect(renderMarkdown(body)).toBe(html);
	});

	it.each([
		['hi @BOB', `hi <span class="mention">@BOB</span>`],
		['@anna, look', `<span class="mention mention-self">@anna</span>, look`],
		['@carol', '@carol'],
		['mail a@bob.example', 'mail a@bob.example'],
		['`@bob`', '<code>@bob</code>'],
		['```@bob```', '<pre><code>@bob</code></pre>'],
		['- @team', '<ul><li><span class="mention">@team</span></li></ul>'],
		[
			'http://a.example/@bob',
			`<a href="http://a.example/@bob" ${LINK}>http://a.example/<span class="mention">@bob</span></a>`
		]
	])('mentions: %j', (body, html) => {
		expect(renderMarkdown(body, context)).toBe(html);
	});

	it('marks nothing without a context', () => {
		expect(renderMarkdown('hi @bob')).toBe('hi @bob');
	});
});

describe('renderMarkdown with hostile input', () => {
	it.each([
		['<script>alert(1)</script>', '&lt;script&gt;alert(1)&lt;/script&gt;'],
		['<img src=x onerror=alert(1)>', '&lt;img src=x onerror=alert(1)&gt;'],
		['"><svg onload=alert(1)>', '&quot;&gt;&lt;svg onload=alert(1)&gt;'],
		['[x](javascript:alert(1))', '[x](javascript:alert(1))'],
		['javascript:alert(1)', 'javascript:alert(1)'],
		['[x](JAVASCRIPT://alert(1))', '[x](JAVASCRIPT://alert(1))'],
		['[x](data:text/html,<script>)', '[x](data:text/html,&lt;script&gt;)'],
		['&lt;b&gt;', '&amp;lt;b&amp;gt;'],
		// A double quote in an address cannot end the href value.
		[
			'[x](http://a.example/"onmouseover=alert(1))',
			`<a href="http://a.example/&quot;onmouseover=alert(1" ${LINK}>x</a>)`
		],
		[
			'http://a.example/" onmouseover="alert(1)',
			`<a href="http://a.example/&quot;" ${LINK}>http://a.example/&quot;</a> onmouseover=&quot;alert(1)`
		],
		// Inline code inside an address stays inside the attribute, and mentions do not reach it.
		['[x](http://a`b`c/@bob)', `<a href="http://a<code>b</code>c/@bob" ${LINK}>x</a>`],
		['[see http://b.example](http://a.example)', null],
		['**<i>**', '<b>&lt;i&gt;</b>'],
		['`<code>`@bob', '<code>&lt;code&gt;</code><span class="mention">@bob</span>'],
		['**a`b**c`', null],
		['[[x](http://a.example)](http://b.example)', null],
		['_<a href=x>_', '<i>&lt;a href=x&gt;</i>']
	])('%j', (body, html) => {
		const out = renderMarkdown(body, context);
		if (html !== null) expect(out).toBe(html);
		expect(auditHtml(out)).toEqual([]);
	});

	it('shows what the user typed when it holds no marks', () => {
		const body = `<p onclick="x">Tom & Jerry's "show" &amp; <br/></p>`;
		expect(visibleText(renderMarkdown(body))).toBe(body);
	});
});
