// libcurl is loaded when a run first asks for the HTTP client (src/fetch/curl_library.cpp), and
// with it the libraries it links, its TLS library among them.
#pragma once

namespace fetch {

// A function of libcurl or of a library loaded with it, as libcurl itself calls it; null when
// libcurl cannot be loaded or none of them has the name.
void* curl_library_function(const char* name);

}  // namespace fetch
