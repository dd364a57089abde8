// Defaults of the address sanitizer for every test program; ASAN_OPTIONS still
// overrides each flag it names.
//
// The leak checker follows the dynamic thread-local blocks that it saw handed
// out through __tls_get_addr. With this glibc, the software GL driver's
// threads leave entries in that bookkeeping that point nowhere, and the leak
// check at exit then faults in its tracer ("Tracer caught signal 11") after a
// test has passed. Static TLS and every thread's stack are still scanned.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
