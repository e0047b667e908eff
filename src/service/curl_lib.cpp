/*
 * Opens libcurl at run time with dlopen and fills a table of function pointers that the HTTP layer
 * calls, so the program does not link against libcurl. curlApi runs load at most once under
 * std::call_once and keeps either the table or the error for every later caller. curlLoaded
 * reports whether that first call has happened.
 */
#include "service/curl_lib.hpp"

#include <dlfcn.h>

#include <atomic>
#include <mutex>
#include <string>

namespace murmex::service {
namespace {

// Set at the start of load, before the result is known, so a failed load still counts as loaded.
std::atomic<bool> loaded{false};

// Casts the symbol to the slot's function-pointer type, so each slot's declared signature must
// match the libcurl function it receives.
template <class F>
bool bind(void* lib, const char* name, F& slot) {
  void* symbol = dlsym(lib, name);
  if (!symbol) return false;
  slot = reinterpret_cast<F>(symbol);
  return true;
}

Result<const CurlApi*> load() {
  loaded = true;
  // Never closed: the table lives as long as the process.
  void* lib = dlopen("libcurl.so.4", RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = dlerror();
    return fail(why ? why : "cannot load libcurl.so.4");
  }
  // Static, so the pointer that is returned stays valid for the life of the process. It is filled
  // only once, because load runs only once.
  static CurlApi api{};
  // && stops at the first symbol that is missing.
  bool ok = bind(lib, "curl_global_init", api.global_init) &&
            bind(lib, "curl_easy_init", api.easy_init) &&
            bind(lib, "curl_easy_cleanup", api.easy_cleanup) &&
            bind(lib, "curl_easy_setopt", api.easy_setopt) &&
            bind(lib, "curl_easy_perform", api.easy_perform) &&
            bind(lib, "curl_easy_getinfo", api.easy_getinfo) &&
            bind(lib, "curl_easy_strerror", api.easy_strerror) &&
            bind(lib, "curl_slist_append", api.slist_append) &&
            bind(lib, "curl_slist_free_all", api.slist_free_all);
  if (!ok) return fail("libcurl.so.4 lacks a required function");
  // Global initialisation comes before any handle is made, so every caller of curlApi gets a
  // library that is ready to use.
  if (CURLcode rc = api.global_init(CURL_GLOBAL_DEFAULT); rc != CURLE_OK) {
    return fail(std::string("cannot initialise libcurl: ") + api.easy_strerror(rc));
  }
  return &api;
}

}  // namespace

Result<const CurlApi*> curlApi() {
  static std::once_flag once;
  // This initial value is never returned, because call_once replaces it before the return.
  static Result<const CurlApi*> result = fail("libcurl not loaded");
  std::call_once(once, [] { result = load(); });
  return result;
}

bool curlLoaded() { return loaded; }

}  // namespace murmex::service
