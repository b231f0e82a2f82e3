#pragma once
// The page's build output, compiled into the program brotli-compressed (generated at build time by
// tools/embed_assets).

#include <cstddef>
#include <span>
#include <string_view>

namespace vantor::shell {

struct EmbeddedAsset {
  std::string_view path;        // absolute: "/index.html", "/assets/index-abc123.js", ...
  std::string_view mime;        // content type from the extension
  std::string_view compressed;  // brotli
  std::size_t size;             // before compression
};

std::span<const EmbeddedAsset> embedded_assets();

// sha256 sources ("'sha256-…'") of the inline scripts of "/index.html", for its content security policy.
std::span<const std::string_view> index_inline_script_hashes();

}  // namespace vantor::shell
