// Reads a browser and an operating system out of a user-agent text: the first matching row
// of each table wins.

export interface ParsedUserAgent {
	browser?: string;
	browser_version?: string;
	os_name?: string;
	os_version?: string;
}

const BROWSERS: [RegExp, string][] = [
	[/YaBrowser\/(\d+)/, 'Яндекс Браузер'],
	[/Edg(?:A|iOS)?\/(\d+)/, 'Edge'],
	[/OPR\/(\d+)/, 'Opera'],
	[/SamsungBrowser\/(\d+)/, 'Samsung Internet'],
	[/(?:Firefox|FxiOS)\/(\d+)/, 'Firefox'],
	[/(?:Chrome|CriOS)\/(\d+)/, 'Chrome'],
	// The desktop program's web view names itself after the Safari-like text; its major number
	// never changes, so the release is the major and minor together.
	[/WebKitGTK\/(\d+\.\d+)/, 'WebKitGTK'],
	[/Version\/(\d+)[\d.]* (?:Mobile\/\S+ )?Safari\//, 'Safari'],
	[/AppleWebKit\/(\d+)/, 'WebKit']
];

const WINDOWS_NT_RELEASES: Record<string, string> = { '10.0': '10', '6.3': '8.1', '6.2': '8', '6.1': '7' };

const SYSTEMS: [RegExp, string, ((captured: string) => string) | null][] = [
	[/Windows NT (\d+\.\d+)/, 'Windows', (nt) => WINDOWS_NT_RELEASES[nt] ?? nt],
	[/Android (\d+(?:\.\d+)*)/, 'Android', (release) => release],
	[/(?:iPhone|CPU) OS (\d+(?:_\d+)*)/, 'iOS', (release) => release.replaceAll('_', '.')],
	[/Mac OS X (\d+(?:[_.]\d+)*)/, 'macOS', (release) => release.replaceAll('_', '.')],
	[/CrOS/, 'ChromeOS', null],
	[/Linux/, 'Linux', null]
];

export function parseUserAgent(userAgent: string): ParsedUserAgent {
	const parsed: ParsedUserAgent = {};
	for (const [pattern, browser] of BROWSERS) {
		const match = pattern.exec(userAgent);
		if (match) {
			parsed.browser = browser;
			parsed.browser_version = match[1];
			break;
		}
	}
	for (const [pattern, osName, version] of SYSTEMS) {
		const match = pattern.exec(userAgent);
		if (match) {
			parsed.os_name = osName;
			if (version) parsed.os_version = version(match[1]);
			break;
		}
	}
	return parsed;
}
