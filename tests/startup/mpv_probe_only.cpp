// Passes for libmpv by the symbol the loader probes first, and has none of
// libmpv's other functions: an incompatible build must be refused.
#if defined(_WIN32)
#define PROBE_EXPORT __declspec(dllexport)
#else
#define PROBE_EXPORT __attribute__((visibility("default")))
#endif

extern "C" PROBE_EXPORT unsigned long mpv_client_api_version()
{
    return (2ul << 16) | 1;
}
