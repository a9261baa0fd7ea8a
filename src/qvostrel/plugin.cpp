extern "C" __attribute__((visibility("default"))) int qvostrel_abi_version(void) { return 1; }
