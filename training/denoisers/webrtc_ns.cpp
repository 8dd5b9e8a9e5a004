// Denoises mono audio with WebRTC's noise suppression (webrtc-audio-processing 0.3) at its
// highest level; every other stage of the audio processing module stays off.
// Usage: webrtc_ns RATE IN.f32 OUT.f32 [LEVEL]
// LEVEL is 0 (low) to 3 (very high, the default); -1 turns the suppression off, which leaves
// only the module's band splitting and merging (to measure what that alone does).
// RATE must be 8000, 16000, 32000 or 48000 (the module's native rates; resample others first).
// Files are raw little-endian float32 in [-1, 1], processed in 10 ms chunks. The output has
// the input's length plus one chunk of flush and carries the module's own delay: the caller
// removes it.
#include <webrtc/modules/audio_processing/include/audio_processing.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{
bool readFloats (const char* path, std::vector<float>& data)
{
    std::FILE* f = std::fopen (path, "rb");
    if (f == nullptr)
        return false;
    std::fseek (f, 0, SEEK_END);
    const long bytes = std::ftell (f);
    std::fseek (f, 0, SEEK_SET);
    data.resize (static_cast<size_t> (bytes) / sizeof (float));
    const bool ok = std::fread (data.data(), sizeof (float), data.size(), f) == data.size();
    std::fclose (f);
    return ok;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf (stderr, "usage: %s RATE IN.f32 OUT.f32 [LEVEL]\n", argv[0]);
        return 2;
    }
    const int rate = std::atoi (argv[1]);
    const int level = argc > 4 ? std::atoi (argv[4]) : 3;
    if (level < -1 || level > 3)
    {
        std::fprintf (stderr, "level must be -1 to 3\n");
        return 2;
    }
    if (rate != 8000 && rate != 16000 && rate != 32000 && rate != 48000)
    {
        std::fprintf (stderr, "rate must be 8000, 16000, 32000 or 48000\n");
        return 2;
    }

    std::vector<float> input;
    if (! readFloats (argv[2], input))
    {
        std::fprintf (stderr, "cannot read %s\n", argv[2]);
        return 1;
    }

    std::unique_ptr<webrtc::AudioProcessing> apm (webrtc::AudioProcessing::Create());
    const webrtc::StreamConfig config (rate, 1);
    webrtc::ProcessingConfig processing = { { config, config, config, config } };
    if (apm->Initialize (processing) != webrtc::AudioProcessing::kNoError)
    {
        std::fprintf (stderr, "cannot initialise the audio processing module\n");
        return 1;
    }
    apm->high_pass_filter()->Enable (false);
    apm->gain_control()->Enable (false);
    apm->echo_cancellation()->Enable (false);
    apm->echo_control_mobile()->Enable (false);
    apm->level_estimator()->Enable (false);
    apm->voice_detection()->Enable (false);
    if (level >= 0)
        apm->noise_suppression()->set_level (static_cast<webrtc::NoiseSuppression::Level> (level));
    apm->noise_suppression()->Enable (level >= 0);

    const size_t chunk = config.num_frames();
    const size_t numChunks = (input.size() + chunk - 1) / chunk + 1;
    std::vector<float> output (numChunks * chunk, 0.0f);
    std::vector<float> buffer (chunk);

    for (size_t c = 0; c < numChunks; ++c)
    {
        for (size_t i = 0; i < chunk; ++i)
        {
            const size_t n = c * chunk + i;
            buffer[i] = n < input.size() ? input[n] : 0.0f;
        }
        const float* src[] = { buffer.data() };
        float* dst[] = { buffer.data() };
        if (apm->ProcessStream (src, config, config, dst) != webrtc::AudioProcessing::kNoError)
        {
            std::fprintf (stderr, "processing failed at chunk %zu\n", c);
            return 1;
        }
        std::copy (buffer.begin(), buffer.end(), output.begin() + static_cast<long> (c * chunk));
    }

    const size_t keep = input.size() + chunk;
    std::FILE* out = std::fopen (argv[3], "wb");
    if (out == nullptr || std::fwrite (output.data(), sizeof (float), keep, out) != keep)
    {
        std::fprintf (stderr, "cannot write %s\n", argv[3]);
        return 1;
    }
    std::fclose (out);
    return 0;
}
