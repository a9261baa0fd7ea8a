/* A stand-in plug-in for the host's session path: a 4 x 2 frame whose red channel is
 * the tick count, audio samples equal to the tick count, and a state summary naming
 * the ticks and the input events received (each with the ticks run before it, its kind,
 * code, action, position, value and id). {"end_after":N} in the options makes the engine end at tick N. With the
 * environment variable FAKE_PLUGIN_COPY_ONLY set, frames are offered only by copy.
 * Written in C against the public header, as a C host would include it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "qvostrel/qvostrel.h"

#define FAKE_WIDTH 4
#define FAKE_HEIGHT 2
/* 16 bytes of pixels and 8 of padding make 24 bytes a row. A reader that ignores the stride would
   take row 1 from byte 16, inside the padding, instead of byte 24. */
#define FAKE_STRIDE (FAKE_WIDTH * 4 + 8) /* padded rows */

/* The whole state of the one session. The tick count drives the picture, the sound and the
   summary, so a host can tell from any of them how far the engine has run. */
struct PluginHandle {
    HostCallbacks callbacks;
    int32_t ticks;
    /* 0 means that the session never ends by itself. */
    int32_t end_after;
    /* Keeps the exit request to a single event, however often the host ticks after the end. */
    int exit_sent;
    char inputs[4096]; /* the summary's "inputs" entries, comma-separated */
    size_t inputs_length;
    uint8_t pixels[FAKE_STRIDE * FAKE_HEIGHT];
};

static PluginDescriptor descriptor;
/* Static storage: creating again clears and returns this same object, so two sessions can't exist
   side by side. */
static struct PluginHandle session;
static const char version_text[] = "fake 1.0";

/* Refuses missing parameters or roots and any sample rate but 48000. The callbacks are copied, so
   the host's structure need not outlive the call; without callbacks the event pointer stays null. */
static PluginHandle* fake_create(const HostParams* params, const HostCallbacks* callbacks) {
    const char* end;
    if (params == NULL || params->game_root == NULL || params->save_root == NULL || params->sample_rate != 48000)
        return NULL;
    memset(&session, 0, sizeof session);
    if (callbacks != NULL) session.callbacks = *callbacks;
    /* A plain text search, not a JSON parse: the key must be followed directly by its colon. atoi
       skips spaces after it, so both "end_after":5 and "end_after": 5 give 5. */
    end = params->options_json ? strstr(params->options_json, "\"end_after\":") : NULL;
    if (end != NULL) session.end_after = atoi(end + strlen("\"end_after\":"));
    return &session;
}

static int32_t fake_start(PluginHandle* h) { return h ? 0 : -1; }

static int32_t fake_tick(PluginHandle* h, double elapsed) {
    int y, x;
    if (h == NULL || elapsed <= 0.0) return -1;
    h->ticks++;
    for (y = 0; y < FAKE_HEIGHT; ++y) {
        for (x = 0; x < FAKE_WIDTH; ++x) {
            uint8_t* p = h->pixels + y * FAKE_STRIDE + x * 4;
            /* The red channel keeps the low eight bits of the count, so tick 256 shows 0 and tick
               300 shows 44. */
            p[0] = (uint8_t)h->ticks;
            p[1] = (uint8_t)x;
            p[2] = (uint8_t)y;
            p[3] = 255;
        }
    }
    /* Tested after drawing, so the ending tick still leaves a new frame. With end_after 3, ticks 1
       and 2 return 1, tick 3 sends the event and returns 0, and later ticks keep counting and
       return 0. */
    if (h->end_after > 0 && h->ticks >= h->end_after) {
        if (!h->exit_sent && h->callbacks.event != NULL)
            (void)h->callbacks.event(h->callbacks.user_data, QVOSTREL_EVENT_REQUEST_EXIT, "{}");
        h->exit_sent = 1;
        return 0;
    }
    return 1;
}

static void fake_input_event(PluginHandle* h, const HostInputEvent* e) {
    size_t room;
    int n;
    if (h == NULL || e == NULL) return;
    /* At least 1, because the length grows only when an entry and its terminator fit. */
    room = sizeof h->inputs - h->inputs_length;
    n = snprintf(h->inputs + h->inputs_length, room, "%s[%d,%u,%d,%d,%g,%g,%g,%lld]",
                 h->inputs_length ? "," : "", (int)h->ticks, (unsigned)e->kind, (int)e->code, (int)e->action,
                 (double)e->x, (double)e->y, (double)e->value, (long long)e->id);
    /* snprintf returns the length it wanted, so n at or above room means that the entry was cut.
       Putting the terminator back at the old end removes the partial text. */
    if (n > 0 && (size_t)n < room) h->inputs_length += (size_t)n;
    else h->inputs[h->inputs_length] = 0; /* full: the entry is dropped whole */
}

/* Nothing to free, as the session is static. */
static void fake_destroy(PluginHandle* h) { (void)h; }

static int32_t fake_acquire_frame(PluginHandle* h, FrameView* view) {
    if (h == NULL || view == NULL) return -1;
    if (h->ticks == 0) return 0;
    memset(view, 0, sizeof *view);
    /* Points into the session without a copy, so the next tick overwrites what the host sees here. */
    view->pixels = h->pixels;
    view->width = FAKE_WIDTH;
    view->height = FAKE_HEIGHT;
    view->stride = FAKE_STRIDE;
    view->format = QVOSTREL_FRAME_FORMAT_RGBA8;
    /* The tick count grows with each drawn frame, so an unchanged serial means an unchanged
       picture. */
    view->serial = (uint64_t)h->ticks;
    return 1;
}

/* Writes the rows without their padding: 2 rows of 16 bytes, 32 in all. The size is reported even
   when the buffer is missing or too small, so a host can ask first and allocate afterwards. Before
   the first tick it is 0 by 0. */
static int32_t fake_copy_frame(PluginHandle* h, uint8_t* out, size_t size, int32_t* width, int32_t* height) {
    int y;
    const size_t row = FAKE_WIDTH * 4;
    if (h == NULL) return -1;
    if (width) *width = h->ticks ? FAKE_WIDTH : 0;
    if (height) *height = h->ticks ? FAKE_HEIGHT : 0;
    if (h->ticks == 0) return 0;
    if (out == NULL || size < row * FAKE_HEIGHT) return -2;
    for (y = 0; y < FAKE_HEIGHT; ++y) memcpy(out + y * row, h->pixels + y * FAKE_STRIDE, row);
    return (int32_t)(row * FAKE_HEIGHT);
}

static void fake_audio_pull(PluginHandle* h, int16_t* samples, void* reserved, int32_t frames) {
    int32_t i;
    (void)reserved;
    if (samples == NULL || frames <= 0) return;
    /* Two samples a frame, left and right, all with the same value; without a session the buffer
       is filled with silence. */
    for (i = 0; i < frames * 2; ++i) samples[i] = (int16_t)(h ? h->ticks : 0);
}

static int32_t fake_state_summary(PluginHandle* h, char* out, size_t size) {
    /* The 64 spare bytes cover the fixed text and the longest tick count, so even a full inputs
       buffer fits uncut. */
    char text[sizeof h->inputs + 64];
    int n;
    if (h == NULL) return -1;
    if (h->inputs_length > 0)
        n = snprintf(text, sizeof text, "{\"fake\":true,\"ticks\":%d,\"inputs\":[%s]}", (int)h->ticks, h->inputs);
    else
        n = snprintf(text, sizeof text, "{\"fake\":true,\"ticks\":%d}", (int)h->ticks);
    /* The terminator needs room too: at tick 5 without input the text has 23 characters, so 24
       bytes are enough and 23 give -2. */
    if (out == NULL || (size_t)n >= size) return -2;
    memcpy(out, text, (size_t)n + 1);
    return n;
}

static const char* fake_last_error(PluginHandle* h) {
    (void)h;
    return "";
}

QVOSTREL_EXPORT const PluginDescriptor* qv_android_engine_plugin_v1(void) {
    /* Filled on the first call only, with the version written last as the mark that it is done.
       Later calls return the same pointer. */
    if (descriptor.descriptor_version == 0) {
        descriptor.engine_id = "fake";
        descriptor.version_text = version_text;
        descriptor.abi_word_1 = 1;
        descriptor.abi_word_2 = 1;
        descriptor.create = fake_create;
        descriptor.start = fake_start;
        descriptor.tick = fake_tick;
        descriptor.destroy = fake_destroy;
        descriptor.input_event = fake_input_event;
        /* The environment is read just this once. With the variable set, the pointer stays null,
           which leaves the host only copy_frame. */
        if (getenv("FAKE_PLUGIN_COPY_ONLY") == NULL) descriptor.acquire_frame = fake_acquire_frame;
        descriptor.copy_frame = fake_copy_frame;
        descriptor.audio_pull = fake_audio_pull;
        descriptor.state_summary = fake_state_summary;
        descriptor.last_error = fake_last_error;
        descriptor.descriptor_version = QVOSTREL_DESCRIPTOR_VERSION;
    }
    return &descriptor;
}

QVOSTREL_EXPORT int32_t qvostrel_abi_version(void) { return 1; }
QVOSTREL_EXPORT const char* qvostrel_version(void) { return version_text; }
QVOSTREL_EXPORT int32_t qvostrel_inspect_game(const char* game_root, char* out, size_t size) {
    (void)game_root, (void)out, (void)size;
    return -1;
}
QVOSTREL_EXPORT int32_t qvostrel_inspect_savedata(const uint8_t* save_bytes, size_t save_size, const char* game_root,
                                                  char* out, size_t size) {
    (void)save_bytes, (void)save_size, (void)game_root, (void)out, (void)size;
    return 0;
}
/* Always fails and leaves the digest and the buffer untouched, so a host gets no text layout from
   this engine. */
QVOSTREL_EXPORT int32_t qv_android_copy_text_layout_v1(PluginHandle* handle, uint64_t* digest, char* out,
                                                       size_t size) {
    (void)handle, (void)digest, (void)out, (void)size;
    return -1;
}
