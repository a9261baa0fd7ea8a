/* The public header used from C: a host-side caller of every slot type. Compiled
 * by the test suite as C99 and C11 with pedantic errors. */
#include "qvostrel/qvostrel.h"

/* Returns 0 when the whole sequence ran and the library's ABI version equals the header's, and -1
   on a descriptor mismatch or a refused create. */
static int32_t drive(const PluginDescriptor* d, const char* game, const char* save) {
    /* C99 has no empty braces initialiser, hence {0}. Members not set below reach the plug-in as
       zero or NULL. */
    HostParams params = {0};
    HostCallbacks callbacks = {0};
    HostInputEvent event = {0};
    FrameView view = {0};
    FrameInfo info = {0};
    /* Room for the 4 frames requested from audio_pull, at two samples each. */
    int16_t audio[2 * 4];
    uint64_t serial = 0;
    char text[16];
    PluginHandle* handle;

    /* The version is compared first, so no slot is read from a descriptor of another layout. */
    if (d->descriptor_version != QVOSTREL_DESCRIPTOR_VERSION || d->create == NULL) return -1;
    params.game_root = game;
    params.save_root = save;
    params.sample_rate = 48000;
    params.text_scale = 1.0f;
    handle = d->create(&params, &callbacks);
    if (handle == NULL) return -1;
    (void)d->start(handle);
    (void)d->tick(handle, 1.0 / 60.0);
    d->lifecycle(handle, QVOSTREL_LIFECYCLE_SILENCE_BEGIN);
    (void)d->flush_save(handle);
    (void)d->acquire_frame(handle, &view);
    d->audio_pull(handle, audio, NULL, 4);
    event.kind = QVOSTREL_INPUT_TOUCH;
    event.action = QVOSTREL_TOUCH_DOWN;
    d->input_event(handle, &event);
    d->text_input(handle, "\n");
    d->pause(handle);
    (void)d->command(handle, QVOSTREL_COMMAND_RENDER_SCALE_PERCENT, 150);
    (void)d->display_mode(handle, 0, 1.0f);
    (void)d->current_message(handle, &serial, NULL, 0, text, sizeof text);
    /* The structure carries its own size, and the zero left by the initialiser would not describe
       it. */
    info.size = QVOSTREL_FRAME_INFO_EXTENDED_SIZE;
    d->frame_info(handle, &info);
    (void)d->state_summary(handle, text, sizeof text);
    (void)d->copy_frame(handle, NULL, 0, NULL, NULL);
    (void)d->last_error(handle);
    (void)d->set_option(handle, "mute_audio", "on");
    (void)d->inspect_game(game, NULL, text, sizeof text);
    (void)d->inspect_savedata(NULL, 0, NULL, text, sizeof text);
    (void)qv_android_copy_text_layout_v1(handle, &serial, text, sizeof text);
    /* Comes before destroy, after which the handle must not be used; the version check below needs
       none. */
    d->mark_stopping(handle);
    d->destroy(handle);
    return qvostrel_abi_version() == QVOSTREL_ABI_VERSION ? 0 : -1;
}

/* Any result but 0 from drive becomes exit status 1. */
int main(void) { return drive(qv_android_engine_plugin_v1(), qvostrel_version(), "save") == 0 ? 0 : 1; }
