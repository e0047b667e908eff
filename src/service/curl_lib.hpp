#pragma once
// libcurl, opened at run time on the first request so that commands which never talk to the
// service do not pay for loading it and its TLS stack.
#include <curl/curl.h>

#include "error.hpp"

namespace murmex::service {

// The libcurl functions the HTTP layer calls.
struct CurlApi {
  CURLcode (*global_init)(long flags);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// Opens libcurl.so.4 and initialises it, once per process (thread-safe). Later calls return
// the same table, or the same error.
Result<const CurlApi*> curlApi();

// True once curlApi() has been called: lets tests check that a command never loaded libcurl.
bool curlLoaded();

}  // namespace murmex::service
