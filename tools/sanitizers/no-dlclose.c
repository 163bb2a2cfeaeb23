/* Preloaded into the scanner tests under the sanitizers: libraries stay loaded, so what they
   keep for the life of the process stays reachable and named (see tools/sanitize.sh). */
int dlclose(void* handle) {
    (void)handle;
    return 0;
}
