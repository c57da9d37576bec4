// Whether Enter sends: on touch devices the keyboard's Enter always starts a new line,
// because there is no Shift to hold and the send button is at hand.
export function enterSubmits(shift: boolean, coarsePointer: boolean): boolean {
	return !shift && !coarsePointer;
}
