/*
 * qvostrel: the C interface of the ostrel engine plug-in.
 *
 * A host loads libqvostrel.so, calls qv_android_engine_plugin_v1() for the
 * descriptor, creates one session through the descriptor's create slot and then
 * drives the engine only through the descriptor's slots, passing the handle back
 * each time. A null slot is an entry point this library does not provide: test
 * every slot before calling it.
 *
 * Every record is little-endian with 8-byte pointers and 8-byte sizes (64-bit
 * targets only). Texts are NUL-terminated UTF-8. No entry point throws or unwinds
 * into the caller; failures are plain result codes, and the text of the last
 * failure is available through the last_error slot.
 *
 * The header compiles as C99 and as C++.
 *
 * Threads and lifetime
 *
 * - Threads. The host may call every entry point from any of its threads; the
 *   library does not need a dedicated host thread. The exported functions and the
 *   descriptor may be called at any time and concurrently: the first call of
 *   qv_android_engine_plugin_v1() fills the descriptor once (concurrent first
 *   callers wait for it), and the inspection functions need no session.
 * - One session per process. create fails while another handle exists; a new
 *   handle may be created once destroy of the previous one has returned.
 * - Calls on one handle are serialised. Every slot that takes a handle holds the
 *   handle's lock for its whole run, except audio_pull, mark_stopping, destroy,
 *   the command QVOSTREL_COMMAND_MUTE and lifecycle event 7, which take no lock.
 *   Calls from several threads are therefore safe but never overlap: a tick in
 *   progress blocks every other locking slot until the engine has made the frame.
 * - audio_pull is meant for the host's audio thread. It never takes the handle's
 *   lock and never blocks on the engine, so it may run concurrently with any
 *   other slot, a tick included (it yields silence while the mixer is busy).
 *   mark_stopping, the mute command and lifecycle event 7 only set flags and may
 *   likewise be called from any thread at any time before destroy.
 * - destroy must not race any other call on the handle. Before calling it, stop
 *   pulling audio through the handle and make sure no other thread is inside, or
 *   will enter, an entry point with it. destroy waits for the engine to write
 *   its save data and end its threads; afterwards the handle is invalid.
 * - Callbacks. The log function is called on whichever thread logs: the engine's
 *   worker thread, its loader and decoder threads, and the host's own threads
 *   inside an entry point. Its calls for one session are serialised (never two at
 *   once), but they may come while the handle's lock is held, so the function
 *   must return quickly and must not call any entry point. No log line reaches
 *   it once destroy has begun. The event function is called on the thread that
 *   called tick, after the handle's lock has been released; it must not call an
 *   entry point either.
 * - Lent memory. The pixels of a FrameView stay valid until the next entry point
 *   that renders a frame on the same handle (tick, start, display_mode, the
 *   language and render-scale commands and options) or until destroy, whichever
 *   comes first; copy them (or use copy_frame) to keep them longer. The text of
 *   last_error stays valid until the next last_error call on the same thread.
 *   Texts passed to callbacks are valid only during the call. The descriptor and
 *   the version texts are static: valid as long as the library is loaded.
 * - Unloading. When destroy returns, no thread of the library runs any more and
 *   the library holds no callback of the host. A host may then unload the library
 *   (dlclose) once no call into it is in progress and every handle is destroyed.
 *   The system may keep the library mapped while threads that called it still
 *   hold per-thread state; that is harmless. After unloading, no pointer obtained
 *   from the library (descriptor, slots, texts, frames) may be used.
 */
#ifndef QVOSTREL_QVOSTREL_H
#define QVOSTREL_QVOSTREL_H

#include <stddef.h>
#include <stdint.h>

#if defined(__GNUC__) || defined(__clang__)
#define QVOSTREL_EXPORT __attribute__((visibility("default")))
#else
#define QVOSTREL_EXPORT
#endif

/* Compile-time layout checks. C99 has no static assertion, so there a negative
 * array size stops the compile instead. */
#define QVOSTREL_CONCAT_INNER_(a, b) a##b
#define QVOSTREL_CONCAT_(a, b) QVOSTREL_CONCAT_INNER_(a, b)
#if defined(__cplusplus)
#define QVOSTREL_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#elif defined(__STDC_VERSION__) && __STDC_VERSION__ >= 201112L
#define QVOSTREL_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#else
#define QVOSTREL_STATIC_ASSERT(cond, msg) \
    typedef char QVOSTREL_CONCAT_(qvostrel_static_assert_line_, __LINE__)[(cond) ? 1 : -1]
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------ */
/* Constants                                                                 */
/* ------------------------------------------------------------------------ */

/* The value of PluginDescriptor.descriptor_version. */
#define QVOSTREL_DESCRIPTOR_VERSION 2u
/* The result of qvostrel_abi_version(). */
#define QVOSTREL_ABI_VERSION 1
/* The descriptor's engine identifier; also the tag of every log line. */
#define QVOSTREL_ENGINE_ID "ostrel"

/* FrameView.format: 8-bit RGBA, rows top to bottom. */
#define QVOSTREL_FRAME_FORMAT_RGBA8 1u

/* FrameInfo.frame_state. */
#define QVOSTREL_FRAME_STATE_EMPTY 4u   /* no frame with content yet */
#define QVOSTREL_FRAME_STATE_READY 8u   /* a frame with content exists */

/* FrameInfo sizes: set FrameInfo.size to the extended size (or more) to get the
 * measured frame-time fields; anything less selects the basic form. */
#define QVOSTREL_FRAME_INFO_BASIC_SIZE 40u
#define QVOSTREL_FRAME_INFO_EXTENDED_SIZE 72u

/* The name of the event sent once when the engine has ended; its payload is "{}". */
#define QVOSTREL_EVENT_REQUEST_EXIT "request_exit"

/* Levels passed to HostCallbacks.log. */
enum qvostrel_log_level {
    QVOSTREL_LOG_DEBUG = 0, /* lines the engine demotes below information */
    QVOSTREL_LOG_INFO = 1,
    QVOSTREL_LOG_WARN = 2,
    QVOSTREL_LOG_ERROR = 3
};

/* The event argument of the lifecycle slot. Events 1 and 4 both bring the
 * application to the foreground, 2 and 3 both send it to the background (audio
 * silent, held input released). Events outside 1..7 are ignored. */
enum qvostrel_lifecycle_event {
    QVOSTREL_LIFECYCLE_RESUMED = 1,
    QVOSTREL_LIFECYCLE_PAUSED = 2,
    QVOSTREL_LIFECYCLE_HIDDEN = 3,
    QVOSTREL_LIFECYCLE_SHOWN = 4,
    QVOSTREL_LIFECYCLE_LOW_MEMORY = 5,    /* release textures nothing uses */
    QVOSTREL_LIFECYCLE_SILENCE_BEGIN = 6, /* audio silent, the engine keeps running */
    QVOSTREL_LIFECYCLE_SILENCE_END = 7
};

/* HostInputEvent.kind. Kinds 7, 8 and 11 and above are ignored. */
enum qvostrel_input_kind {
    QVOSTREL_INPUT_HOVER = 0,
    QVOSTREL_INPUT_TOUCH = 1,
    QVOSTREL_INPUT_MOUSE_BUTTON = 2,
    QVOSTREL_INPUT_SCROLL = 3,
    QVOSTREL_INPUT_KEY = 4,            /* code: USB HID keyboard usage */
    QVOSTREL_INPUT_GAMEPAD_BUTTON = 5, /* code: Android key code; id: device */
    QVOSTREL_INPUT_GAMEPAD_AXIS = 6,   /* code: axis index; id: device */
    QVOSTREL_INPUT_RELATIVE_POINTER = 9,
    QVOSTREL_INPUT_ABSOLUTE_POINTER = 10
};

/* HostInputEvent.action for touches; any other value cancels the touch. */
enum qvostrel_touch_action {
    QVOSTREL_TOUCH_UP = 0,
    QVOSTREL_TOUCH_DOWN = 1,
    QVOSTREL_TOUCH_MOVE = 2
};

/* HostInputEvent.code of a gamepad button event whose device has gone. */
#define QVOSTREL_GAMEPAD_DEVICE_GONE (-1)

/* The id argument of the command slot. */
enum qvostrel_command_id {
    QVOSTREL_COMMAND_CONFIRM = 0,
    QVOSTREL_COMMAND_CANCEL = 1,
    QVOSTREL_COMMAND_BUTTON_7 = 2,
    QVOSTREL_COMMAND_BUTTON_6 = 3,
    QVOSTREL_COMMAND_AUTO_MODE = 4,
    QVOSTREL_COMMAND_SKIP_MODE = 5,
    QVOSTREL_COMMAND_HOLD_TO_SKIP = 6,
    QVOSTREL_COMMAND_QUICK_SAVE = 7,
    QVOSTREL_COMMAND_QUICK_LOAD = 8,
    QVOSTREL_COMMAND_BACKLOG = 9,
    QVOSTREL_COMMAND_BACK = 10,
    QVOSTREL_COMMAND_RELEASE_TEXTURES = 11,
    QVOSTREL_COMMAND_SAVE_SLOT = 12,          /* value: the slot */
    QVOSTREL_COMMAND_LOAD_SLOT = 13,          /* value: the slot */
    QVOSTREL_COMMAND_MUTE = 999,              /* value != 0 mutes; never waits for a tick */
    QVOSTREL_COMMAND_LANGUAGE = 1001,         /* value: -1 automatic, 0 ja, 1 en, 2 zc, 3 zt */
    QVOSTREL_COMMAND_SKIP_MOVIES = 1002,      /* value != 0 skips movies */
    QVOSTREL_COMMAND_RENDER_SCALE_PERCENT = 1003 /* value: percent, clamped to 50..200 */
};

/* ------------------------------------------------------------------------ */
/* Records                                                                   */
/* ------------------------------------------------------------------------ */

/* The session handle. Opaque to the host; made by the create slot and released by
 * the destroy slot. */
typedef struct PluginHandle PluginHandle;

/* Log function of the host: (user_data, level (enum qvostrel_log_level), tag,
 * line). Both texts are valid only during the call. */
typedef void (*qvostrel_host_log_fn)(void* user_data, int32_t level, const char* tag, const char* line);

/* Event function of the host: (user_data, event name, JSON payload). Both texts are
 * static and valid only during the call. The library ignores the returned value;
 * return 0. */
typedef int32_t (*qvostrel_host_event_fn)(void* user_data, const char* name, const char* payload);

/* Host callbacks, copied by value at create; a null pointer at create counts as a
 * record of zeros. Never call an entry point from inside either function: the
 * library may hold the handle's lock while it calls the log function. */
typedef struct HostCallbacks {
    void* user_data;             /* 0x00: passed back as the first argument */
    qvostrel_host_log_fn log;    /* 0x08: optional */
    qvostrel_host_event_fn event; /* 0x10: optional */
    void* reserved[3];           /* 0x18: copied with the record, never read */
} HostCallbacks;

/* Create parameters of a session. The reserved fields are never read. */
typedef struct HostParams {
    const void* reserved_00;  /* 0x00 */
    const char* game_root;    /* 0x08: the game folder (required) */
    const char* save_root;    /* 0x10: the save folder (required) */
    const char* extra_root;   /* 0x18: optional further folder, created at start */
    const char* font_root;    /* 0x20: optional folder of the host's font files */
    const void* reserved_28[3]; /* 0x28 */
    const char* options_json; /* 0x40: optional JSON object of options */
    int32_t sample_rate;      /* 0x48: audio output rate in Hz; 0 or less means 48000 */
    int32_t display_mode;     /* 0x4C: 0 sets the renderer's display flag */
    const void* reserved_50;  /* 0x50 */
    float text_scale;         /* 0x58: initial text scale */
    int32_t mute;             /* 0x5C: non-zero starts muted */
} HostParams;

/* One input event of the host. Pointer coordinates are in the 1920 x 1080
 * logical space of the frame. */
typedef struct HostInputEvent {
    uint32_t kind;   /* 0x00: enum qvostrel_input_kind */
    int32_t code;    /* 0x04: pointer type, button, axis selector, HID usage,
                        Android key code or axis index, by kind */
    int32_t action;  /* 0x08: enum qvostrel_touch_action for touches; non-zero means
                        pressed (or precise, for the wheel) otherwise */
    float x;         /* 0x0C */
    float y;         /* 0x10 */
    float value;     /* 0x14: scroll amount or axis value */
    int64_t id;      /* 0x18: touch pointer id or gamepad device id */
} HostInputEvent;

/* A frame lent by the acquire_frame slot. The pixels stay valid until the next
 * entry point that renders a frame (tick, start, display mode, and the commands and
 * options that change language or render scale). */
typedef struct FrameView {
    const uint8_t* pixels; /* 0x00: RGBA, 8 bits per channel, rows top to bottom */
    int32_t width;         /* 0x08 */
    int32_t height;        /* 0x0C */
    int32_t stride;        /* 0x10: bytes per row (width x 4) */
    uint32_t format;       /* 0x14: QVOSTREL_FRAME_FORMAT_RGBA8 */
    uint64_t serial;       /* 0x18: frame serial */
    uint64_t reserved[2];  /* 0x20: 0 */
} FrameView;

/* Frame statistics filled by the frame_info slot. The host sets `size` to its record
 * size; the library writes the size of the form it filled back into it. The fields
 * from measured_frames on are written only in the extended form. */
typedef struct FrameInfo {
    uint32_t size;              /* 0x00 */
    uint32_t running;           /* 0x04 */
    uint32_t paused;            /* 0x08 */
    uint32_t frame_state;       /* 0x0C: QVOSTREL_FRAME_STATE_* */
    uint32_t logical_width;     /* 0x10 */
    uint32_t logical_height;    /* 0x14 */
    uint32_t auto_mode;         /* 0x18 */
    uint32_t skip_mode;         /* 0x1C */
    uint64_t frames_read_back;  /* 0x20 */
    /* extended form */
    uint64_t measured_frames;   /* 0x28 */
    uint64_t measured_ns;       /* 0x30 */
    uint64_t max_frame_ns;      /* 0x38: reset to 0 by each extended query */
    uint8_t extended;           /* 0x40: 1 */
    uint8_t render_time_valid;  /* 0x41 */
    uint8_t reserved[2];        /* 0x42 */
    uint32_t render_time_us;    /* 0x44 */
} FrameInfo;

/* ------------------------------------------------------------------------ */
/* Entry points                                                              */
/* ------------------------------------------------------------------------ */

/* Results: 1 document written (or discarded when out is null or size 0), -2 buffer
 * too small, -1 failure (reason in last_error), 0 nothing inspected. The second
 * argument is pointer-sized and never read: pass NULL. */
typedef int32_t (*qvostrel_inspect_game_fn)(const char* game_root, const void* reserved, char* out,
                                             size_t size);
/* Results: 1 document written, -2 buffer too small, 0 failure (reason in last_error).
 * options_json may name the game folder under the key "game_root". */
typedef int32_t (*qvostrel_inspect_savedata_fn)(const uint8_t* save_bytes, size_t save_size,
                                                 const char* options_json, char* out, size_t size);
/* A new handle, or NULL (reason in last_error). callbacks may be NULL. */
typedef PluginHandle* (*qvostrel_create_fn)(const HostParams* params, const HostCallbacks* callbacks);
/* 0 or -1. */
typedef int32_t (*qvostrel_start_fn)(PluginHandle* handle);
/* 1 while the engine runs, 0 once it stops or ends, -1 on failure. */
typedef int32_t (*qvostrel_tick_fn)(PluginHandle* handle, double elapsed_seconds);
/* event: enum qvostrel_lifecycle_event. */
typedef void (*qvostrel_lifecycle_fn)(PluginHandle* handle, int32_t event);
/* 0 or -1. */
typedef int32_t (*qvostrel_flush_save_fn)(PluginHandle* handle);
typedef void (*qvostrel_mark_stopping_fn)(PluginHandle* handle);
/* Ends the session and waits for the worker thread 10 s, longer (up to 120 s) while the
 * worker keeps using the processor. When it ended, no
 * thread of the library runs afterwards and the library may be unloaded; when it did
 * not, it is left running detached, last_error(NULL) says so, and the library must
 * then stay loaded. */
typedef void (*qvostrel_destroy_fn)(PluginHandle* handle);
/* 1 view filled, 0 no frame (view untouched), -1 null handle or view. */
typedef int32_t (*qvostrel_acquire_frame_fn)(PluginHandle* handle, FrameView* view);
/* Fills frames x 2 interleaved stereo samples. Never blocks on the handle. The third
 * argument is pointer-sized and never read: pass NULL. */
typedef void (*qvostrel_audio_pull_fn)(PluginHandle* handle, int16_t* samples, void* reserved,
                                       int32_t frames);
typedef void (*qvostrel_input_event_fn)(PluginHandle* handle, const HostInputEvent* event);
/* A text holding a line break confirms once; other texts are ignored. */
typedef void (*qvostrel_text_input_fn)(PluginHandle* handle, const char* text);
/* Releases held input (touch, buttons); does not pause the engine. */
typedef void (*qvostrel_pause_fn)(PluginHandle* handle);
/* id: enum qvostrel_command_id. 0 or -1. */
typedef int32_t (*qvostrel_command_fn)(PluginHandle* handle, int32_t id, int32_t value);
/* 0 or -1. A text scale that is not positive and finite leaves the scale as it is. */
typedef int32_t (*qvostrel_display_mode_fn)(PluginHandle* handle, int32_t mode, float text_scale);
/* 1 a message exists, 0 none, -1 bad arguments. aux receives an empty text. */
typedef int32_t (*qvostrel_current_message_fn)(PluginHandle* handle, uint64_t* serial, char* aux,
                                                size_t aux_size, char* text, size_t text_size);
typedef void (*qvostrel_frame_info_fn)(PluginHandle* handle, FrameInfo* info);
/* Length of the JSON summary written with a NUL, -2 buffer missing or too small,
 * -1 null handle. */
typedef int32_t (*qvostrel_state_summary_fn)(PluginHandle* handle, char* out, size_t size);
/* Bytes copied (rows packed), 0 no frame, -2 buffer missing or too small, -1 null
 * handle. width and height (either may be NULL) receive the frame size in every
 * case but the null handle. */
typedef int32_t (*qvostrel_copy_frame_fn)(PluginHandle* handle, uint8_t* out, size_t size, int32_t* width,
                                          int32_t* height);
/* Never NULL; the empty text when nothing failed. handle may be NULL (the process's
 * last error). The text stays valid until the next call on the same thread. */
typedef const char* (*qvostrel_last_error_fn)(PluginHandle* handle);
/* 0 or -1; unknown keys are ignored with 0. value may be NULL. */
typedef int32_t (*qvostrel_set_option_fn)(PluginHandle* handle, const char* key, const char* value);
/* The type of the slots that are always NULL. */
typedef void (*qvostrel_unused_fn)(void);

/* The plug-in descriptor: one static record of the library, filled once. The host
 * never writes it. */
typedef struct PluginDescriptor {
    uint32_t descriptor_version;                 /* 0x00: QVOSTREL_DESCRIPTOR_VERSION */
    uint32_t reserved;                           /* 0x04: 0 */
    const char* engine_id;                       /* 0x08: QVOSTREL_ENGINE_ID */
    const char* version_text;                    /* 0x10: the text of qvostrel_version() */
    uint32_t abi_word_1;                         /* 0x18: 1 */
    uint32_t abi_word_2;                         /* 0x1C: 1 */
    qvostrel_inspect_game_fn inspect_game;       /* 0x20 */
    qvostrel_inspect_savedata_fn inspect_savedata; /* 0x28 */
    qvostrel_create_fn create;                   /* 0x30 */
    qvostrel_start_fn start;                     /* 0x38 */
    qvostrel_tick_fn tick;                       /* 0x40 */
    qvostrel_lifecycle_fn lifecycle;             /* 0x48 */
    qvostrel_flush_save_fn flush_save;           /* 0x50 */
    qvostrel_mark_stopping_fn mark_stopping;     /* 0x58 */
    qvostrel_destroy_fn destroy;                 /* 0x60 */
    qvostrel_acquire_frame_fn acquire_frame;     /* 0x68 */
    qvostrel_unused_fn unused_70[3];             /* 0x70: NULL */
    qvostrel_audio_pull_fn audio_pull;           /* 0x88 */
    qvostrel_input_event_fn input_event;         /* 0x90 */
    qvostrel_text_input_fn text_input;           /* 0x98 */
    qvostrel_pause_fn pause;                     /* 0xA0 */
    qvostrel_command_fn command;                 /* 0xA8 */
    qvostrel_display_mode_fn display_mode;       /* 0xB0 */
    qvostrel_unused_fn unused_b8[4];             /* 0xB8: NULL */
    qvostrel_current_message_fn current_message; /* 0xD8 */
    qvostrel_frame_info_fn frame_info;           /* 0xE0 */
    qvostrel_state_summary_fn state_summary;     /* 0xE8 */
    qvostrel_copy_frame_fn copy_frame;           /* 0xF0 */
    qvostrel_last_error_fn last_error;           /* 0xF8 */
    qvostrel_set_option_fn set_option;           /* 0x100 */
    qvostrel_unused_fn unused_108[2];            /* 0x108: NULL */
} PluginDescriptor;

/* ------------------------------------------------------------------------ */
/* Exported functions                                                        */
/* ------------------------------------------------------------------------ */

/* The library's descriptor; never NULL, the same address on every call. */
QVOSTREL_EXPORT const PluginDescriptor* qv_android_engine_plugin_v1(void);
/* QVOSTREL_ABI_VERSION. */
QVOSTREL_EXPORT int32_t qvostrel_abi_version(void);
/* A static text naming the library and engine versions. */
QVOSTREL_EXPORT const char* qvostrel_version(void);
/* JSON inspection of a game folder; results as qvostrel_inspect_game_fn. */
QVOSTREL_EXPORT int32_t qvostrel_inspect_game(const char* game_root, char* out, size_t size);
/* JSON inspection of a save file; game_root may be NULL. Results as
 * qvostrel_inspect_savedata_fn. */
QVOSTREL_EXPORT int32_t qvostrel_inspect_savedata(const uint8_t* save_bytes, size_t save_size,
                                                  const char* game_root, char* out, size_t size);
/* The text layout of the visible message as JSON. Stores the layout digest through a
 * non-null digest pointer. Results: the text's length (written with a NUL when out is
 * not NULL and large enough; nothing written when out is NULL), 0 no layout (empty
 * text written), -2 buffer too small (empty text written), -1 null handle or no
 * usable layout store. */
QVOSTREL_EXPORT int32_t qv_android_copy_text_layout_v1(PluginHandle* handle, uint64_t* digest, char* out,
                                                       size_t size);

/* ------------------------------------------------------------------------ */
/* Layout checks                                                             */
/* ------------------------------------------------------------------------ */

QVOSTREL_STATIC_ASSERT(sizeof(void*) == 8, "the interface is defined for 64-bit targets");
QVOSTREL_STATIC_ASSERT(sizeof(size_t) == 8, "sizes are 64-bit");
QVOSTREL_STATIC_ASSERT(sizeof(qvostrel_unused_fn) == 8, "slots are 8 bytes");

QVOSTREL_STATIC_ASSERT(sizeof(HostCallbacks) == 48, "HostCallbacks size");
QVOSTREL_STATIC_ASSERT(offsetof(HostCallbacks, user_data) == 0x00, "HostCallbacks.user_data");
QVOSTREL_STATIC_ASSERT(offsetof(HostCallbacks, log) == 0x08, "HostCallbacks.log");
QVOSTREL_STATIC_ASSERT(offsetof(HostCallbacks, event) == 0x10, "HostCallbacks.event");
QVOSTREL_STATIC_ASSERT(offsetof(HostCallbacks, reserved) == 0x18, "HostCallbacks.reserved");

QVOSTREL_STATIC_ASSERT(sizeof(HostParams) == 96, "HostParams size");
QVOSTREL_STATIC_ASSERT(offsetof(HostParams, reserved_00) == 0x00, "HostParams.reserved_00");
QVOSTREL_STATIC_ASSERT(offsetof(HostParams, game_root) == 0x08, "HostParams.game_root");
QVOSTREL_STATIC_ASSERT(offsetof(HostParams, save_root) == 0x10, "HostParams.save_root");
QVOSTREL_STATIC_ASSERT(offsetof(HostParams, extra_root) == 0x18, "HostParams.extra_root");
QVOSTREL_STATIC_ASSERT(offsetof(HostParams, font_root) == 0x20, "HostParams.font_root");
QVOSTREL_STATIC_ASSERT(offsetof(HostParams, reserved_28) == 0x28, "HostParams.reserved_28");
QVOSTREL_STATIC_ASSERT(offsetof(HostParams, options_json) == 0x40, "HostParams.options_json");
QVOSTREL_STATIC_ASSERT(offsetof(HostParams, sample_rate) == 0x48, "HostParams.sample_rate");
QVOSTREL_STATIC_ASSERT(offsetof(HostParams, display_mode) == 0x4C, "HostParams.display_mode");
QVOSTREL_STATIC_ASSERT(offsetof(HostParams, reserved_50) == 0x50, "HostParams.reserved_50");
QVOSTREL_STATIC_ASSERT(offsetof(HostParams, text_scale) == 0x58, "HostParams.text_scale");
QVOSTREL_STATIC_ASSERT(offsetof(HostParams, mute) == 0x5C, "HostParams.mute");

QVOSTREL_STATIC_ASSERT(sizeof(HostInputEvent) == 32, "HostInputEvent size");
QVOSTREL_STATIC_ASSERT(offsetof(HostInputEvent, kind) == 0x00, "HostInputEvent.kind");
QVOSTREL_STATIC_ASSERT(offsetof(HostInputEvent, code) == 0x04, "HostInputEvent.code");
QVOSTREL_STATIC_ASSERT(offsetof(HostInputEvent, action) == 0x08, "HostInputEvent.action");
QVOSTREL_STATIC_ASSERT(offsetof(HostInputEvent, x) == 0x0C, "HostInputEvent.x");
QVOSTREL_STATIC_ASSERT(offsetof(HostInputEvent, y) == 0x10, "HostInputEvent.y");
QVOSTREL_STATIC_ASSERT(offsetof(HostInputEvent, value) == 0x14, "HostInputEvent.value");
QVOSTREL_STATIC_ASSERT(offsetof(HostInputEvent, id) == 0x18, "HostInputEvent.id");

QVOSTREL_STATIC_ASSERT(sizeof(FrameView) == 48, "FrameView size");
QVOSTREL_STATIC_ASSERT(offsetof(FrameView, pixels) == 0x00, "FrameView.pixels");
QVOSTREL_STATIC_ASSERT(offsetof(FrameView, width) == 0x08, "FrameView.width");
QVOSTREL_STATIC_ASSERT(offsetof(FrameView, height) == 0x0C, "FrameView.height");
QVOSTREL_STATIC_ASSERT(offsetof(FrameView, stride) == 0x10, "FrameView.stride");
QVOSTREL_STATIC_ASSERT(offsetof(FrameView, format) == 0x14, "FrameView.format");
QVOSTREL_STATIC_ASSERT(offsetof(FrameView, serial) == 0x18, "FrameView.serial");
QVOSTREL_STATIC_ASSERT(offsetof(FrameView, reserved) == 0x20, "FrameView.reserved");

QVOSTREL_STATIC_ASSERT(sizeof(FrameInfo) == QVOSTREL_FRAME_INFO_EXTENDED_SIZE, "FrameInfo size");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, size) == 0x00, "FrameInfo.size");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, running) == 0x04, "FrameInfo.running");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, paused) == 0x08, "FrameInfo.paused");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, frame_state) == 0x0C, "FrameInfo.frame_state");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, logical_width) == 0x10, "FrameInfo.logical_width");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, logical_height) == 0x14, "FrameInfo.logical_height");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, auto_mode) == 0x18, "FrameInfo.auto_mode");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, skip_mode) == 0x1C, "FrameInfo.skip_mode");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, frames_read_back) == 0x20, "FrameInfo.frames_read_back");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, measured_frames) == QVOSTREL_FRAME_INFO_BASIC_SIZE,
                       "FrameInfo basic form ends where the extended fields begin");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, measured_ns) == 0x30, "FrameInfo.measured_ns");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, max_frame_ns) == 0x38, "FrameInfo.max_frame_ns");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, extended) == 0x40, "FrameInfo.extended");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, render_time_valid) == 0x41, "FrameInfo.render_time_valid");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, reserved) == 0x42, "FrameInfo.reserved");
QVOSTREL_STATIC_ASSERT(offsetof(FrameInfo, render_time_us) == 0x44, "FrameInfo.render_time_us");

QVOSTREL_STATIC_ASSERT(sizeof(PluginDescriptor) == 280, "PluginDescriptor size");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, descriptor_version) == 0x00, "descriptor_version");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, reserved) == 0x04, "reserved");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, engine_id) == 0x08, "engine_id");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, version_text) == 0x10, "version_text");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, abi_word_1) == 0x18, "abi_word_1");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, abi_word_2) == 0x1C, "abi_word_2");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, inspect_game) == 0x20, "inspect_game");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, inspect_savedata) == 0x28, "inspect_savedata");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, create) == 0x30, "create");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, start) == 0x38, "start");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, tick) == 0x40, "tick");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, lifecycle) == 0x48, "lifecycle");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, flush_save) == 0x50, "flush_save");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, mark_stopping) == 0x58, "mark_stopping");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, destroy) == 0x60, "destroy");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, acquire_frame) == 0x68, "acquire_frame");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, unused_70) == 0x70, "unused_70");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, audio_pull) == 0x88, "audio_pull");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, input_event) == 0x90, "input_event");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, text_input) == 0x98, "text_input");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, pause) == 0xA0, "pause");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, command) == 0xA8, "command");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, display_mode) == 0xB0, "display_mode");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, unused_b8) == 0xB8, "unused_b8");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, current_message) == 0xD8, "current_message");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, frame_info) == 0xE0, "frame_info");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, state_summary) == 0xE8, "state_summary");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, copy_frame) == 0xF0, "copy_frame");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, last_error) == 0xF8, "last_error");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, set_option) == 0x100, "set_option");
QVOSTREL_STATIC_ASSERT(offsetof(PluginDescriptor, unused_108) == 0x108, "unused_108");

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QVOSTREL_QVOSTREL_H */
