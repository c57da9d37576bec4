// Short mono 16-bit WAV clips made in code (voice notes), with the level samples the client draws.

const RATE = 16000;

export function toneWav(durationMs, baseHz) {
  const count = Math.round((RATE * durationMs) / 1000);
  const pcm = Buffer.alloc(count * 2);
  for (let i = 0; i < count; i++) {
    const t = i / RATE;
    // A syllable-like envelope, so the waveform has bars of varying height.
    const envelope = Math.abs(Math.sin(Math.PI * t * 2.5)) * Math.min(1, t * 20, (durationMs / 1000 - t) * 20);
    const v = envelope * 0.6 * Math.sin(2 * Math.PI * baseHz * t + 2 * Math.sin(2 * Math.PI * 3 * t));
    pcm.writeInt16LE(Math.round(v * 32767), i * 2);
  }
  const header = Buffer.alloc(44);
  header.write('RIFF', 0, 'ascii');
  header.writeUInt32LE(36 + pcm.length, 4);
  header.write('WAVEfmt ', 8, 'ascii');
  header.writeUInt32LE(16, 16);
  header.writeUInt16LE(1, 20); // PCM
  header.writeUInt16LE(1, 22); // mono
  header.writeUInt32LE(RATE, 24);
  header.writeUInt32LE(RATE * 2, 28);
  header.writeUInt16LE(2, 32);
  header.writeUInt16LE(16, 34);
  header.write('data', 36, 'ascii');
  header.writeUInt32LE(pcm.length, 40);
  return { bytes: Buffer.concat([header, pcm]), durationMs, waveform: levels(pcm, 48) };
}

function levels(pcm, bars) {
  const samples = pcm.length / 2;
  const per = Math.max(1, Math.floor(samples / bars));
  const out = [];
  for (let b = 0; b < bars; b++) {
    let peak = 0;
    for (let i = b * per; i < Math.min(samples, (b + 1) * per); i++) peak = Math.max(peak, Math.abs(pcm.readInt16LE(i * 2)));
    out.push(Math.round((peak / 32768) * 255));
  }
  return out;
}
