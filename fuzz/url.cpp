// The URL reader and the allow list: the text of a redirect's Location or of a manifest's address,
// read as the fetch facility reads it before it asks libcurl for it.
//
// Property, for any text the reader accepts: its written form reads back as the same URL
// (parse(serialize(u)) == u), and when the allow list admits it, libcurl's own URL parser reads
// the scheme, host, port, path and query of request_address() that the list checked, so the host
// reached is the host admitted. Checked against the allow list of a release build (the real
// hosts) and of a test build (the loopback stand-ins on their ports), whichever this build is.
// The text also goes in through admit_url, as the fetch facility takes it in, which must let
// through exactly the URLs the list admits, handing on the very URL that was checked.

#include "fuzz_support.hpp"
#include "lib/file_io.hpp"
#include "lib/url_promise.hpp"
#include "shell/allow_list.hpp"
#include "support/settings_allow_list.hpp"

#include <array>
#include <filesystem>
#include <string>

namespace {

vantor::json settings_file(const std::string& name) {
  const std::filesystem::path path = std::filesystem::path(VANTOR_SOURCE_DIR) / "config" / name;
  auto bytes = vantor::read_file_if_exists(path);
  if (!bytes.ok() || !*bytes) vantor::fuzz::property_failed("the build settings can be read", path.string());
  return vantor::json::parse(**bytes);
}

// The release build's list and the test build's, whose settings lay the test file over the
// release one.
const std::array<vantor::shell::AllowList, 2>& allow_lists() {
  static const auto lists = [] {
    auto release = settings_file("build-settings.json");
    auto test = release;
    test.update(settings_file("build-settings.test.json"));
    return std::array{vantor::test::allow_list_of_settings(release), vantor::test::allow_list_of_settings(test)};
  }();
  return lists;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  allow_lists();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const auto& list : allow_lists()) {
    if (auto broken = vantor::test::url_promise_broken(list, text)) {
      vantor::fuzz::property_failed("a URL reads back as itself, and libcurl reaches what the allow list admitted", *broken);
    }
    const auto parsed = vantor::url::parse(text);
    const auto admitted = vantor::shell::admit_url(list, text);
    const bool checked = parsed.ok() && list.admits(*parsed);
    vantor::fuzz::expect(admitted.ok() == checked && (!checked || *admitted == *parsed),
                         "admit_url lets through exactly what the list admits, as the URL that was checked",
                         admitted.ok() ? admitted->serialize() : admitted.error().text);
  }
  return 0;
}
