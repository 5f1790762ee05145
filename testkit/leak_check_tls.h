// Include from exactly one file of a test program that needs it.
//
// The leak checker's own tracking of dynamic TLS blocks misreads the thread
// vector of glibc 2.36 once Qt has loaded its plugins or a library has made
// TLS blocks of its own, and its tracer then dies at the exit of a run whose
// tests passed ("Tracer caught signal 11"); whether a program meets it
// depends on its layout. For such a program those blocks stay out of the
// leak check's roots, which can only add reports, never hide a leak.
#pragma once

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }
#endif
#endif
