/* Denoises mono audio with the speexdsp preprocessor (denoiser only; AGC, VAD and
 * dereverberation stay off).
 * Usage: speex_denoise RATE IN.f32 OUT.f32 [SUPPRESS_DB]
 * Files are raw little-endian float32 in [-1, 1]. Frames are 20 ms. The output has the
 * input's length plus one frame of flush and carries the preprocessor's own delay:
 * the caller removes it. SUPPRESS_DB is the maximum attenuation (negative dB; the
 * library's default is -15). */
#include <speex/speex_preprocess.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>

static float* readFloats (const char* path, long* count)
{
    FILE* f = fopen (path, "rb");
    if (f == NULL)
        return NULL;
    fseek (f, 0, SEEK_END);
    long bytes = ftell (f);
    fseek (f, 0, SEEK_SET);
    *count = bytes / (long) sizeof (float);
    float* data = malloc ((size_t) (*count > 0 ? *count : 1) * sizeof (float));
    if (data != NULL && fread (data, sizeof (float), (size_t) *count, f) != (size_t) *count)
    {
        free (data);
        data = NULL;
    }
    fclose (f);
    return data;
}

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        fprintf (stderr, "usage: %s RATE IN.f32 OUT.f32 [SUPPRESS_DB]\n", argv[0]);
        return 2;
    }
    const int rate = atoi (argv[1]);
    const int suppressDb = argc > 4 ? atoi (argv[4]) : -15;
    const int frameSize = rate / 50;
    if (rate < 8000 || frameSize <= 0)
    {
        fprintf (stderr, "bad rate %s\n", argv[1]);
        return 2;
    }

    long count = 0;
    float* input = readFloats (argv[2], &count);
    if (input == NULL)
    {
        fprintf (stderr, "cannot read %s\n", argv[2]);
        return 1;
    }

    SpeexPreprocessState* st = speex_preprocess_state_init (frameSize, rate);
    int on = 1, off = 0;
    speex_preprocess_ctl (st, SPEEX_PREPROCESS_SET_DENOISE, &on);
    speex_preprocess_ctl (st, SPEEX_PREPROCESS_SET_AGC, &off);
    speex_preprocess_ctl (st, SPEEX_PREPROCESS_SET_DEREVERB, &off);
    speex_preprocess_ctl (st, SPEEX_PREPROCESS_SET_NOISE_SUPPRESS, (void*) &suppressDb);

    const long numFrames = (count + frameSize - 1) / frameSize + 1;
    const long keep = count + frameSize;
    float* output = malloc ((size_t) (numFrames * frameSize) * sizeof (float));
    spx_int16_t* frame = malloc ((size_t) frameSize * sizeof (spx_int16_t));
    if (output == NULL || frame == NULL)
        return 1;

    for (long fi = 0; fi < numFrames; ++fi)
    {
        for (int i = 0; i < frameSize; ++i)
        {
            const long n = fi * frameSize + i;
            /* The preprocessor takes 16-bit samples. */
            float v = n < count ? input[n] * 32768.0f : 0.0f;
            v = v > 32767.0f ? 32767.0f : (v < -32768.0f ? -32768.0f : v);
            frame[i] = (spx_int16_t) lrintf (v);
        }
        speex_preprocess_run (st, frame);
        for (int i = 0; i < frameSize; ++i)
            output[fi * frameSize + i] = (float) frame[i] / 32768.0f;
    }
    speex_preprocess_state_destroy (st);

    FILE* out = fopen (argv[3], "wb");
    if (out == NULL || fwrite (output, sizeof (float), (size_t) keep, out) != (size_t) keep)
    {
        fprintf (stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    fclose (out);
    free (frame);
    free (output);
    free (input);
    return 0;
}
