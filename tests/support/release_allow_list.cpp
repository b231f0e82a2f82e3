#include "support/release_allow_list.hpp"

#include "support/test_support.hpp"

#include <stdexcept>

namespace vantor::test {

const shell::AllowList& release_allow_list() {
  static const shell::AllowList list = [] {
    auto settings = json::parse(read_file(source_dir() / "config/build-settings.json"));
    auto built = shell::AllowList::from_hosts({
        .service = settings["serviceBaseUrl"],
        .modrinth = settings["modrinthBaseUrl"],
        .curseforge = settings["curseforgeBaseUrl"],
        .mojang_meta = settings["mojangMetaBaseUrl"],
        .fabric_meta = settings["fabricMetaBaseUrl"],
        .quilt_meta = settings["quiltMetaBaseUrl"],
        .neoforge_maven = settings["neoforgeMavenBaseUrl"],
        .forge_maven = settings["forgeMavenBaseUrl"],
        .xbox_user_auth = settings["xboxUserAuthBaseUrl"],
        .xsts = settings["xstsBaseUrl"],
        .minecraft_services = settings["minecraftServicesBaseUrl"],
    });
    if (!built.ok()) throw std::logic_error(built.error().text);
    return std::move(built).value();
  }();
  return list;
}

}  // namespace vantor::test
