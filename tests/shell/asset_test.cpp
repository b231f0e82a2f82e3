// The embedded page: lookup order, decompression to the file's own bytes, and the document's policy.

#include "shell/asset_protocol.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <array>
#include <regex>
#include <set>

namespace vantor::shell {
namespace {

std::string compress(const std::string& text) {
  std::size_t size = BrotliEncoderMaxCompressedSize(text.size()) + 16;
  std::string out(size, '\0');
  BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                        reinterpret_cast<const uint8_t*>(text.data()), &size, reinterpret_cast<uint8_t*>(out.data()));
  out.resize(size);
  return out;
}

const std::array<std::string, 5> kBodies = {"<index>", "<about>", "<docs>", "script", "<docs/a>"};
const std::array<std::string, 5> kCompressed = {compress(kBodies[0]), compress(kBodies[1]), compress(kBodies[2]),
                                                compress(kBodies[3]), compress(kBodies[4])};
const std::array<EmbeddedAsset, 5> kTable{{
    {"/index.html", "text/html", kCompressed[0], kBodies[0].size()},
    {"/about.html", "text/html", kCompressed[1], kBodies[1].size()},
    {"/docs/index.html", "text/html", kCompressed[2], kBodies[2].size()},
    {"/assets/index-1a2b.js", "text/javascript", kCompressed[3], kBodies[3].size()},
    {"/docs/a", "text/html", kCompressed[4], kBodies[4].size()},
}};

struct LookupCase {
  const char* name;
  const char* path;
  const char* served;
};

class AssetLookup : public testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, FollowsPathThenHtmlThenIndexThenTheDocument) {
  const auto& c = GetParam();
  const EmbeddedAsset* asset = lookup_asset(kTable, c.path);
  ASSERT_NE(asset, nullptr);
  EXPECT_EQ(asset->path, c.served);
}

INSTANTIATE_TEST_SUITE_P(Table, AssetLookup,
                         testing::Values(LookupCase{"exact", "/assets/index-1a2b.js", "/assets/index-1a2b.js"},
                                         LookupCase{"html_appended", "/about", "/about.html"},
                                         LookupCase{"directory_index", "/docs", "/docs/index.html"},
                                         LookupCase{"exact_wins_over_html", "/docs/a", "/docs/a"},
                                         LookupCase{"unknown_gets_document", "/settings/screen", "/index.html"},
                                         LookupCase{"trailing_slash_gets_document", "/docs/", "/index.html"},
                                         LookupCase{"root", "/", "/index.html"},
                                         LookupCase{"empty", "", "/index.html"},
                                         LookupCase{"case_matters", "/About", "/index.html"}),
                         [](const auto& info) { return info.param.name; });

TEST(EmbeddedAssets, DecompressToTheFilesOwnBytes) {
  for (std::size_t i = 0; i < kTable.size(); ++i) EXPECT_EQ(decode_asset(kTable[i]), kBodies[i]);

  // The real page: one document, one script, one stylesheet, each with its type.
  auto assets = embedded_assets();
  const EmbeddedAsset* index = lookup_asset(assets, "/index.html");
  ASSERT_NE(index, nullptr);
  std::string html = decode_asset(*index);
  EXPECT_EQ(html.size(), index->size);
  EXPECT_NE(html.find("<div id=\"root\">"), std::string::npos);
  EXPECT_EQ(index->mime, "text/html");
  int scripts = 0;
  int styles = 0;
  for (const auto& asset : assets) {
    if (asset.path.starts_with("/assets/index-") && asset.path.ends_with(".js")) {
      ++scripts;
      EXPECT_EQ(asset.mime, "text/javascript");
      EXPECT_EQ(decode_asset(asset).size(), asset.size);
    }
    if (asset.path.ends_with(".css")) {
      ++styles;
      EXPECT_EQ(asset.mime, "text/css");
    }
  }
  EXPECT_EQ(scripts, 1);
  EXPECT_LE(styles, 1);
}

TEST(DocumentPolicy, CarriesTheInlineScriptHashesInScriptSrc) {
  std::string csp = "default-src 'self'; script-src 'self'; object-src 'none'";
  EXPECT_EQ(document_csp(csp, {}), csp);
  std::array<std::string_view, 2> hashes{"'sha256-AAA='", "'sha256-BBB='"};
  EXPECT_EQ(document_csp(csp, hashes),
            "default-src 'self'; script-src 'self' 'sha256-AAA=' 'sha256-BBB='; object-src 'none'");
}

}  // namespace
}  // namespace vantor::shell

namespace vantor::shell {
namespace {

// The page's build output is exactly a document, one script, one stylesheet and the two font
// families in their weights, subsets and formats; anything else belongs inside the script.
TEST(EmbeddedAssets, AreTheDocumentOneScriptOneStylesheetAndTheThirtySixFonts) {
  std::set<std::string> expected_fonts;
  auto family = [&](const std::string& name, std::initializer_list<int> weights) {
    for (const char* subset : {"latin", "latin-ext", "vietnamese"}) {
      for (int weight : weights) {
        for (const char* format : {"woff2", "woff"}) {
          expected_fonts.insert(name + "-" + subset + "-" + std::to_string(weight) + "-normal." + format);
        }
      }
    }
  };
  family("bricolage-grotesque", {400, 500, 600, 700});
  family("space-mono", {400, 700});
  ASSERT_EQ(expected_fonts.size(), 36u);

  std::set<std::string> fonts;
  int scripts = 0;
  int styles = 0;
  int documents = 0;
  const std::regex hashed(R"(/assets/(.+)-[A-Za-z0-9_-]{8}\.(js|css|woff2|woff))");
  for (const auto& asset : embedded_assets()) {
    std::string path(asset.path);
    if (path == "/index.html") {
      ++documents;
      continue;
    }
    std::smatch match;
    ASSERT_TRUE(std::regex_match(path, match, hashed)) << path;
    std::string stem = match[1];
    std::string ext = match[2];
    if (ext == "js") {
      EXPECT_EQ(stem, "index") << path;
      ++scripts;
    } else if (ext == "css") {
      EXPECT_EQ(stem, "index") << path;
      ++styles;
    } else {
      fonts.insert(stem + "." + ext);
      EXPECT_EQ(asset.mime, ext == "woff2" ? "font/woff2" : "font/woff") << path;
    }
  }
  EXPECT_EQ(documents, 1);
  EXPECT_EQ(scripts, 1);
  EXPECT_EQ(styles, 1);
  EXPECT_EQ(fonts, expected_fonts);
  EXPECT_EQ(embedded_assets().size(), 39u);
}

}  // namespace
}  // namespace vantor::shell
