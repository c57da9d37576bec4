// Test support: parses rendered message HTML with the DOM, as the page would, and lists
// everything in it outside the markup subset the renderer may write.

const LINK_ADDRESS = /^https?:\/\//;

const ALLOWED: Record<string, Record<string, (value: string) => boolean>> = {
	PRE: {},
	CODE: {},
	UL: {},
	LI: {},
	BR: {},
	B: {},
	I: {},
	S: {},
	A: {
		href: (value) => LINK_ADDRESS.test(value),
		target: (value) => value === '_blank',
		rel: (value) => value === 'noopener noreferrer'
	},
	SPAN: { class: (value) => value === 'mention' || value === 'mention mention-self' }
};

export function auditHtml(html: string): string[] {
	const template = document.createElement('template');
	template.innerHTML = html;
	const faults: string[] = [];
	const walk = (parent: Node) => {
		for (const node of parent.childNodes) {
			if (node.nodeType === Node.TEXT_NODE) continue;
			if (!(node instanceof Element)) {
				faults.push(`node of type ${node.nodeType}`);
				continue;
			}
			const attributes = ALLOWED[node.tagName];
			if (!attributes) faults.push(`element ${node.tagName}`);
			for (const { name, value } of node.attributes) {
				const allowed = attributes?.[name];
				if (!allowed || !allowed(value)) faults.push(`attribute ${node.tagName} ${name}=${JSON.stringify(value)}`);
			}
			if (node.tagName === 'A' && !node.hasAttribute('href')) faults.push('link without address');
			walk(node);
		}
	};
	walk(template.content);
	return faults;
}

/** The text a reader sees in rendered HTML. */
export function visibleText(html: string): string {
	const template = document.createElement('template');
	template.innerHTML = html;
	return template.content.textContent ?? '';
}
