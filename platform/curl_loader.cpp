// libcurl is loaded when the first transfer needs it, not when the program
// starts: with TLS, Kerberos and LDAP it brings some 25 shared libraries whose
// loading and set-up would otherwise delay every start by several
// milliseconds. The functions below stand in for the few libcurl calls the
// HTTP and mail clients make and forward them to the library once it is
// loaded. They are hidden, so they never take the place of libcurl's own
// entry points for anyone else.
#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <dlfcn.h>

#include <cstdarg>
#include <mutex>

namespace {

struct CurlApi {
  bool loaded = false;
  CURLcode (*globalInit)(long) = nullptr;
  CURL* (*easyInit)() = nullptr;
  CURLcode (*easySetopt)(CURL*, CURLoption, ...) = nullptr;
  CURLcode (*easyPerform)(CURL*) = nullptr;
  CURLcode (*easyGetinfo)(CURL*, CURLINFO, ...) = nullptr;
  void (*easyCleanup)(CURL*) = nullptr;
  const char* (*easyStrerror)(CURLcode) = nullptr;
  CURLU* (*url)() = nullptr;
  CURLUcode (*urlSet)(CURLU*, CURLUPart, const char*, unsigned int) = nullptr;
  CURLUcode (*urlGet)(CURLU*, CURLUPart, char**, unsigned int) = nullptr;
  void (*urlCleanup)(CURLU*) = nullptr;
  void (*free)(void*) = nullptr;
  curl_slist* (*slistAppend)(curl_slist*, const char*) = nullptr;
  void (*slistFreeAll)(curl_slist*) = nullptr;
};

template <class F>
bool Bind(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(::dlsym(lib, name));
  return fn != nullptr;
}

const CurlApi& Api() {
  static CurlApi api;
  static std::once_flag once;
  std::call_once(once, [] {
    void* lib = ::dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return;
    CurlApi a;
    a.loaded = Bind(lib, "curl_global_init", a.globalInit) && Bind(lib, "curl_easy_init", a.easyInit) &&
               Bind(lib, "curl_easy_setopt", a.easySetopt) && Bind(lib, "curl_easy_perform", a.easyPerform) &&
               Bind(lib, "curl_easy_getinfo", a.easyGetinfo) && Bind(lib, "curl_easy_cleanup", a.easyCleanup) &&
               Bind(lib, "curl_easy_strerror", a.easyStrerror) && Bind(lib, "curl_url", a.url) &&
               Bind(lib, "curl_url_set", a.urlSet) && Bind(lib, "curl_url_get", a.urlGet) &&
               Bind(lib, "curl_url_cleanup", a.urlCleanup) && Bind(lib, "curl_free", a.free) &&
               Bind(lib, "curl_slist_append", a.slistAppend) && Bind(lib, "curl_slist_free_all", a.slistFreeAll);
    // The library stays loaded for the rest of the run, as a linked one would.
    if (a.loaded) api = a;
  });
  return api;
}

}  // namespace

#define QVO_HIDDEN __attribute__((visibility("hidden")))

extern "C" {

QVO_HIDDEN CURLcode curl_global_init(long flags) {
  return Api().loaded ? Api().globalInit(flags) : CURLE_FAILED_INIT;
}

// Without the library there is no handle, and the client reports that.
QVO_HIDDEN CURL* curl_easy_init() { return Api().loaded ? Api().easyInit() : nullptr; }

// Each option carries one argument whose kind its number gives, as libcurl
// itself reads it.
QVO_HIDDEN CURLcode curl_easy_setopt(CURL* c, CURLoption option, ...) {
  if (!Api().loaded || !c) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, option);
  CURLcode rc;
  if (option < CURLOPTTYPE_OBJECTPOINT) {
    rc = Api().easySetopt(c, option, va_arg(ap, long));
  } else if (option < CURLOPTTYPE_FUNCTIONPOINT) {
    rc = Api().easySetopt(c, option, va_arg(ap, void*));
  } else if (option < CURLOPTTYPE_OFF_T) {
    rc = Api().easySetopt(c, option, va_arg(ap, void (*)()));
  } else if (option < CURLOPTTYPE_BLOB) {
    rc = Api().easySetopt(c, option, va_arg(ap, curl_off_t));
  } else {
    rc = Api().easySetopt(c, option, va_arg(ap, void*));
  }
  va_end(ap);
  return rc;
}

QVO_HIDDEN CURLcode curl_easy_perform(CURL* c) {
  return Api().loaded && c ? Api().easyPerform(c) : CURLE_FAILED_INIT;
}

// Every query answers through one pointer.
QVO_HIDDEN CURLcode curl_easy_getinfo(CURL* c, CURLINFO info, ...) {
  if (!Api().loaded || !c) return CURLE_FAILED_INIT;
  va_list ap;
  va_start(ap, info);
  CURLcode rc = Api().easyGetinfo(c, info, va_arg(ap, void*));
  va_end(ap);
  return rc;
}

QVO_HIDDEN void curl_easy_cleanup(CURL* c) {
  if (Api().loaded && c) Api().easyCleanup(c);
}

QVO_HIDDEN const char* curl_easy_strerror(CURLcode rc) {
  return Api().loaded ? Api().easyStrerror(rc) : "libcurl.so.4 cannot be loaded";
}

QVO_HIDDEN CURLU* curl_url() { return Api().loaded ? Api().url() : nullptr; }

QVO_HIDDEN CURLUcode curl_url_set(CURLU* u, CURLUPart part, const char* content, unsigned int flags) {
  return Api().loaded && u ? Api().urlSet(u, part, content, flags) : CURLUE_BAD_HANDLE;
}

QVO_HIDDEN CURLUcode curl_url_get(CURLU* u, CURLUPart part, char** content, unsigned int flags) {
  return Api().loaded && u ? Api().urlGet(u, part, content, flags) : CURLUE_BAD_HANDLE;
}

QVO_HIDDEN void curl_url_cleanup(CURLU* u) {
  if (Api().loaded && u) Api().urlCleanup(u);
}

QVO_HIDDEN void curl_free(void* p) {
  if (Api().loaded && p) Api().free(p);
}

// The recipient list of a mail.
QVO_HIDDEN curl_slist* curl_slist_append(curl_slist* list, const char* text) {
  return Api().loaded ? Api().slistAppend(list, text) : nullptr;
}

QVO_HIDDEN void curl_slist_free_all(curl_slist* list) {
  if (Api().loaded && list) Api().slistFreeAll(list);
}

}  // extern "C"
