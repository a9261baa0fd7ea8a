/* The smallest host of the installed library: links it, fetches the descriptor and
 * makes one call into the engine. Prints "ok <version text>" and exits 0 when every
 * check holds; names the failed check and exits 1 otherwise. */
#include <stdio.h>
#include <string.h>

#include <qvostrel/qvostrel.h>

static int fail(const char* what) {
    fprintf(stderr, "tiny host: %s\n", what);
    return 1;
}

int main(void) {
    const PluginDescriptor* d = qv_android_engine_plugin_v1();
    HostParams params;
    const char* error;

    if (d == NULL || d != qv_android_engine_plugin_v1()) return fail("no stable descriptor");
    if (d->descriptor_version != QVOSTREL_DESCRIPTOR_VERSION) return fail("descriptor version");
    if (d->engine_id == NULL || strcmp(d->engine_id, QVOSTREL_ENGINE_ID) != 0) return fail("engine id");
    if (qvostrel_abi_version() != QVOSTREL_ABI_VERSION) return fail("abi version");
    if (d->version_text == NULL || strcmp(d->version_text, qvostrel_version()) != 0) return fail("version text");
    if (d->create == NULL || d->last_error == NULL) return fail("create or last_error slot missing");

    /* A session without a game folder is refused with a reason. */
    memset(&params, 0, sizeof params);
    if (d->create(&params, NULL) != NULL) return fail("create without a game folder succeeded");
    error = d->last_error(NULL);
    if (error == NULL || error[0] == '\0') return fail("create failed without a reason");

    printf("ok %s\n", d->version_text);
    return 0;
}
