// The sample rate converter of the WebAssembly build, where libsamplerate is not to be had:
// the four calls of libsamplerate's callback interface that the machine's audio renderer
// makes, with the same meaning, over a band-limited (Kaiser-windowed sinc) interpolator of
// our own.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SRC_STATE_tag SRC_STATE;

// Hands the converter the next input frames (interleaved); returns their count, 0 at the end.
typedef long (*src_callback_t)(void* cb_data, float** data);

enum { SRC_SINC_BEST_QUALITY = 0, SRC_SINC_MEDIUM_QUALITY = 1, SRC_SINC_FASTEST = 2 };

SRC_STATE* src_callback_new(src_callback_t func, int converter_type, int channels, int* error,
                            void* cb_data);
// Output frames at `src_ratio` output frames per input frame; output frame k stands at input
// frame k / ratio counted from the last reset.
long src_callback_read(SRC_STATE* state, double src_ratio, long frames, float* data);
int src_reset(SRC_STATE* state);
SRC_STATE* src_delete(SRC_STATE* state);

#ifdef __cplusplus
}
#endif
