// Compiled into every native test program: what LeakSanitizer is not to report at a test
// program's end. OpenSSL keeps a per-thread error state (904 bytes from CRYPTO_zalloc); a thread
// still winding down when the program ends (an engine thread let go by the last test) holds it
// then, and the unwinder cannot see past libcrypto to tell whose it is.
extern "C" const char* __lsan_default_suppressions() { return "leak:CRYPTO_zalloc\n"; }
