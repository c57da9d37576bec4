// The reply count under a thread's root, with the Russian plural of "ответ".

export function replyCountText(count: number): string {
	if (count <= 0) return 'Пока нет ответов';
	const tens = count % 100;
	const ones = count % 10;
	if (ones === 1 && tens !== 11) return `${count} ответ`;
	if (ones >= 2 && ones <= 4 && (tens < 10 || tens > 19)) return `${count} ответа`;
	return `${count} ответов`;
}
