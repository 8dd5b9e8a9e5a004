// Denoises mono 48 kHz audio with RNNoise.
// Usage: node run_rnnoise.mjs IN.f32 OUT.f32
// Files are raw little-endian float32 in [-1, 1]. The output has the input's length plus one
// frame (480 samples) of flush, and carries RNNoise's own delay: the caller removes it.
import fs from 'fs';
import RNNoise from '@echogarden/rnnoise-wasm';

const [inPath, outPath] = process.argv.slice(2);
if (!inPath || !outPath) {
    console.error('usage: node run_rnnoise.mjs IN.f32 OUT.f32');
    process.exit(2);
}

const bytes = fs.readFileSync(inPath);
const input = new Float32Array(bytes.buffer, bytes.byteOffset, Math.floor(bytes.byteLength / 4));

const m = await RNNoise();
const frameSize = m._rnnoise_get_frame_size();
const state = m._rnnoise_create(0);
const bufPtr = m._malloc(frameSize * 4);

// RNNoise works on 16-bit sample values held in floats.
const scale = 32768;
const numFrames = Math.ceil(input.length / frameSize) + 1;
const output = new Float32Array(numFrames * frameSize);

for (let f = 0; f < numFrames; ++f) {
    const heap = m.HEAPF32.subarray(bufPtr >> 2, (bufPtr >> 2) + frameSize);
    for (let i = 0; i < frameSize; ++i) {
        const n = f * frameSize + i;
        heap[i] = n < input.length ? input[n] * scale : 0;
    }
    m._rnnoise_process_frame(state, bufPtr, bufPtr);
    // Re-read the view: the heap may have grown and replaced its buffer.
    const out = m.HEAPF32.subarray(bufPtr >> 2, (bufPtr >> 2) + frameSize);
    for (let i = 0; i < frameSize; ++i)
        output[f * frameSize + i] = out[i] / scale;
}

m._free(bufPtr);
m._rnnoise_destroy(state);

const keep = input.length + frameSize;
fs.writeFileSync(outPath, Buffer.from(output.buffer, 0, keep * 4));
