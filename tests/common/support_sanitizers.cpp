// Leaks inside system libraries that no test can free (font and display plumbing of the GUI
// tests) are not reported; everything of our own still is. The list is .ci/lsan.supp, which the
// programs the tests start as processes are given too.
#include <cstdio>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define RALVO_HAS_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(RALVO_HAS_ASAN)
extern "C" const char* __lsan_default_suppressions()
{
    // Read with plain C calls: this runs at exit, after static objects are gone.
    static char text[4096];
    if (std::FILE* f = std::fopen(RALVO_LSAN_SUPPRESSIONS, "r")) {
        size_t n = std::fread(text, 1, sizeof text - 1, f);
        text[n] = '\0';
        std::fclose(f);
    }
    return text;
}
#endif
