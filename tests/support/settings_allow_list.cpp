#include "support/settings_allow_list.hpp"

#include <stdexcept>

namespace vantor::test {

shell::AllowList allow_list_of_settings(const json& settings) {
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
}

}  // namespace vantor::test
