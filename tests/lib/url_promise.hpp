#pragma once
// What the URL reader promises every request, as one check that a test over generated URLs and a
// fuzz target over arbitrary bytes both state: a URL reads back as itself from its written form,
// and for a URL the allow list admits, libcurl's own URL parser reads the scheme, host, port, path
// and query of request_address() that the allow list checked. Needs libcurl and the shell's allow
// list; no test framework.

#include "shell/allow_list.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vantor::test {

// What broke the promise for `text`, or nothing when it holds (a text the reader refuses keeps it).
std::optional<std::string> url_promise_broken(const shell::AllowList& list, std::string_view text);

// Where libcurl reads the request_address() of an http or https URL otherwise than `url` holds it
// (scheme, user info, host, port, path, query), or refuses it; nothing when it reads the same.
std::optional<std::string> libcurl_reads_otherwise(const url::Url& url);

}  // namespace vantor::test
