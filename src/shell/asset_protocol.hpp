#pragma once
// The custom URI scheme that serves the embedded page from memory. Registered secure (the page
// needs a secure context for the clipboard and module scripts) and CORS-enabled; the document
// carries the content security policy as a response header.

#include "shell/assets.hpp"

#include <span>
#include <string>
#include <string_view>

typedef struct _WebKitWebContext WebKitWebContext;

namespace vantor::shell {

inline constexpr std::string_view kAppScheme = "vantor-app";
inline constexpr std::string_view kAppOrigin = "vantor-app://localhost";

// The file for a request path ("/assets/x.js", "/", ""): the path itself, then with ".html"
// appended, then followed by "/index.html", then "index.html". Null only when the table has no
// "/index.html".
const EmbeddedAsset* lookup_asset(std::span<const EmbeddedAsset> assets, std::string_view path);

// The file's own bytes (the table holds them brotli-compressed).
std::string decode_asset(const EmbeddedAsset& asset);

// The policy with the document's inline-script hashes added to its script-src directive.
std::string document_csp(std::string_view csp, std::span<const std::string_view> script_hashes);

// Serves `assets` on the scheme of `context`; the document gets `csp`.
void register_asset_scheme(WebKitWebContext* context, std::span<const EmbeddedAsset> assets, std::string csp);

}  // namespace vantor::shell
