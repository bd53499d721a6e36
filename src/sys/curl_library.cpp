/*
 * Opens libcurl at run time and fills a table of function pointers that callers use in place of
 * linked functions. loadCurlLibrary() opens the file, looks up each entry point through resolve(),
 * and runs the global initialisation; a failure at any step becomes an error that starts with the
 * library's name. curlLibrary() does this once and keeps the outcome for the process.
 */
#include "sys/curl_library.h"

#include <dlfcn.h>

#include <string>

namespace quarn::sys {

namespace {

// `F` is deduced from the slot, so the cast takes the type declared in curl's own header. On
// failure the slot is left alone and `missing` receives the name.
template <class F>
bool resolve(void* handle, const char* name, F& slot, std::string& missing) {
  void* symbol = ::dlsym(handle, name);
  if (symbol == nullptr) {
    missing = name;
    return false;
  }
  slot = reinterpret_cast<F>(symbol);
  return true;
}

}  // namespace

Result<CurlLibrary> loadCurlLibrary(const std::string& name) {
  std::string prefix = "loading the HTTP library " + name + ": ";
  // Never unloaded: its threads and TLS state live until the process ends.
  // Bound lazily: a request calls a small part of the library and of the
  // thirty it depends on, and binding all of their symbols up front costs
  // more than the request itself.
  void* handle = ::dlopen(name.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    // dlerror() may return null, which must not be appended to a string.
    const char* why = ::dlerror();
    return fail(Error::plain(prefix + (why != nullptr ? why : "unknown error")));
  }
  CurlLibrary c{};
  std::string e;
  // Kept out of the table because it is called only here.
  decltype(&curl_global_init) global_init = nullptr;
  // The chain stops at the first failed lookup, so `e` names that one symbol.
  bool ok = resolve(handle, "curl_global_init", global_init, e) &&
            resolve(handle, "curl_easy_init", c.easy_init, e) &&
            resolve(handle, "curl_easy_setopt", c.easy_setopt, e) &&
            resolve(handle, "curl_easy_pause", c.easy_pause, e) &&
            resolve(handle, "curl_easy_cleanup", c.easy_cleanup, e) &&
            resolve(handle, "curl_easy_strerror", c.easy_strerror, e) &&
            resolve(handle, "curl_slist_append", c.slist_append, e) &&
            resolve(handle, "curl_slist_free_all", c.slist_free_all, e) &&
            resolve(handle, "curl_multi_init", c.multi_init, e) &&
            resolve(handle, "curl_multi_add_handle", c.multi_add_handle, e) &&
            resolve(handle, "curl_multi_remove_handle", c.multi_remove_handle, e) &&
            resolve(handle, "curl_multi_perform", c.multi_perform, e) &&
            resolve(handle, "curl_multi_poll", c.multi_poll, e) &&
            resolve(handle, "curl_multi_wakeup", c.multi_wakeup, e) &&
            resolve(handle, "curl_multi_info_read", c.multi_info_read, e) &&
            resolve(handle, "curl_multi_cleanup", c.multi_cleanup, e) &&
            resolve(handle, "curl_multi_strerror", c.multi_strerror, e) &&
            resolve(handle, "curl_share_init", c.share_init, e) &&
            resolve(handle, "curl_share_setopt", c.share_setopt, e) &&
            resolve(handle, "curl_share_cleanup", c.share_cleanup, e);
  if (!ok) return fail(Error::plain(prefix + "it has no " + e + "; a newer libcurl is needed"));
  // Runs before the table is handed out, as libcurl must be initialised ahead of its other calls,
  // and after the lookups, since the error text needs easy_strerror.
  CURLcode rc = global_init(CURL_GLOBAL_DEFAULT);
  if (rc != CURLE_OK) return fail(Error::plain(prefix + c.easy_strerror(rc)));
  return c;
}

Result<const CurlLibrary*> curlLibrary() {
  // Initialisation of a local static is thread-safe, so concurrent first calls load the library
  // once. A failure is kept too and is not retried.
  static const Result<CurlLibrary> loaded = loadCurlLibrary("libcurl.so.4");
  if (!loaded) return fail(loaded.error());
  // Points into the static, so the caller must not free it.
  return &*loaded;
}

}  // namespace quarn::sys
