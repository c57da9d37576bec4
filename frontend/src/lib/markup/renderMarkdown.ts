// Message bodies to HTML. The body is escaped before anything else, so the only markup in the
// result is what the rules below write: code, b, i, s, ul/li, br, links to http(s) addresses
// and the mention spans. No attribute value can hold a double quote of the user's.
import { highlightMentions, type MentionContext } from './mentions';

export function escapeHtml(text: string): string {
	return text.replaceAll('&', '&amp;').replaceAll('<', '&lt;').replaceAll('>', '&gt;').replaceAll('"', '&quot;');
}

const LINK_ATTRIBUTES = 'target="_blank" rel="noopener noreferrer"';

// Each rule runs over the output of the one before, in this order, and only over a line that
// holds its mark. Any member's text reaches every reader, so no rule may rescan a line from
// each of its characters: a mark's content cannot hold its own opening character, a link's
// text holds no "[" and its address no "](" (where the next link would start), and both have
// a length cap. A longer link stays text; the bare address rule links an address only whole.
const INLINE_RULES: [string, RegExp, string][] = [
	['`', /`([^`\n]+)`/g, '<code>$1</code>'],
	['**', /\*\*([^*\n]+)\*\*/g, '<b>$1</b>'],
	['_', /(^|[^A-Za-z0-9_])_([^_\n]+)_(?=[^A-Za-z0-9_]|$)/g, '$1<i>$2</i>'],
	['~', /~([^~\n]+)~/g, '<s>$1</s>'],
	[
		'](',
		/\[([^[\]\n]{1,1000})\]\((https?:\/\/(?:[^\s)\]]|\](?!\()){1,2048})\)/g,
		`<a href="$2" ${LINK_ATTRIBUTES}>$1</a>`
	],
	['://', /(^|\s)(https?:\/\/[^\s<]{1,2048})(?![^\s<])/g, `$1<a href="$2" ${LINK_ATTRIBUTES}>$2</a>`]
];

/** Inline marks of one line that has already been escaped. */
export function renderInline(line: string): string {
	let html = line;
	for (const [mark, pattern, replacement] of INLINE_RULES) {
		if (html.includes(mark)) html = html.replace(pattern, replacement);
	}
	return html;
}

const LIST_ITEM = /^\s*[-•]\s+(.*)$/;

function renderText(piece: string): string {
	let html = '';
	let items: string[] = [];
	const closeList = () => {
		if (items.length === 0) return;
		html += `<ul>${items.map((item) => `<li>${renderInline(item)}</li>`).join('')}</ul>`;
		items = [];
	};
	for (const line of piece.split('\n')) {
		const item = LIST_ITEM.exec(line);
		if (item) {
			items.push(item[1]);
			continue;
		}
		closeList();
		html += `${renderInline(line)}\n`;
	}
	closeList();
	return html.replace(/\n$/, '').replaceAll('\n', '<br>');
}

function renderCode(piece: string): string {
	return `<pre><code>${piece.replace(/^\n/, '').replace(/\n$/, '')}</code></pre>`;
}

/** HTML safe to insert into the page; mentions are marked only with a context. */
export function renderMarkdown(body: string, context?: MentionContext | null): string {
	// Odd pieces lie between runs of three backticks; one without a partner makes the rest code.
	const html = escapeHtml(body)
		.split('```')
		.map((piece, index) => (index % 2 === 1 ? renderCode(piece) : renderText(piece)))
		.join('');
	return highlightMentions(html, context);
}
