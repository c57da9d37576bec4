// C++ source text for generated data.

/** A C++ string literal of the bytes; every byte that is not plain printable ASCII as a
 * three-digit octal escape, so no escape swallows the character after it. */
export function cppString(bytes) {
	const buffer = typeof bytes === 'string' ? Buffer.from(bytes, 'utf8') : bytes;
	let out = '"';
	let line = 0;
	for (const byte of buffer) {
		let piece;
		if (byte === 0x22 || byte === 0x5c) piece = '\\' + String.fromCharCode(byte);
		else if (byte >= 0x20 && byte < 0x7f && byte !== 0x3f) piece = String.fromCharCode(byte);
		else piece = '\\' + byte.toString(8).padStart(3, '0');
		out += piece;
		line += piece.length;
		// Long data is split into adjacent literals of moderate lines.
		if (line >= 2000) {
			out += '"\n    "';
			line = 0;
		}
	}
	return out + '"';
}

/** std::string_view over the bytes, with their length (they may hold NUL bytes). */
export function cppView(bytes) {
	const buffer = typeof bytes === 'string' ? Buffer.from(bytes, 'utf8') : bytes;
	return `std::string_view{${cppString(buffer)}, ${buffer.length}}`;
}

export const GENERATED_NOTE = '// Generated when the program is built by tools/shell-context; do not edit.\n';
