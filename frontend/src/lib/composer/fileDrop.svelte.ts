// Files that reach the composer without a picker: dropped on it or pasted into its text. Only
// what carries files is taken; text dropped or pasted is left to the text area.

export class FileDrop {
	#over = $state(false);

	constructor(
		private readonly root: () => HTMLElement | undefined,
		private readonly take: (files: File[]) => void
	) {}

	/** Files are being dragged over the composer. */
	get over(): boolean {
		return this.#over;
	}

	dragover(event: DragEvent): void {
		if (!carriesFiles(event)) return;
		event.preventDefault();
		this.#over = true;
	}

	dragleave(event: DragEvent): void {
		const root = this.root();
		if (root && event.relatedTarget instanceof Node && root.contains(event.relatedTarget)) return;
		this.#over = false;
	}

	drop(event: DragEvent): void {
		if (!carriesFiles(event)) return;
		event.preventDefault();
		this.#over = false;
		this.take([...(event.dataTransfer?.files ?? [])]);
	}

	paste(event: ClipboardEvent): void {
		const items = [...(event.clipboardData?.items ?? [])].filter((item) => item.kind === 'file');
		if (items.length === 0) return;
		event.preventDefault();
		this.take(items.flatMap((item) => item.getAsFile() ?? []));
	}
}

function carriesFiles(event: DragEvent): boolean {
	return [...(event.dataTransfer?.types ?? [])].includes('Files');
}
