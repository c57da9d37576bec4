// The direction of a message's paragraph, from its first letter, as `dir="auto"` would take
// it. The page sets it itself on rendered bodies: under `dir="auto"` the browser looks for
// that letter again each time a node of the body is inserted, which costs a body of
// thousands of lines without letters seconds to draw.

const FIRST_LETTER = /\p{L}/u;
const RIGHT_TO_LEFT =
	/[\p{Script=Hebrew}\p{Script=Arabic}\p{Script=Syriac}\p{Script=Thaana}\p{Script=Nko}\p{Script=Samaritan}\p{Script=Mandaic}\p{Script=Adlam}]/u;

/** "rtl" when the first letter of `text` is of a right-to-left script, else "ltr". */
export function textDirection(text: string): 'ltr' | 'rtl' {
	const letter = FIRST_LETTER.exec(text);
	return letter && RIGHT_TO_LEFT.test(letter[0]) ? 'rtl' : 'ltr';
}
